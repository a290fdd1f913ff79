// Designer page.
#include "v3/designer_pages/designer_page.h"

#include <QVBoxLayout>

#include "brand/config/brand_color.h"
#include "helpers/widgets/dual_ring_spinner.h"

namespace velmora::process {

DesignerPage::DesignerPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DesignerPage"));
    const BrandColor& colors = BrandColor::instance();
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgba(colors.pageBackground));
    setPalette(p);
    QColor ring = QColor::fromRgba(colors.primary);
    ring.setAlpha(246);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new DualRingSpinner(ring), 0, Qt::AlignCenter);
}

CustomPageRoute DesignerPage::route() {
    return {[] { return new DesignerPage; }, QStringLiteral("DesignerPage")};
}

}  // namespace velmora::process
