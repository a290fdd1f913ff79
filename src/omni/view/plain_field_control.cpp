// Plain field outlines over the pages.
#include "omni/view/plain_field_control.h"

#include <QPainter>

#include "helpers/services/documents/pdffield_handle.h"

namespace velmora::standalone {

PlainFieldControl::PlainFieldControl(std::shared_ptr<PdfFieldHandle> handle, QWidget* parent)
    : QWidget(parent), _handle(handle) {
    setObjectName(QStringLiteral("PlainFieldControl"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PlainFieldControl::paintEvent(QPaintEvent*) {
    const auto handle = _handle.lock();
    if (!handle) return;
    // Fields to sign in the brand green, found signatures and level boxes in grey; selected in blue.
    QRgb colour = handle->state == MySignState::added ? 0xFF1E8B3C : 0xFF9A9696;
    if (handle->isSelected()) colour = 0xFF235789;
    QPainter painter(this);
    painter.setPen(QPen(QColor::fromRgba(colour), 2));
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

QWidget* PlainFieldControlFactory::createSigningField(PdfFieldHandle& handle) {
    return new PlainFieldControl(handle.shared_from_this());
}

}  // namespace velmora::standalone
