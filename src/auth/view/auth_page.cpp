// Login page.
#include "auth/view/auth_page.h"

#include <QVBoxLayout>

#include "brand/config/brand_color.h"
#include "brand/config/brand_image.h"
#include "helpers/widgets/my_container.h"
#include "helpers/widgets/my_image.h"
#include "helpers/widgets/my_spacing.h"

namespace velmora::standalone {

// Builds the login page: a painted background with a white card in its middle that holds the logo
// above the company image. The background colour sits in the widget's palette, so auto-fill has to
// be on for it to be painted. route() passes on a factory rather than a page, so nothing is built
// until that factory is called.
AuthPage::AuthPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AuthPage"));
    const BrandColor& colors = BrandColor::instance();
    const BrandImage& images = BrandImage::instance();
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgba(colors.pageBackground));
    setPalette(p);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new MyImage(images.pngLogo230, 230), 0, Qt::AlignHCenter);
    column->addWidget(MySpacing::height(32));
    column->addWidget(new MyImage(images.pngCompany190, 190), 0, Qt::AlignHCenter);

    auto* card = new MyCard({.child = content,
                             .width = 420,
                             .paddingAll = 48,
                             .color = QColor(Qt::white),
                             .borderRadiusAll = 8,
                             .shadow = MyShadow(6)});
    // The layout makes the page the card's parent, and the centre alignment keeps the card at its
    // own size instead of stretching it over the page.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(card, 0, Qt::AlignCenter);
}

CustomPageRoute AuthPage::route() {
    return {[] { return new AuthPage; }, QStringLiteral("AuthPage")};
}

}  // namespace velmora::standalone
