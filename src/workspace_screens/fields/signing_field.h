// The control laid over a page for one signature field of the workspace, in one of three looks: a field
// to sign (selected, moved, also to another page, resized with seven handles and a grip, its options
// popup asked for), a signature found in the document (selected to show its details), or one envelope
// level of a nested .p7m file (its kind, a verify button and an extract button).
//
// The viewer places the control on the field's rectangle. What stands outside that rectangle (handles,
// the grip, the level's label and buttons) is made of sibling widgets on the same overlay, which the
// control places, shows, hides and deletes with itself.
#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/brand/abstract_image.h"
#include "standalone/documents/pdffield_handle.h"
#include "standalone/documents/workspace_seams.h"
#include "workspace_model/layout/field_geometry.h"

namespace velmora::standalone {

// A gesture handle: an invisible box, or an icon, that reports drags (pointer movement since the last
// report, in screen pixels), the end of a drag, and taps (tap-up first, then tap).
class ManipulatingDraw : public QWidget {
    Q_OBJECT
public:
    using DragAction = std::function<void(double dx, double dy)>;
    using Action = std::function<void()>;

    ManipulatingDraw(DragAction drag, Action dragEnd, Action tap, Action tapUp, double width, double height,
                     Qt::CursorShape cursor, std::optional<IconGlyph> icon = std::nullopt,
                     QWidget* parent = nullptr);

    bool isDragging() const { return _panning; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    DragAction _drag;
    Action _dragEnd;
    Action _tap;
    Action _tapUp;
    std::optional<IconGlyph> _icon;
    QPointF _pressGlobal;
    bool _pressed = false;
    bool _panning = false;
    double _initX = 0;
    double _initY = 0;
};

// What the control read from its field when it was made; the gestures change the rectangle.
struct ResizebleField {
    double top = 0;
    double left = 0;
    double width = 0;
    double height = 0;
    MySignState type = MySignState::added;
    // The options as they were when the control was made (the scale switch is read from here).
    FieldSettings fieldSettings;

    FieldBox box() const { return FieldBox{left, top, width, height}; }
};

class SigningField : public QWidget {
    Q_OBJECT
public:
    SigningField(std::shared_ptr<PdfFieldHandle> handle, QString key, QWidget* parent = nullptr);
    ~SigningField() override;

    const ResizebleField& fieldState() const { return _state; }
    const QString& key() const { return _key; }
    // The viewer's zoom: the control's pixels are pixels at that zoom (a zoom of the viewer, which scales
    // the control, is followed).
    double zoom() const { return _zoom; }
    // Reads the selection and the field's look again, shows or hides the handles and the grip and draws
    // again (the workspace page calls it for each of its states).
    void refresh();
    // The field's look as the control draws it now (the PNG the signing run stamps); empty while it is
    // composed.
    const QByteArray& appearanceBytes() const { return _appearanceBytes; }
    // The last paint drew the appearance at the field's size (not a stand-in of another size, not none).
    bool stampDrawn() const { return _stampDrawn; }
    // The gesture handle of a layer of the to-sign look (1-7 handles, 8 centre area, 9 grip), or null.
    ManipulatingDraw* layer(int index) const;
    // The sibling widgets the control placed next to itself, in the order made.
    QList<QWidget*> satellites() const;
    // Controls made since the program started (a drag must make none).
    static int madeCount();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Satellite {
        QPointer<QWidget> widget;
        // Its rectangle in the page's pixels, as the field's own box is.
        QRectF rect;
    };

    void build();
    void readAppearance();
    // Follows a new zoom of the viewer: the members, the handle's zoom and what stands around the field.
    void followZoom();
    void buildToSign();
    void buildLevel();
    // Places the level's label and buttons around its frame at the current zoom.
    void placeLevel();
    // Draws an envelope's row at `scale` of its full size.
    void scaleLevelRow(double scale);
    void addSatellite(QWidget* widget, const QRectF& rect);
    void placeSatellites();
    void adoptSatellites();
    // Applies a new rectangle: the members, the control's own geometry, the satellites, and the field's
    // stored position (page units).
    void applyBox(const FieldBox& next);
    void storePosition();
    // Runs `step` with the page sizes of the selected document's viewer (at once when it is loaded).
    void withPages(std::function<void(const QList<QSizeF>&)> step);
    void resizeBy(FieldHandle handle, double dx, double dy);
    void resizeByGrip(double dx, double dy);
    void moveBy(double dx, double dy);
    void selectField();
    void showPopup();

    std::shared_ptr<PdfFieldHandle> _handle;
    QString _key;
    ResizebleField _state;
    double _zoom = 1;
    // An envelope's row: its widgets' sizes at full size (label, verify, extract), and the scale they are
    // drawn at now.
    QList<QSize> _levelNatural;
    double _levelScale = 1;
    QByteArray _appearanceBytes;
    // The appearance is being composed for this control (it refreshes once it is there).
    bool _composing = false;
    bool _stampDrawn = false;
    // A found signature's frame as last painted: blue while its field is the selected one.
    bool _paintedSelected = false;
    QList<Satellite> _satellites;
    QPointer<ManipulatingDraw> _centre;
    // The vertical movement a page edge held back during the current drag.
    double _carry = 0;
    bool _centreHasTooltip = false;
    bool _pageChangedInDrag = false;
};

// The factory the page overlays ask for one control per field.
class SigningFieldFactory final : public FieldControlFactory {
public:
    QWidget* createSigningField(PdfFieldHandle& handle) override;
};

}  // namespace velmora::standalone
