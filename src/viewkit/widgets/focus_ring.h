// The kit's keyboard focus mark: a 2-pixel ring in the brand's blue, with a white line inside it so that
// it shows on the green buttons as well as on white, drawn around the widget that has the keyboard focus
// after Tab, Shift+Tab, a shortcut or the program moving the focus. A focus that a click gave shows no
// ring (the pointer already says where the person is). One ring serves the whole application; a widget
// that draws its own mark opts out with the property "focusRing" set to false.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "core/brand/abstract_color.h"

class QAction;
class QLineEdit;
class QToolButton;

namespace velmora {

class FocusRing : public QObject {
public:
    static constexpr QRgb kColor = palette::kBlue;
    // Pixels the ring stands off the widget's edge (where the parent leaves room).
    static constexpr int kMargin = 3;

    // Starts the ring for the application; later calls do nothing.
    static void install();
    // The widget the ring surrounds now, or null.
    static QWidget* target();
    // The ring's own widget while it is shown, else null.
    static QWidget* ring();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusRing();
    void follow(QWidget* widget);
    void drop();
    void place();

    QPointer<QWidget> _target;
    QPointer<QWidget> _ring;
    // The widget that last had the focus from the keyboard: it gets its ring back when its window
    // returns.
    QPointer<QWidget> _keyboardFocus;
};

// Return and Enter press the focused button, as Space does, for every button of the application (a push
// button of a dialog keeps its own default-button handling).
class ButtonKeys : public QObject {
public:
    // Starts the keys for the application; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ButtonKeys();
};

// Makes the button a line edit shows for `action` (added with QLineEdit::addAction) a Tab stop of its
// own, right after the field: Space and Return press it, the ring marks it, and its accessible name
// follows the action's tooltip. Returns the button, or null when the field shows none for the action.
QToolButton* makeActionTabStop(QLineEdit* field, QAction* action);

}  // namespace velmora
