// The signing page's document body and the placement layer over it. `SigningBody` shows the viewer of
// the selected document (it borrows the viewer widget and gives it back when another is shown or the
// body goes) and, once it has been laid out for the first time, asks the page's controller to start
// loading the case. `SigningBodyHover` has content only while the signer places a new field: the field
// trails the pointer and a press hands the position to the controller.
#pragma once

#include <QPointer>
#include <QWidget>

namespace velmora::process {

class SigningBody : public QWidget {
    Q_OBJECT
public:
    explicit SigningBody(QWidget* parent = nullptr);
    ~SigningBody() override;
    // Shows the selected document's viewer, or nothing.
    void showSelected();
    // The widget shown, or nullptr.
    QWidget* shown() const { return _shown; }
    // Test seam: bodies made while held never ask to load the case (tests that drive the board by hand).
    static void holdLoadingForTests(bool hold);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void display(QWidget* widget);

    QPointer<QWidget> _shown;
    QPointer<QWidget> _borrowedParent;
    bool _initSent = false;
    // A drawer was open at the last refresh: the viewer paints again when that changes.
    bool _drawerOpen = false;
};

class SigningBodyHover : public QWidget {
    Q_OBJECT
public:
    explicit SigningBodyHover(QWidget* parent = nullptr);
    ~SigningBodyHover() override;
    // Shows the layer while a field is being placed; otherwise it is hidden and lets everything through.
    void applyState();
    bool active() const { return _active; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The field follows the pointer at `position` (layer pixels).
    void follow(QPointF position);
    void placeView();

    bool _active = false;
    // The placing view this layer shows and owns.
    QPointer<QWidget> _view;
    QPointF _last;
};

}  // namespace velmora::process
