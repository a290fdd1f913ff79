// The field handlers of the process signing controller: confirming a field to sign, placing a new field,
// jumping to the next or the selected field to sign, showing a field picked in a list, and the two list
// filters. Bringing a field into view is one routine, showDocPageByField.
#include "core/bloc/launch.h"
#include "core/logging/trace_event.h"
#include "core/pdf/pdf_viewer_controller.h"
#include "core/utils/clock.h"
#include "model/documents/process/velmora_document.h"
#include "model/documents/process/vistra_handle.h"
#include "model/signer/process/signer_bean.h"
#include "process/command_bar/signing_conf_command.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_bloc_steps.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_bean.h"
#include "process/fields/field_service.h"

namespace velmora::process {
namespace {

using namespace std::chrono_literals;

// Both states count as still open for signing. A completed field fails this test, which is how
// showFieldFound and onFieldConfirmAction refuse to jump to one.
bool toSign(const FieldBean& field) {
    return field.state == FieldState::added || field.state == FieldState::todo;
}

// Clears the jump flag after the delay, without holding the handler.
void clearJumpingAfter(std::chrono::milliseconds delay, const Logger& logger) {
    // The delay is passed as a parameter, not captured. A coroutine copies its parameters into its
    // own frame, while captures stay in the lambda object, which is gone once clearJumpingAfter
    // returns, long before the sleep ends.
    auto clear = [](std::chrono::milliseconds wait) -> QCoro::Task<> {
        auto pause = Clock::instance().sleep(wait);
        co_await std::move(pause);
        SignerBean::instance().processConf.fieldJumping = false;
    };
    launch(clear(delay), logger, QStringLiteral("BLC.SGN.FIELD.JUMPING"));
}

// The point of the viewer's layout to centre for a field whose working origin is (x, y) on a page whose
// top edge lies at `top` in the layout, by the page's rotation.
QPointF fieldPoint(const PdfPageInfo& page, double top, double x, double y) {
    const double width = page.size.width();
    const double height = page.size.height();
    switch (pageRotationOf(page.rotation)) {
        case PageRotation::rotate90:
            return {x, top + x};
        case PageRotation::rotate180:
            return {width - x, top - height + y};
        case PageRotation::rotate270:
            return {x, top - height + y};
        case PageRotation::none:
            break;
    }
    // An unrotated page only needs its offset in the layout: with the page top at 1000, a field at
    // (100, 50) gives (100, 1050).
    return {x, top + y};
}

// Whether the whole field lies in what the viewer shows now. A field whose page rectangle is not known
// yet (a case field before its page was first laid out) counts as out of view.
bool fullyInView(const FieldBean& field, const PdfViewerController& controller, const PdfPageInfo& page) {
    const PdfFieldPosition& position = field.fieldAppearance().position;
    // An all-zero rectangle is caught here too: its left and top pass, but right <= left holds, so
    // the field counts as out of view and the viewer is moved to it.
    if (position.left < 0 || position.top < 0 || position.right <= position.left ||
        position.bottom <= position.top)
        return false;
    // The rectangle goes through two conversions, first to the page as rotated, then to the
    // viewer's layout, because visibleRect can only be compared with a rectangle in layout
    // coordinates.
    const QRectF onPage = MultidocService::signedRectAsShown(field, pageRotationOf(page.rotation));
    const QRectF inLayout = controller.documentRect(page.number, onPage);
    // Containment must be complete: if the view ends at 800 and the field's bottom edge is at 810,
    // the answer is false and the view moves.
    return !inLayout.isEmpty() && controller.visibleRect().contains(inLayout);
}

}  // namespace

// Selects the field's document if another one is selected, then selects the field, moves the
// viewer when needed, updates ProcessConf and schedules the end of the jump. The trace is held by
// reference across a suspension, so a caller must keep it alive by awaiting this call, as the
// handlers here do. The field comes as a shared pointer by value, so it outlives the wait.
QCoro::Task<> SignerBloc::showDocPageByField(std::shared_ptr<FieldBean> field, TraceEvent& trace) {
    StackService& stack = StackService::instance();
    GlobalSigningState& board = GlobalSigningState::instance();
    const QString docKey = field->getDocKey();
    trace.append(QStringLiteral("|FOUND|DOC.KEY:") + docKey);
    bool documentChanged = false;
    try {
        VelmoraDocument* document = stack.getByKey(docKey);
        if (!document) {
            trace.append("|DOC.NOT.FOUND");
            trace.traceCall(logger());
            co_return;
        }
        // The result of this test matters twice more below: after a document change the view is
        // never held still, and the jump flag is kept for 500 ms instead of 200 ms.
        if (MultidocService::instance().getDocSelectedKey() != docKey) {
            trace.append("|1");
            // The waiting mark is set and announced before the selection changes, and taken back
            // after the pause, so listeners get one state for each side of the switch.
            board.pageWaiting = PageWaitingType::waiting;
            emitNew<DocUpoadingState>();
            stack.setDocSelected(*document);
            trace.append("|2");
            documentChanged = true;
            auto pause = Clock::instance().sleep(300ms);
            co_await std::move(pause);
            // The bloc can be closed while this coroutine sleeps, so this must be checked before
            // any further state is emitted.
            if (isClosed()) co_return;
            board.pageWaiting = PageWaitingType::none;
            emitNew<DocUpoadingState>();
            // The stack may have changed during the wait.
            document = stack.getByKey(docKey);
            if (!document) {
                trace.append("|DOC.NOT.FOUND");
                trace.traceCall(logger());
                co_return;
            }
        }
        if (document->vistraHandle) {
            trace.append("|3");
            // The copied shared pointer keeps the controller alive for the whole block, whatever
            // happens to the handle. No co_await follows, so the references and raw pointers taken
            // below are never held across a suspension.
            const std::shared_ptr<PdfViewerController> controller = document->vistraHandle->controller;
            trace.append("|4");
            // This test must stay ahead of the next branch, which dereferences both the controller
            // and its document.
            if (!controller || !controller->isReady() || !controller->document()) {
                trace.append("|5|CONTROLLER.NULL.NOOP");
            } else {
                trace.append("|6");
                const PdfDocumentInfo& info = *controller->document();
                trace.append("|1");
                FieldService::instance().selectField(*field);
                // A negative current page is read as the first one: -1 becomes 0, so a field on
                // page 0 then takes the same-page branch and goToPage is not called.
                const int current = std::max(0, controller->currentPage());
                const PdfFieldAppearance& appearance = field->fieldAppearance();
                const int page = appearance.position.page;
                trace.append(QStringLiteral("|CURR.INDEX:%1:%2").arg(current).arg(info.pageCount()));
                const QString toView = QStringLiteral("|TO.VIEW %1 --> %2").arg(current).arg(page);
                trace.append(toView);
                // The result may be null. The view is then not held still and the page can still
                // be turned, but centring and the ProcessConf updates are skipped, while the state
                // is emitted and the flag cleared as usual.
                const PdfPageInfo* shown = info.page(page);
                // A field already wholly in view is shown where it is: moving the page would move it from
                // under the pointer that just chose it.
                const bool holdStill = !documentChanged && shown && fullyInView(*field, *controller, *shown);
                // There are three outcomes: a field in view moves nothing, a field on the current
                // page is only centred by setZoom below, and a field on another page first has
                // that page brought up and recorded in the document.
                if (holdStill) {
                    trace.append("|IN.VIEW");
                } else if (current == page) {
                    trace.append("|SAME.PAGE");
                } else {
                    trace.append(toView);
                    controller->goToPage(page, PdfPageAnchor::top);
                    document->setPageSelected(page);
                }
                if (shown) {
                    ProcessConf& conf = SignerBean::instance().processConf;
                    if (!holdStill) {
                        // Read after goToPage, in layout coordinates. Its top edge is the offset
                        // that fieldPoint adds to the field's position within the page.
                        const QRectF pageRect = controller->pageRect(page);
                        const QPointF point =
                            fieldPoint(*shown, pageRect.top(), appearance.position.x, appearance.position.y);
                        VLOG_FINE(logger(), QStringLiteral("SET.ZOOM.5 %1 %2 %3")
                                                .arg(conf.zoom())
                                                .arg(point.x())
                                                .arg(point.y()));
                        // The zoom passed is the one ProcessConf already holds, so the jump
                        // changes the position and keeps the user's scale.
                        controller->setZoom(conf.zoom(), point);
                    }
                    // Done even when the view was held still, since another field may have been
                    // chosen without any scrolling. The visible rectangle is read after setZoom,
                    // not before, so that it belongs to the view after the move.
                    conf.setFieldDrive(document->index, page, 1, 1);
                    conf.analyzeVisibleRect(controller->visibleRect(), document->index, page);
                }
                emitNew<DocSelectedState>();
                // Only starts the delayed clearing and returns at once, so the awaiting handler is
                // not held up by the delay.
                clearJumpingAfter(documentChanged ? 500ms : 200ms, logger());
            }
        }
    } catch (const std::exception& e) {
        // The failure is logged and goes no further, so the caller carries on as after a normal
        // return and its own catch does not see it.
        logger().severe(QStringLiteral("ERROR: ") + QString::fromUtf8(e.what()));
    }
    trace.traceCall(logger());
}

QCoro::Task<> SignerBloc::onFieldConfirmAction(std::shared_ptr<const OnFieldConfirmAction> event) {
    TraceEvent trace(QStringLiteral("BLC.SGN.FIELD.CONFIRM.ACTION: "));
    try {
        const FieldService::Field field = FieldService::instance().getFieldAdded(event->fieldKey);
        if (!field) {
            trace.append("|NOT.FOUND");
            trace.traceCall(logger());
            co_return;
        }
        if (field->state == FieldState::todo) {
            field->confirmed = !field->confirmed;
            if (field->confirmed) {
                ProcessConf& conf = SignerBean::instance().processConf;
                conf.fieldJumping = true;
                // Asked for after the toggle, so the search runs with the new confirmed value
                // already in place. The result may be null or in a state that cannot be signed,
                // hence the test that follows.
                const FieldService::Field next = MultidocService::instance().nextToSignField();
                if (next && toSign(*next)) {
                    auto call = showDocPageByField(next, trace);
                    co_await std::move(call);
                    if (isClosed()) co_return;
                    emitNew<DocSelectedState>();
                } else {
                    // No jump follows: the flag is cleared as after a jump, so the sign-here button
                    // comes back.
                    clearJumpingAfter(200ms, logger());
                }
            }
        }
        // Also reached when a confirmation was withdrawn or no next field exists, so listeners are
        // told in those cases as well.
        emitNew<DocSelectedState>();
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e);
    }
    trace.traceCall(logger());
}

// First half of placing a field: the kind is stored before addingPdfField runs, and the command
// change is announced last. The position arrives later through onFieldToAddPositioned.
QCoro::Task<> SignerBloc::onFieldToAddSelected(std::shared_ptr<const OnFieldToAddSelected> event) {
    TraceEvent trace(QStringLiteral("BLC.SGN.FIELD.TOADD.SELECT: ") + event->fieldKind);
    try {
        SigningConfCommand::instance().fieldKindAdding = QStringLiteral("SIGN");
        FieldService::instance().addingPdfField();
        trace.append("|CommandChangeState");
        emitNew<CommandChangedState>();
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e);
    }
    trace.traceCall(logger());
    // Nothing is awaited here, so this statement is what makes the function a coroutine. Without
    // it the body would be a plain function that returns no task.
    co_return;
}

QCoro::Task<> SignerBloc::onFieldToAddPositioned(std::shared_ptr<const OnFieldToAddPositioned> event) {
    TraceEvent trace(QStringLiteral("BLC.SGN.FIELD.POSITIONED: "));
    try {
        FieldService::instance().addedPdfField(event->x, event->y);
        // The state is built by hand instead of through emitNew because its status is written to
        // the trace before it is emitted.
        auto state = std::make_shared<const CommandChangedState>();
        trace.append(QStringLiteral("ModalStateType.") + valueName(state->fieldSignedStatus));
        emitState(state);
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e);
    }
    trace.traceCall(logger());
    co_return;
}

// Common gate of the four handlers that jump to a field. A null field, or one whose state does not
// match `completed`, is only noted in the trace: the flag stays down and nothing is emitted. For
// example, a key from the to-sign list whose field has since been completed is refused. Reporting
// the trace and catching exceptions is left to the calling handler.
QCoro::Task<> SignerBloc::showFieldFound(std::shared_ptr<FieldBean> field, bool completed,
                                         TraceEvent& trace) {
    const bool accepted = field && (completed ? field->state == FieldState::completed : toSign(*field));
    if (!accepted) {
        trace.append("|NOT.FOUND");
        co_return;
    }
    // Raised only once the field is accepted, because the delayed clearing is started further on,
    // in showDocPageByField.
    SignerBean::instance().processConf.fieldJumping = true;
    auto call = showDocPageByField(field, trace);
    co_await std::move(call);
    if (isClosed()) co_return;
    emitNew<DocSelectedState>();
}

// The lookup may find nothing. Its result is passed on unchecked because showFieldFound handles
// null.
QCoro::Task<> SignerBloc::onJumpNextToSign(std::shared_ptr<const OnFieldJumpNextToSignEvent>) {
    TraceEvent trace(QStringLiteral("BLC.SGN.FIELD.JUMP.NEXT: "));
    try {
        auto call = showFieldFound(MultidocService::instance().nextToSignField(), false, trace);
        co_await std::move(call);
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e);
    }
    trace.traceCall(logger());
}

QCoro::Task<> SignerBloc::onJumpToSignSelected(std::shared_ptr<const OnFieldJumpToSignSelectedEvent>) {
    TraceEvent trace(QStringLiteral("BLC.SGN.FIELD.JUMP.SELECTED: "));
    try {
        auto call = showFieldFound(MultidocService::instance().selectedOrFirstToSignField(), false, trace);
        co_await std::move(call);
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e);
    }
    trace.traceCall(logger());
}

QCoro::Task<> SignerBloc::onFieldAddedSelect(std::shared_ptr<const OnFieldAddedSelectEvent> event) {
    TraceEvent trace(QStringLiteral("BLC.SGN.FIELD.ADDED.SELECT: KEY:") + event->fieldKey);
    try {
        auto call = showFieldFound(FieldService::instance().getFieldAdded(event->fieldKey), false, trace);
        co_await std::move(call);
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e);
    }
    trace.traceCall(logger());
}

// The lookup and the `true` argument belong together: with `false`, showFieldFound would turn down
// every completed field.
QCoro::Task<> SignerBloc::onFieldSignedSelect(std::shared_ptr<const OnFieldSignedSelectEvent> event) {
    TraceEvent trace(QStringLiteral("BLC.SGN.FIELD.SIGNED.SELECT: KEY:") + event->fieldKey);
    try {
        auto call = showFieldFound(FieldService::instance().getFieldCompleted(event->fieldKey), true, trace);
        co_await std::move(call);
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e);
    }
    trace.traceCall(logger());
}

QCoro::Task<> SignerBloc::onFieldTypeSelect(std::shared_ptr<const OnFieldTypeSelectEvent> event) {
    TraceEvent trace(QStringLiteral("BLC.SGN.FIELD.TYPE.SELECT: ") + toString(event->fieldType));
    try {
        // Stored before the state is emitted, so a listener that reads the filter on hearing the
        // state finds the new choice.
        SigningConfCommand::instance().fieldTypeSelected = event->fieldType;
        auto state = std::make_shared<const FieldSigningStateShowingState>();
        trace.append(QStringLiteral("ModalStateType.") + valueName(state->fieldSigningStatus));
        emitState(state);
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e);
    }
    trace.traceCall(logger());
    co_return;
}

QCoro::Task<> SignerBloc::onSignerSelect(std::shared_ptr<const OnSignerSelectEvent> event) {
    TraceEvent trace(QStringLiteral("BLC.SGN.SIGNER.SELECT: ") + event->signerKey);
    try {
        SigningConfCommand::instance().signerSelected = event->signerKey;
        // Unlike the field type filter, this one emits FieldSignedStateShowingState and traces
        // fieldSignedStatus. The two names are close, so take care not to swap them.
        auto state = std::make_shared<const FieldSignedStateShowingState>();
        trace.append(QStringLiteral("ModalStateType.") + valueName(state->fieldSignedStatus));
        emitState(state);
    } catch (const std::exception& e) {
        traceFailure(trace, logger(), e);
    }
    trace.traceCall(logger());
    co_return;
}

}  // namespace velmora::process
