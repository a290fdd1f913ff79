// A glyph of one of the icon fonts drawn as a widget, and as an icon for buttons and text fields.
#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

#include "core/brand/abstract_image.h"

namespace velmora {

class MyIcon : public QWidget {
    Q_OBJECT
public:
    MyIcon(IconGlyph glyph, int size, QColor color, QWidget* parent = nullptr);

    const IconGlyph& glyph() const { return _glyph; }
    void setGlyph(const IconGlyph& glyph);
    void setColor(const QColor& color);
    QSize sizeHint() const override { return QSize(_size, _size); }

    // The glyph painted into a square pixmap of `size` logical pixels, sharp on dense screens.
    static QIcon toIcon(const IconGlyph& glyph, int size, const QColor& color, qreal devicePixelRatio = 2);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IconGlyph _glyph;
    int _size;
    QColor _color;
};

}  // namespace velmora
