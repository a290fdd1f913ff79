// Boxes and cards of the kit: a rounded, optionally bordered fill around one child, with margin and
// padding; the card adds a shadow and may be a circle.
#pragma once

#include <QMarginsF>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "viewkit/widgets/my_shadow.h"

namespace velmora {

struct MyBorder {
    double width = 1;
    QColor color;
    bool operator==(const MyBorder&) const = default;
};

// What a box paints, resolved from its options and the kit defaults.
struct MyBoxDecoration {
    QMarginsF margin;
    QMarginsF padding;
    QColor color;
    double radius = 0;
    std::optional<MyBorder> border;
    bool circle = false;
};

class MyBox : public QWidget {
    Q_OBJECT
public:
    void setChild(QWidget* child);
    QWidget* child() const { return _child; }
    const MyBoxDecoration& decoration() const { return _decoration; }

protected:
    MyBox(MyBoxDecoration decoration, QWidget* child, std::optional<int> width, std::optional<int> height,
          std::optional<Qt::Alignment> alignment, bool clip, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

    MyBoxDecoration _decoration;
    QWidget* _child = nullptr;
    std::optional<Qt::Alignment> _alignment;
    bool _clip;
};

struct MyContainerOptions {
    QWidget* child = nullptr;
    std::optional<int> width{};
    std::optional<int> height{};
    std::optional<Qt::Alignment> alignment{};
    std::optional<QMarginsF> margin{};
    std::optional<double> marginAll{};
    std::optional<QMarginsF> padding{};
    std::optional<double> paddingAll{};
    std::optional<QColor> color{};
    std::optional<double> borderRadiusAll{};
    bool bordered = false;
    std::optional<MyBorder> border{};
    bool clip = false;
    std::function<void()> onTap{};
};

class MyContainer : public MyBox {
    Q_OBJECT
public:
    explicit MyContainer(MyContainerOptions options = {}, QWidget* parent = nullptr);
    static MyBoxDecoration resolve(const MyContainerOptions& options);
    bool hasTapArea() const { return static_cast<bool>(_onTap); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> _onTap{};
};

enum class MyCardShape { rectangle, circle };

class CardShadow;

struct MyCardOptions {
    QWidget* child = nullptr;
    std::optional<int> width{};
    std::optional<int> height{};
    std::optional<QMarginsF> padding{};
    std::optional<double> paddingAll{};
    std::optional<QColor> color{};
    std::optional<double> borderRadius{};  // all corners alike in this kit
    std::optional<double> borderRadiusAll{};
    bool bordered = false;
    std::optional<MyBorder> border{};
    bool clip = false;
    MyCardShape shape = MyCardShape::rectangle;
    std::optional<MyShadow> shadow{};
};

// The card's shadow is the toolkit's drop shadow of the card's shape, blurred by the shadow's blur and
// spread. It is drawn by a widget of its own just under the card in the card's parent, from an image made
// once and made again only when the card's size, the shadow colour of the theme in force or the screen's
// density changes (the last few images are kept for cards made again alike): a repaint of the card or of
// anything in it (a key typed, a caret that blinks, a spinner turning over it) blurs nothing.
class MyCard : public MyBox {
    Q_OBJECT
public:
    explicit MyCard(MyCardOptions options = {}, QWidget* parent = nullptr);
    ~MyCard() override;
    static MyBoxDecoration resolve(const MyCardOptions& options);
    const MyShadow& shadow() const { return _shadow; }
    // The colour the card's shadow is painted in: the kit's shadow colour at the shadow's alpha.
    QColor shadowColor() const;
    // The blur radius of the drop shadow: the shadow's blur plus its spread on both sides.
    double shadowBlur() const { return _shadow.blurRadius + _shadow.spreadRadius * 2; }
    // The widget that draws the shadow (null while the card has no parent, or no shadow to show: one
    // without blur and offset under an opaque card).
    QWidget* shadowView() const;
    // Shadow images made since the program started.
    static int shadowImagesMade();

protected:
    bool event(QEvent* event) override;

private:
    // Puts the shadow's widget in the card's parent, under the card, around it, shown as the card is.
    void placeShadow();

    MyShadow _shadow;
    QPointer<CardShadow> _shadowView;
};

}  // namespace velmora
