// The kit's buttons: elevated, outlined and text, with a content widget of the caller's choice.
#pragma once

#include <QAbstractButton>
#include <QMarginsF>
#include <functional>
#include <optional>

namespace velmora {

enum class MyButtonType { elevated, outlined, text };
enum class MyTapTargetSize { padded, shrinkWrap };

struct MyButtonOptions {
    MyButtonType buttonType = MyButtonType::elevated;
    std::function<void()> onPressed{};  // none disables the button
    std::optional<QMarginsF> padding{};
    double elevation = 0;
    std::optional<double> borderRadiusAll{};
    std::optional<QColor> backgroundColor{};
    std::optional<QColor> borderColor{};
    MyTapTargetSize tapTargetSize = MyTapTargetSize::shrinkWrap;
    std::optional<QColor> shadowColor{};
    std::optional<QColor> splashColor{};
    QWidget* child = nullptr;
};

class MyButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit MyButton(MyButtonOptions options, QWidget* parent = nullptr);

    // Elevation of an elevated button: 0 disabled, x2 pressed, x1.5 hovered.
    static double elevationFor(double elevation, bool enabled, bool pressed, bool hovered);

    QColor mainColor() const;
    QColor overlayColor() const;
    double currentElevation() const;
    double radius() const;
    QWidget* child() const { return _options.child; }
    // Replaces the press handler (none disables the button).
    void setOnPressed(std::function<void()> onPressed);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Return and Enter press the button, as Space does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshShadow();

    MyButtonOptions _options;
    bool _hovered = false;
};

}  // namespace velmora
