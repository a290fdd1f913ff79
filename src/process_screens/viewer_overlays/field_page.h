// The view of one signature field over a page of the process signing page. It draws the field in one of
// three looks chosen by the field's state (signed, being placed, placed or to sign), lets the signer select
// and confirm a field to sign, move and resize a field whose position is editable, and cycle the
// appearance preset of a confirmed field. Geometry and preset change in the field model directly;
// selections and confirmations go to the signing controller above the view as events.
//
// The widget covers the field's box plus `kOutset` around it (the handles, the corner chevron and the
// buttons of a confirmed field reach outside the box); the box's top-left corner is at (kOutset.left(),
// kOutset.top()) in the widget. Only the box and the visible handles and buttons take pointer input (the
// widget's mask). The box shows the signature's appearance as the signed field will, and nothing is laid
// over it but the small marks of its top-left corner, kept clear of the appearance: the tick and the preset
// button of a confirmed field stand beside the box, at its top right, while the pointer is on the field or
// on them.
#pragma once

#include <QMargins>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <array>
#include <memory>

#include "process/fields/field_page_geometry.h"
#include "process/fields/field_view_factory.h"

namespace velmora {
class MyIcon;
class StateApplier;
}  // namespace velmora

class QPainter;

namespace velmora::process {

class FieldBean;
class ManipulatingDraw;

// What the view knows of its field at a build, and where the pointer rests.
struct FieldPageState {
    bool selected = false;
    bool editable = false;
    bool todo = false;
    bool confirmedTodo = false;
    // The pointer is over the move area, the action button or the preset button (the buttons of a
    // confirmed field show while it is).
    bool actionHover = false;
    bool presetHover = false;
};

class FieldPage : public QWidget {
    Q_OBJECT
public:
    static constexpr QMargins kOutset{15, 15, 66, 35};
    // The side of the tick and preset buttons beside the box.
    static constexpr int kButtonSide = 32;
    enum class Look { none, signed_, adding, added };

    explicit FieldPage(std::shared_ptr<FieldBean> field, QWidget* parent = nullptr);
    ~FieldPage() override;

    const FieldPageState& state() const { return _state; }
    Look look() const { return _look; }
    const std::shared_ptr<FieldBean>& field() const { return _field; }
    // The rectangle the last build drew: the field's painted rectangle.
    FieldRect painted() const { return _rect; }

    // Reads the field again and lays the layers out.
    void applyState();

    // The layers, for owners and tests.
    ManipulatingDraw* handle(FieldHandle handle) const { return _handles[static_cast<int>(handle)]; }
    ManipulatingDraw* moveArea() const { return _moveArea; }
    QWidget* actionButton() const { return _action; }
    QWidget* presetButton() const { return _preset; }
    QWidget* mandatoryMark() const;
    QWidget* lockMark() const;
    // The pressable area of the signed and adding looks (a tap does nothing).
    QWidget* tapArea() const { return _tapArea; }

    // How many field views were made since the program started (the overlays make one per field and
    // layout; a drag makes none).
    static quint64 madeCount();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The keyboard: a field to sign is a Tab stop with its own focus mark; Enter and Space confirm it as
    // its tick does, the arrow keys and Tab go to the field before or after it in reading order (past the
    // last field Tab goes on to what follows the fields).
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void checkFieldFeatures();
    void layOutAdded();
    void layOutPlain(bool adding);
    // Shows the layers the last layout asked for and hides the others, touching only those that change:
    // hiding and showing a layer under the pointer would make the window system send it leave and enter
    // again.
    void applyShownLayers();
    // Shows the action and preset buttons beside a confirmed field while the pointer is on the field or
    // on them, and takes them away once it is on none of them; nothing under the pointer moves or goes.
    void restyleHover();
    // The pointer came to (or left) one of the move area and the two buttons; a leave is weighed on the
    // next turn, once the enter of a neighbouring part has come.
    void setHovered(QWidget* part, bool on);
    void updateMask();
    // The widget moves and resizes so that its box is the field's new painted rectangle; only this
    // view repaints.
    void follow(const FieldRect& before);
    void onMove(double dx, double dy);
    void onResize(FieldHandle handle, double dx, double dy);
    void onTapDown();
    void onTapUp();
    void onTap();
    void confirm();
    // Enter or Space: confirms (or unconfirms) the field; a confirmation sends the keyboard on.
    void confirmFromKeyboard();
    void cyclePreset();
    void watchController();
    // Takes the keyboard focus when the field holds it (a view made anew for the field that had it, or the
    // selection that the keyboard follows), unless the keyboard is elsewhere than on the fields.
    void takeKeyboardFocusIfHeld();
    // Moves the keyboard `step` fields on in reading order; false past either end.
    bool moveKeyboard(int step);
    // The rectangle of the focus mark around the box.
    QRect focusMarkRect() const;
    // The focus mark around the box, while the view has the focus.
    void paintFocusMark(QPainter& painter) const;

    std::shared_ptr<FieldBean> _field;
    FieldPageState _state;
    Look _look = Look::none;
    FieldRect _rect;
    std::array<ManipulatingDraw*, 8> _handles{};
    ManipulatingDraw* _moveArea = nullptr;
    MyIcon* _mandatory = nullptr;
    MyIcon* _lock = nullptr;
    QWidget* _action = nullptr;
    QWidget* _preset = nullptr;
    QWidget* _tapArea = nullptr;
    StateApplier* _applier = nullptr;
    // The layers the current layout shows.
    QSet<QWidget*> _shownLayers;
    // The parts the pointer is on.
    QSet<QWidget*> _hoveredParts;
};

// Makes a `FieldPage` for every field of a page overlay and for the field being placed.
class FieldPageFactory : public FieldViewFactory {
public:
    QWidget* createFieldView(std::shared_ptr<FieldBean> field, QWidget* parent) override;
    QMargins outset() const override { return FieldPage::kOutset; }
};

}  // namespace velmora::process
