// The workspace controller: fields to sign, found signatures, envelope extraction and user details.
#include <QRegularExpression>

#include "clients/signing_service/call_text.h"
#include "clients/signing_service/standalone/tarvos_client.h"
#include "clients/signing_service/standalone/tarvos_config.h"
#include "core/logging/trace_event.h"
#include "core/utils/clock.h"
#include "model/signer/standalone/signer.h"
#include "signing/standalone/signature_service.h"
#include "standalone/documents/multidoc_service.h"
#include "standalone/workspace_controller/omni_bloc.h"

namespace velmora::standalone {

using namespace omni;

namespace {

// "MySignType.cmd" -> "cmd".
QString bareName(const QString& name) {
    // Without a dot lastIndexOf gives -1, so mid(0) returns the whole name unchanged.
    return name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
}

// Trace fragment in the order type, state, levels, level: a cmd box at level 1 of 3 starts with
// "|cmd|" and ends with "|3|1".
QString fieldDetails(const PdfFieldHandle& field) {
    return QLatin1Char('|') + bareName(toString(field.type)) + QLatin1Char('|') +
           bareName(toString(field.state)) + QLatin1Char('|') + QString::number(field.levels) +
           QLatin1Char('|') + QString::number(field.level);
}

// The reason fields of fields that no longer exist are dropped with them.
void dropReasonFieldsOfRemovedFields() {
    // An empty key leaves just the common prefix, so the form's other fields, such as "imgText",
    // are skipped, and the field key is whatever follows the prefix: "fieldReason-k7" gives "k7".
    const QString prefix = OmniBloc::reasonFieldName(QString());
    MyFormValidator& validator = OmniBloc::basicValidator();
    FieldsService& fields = FieldsService::instance();
    for (const QString& name : validator.fieldNames()) {
        if (!name.startsWith(prefix)) continue;
        const auto field = fields.getHandleByKey(name.mid(prefix.size()));
        // A field that still exists but has left the added state loses its reason field too, since
        // only a field still to sign has a reason to edit.
        if (!field || field->state != MySignState::added) validator.removeField(name);
    }
}

}  // namespace

// A type other than these three adds nothing, yet the menus, the viewer and both states are still
// refreshed.
QCoro::Task<> OmniBloc::onAddField(MySignType type) {
    try {
        FieldsService& fields = FieldsService::instance();
        if (type == MySignType::pades) {
            // Only a PAdES field gets its reason text registered here, and only when the service
            // hands back a field; the other two kinds register none.
            if (const auto field = fields.addSignPadesHandle()) reasonController(field->key);
        } else if (type == MySignType::cades) {
            fields.addSignCadesHandle();
        } else if (type == MySignType::xades) {
            fields.addSignXadesHandle();
        }
        resetMenus();
        emitNew<FieldsUpdableState>();
        refreshFields();
        emitNew<FieldSettingState>();
    } catch (const std::exception& e) {
        severe(e);
    }
    // Nothing is awaited in this handler, so this co_return is what makes it a coroutine, as its
    // QCoro::Task<> return type requires.
    co_return;
}

QCoro::Task<> OmniBloc::onRemoveField(QString key) {
    try {
        // The removal has to come before the clean-up below, which looks each key up again and
        // would keep the reason of a field still found in the added state.
        FieldsService::instance().removeFieldByKey(key);
        dropReasonFieldsOfRemovedFields();
        resetMenus();
        emitNew<FieldsUpdableState>();
        refreshFields();
    } catch (const std::exception& e) {
        severe(e);
    }
    co_return;
}

QCoro::Task<> OmniBloc::onRemoveAllFields() {
    TraceEvent trace(QStringLiteral("BLC.OMN.REMOVE.ALL: "));
    try {
        FieldsService::instance().removeToSignFields();
        dropReasonFieldsOfRemovedFields();
        resetMenus();
        emitNew<FieldsUpdableState>();
        refreshFields();
        trace.append(QStringLiteral("|REMOVED"));
    } catch (const std::exception& e) {
        failed(trace, e);
    }
    trace.traceCall(logger());
    co_return;
}

// The change is applied in place to the selected field's own settings, and the state goes out
// afterwards so that views reading on it find the new value. Neither the menus nor the viewer are
// refreshed here.
QCoro::Task<> OmniBloc::onFieldOption(std::function<void(FieldSettings&)> change) {
    const auto field = FieldsService::instance().getFieldSigningSelected();
    if (!field) co_return;
    change(field->fieldSettings);
    emitNew<FieldSettingState>();
}

// Works on the viewer of whichever document is selected at the time, so callers switch documents
// first. When the page is already current the viewer is left alone, which keeps the person's
// scroll position; otherwise the page is brought to its top.
void OmniBloc::showFieldPage(TraceEvent& trace, int page) {
    const auto controller = MultidocService::instance().getVistraSelectedController();
    if (controller->currentPage() == page) {
        trace.append(QStringLiteral("|REFRESH"));
    } else {
        controller->goToPage(page, PdfPageAnchor::top);
        trace.append(QStringLiteral("|CHANGEP"));
    }
}

QCoro::Task<> OmniBloc::onSelectField(QString key) {
    TraceEvent trace(QStringLiteral("BLC.OMN.SELECT.FIELD: "));
    // Holds the controller alive across the pause below, during which the page may close and let
    // go of it.
    const auto self = shared_from_this();
    try {
        FieldsService& fields = FieldsService::instance();
        MultidocService& service = MultidocService::instance();
        const auto field = fields.getHandleByKey(key);
        // Only fields still to sign are selected here; found signatures go through onSelectSigned.
        if (!field || field->state != MySignState::added) {
            trace.append(QStringLiteral("|NOT.FOUND|NOOP"));
            trace.traceCall(logger());
            co_return;
        }
        trace.append(QStringLiteral("|added"));
        const QString docKey = field->getDocKey();
        if (docKey == service.getDocSelectedKey()) {
            trace.append(QStringLiteral("|SAME.DOC"));
        } else {
            trace.append(QStringLiteral("|CHANGE.DOC"));
            if (const auto handle = service.getHandleByKey(docKey)) {
                service.setDocSelected(handle->index());
                // Announces the document switch before the field is selected. The pause after it
                // (200 ms) gives the page time to show the other document, whose viewer is then
                // asked for the field's page. Within the same document there is neither this state
                // nor a pause.
                const auto state = emitNew<FieldSelectedState>();
                trace.append(QLatin1Char('|') + stampAndType(*state));
                auto pause = Clock::instance().sleep(kSwitchPause);
                co_await std::move(pause);
                // The page may have closed during the pause; nothing may be selected or emitted
                // after that.
                if (isClosed()) co_return;
            }
        }
        fields.selectField(*field);
        emitNew<FieldSelectedState>();
        showFieldPage(trace, field->position.page());
        trace.append(QStringLiteral("|SELECTED"));
    } catch (const std::exception& e) {
        failed(trace, e);
    }
    trace.traceCall(logger());
}

QCoro::Task<> OmniBloc::onSelectSigned(QString key, bool fromPage) {
    TraceEvent trace(QStringLiteral("BLC.OMN.SELECT.SIGNED: "));
    const auto self = shared_from_this();
    try {
        FieldsService& fields = FieldsService::instance();
        MultidocService& service = MultidocService::instance();
        auto field = fields.getHandleByKey(key);
        if (!field) {
            trace.append(QStringLiteral("|NOT.FOUND|NOOP"));
            trace.traceCall(logger());
            co_return;
        }
        trace.append(fieldDetails(*field));
        // A level box stands for the found signatures of its level.
        if (field->type == MySignType::cmd) {
            // The first entry of that level which is not itself a box replaces the clicked one:
            // for a level 2 box whose list holds a box and then a CAdES signature, the CAdES one
            // is taken. If there is none, the box itself stays.
            for (const auto& found : fields.getSignedByDoc(field->getDocKey(), field->level)) {
                if (found->type == MySignType::cmd) continue;
                field = found;
                break;
            }
        }
        // Tested after the replacement, so it is the state of the signature found for the box that
        // counts, not that of the box.
        if (field->state != MySignState::signed_) {
            trace.append(QStringLiteral("|NOT.FOUND|NOOP"));
            trace.traceCall(logger());
            co_return;
        }
        const QString docKey = field->getDocKey();
        if (docKey == service.getDocSelectedKey()) {
            trace.append(QStringLiteral("|SAME.DOC"));
        } else {
            trace.append(QStringLiteral("|CHANGE.DOC"));
            if (const auto handle = service.getHandleByKey(docKey)) {
                service.setDocSelected(handle->index());
                const auto state = emitNew<FieldsUpdableState>();
                trace.append(QLatin1Char('|') + stampAndType(*state));
                auto pause = Clock::instance().sleep(kSwitchPause);
                co_await std::move(pause);
                if (isClosed()) co_return;
            }
        }
        fields.selectField(*field);
        resetMenus();
        // The two origins differ only in the state emitted; selection, menus and page change are
        // the same.
        if (fromPage)
            emitNew<FieldSignedSelectedState>();
        else
            emitNew<FieldsUpdableState>();
        showFieldPage(trace, field->position.page());
        trace.append(QStringLiteral("|SELECTED"));
    } catch (const std::exception& e) {
        failed(trace, e);
    }
    trace.traceCall(logger());
}

// Selects within what is already shown: unlike onSelectSigned it does not resolve level boxes,
// switch documents or move the page, so it needs no pause.
QCoro::Task<> OmniBloc::onSelectSignedDetail(QString key) {
    TraceEvent trace(QStringLiteral("BLC.OMN.SELECT.SIGNED.DETAIL: "));
    try {
        FieldsService& fields = FieldsService::instance();
        const auto field = fields.getHandleByKey(key);
        if (field && field->state == MySignState::signed_) {
            trace.append(QStringLiteral("|signed"));
            fields.selectField(*field);
            emitNew<FieldSignedSelectedState>();
            trace.append(QStringLiteral("|SELECTED"));
        } else {
            trace.append(QStringLiteral("|NOT.FOUND|NOOP"));
        }
    } catch (const std::exception& e) {
        failed(trace, e);
    }
    trace.traceCall(logger());
    co_return;
}

QCoro::Task<> OmniBloc::onExtractP7m(QString key, int level) {
    TraceEvent trace(QStringLiteral("BLC.OMN.EXTRACT: "));
    const auto self = shared_from_this();
    try {
        if (const auto field = FieldsService::instance().getHandleByKey(key)) {
            trace.append(fieldDetails(*field));
            const auto document = DocumentsStack::instance().getByKey(field->getDocKey());
            // Extraction starts only from a level box whose document is still in the stack;
            // anything else just leaves a trace.
            if (field->type == MySignType::cmd && document) {
                // The level is the one the event asked for, not the box's own. The service gets a
                // bare pointer, so the local document handle has to last until the await is over.
                auto extracting = SignatureService::instance().extractCadesContent(document.get(), level);
                co_await std::move(extracting);
            }
        }
    } catch (const std::exception& e) {
        failed(trace, e);
    }
    trace.traceCall(logger());
}

QCoro::Task<> OmniBloc::onUserDetail() {
    TraceEvent trace(QStringLiteral("BLC.OMN.USER.DETAIL: "));
    const auto self = shared_from_this();
    try {
        Signer& signer = Signer::instance();
        auto call = TarvosClient::instance().getSigner(TarvosConfig::instance().tarvosClient, &signer,
                                                       QStringLiteral("true"), QStringLiteral("false"));
        const TarvosGetSignerResponse answer = co_await std::move(call);
        // An answer arriving after the page closed is dropped before it touches the signer or
        // emits a state.
        if (isClosed()) co_return;
        if (answer.isSuccess())
            signer.perm = answer.permissions;
        else
            trace.append(QStringLiteral("|NOOP"));
        // The details open even when the call was refused, showing the permissions the signer
        // already had; only an exception keeps them closed.
        emitNew<UserDetailShowState>();
        trace.append(QStringLiteral("|OPEN"));
    } catch (const std::exception& e) {
        failed(trace, e);
    }
    trace.traceCall(logger());
}

// Counterpart of onUserDetail that hides the details. Both write the same trace label, and this
// one's line carries no "|OPEN".
QCoro::Task<> OmniBloc::doUserDetail() {
    TraceEvent trace(QStringLiteral("BLC.OMN.USER.DETAIL: "));
    emitNew<UserDetailHiddenState>();
    trace.traceCall(logger());
    co_return;
}

}  // namespace velmora::standalone
