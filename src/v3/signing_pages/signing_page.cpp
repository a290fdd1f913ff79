// Signing page.
#include "v3/signing_pages/signing_page.h"

#include <QVBoxLayout>

#include "brand/config/brand_color.h"
#include "brand/config/brand_image.h"
#include "helpers/widgets/my_container.h"
#include "helpers/widgets/my_image.h"

namespace velmora::process {

SigningPage::SigningPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SigningPage"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgba(BrandColor::instance().pageBackground));
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MyContainer({.child = new MyImage(BrandImage::instance().logoTrelby, 120),
                                       .height = 56,
                                       .alignment = Qt::AlignLeft | Qt::AlignVCenter,
                                       .padding = QMarginsF(24, 0, 24, 0),
                                       .color = QColor(Qt::white),
                                       .borderRadiusAll = 0}));
    layout->addStretch();
}

CustomPageRoute SigningPage::route() {
    return {[] { return new SigningPage; }, QStringLiteral("SigningPage")};
}

}  // namespace velmora::process
