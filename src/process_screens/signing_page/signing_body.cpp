// Document body and placement layer of the signing page.
#include "process_screens/signing_page/signing_body.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>

#include "core/logging/logger.h"
#include "model/documents/process/vistra_handle.h"
#include "model/progress/process/global_signing_state.h"
#include "process/command_bar/signing_conf_command.h"
#include "process/controller/signer_bloc.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_bean.h"
#include "process/fields/field_service.h"
#include "viewkit/widgets/bloc_provider.h"

namespace velmora::process {

namespace {
// Read only when a body is constructed, so changing it does not affect bodies that exist already.
bool loadingHeld = false;
}

SigningBody::SigningBody(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SigningBody"));
    // A held body starts as if its request had been sent, which makes `showEvent()` skip it.
    _initSent = loadingHeld;
}

void SigningBody::holdLoadingForTests(bool hold) {
    loadingHeld = hold;
}

SigningBody::~SigningBody() {
    // The viewer goes back to its owner before the body goes.
    display(nullptr);
}

// `next` stays null unless the selected document has a handle and a controller, and null makes
// `display()` clear the body. The drawer check comes after `display()`, so it repaints the viewer
// now shown.
void SigningBody::showSelected() {
    QWidget* next = nullptr;
    try {
        const int index = MultidocService::instance().getDocSelected();
        const VelmoraDocument* document = StackService::instance().get(index);
        // The placeholder of index 0 never shows.
        if (index > 0 && document && document->vistraHandle && document->vistraHandle->controller)
            next = document->vistraHandle->controller->widget();
    } catch (const std::exception&) {
        next = nullptr;  // the body never fails: it stays empty
    }
    display(next);
    // The viewer's page thumb comes and goes with the drawers.
    if (const bool open = GlobalSigningState::instance().drawerOpen(); open != _drawerOpen) {
        _drawerOpen = open;
        // A scroll area draws its content on its viewport, so it is the viewport that must be
        // updated.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(_shown.data())) area->viewport()->update();
    }
}

// Showing the same widget again only fits its size, without a change of parent. Another widget, or
// null, first sends the current one back to the parent it was borrowed from.
void SigningBody::display(QWidget* widget) {
    if (_shown == widget && widget) {
        widget->setGeometry(rect());
        return;
    }
    // `_shown` is a QPointer: a viewer deleted by its owner meanwhile reads as null and is not
    // touched.
    if (_shown) {
        _shown->hide();
        _shown->setParent(_borrowedParent);
    }
    _shown = widget;
    if (!widget) return;
    // Must be read before `setParent(this)`, which would overwrite the parent to return to.
    _borrowedParent = widget->parentWidget();
    widget->setParent(this);
    widget->setGeometry(rect());
    // `setParent()` hides a widget, so it has to be shown explicitly.
    widget->show();
}

void SigningBody::resizeEvent(QResizeEvent*) {
    // The viewer is in no layout, so its size is followed by hand.
    if (_shown) _shown->setGeometry(rect());
}

void SigningBody::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_initSent) return;
    // Set before the call is queued, so another show event cannot queue a second request.
    _initSent = true;
    // Once, after the first layout: the controller starts loading the case.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<SigningBody>(this)] {
            if (!self) return;
            if (auto bloc = lookupBloc<SignerBloc>(self)) bloc->add<OnInitProcessEvent>();
        },
        Qt::QueuedConnection);
}

// Placement layer.

SigningBodyHover::SigningBodyHover(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SigningBodyHover"));
    // Without tracking, moves would arrive only while a button is held, and the field could not
    // trail the pointer.
    setMouseTracking(true);
    hide();
}

SigningBodyHover::~SigningBodyHover() {
    // The view is this layer's child and dies with it, so the service must not keep pointing at
    // it.
    if (_view && FieldService::instance().addingPage == _view) FieldService::instance().addingPage = nullptr;
}

void SigningBodyHover::applyState() {
    FieldService& fields = FieldService::instance();
    // A view this layer owned that is no longer the placing view goes.
    if (_view && fields.addingPage != _view) {
        _view->hide();
        _view->deleteLater();
        _view = nullptr;
    }
    // The layer is active only when all four hold: a chosen field kind, a placement in progress, a
    // view and a field.
    _active = !SigningConfCommand::instance().fieldKindAdding.isEmpty() && fields.addingInProgress &&
              fields.addingPage && fields.addingField;
    setVisible(_active);
    if (!_active) return;
    if (!_view) {
        _view = fields.addingPage;
        _view->setParent(this);
        // The view lies under the pointer; letting mouse events through it keeps moves and presses
        // coming to the layer.
        _view->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    raise();
    placeView();
}

void SigningBodyHover::placeView() {
    FieldService& fields = FieldService::instance();
    if (!_view || !fields.addingField || !fields.addingField->hasFieldAppearance()) return;
    const PdfFieldAppearance& appearance = fields.addingField->fieldAppearance();
    // Before the first movement the field lies off the page and nothing is drawn.
    if (!appearance.showAdding()) {
        _view->hide();
        return;
    }
    const QPointF at = appearance.positionAdding();
    // Fractional positions are rounded to whole pixels: 10.4, 20.6 becomes 10, 21.
    _view->move(qRound(at.x()), qRound(at.y()));
    _view->show();
    _view->raise();
}

void SigningBodyHover::follow(QPointF position) {
    _last = position;
    FieldService& fields = FieldService::instance();
    if (!_active || !fields.addingField || !fields.addingField->hasFieldAppearance()) return;
    // The position is stored in the field's appearance first, since `placeView()` reads it from
    // there.
    fields.addingField->fieldAppearance().moveAdding(position.x(), position.y());
    placeView();
}

void SigningBodyHover::mouseMoveEvent(QMouseEvent* event) {
    follow(event->position());
}

void SigningBodyHover::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    static const Logger logger(QStringLiteral("SigningBodyHover"));
    // A leave event carries no position, so it is taken from the cursor; it may lie outside the
    // layer.
    const QPointF at = mapFromGlobal(QCursor::pos());
    VLOG_FINE(logger, QStringLiteral("ON.BODY.HOVER.EXIT ") + QString::number(at.x()) + QStringLiteral(",") +
                          QString::number(at.y()));
    follow(at);
}

void SigningBodyHover::mousePressEvent(QMouseEvent* event) {
    // Returning here leaves the event accepted, as mouse events are by default, so other buttons
    // do not reach the parent.
    if (!_active || event->button() != Qt::LeftButton) return;
    const QPointF at = event->position();
    // The press ends this placement attempt; a refused placement sets the flag again.
    FieldService::instance().addingProgress();
    if (auto bloc = lookupBloc<SignerBloc>(this)) bloc->add<OnFieldToAddPositioned>(at.x(), at.y());
}

void SigningBodyHover::mouseReleaseEvent(QMouseEvent* event) {
    // QWidget's own handler would ignore the release and pass it on to the parent.
    event->accept();
}

void SigningBodyHover::mouseDoubleClickEvent(QMouseEvent* event) {
    // QWidget's own handler calls `mousePressEvent()`, which would treat the second click as
    // another placement.
    event->accept();
}

}  // namespace velmora::process
