// Splash page.
#include "standalone_screens/splash/splash_page.h"

#include <QVBoxLayout>

#include "core/brand/brand_color.h"
#include "viewkit/widgets/dual_ring_spinner.h"

namespace velmora::standalone {

SplashPage::SplashPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SplashPage"));
    // A child widget does not paint its own background by default; without this the white set
    // below would not show.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new DualRingSpinner(QColor::fromRgba(BrandColor::instance().heading), 40, 4), 0,
                      Qt::AlignCenter);
}

CustomPageRoute SplashPage::route() {
    // The route holds a factory, not a page: each call of it builds a new SplashPage without a
    // parent.
    return {[] { return new SplashPage; }, QStringLiteral("SplashPage")};
}

}  // namespace velmora::standalone
