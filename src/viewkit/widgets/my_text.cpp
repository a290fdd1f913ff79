// Type-scale text.
#include "viewkit/widgets/my_text.h"

#include <QPainter>

namespace velmora {

// Draws a label in a style resolved from its type and options. resolveStyle must run before
// applyStyle, which copies the stored style into the font and palette. Texts limited to one line
// leave QLabel's painting and are elided by hand; the others use the label's own.
MyText::MyText(const QString& text, MyTextType type, MyTextOptions options, QWidget* parent)
    : QLabel(text, parent), _type(type), _options(std::move(options)) {
    _style = resolveStyle(_type, _options);
    applyStyle();
}

MyTextStyleData MyText::resolveStyle(MyTextType type, const MyTextOptions& o) {
    // A complete style wins over every other option.
    if (o.style) return *o.style;
    const std::optional<double> size = o.fontSize ? o.fontSize : MyTextStyle::defaultTextSize(type);
    // The caller's weight comes first, then the type's default, then 500; the spacing follows the
    // same chain down to 0.15.
    const int weight = o.fontWeight.value_or(MyTextStyle::defaultTextFontWeight(type).value_or(500));
    const double spacing = o.letterSpacing.value_or(MyTextStyle::defaultLetterSpacing(type).value_or(0.15));
    return MyTextStyle::getStyle(o.color, size, weight, spacing, o.muted, std::nullopt, 0, false);
}

void MyText::applyStyle() {
    setFont(_style.font());
    // A label draws with the foreground role of its surroundings: WindowText on a page, ButtonText
    // inside a button, Text inside an item view. The text's own colour holds in each.
    QPalette p = palette();
    p.setColor(QPalette::WindowText, _style.color);
    p.setColor(QPalette::ButtonText, _style.color);
    p.setColor(QPalette::Text, _style.color);
    setPalette(p);
    setAlignment(_options.textAlign);
    // An unset line limit counts as 0, so only an explicit 1 turns wrapping off.
    setWordWrap(_options.softWrap && _options.maxLines.value_or(0) != 1);
    // Markup in the text shows literally instead of being rendered.
    setTextFormat(Qt::PlainText);
}

void MyText::setContent(const QString& text) {
    if (text != this->text()) setText(text);
}

void MyText::setTextColor(const QColor& color) {
    _options.color = color;
    _style = resolveStyle(_type, _options);
    applyStyle();
}

QSize MyText::minimumSizeHint() const {
    // A zero minimum width lets layouts squeeze the label below its full text, which gives the
    // ellipsis its use.
    if (_options.maxLines.value_or(0) == 1) return QSize(0, QLabel::minimumSizeHint().height());
    return QLabel::minimumSizeHint();
}

void MyText::paintEvent(QPaintEvent* event) {
    if (_options.maxLines.value_or(0) != 1) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(_style.color);
    const QRect area = contentsRect();
    // The text is cut to the current width at each paint, so text() keeps the full string.
    painter.drawText(area, static_cast<int>(alignment()),
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

}  // namespace velmora
