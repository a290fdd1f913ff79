// Workspace page.
#include "omni/view/omni_page.h"

#include <QVBoxLayout>

#include "brand/config/brand_color.h"
#include "brand/config/brand_image.h"
#include "helpers/widgets/my_container.h"
#include "helpers/widgets/my_image.h"

namespace velmora::standalone {

OmniPage::OmniPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("OmniPage"));
    const BrandColor& colors = BrandColor::instance();
    // Without this the palette's window colour set below would not be painted, as a plain QWidget
    // leaves its background unfilled.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgba(colors.pageBackground));
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* header = new MyContainer({.child = new MyImage(BrandImage::instance().pngLogo100, 100),
                                    .height = 56,
                                    .alignment = Qt::AlignLeft | Qt::AlignVCenter,
                                    .padding = QMarginsF(24, 0, 24, 0),
                                    .color = QColor(Qt::white),
                                    .borderRadiusAll = 0});
    layout->addWidget(header);
    // Takes the height left over, which keeps the header at the top of the page.
    layout->addStretch();
}

CustomPageRoute OmniPage::route() {
    // The lambda captures nothing and builds a new page without a parent on each call, so whoever
    // runs it has to give the page an owner.
    return {[] { return new OmniPage; }, QStringLiteral("OmniPage")};
}

}  // namespace velmora::standalone
