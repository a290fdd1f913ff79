// Icon-font glyphs as widgets and icons.
#include "viewkit/widgets/my_icon.h"

#include <QPainter>
#include <QPixmap>

namespace velmora {

namespace {

// Draws icon-font glyphs through one routine shared by the widget's paint event and the pixmap
// behind toIcon, so both centre the glyph the same way. The caller's painter decides the target,
// and the box is in logical pixels.
void paintGlyph(QPainter& painter, const QRect& box, const IconGlyph& glyph, int size, const QColor& color) {
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(glyph.qfont(size));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, glyph.text());
}

}  // namespace

MyIcon::MyIcon(IconGlyph glyph, int size, QColor color, QWidget* parent)
    : QWidget(parent), _glyph(glyph), _size(size), _color(std::move(color)) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void MyIcon::setGlyph(const IconGlyph& glyph) {
    _glyph = glyph;
    update();
}

void MyIcon::setColor(const QColor& color) {
    _color = color;
    update();
}

void MyIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintGlyph(painter, rect(), _glyph, _size, _color);
}

// Size 20 at ratio 2 allocates 40 x 40 device pixels, while the painter still works in a 20 x 20
// box.
QIcon MyIcon::toIcon(const IconGlyph& glyph, int size, const QColor& color, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap holds undefined pixels until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintGlyph(painter, QRect(0, 0, size, size), glyph, size, color);
    painter.end();
    return QIcon(pixmap);
}

}  // namespace velmora
