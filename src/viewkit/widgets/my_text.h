// Text drawn in one of the fifteen type-scale roles.
#pragma once

#include <QLabel>
#include <optional>

#include "viewkit/widgets/my_text_style.h"

namespace velmora {

struct MyTextOptions {
    std::optional<MyTextStyleData> style{};  // used unchanged when given
    std::optional<int> fontWeight{};
    bool muted = false;
    std::optional<double> letterSpacing{};
    std::optional<QColor> color{};
    std::optional<double> fontSize{};
    Qt::Alignment textAlign = Qt::AlignLeft | Qt::AlignVCenter;
    std::optional<int> maxLines{};  // 1: one line, cut with an ellipsis
    bool softWrap = false;
};

class MyText : public QLabel {
    Q_OBJECT
public:
    MyText(const QString& text, MyTextType type, MyTextOptions options = {}, QWidget* parent = nullptr);

    static MyText* titleLarge(const QString& t, MyTextOptions o = {}) {
        return new MyText(t, MyTextType::titleLarge, o);
    }
    static MyText* titleMedium(const QString& t, MyTextOptions o = {}) {
        return new MyText(t, MyTextType::titleMedium, o);
    }
    static MyText* titleSmall(const QString& t, MyTextOptions o = {}) {
        return new MyText(t, MyTextType::titleSmall, o);
    }
    static MyText* labelLarge(const QString& t, MyTextOptions o = {}) {
        return new MyText(t, MyTextType::labelLarge, o);
    }
    static MyText* labelMedium(const QString& t, MyTextOptions o = {}) {
        return new MyText(t, MyTextType::labelMedium, o);
    }
    static MyText* labelSmall(const QString& t, MyTextOptions o = {}) {
        return new MyText(t, MyTextType::labelSmall, o);
    }
    static MyText* bodySmall(const QString& t, MyTextOptions o = {}) {
        return new MyText(t, MyTextType::bodySmall, o);
    }
    static MyText* bodyMedium(const QString& t, MyTextOptions o = {}) {
        return new MyText(t, MyTextType::bodyMedium, o);
    }

    // The style of a text of this type with these options.
    static MyTextStyleData resolveStyle(MyTextType type, const MyTextOptions& options);

    MyTextType textType() const { return _type; }
    const MyTextStyleData& resolvedStyle() const { return _style; }
    // Changes the text in place (the style stays).
    void setContent(const QString& text);
    // Changes the colour in place.
    void setTextColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize minimumSizeHint() const override;

private:
    void applyStyle();

    MyTextType _type;
    MyTextOptions _options;
    MyTextStyleData _style;
};

}  // namespace velmora
