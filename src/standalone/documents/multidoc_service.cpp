// The standalone document services' façade: viewers, loading, analysis, selection and the signing run.
#include "standalone/documents/multidoc_service.h"

#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <algorithm>

#include "core/bloc/launch.h"
#include "core/brand/abstract_color.h"
#include "core/brand/assets.h"
#include "core/logging/trace_event.h"
#include "core/logging/traced_call.h"
#include "core/pdf/pdf_viewer_factory.h"
#include "core/utils/clock.h"
#include "core/utils/off_thread.h"
#include "core/utils/pauses.h"
#include "core/utils/utils.h"
#include "model/signer/standalone/signer.h"
#include "model/signing_service/tarvos_exception.h"
#include "model/store/shared/store_service.h"
#include "signatures/analysis/standalone/documents_signatures.h"
#include "signatures/embedding/pades_field.h"
#include "signatures/embedding/pades_update_check.h"
#include "signing/standalone/cades_service.h"
#include "signing/standalone/pades_service.h"
#include "signing/standalone/signature_service.h"
#include "standalone/documents/upload_service.h"
#include "standalone/documents/workspace_seams.h"
#include "standalone/events/dash_events.h"
#include "standalone/menus/menu_registry.h"
#include "standalone/menus/top_menu.h"

namespace velmora::standalone {
namespace {

const QString kEmptyPlaceholder = QStringLiteral("brand/assets/data/empty.pdf");
const QString kProcessing = QStringLiteral("SRV.MULTIDOC.PROCESSING");
// How often the end of a run looks whether the save under way has ended.
constexpr std::chrono::milliseconds kPollWhileSaving(200);

// 100 ms after the viewer is ready, the view zooms out to 0.8 of its zoom around its centre.
QCoro::Task<> zoomOutOnceReady(std::weak_ptr<PdfViewerController> weakController, TaskToken token) {
    auto call = Clock::instance().sleep(std::chrono::milliseconds(100), token);
    co_await std::move(call);
    if (token.cancelled()) co_return;
    if (const auto viewer = weakController.lock())
        viewer->setZoom(viewer->zoom() * 0.8, viewer->centerPosition());
}

// The analysis of `document`, which it keeps while it runs: the service that asked may be reset first.
QCoro::Task<> analyzeKept(std::shared_ptr<MultidocDocument> document) {
    auto call = SignatureService::instance().analyze(document.get());
    co_await std::move(call);
}

// Whether an open document waits to be saved.
bool anyToSave(const DocumentsStack& stack) {
    const auto& documents = stack.getDocuments();
    return std::any_of(documents.begin(), documents.end(),
                       [](const auto& d) { return !d->deleted && d->toSave; });
}

// The first position from 1 whose document matches, else `otherwise`.
template <typename Pred>
int firstPosition(const DocumentsStack& stack, Pred pred, int otherwise) {
    const auto& documents = stack.getDocuments();
    for (int i = 1; i < static_cast<int>(documents.size()); ++i)
        if (pred(*documents[i])) return i;
    return otherwise;
}

// A run refused on this machine, its cause already recorded on the signer's session.
class LocalRefusalFailure : public TarvosException {
public:
    using TarvosException::TarvosException;
};

QString localCode(MySignType kind) {
    return QString::fromLatin1(kind == MySignType::pades ? MultidocService::kPadesLocalCode
                                                         : MultidocService::kCadesLocalCode);
}

// A failure while a document is being signed, as the run reports it: the general code of the pass's kind
// ("C.PADES.SIGN", "C.CADES.SIGN") with the failure's text. The cause (its own code and message when it
// carries one) is recorded in the signer's session, so the person is told what actually failed. A refusal
// on this machine goes on as it is.
TarvosException signingFailure(MySignType kind, const std::exception& e) {
    if (const auto* refusal = dynamic_cast<const LocalRefusalFailure*>(&e)) return *refusal;
    if (const auto* coded = dynamic_cast<const CodedException*>(&e))
        Signer::instance().session.setCause(coded->code(), coded->message());
    else
        Signer::instance().session.setCause(QString(), QString::fromUtf8(e.what()));
    return TarvosException(
        QString::fromLatin1(kind == MySignType::pades ? MultidocService::kPadesFailureCode
                                                      : MultidocService::kCadesFailureCode),
        QString::fromUtf8(e.what()));
}

// The size of the content a signature of `kind` reads from the document, nullopt when it cannot be read:
// an envelope wraps the temporary signed copy when the document has one, every other signature its bytes.
std::optional<qint64> contentToSign(const MultidocDocument& document, MySignType kind, QString* why) {
    if (kind == MySignType::cades && document.existTemporary()) {
        const QFileInfo copy(document.temporaryPath);
        if (copy.isFile() && copy.isReadable()) return copy.size();
        *why = QDir::toNativeSeparators(document.temporaryPath) +
               (copy.exists() ? QStringLiteral(": it cannot be read") : QStringLiteral(": it is not there"));
        return std::nullopt;
    }
    if (document.bytes) return document.bytes->size();
    *why = document.name + QStringLiteral(": it has no content");
    return std::nullopt;
}

}  // namespace

MultidocService& MultidocService::instance() {
    static MultidocService* service = new MultidocService;  // kept until the program ends
    return *service;
}

MultidocService::MultidocService() {
    uploadingStatus.documentsToRender = [] {
        return std::max(0, DocumentsStack::instance().numToRenderDoc());
    };
    uploadingStatus.signingFailed = [this] {
        return signProgressStatus.status == SignProgressStatusType::failed;
    };
    selectiongStatus.source = [] { return UploadService::instance().status; };
}

void MultidocService::resetForTests() {
    MultidocService& service = instance();
    service.signProgressStatus = SignProgressStatus();
    service.uploadingStatus.status = UploadingStatusType::waiting;
    service.uploadingStatus.percent = 0;
    service.uploadingStatus.step = 0.05;
    service.submissionParams = SubmissionParams();
    service.currentPage = 1;
    service.keptByLastRun.clear();
    service.refusedDocuments.clear();
    service.checkProgress = {};
    service._run.reset();
    service._tasks.cancel();
}

void MultidocService::reset() {
    if (_run) _run->cancelled = true;
    _tasks.cancel();
    submissionParams.otp.clear();
    keptByLastRun.clear();
    refusedDocuments.clear();
    // The signed copies of the documents that go are of no further use.
    for (const auto& document : documentsStack().getDocuments())
        if (document->existTemporary())
            shared::StoreService::instance().discardTemporary(document->temporaryPath);
    DocumentsSignatures::instance().reset();
    fieldsService().reset();
    launch(documentsStack().reset(), _logger, QStringLiteral("STACK.RESET"));
}

QString MultidocService::getDocName() const {
    const auto document = documentsStack().get(getDocSelected());
    return document ? document->getFileNameCompact(70) : QString();
}

std::shared_ptr<VistraHandle> MultidocService::getHandle(int index) const {
    const auto document = documentsStack().get(index);
    if (!document || !document->vistraHandle()) {
        VLOG_FINE(_logger, QStringLiteral("SRV.MULTIDOC.GETHANDLE1: ") + QString::number(index) +
                               QStringLiteral("|NOT.FOUND"));
        return nullptr;
    }
    return document->vistraHandle();
}

std::shared_ptr<VistraHandle> MultidocService::getHandleByKey(const QString& key) const {
    const auto document = documentsStack().getByKey(key);
    if (!document || !document->vistraHandle()) {
        VLOG_FINE(_logger, QStringLiteral("SRV.MULTIDOC.GETHANDLE2: ") + key + QStringLiteral("|NOT.FOUND"));
        return nullptr;
    }
    return document->vistraHandle();
}

std::shared_ptr<PdfViewerController> MultidocService::getVistraSelectedController() const {
    const auto handle = getVistraSelectedHandle();
    if (!handle || !handle->controller())
        throw TarvosException(QString(), QStringLiteral("The selected document has no viewer"));
    return handle->controller();
}

void MultidocService::refreshOverlays(const QString& docKey) const {
    for (const auto& document : documentsStack().getDocuments()) {
        if (!docKey.isEmpty() && document->key != docKey) continue;
        const auto& handle = document->vistraHandle();
        if (handle && handle->controller() && handle->controller()->isReady())
            handle->controller()->refreshOverlays();
    }
}

// ---- Viewers -------------------------------------------------------------------------------------------

QCoro::Task<> MultidocService::createPdfHandles() {
    TraceEvent trace(QStringLiteral("SRV.MULTIDOC.PDF.RENDERING.CREATE: "));
    try {
        setDocSelected(0);
        DocumentsStack& stack = documentsStack();
        trace.append(QStringLiteral("|DOCS:") + QString::number(stack.numDoc()));
        for (int i = 0; i < stack.numDoc(); ++i) {
            const auto document = stack.selectByIndex(i);
            if (!document) continue;
            if (document->rendered) {
                trace.append(QLatin1Char('|') + QString::number(i) + QStringLiteral(":SAME"));
            } else {
                document->setVistraHandle(instanceHandle(i, document));
                trace.append(QLatin1Char('|') + QString::number(i) + QStringLiteral(":CREATED"));
            }
        }
        trace.traceCall(_logger);
    } catch (...) {
        passOnCancellation();
        rethrowTraced<TarvosException>(trace, _logger,
                                       {.otherKind = QStringLiteral("EXC"), .severeOther = true});
    }
    co_return;
}

std::shared_ptr<VistraHandle> MultidocService::instanceHandle(
    int index, const std::shared_ptr<MultidocDocument>& document) {
    // One trace line for the viewer's whole life: made, ready, changed.
    auto trace = std::make_shared<TraceEvent>(QStringLiteral("SRV.MULTIDOC.PDF.RENDERING     : "));
    trace->append(QLatin1Char('|') + document->name);
    try {
        auto handle = std::make_shared<VistraHandle>(index, document);
        std::optional<QByteArray> shown = document->bytesToView ? document->bytesToView : document->bytes;
        trace->append(QStringLiteral("|SIZE: ") + QString::number(shown ? shown->size() : 0));
        // The placeholder stands for an empty workspace and is never shown; a closed document has
        // nothing left to show.
        if (!document->isReal || document->deleted) {
            trace->traceCall(_logger);
            return handle;
        }
        if (!shown) {
            // Nothing to show: the empty page stands in, so that the wait for the viewers ends.
            _logger.severe(QStringLiteral("SRV.MULTIDOC.PDF.RENDERING.ERROR ") + document->name +
                           QStringLiteral(": no content to show"));
            document->bytesToView = readAsset(kEmptyPlaceholder);
            shown = document->bytesToView;
        }
        PdfViewerFactory* factory = PdfViewerFactory::installed();
        if (!factory) throw std::runtime_error("no PDF viewer is available");

        PdfViewerParams params;
        params.sourceName = document->sourceName;
        params.pageMargin = 8;
        params.extraWidth = 0;
        params.backgroundColor = QColor::fromRgba(0xFFE1E3E5);
        params.minZoom = 1;
        params.maxZoom = 8;
        params.fitZoomAsMinimum = true;
        params.onePassRenderingScale = 200.0 / 72.0;
        params.cacheBytes = 104857600;
        params.lookAheadViewports = 1;
        params.inertiaFriction = 0.0000135;
        params.keyboardNavigation = true;
        params.arrowKeyStep = 25;
        params.wheelFactor = 0.2;
        params.pageAnchor = PdfPageAnchor::top;
        params.verticalThumb = PdfScrollThumb{QSizeF(40, 25), 2, QColor::fromRgba(palette::kGreen), true, {}};
        params.horizontalThumb =
            PdfScrollThumb{QSizeF(80, 30), 2, QColor::fromRgba(palette::kGreen), false, {}};

        const std::weak_ptr<VistraHandle> weakHandle = handle;
        const std::weak_ptr<MultidocDocument> weakDocument = document;
        PdfViewerCallbacks& callbacks = params.callbacks;
        callbacks.onReady = [this, weakHandle, weakDocument, trace](PdfViewerController& controller) {
            const auto handle = weakHandle.lock();
            const auto document = weakDocument.lock();
            if (!handle || !document) return;
            handle->setRef(controller.document());
            trace->append("|READY");
            // Only the document's current viewer speaks for it (an older one showed older bytes).
            if (document->vistraHandle() == handle) document->rendered = true;
            trace->traceCall(_logger);
            launch(zoomOutOnceReady(handle->controller(), _tasks.token()), _logger,
                   QStringLiteral("READY.ZOOM"));
        };
        callbacks.onLoadFailed = [this, weakHandle, weakDocument](const CodedException& error) {
            const auto handle = weakHandle.lock();
            const auto document = weakDocument.lock();
            if (!handle || !document) return;
            _logger.severe(QStringLiteral("SRV.MULTIDOC.PDF.RENDERING.ERROR ") + document->name +
                           QStringLiteral(": ") + error.code() + QLatin1Char('-') + error.message());
            // Not from inside the failing viewer's own call: it is replaced.
            QTimer::singleShot(0, [this, weakHandle, weakDocument, code = error.code()] {
                const auto failed = weakHandle.lock();
                const auto shown = weakDocument.lock();
                if (failed && shown) showPlaceholder(shown, failed, code);
            });
        };
        callbacks.onDocumentChanged = [this, trace](std::shared_ptr<const PdfDocumentInfo> info) {
            if (info) return;
            trace->append("|CHANGE");
            trace->traceCall(_logger);
        };
        // The current page is the page of the document shown: a viewer that no longer shows its
        // document (replaced, or its document closed) or that shows a document not selected (a hidden
        // viewer zoomed out once loaded) does not speak for it.
        callbacks.onPageChanged = [this, weakHandle, weakDocument](int page) {
            const auto handle = weakHandle.lock();
            const auto document = weakDocument.lock();
            if (!handle || !document || document->vistraHandle() != handle) return;
            if (document->key != documentsStack().selectedKey) return;
            currentPage = page;
        };
        callbacks.onDoubleTap = [weakHandle](QPointF viewPoint) {
            const auto handle = weakHandle.lock();
            const auto selected = DocumentsStack::instance().get(DocumentsStack::instance().selectedIndex);
            if (!handle || !handle->controller() || !selected || !selected->isPdf) return;
            handle->controller()->zoomAround(handle->controller()->zoom() * 1.2, viewPoint);
        };
        callbacks.pageOverlays = [weakHandle, weakDocument](const PdfPageInfo& page) {
            QList<PdfPageOverlay> overlays;
            const auto handle = weakHandle.lock();
            const auto document = weakDocument.lock();
            FieldsService& fields = FieldsService::instance();
            if (handle && document && handle->controller()) {
                const double zoom = handle->controller()->zoom();
                const QString pageKey = PdfPageHandle::buildKey(handle->index(), document->name, page.number);
                if (PdfPageHandle* known = fields.getPdfPageHandle(pageKey)) {
                    known->setRotation(page.rotation);
                } else {
                    PdfPageHandle fresh = PdfPageHandle::real(handle->index(), document->name, page.number);
                    fresh.setRotation(page.rotation);
                    fields.addPdfPageHandle(fresh);
                }
                FieldControlFactory* factory = WorkspaceSeams::fieldControlFactory();
                for (const FieldsService::Handle& field : fields.getFielsByPageHandle(pageKey)) {
                    field->zoomFactor = zoom;
                    field->pageH = page.size.height();
                    field->pageW = page.size.width();
                    field->pageR = page.rotation;
                    if (!factory) continue;
                    const std::weak_ptr<PdfFieldHandle> weakField = field;
                    PdfPageOverlay overlay{nullptr, [weakField] {
                                               const auto alive = weakField.lock();
                                               return alive ? alive->pageRect() : QRectF();
                                           }};
                    // The controls over found signatures (hundreds on some pages) are made by the viewer a
                    // few at a time; those of the fields to sign and the envelope levels at once. A control
                    // already over the page for the same field in the same state stays: adding a field
                    // makes that field's control alone.
                    overlay.make = [weakField]() -> QWidget* {
                        const auto alive = weakField.lock();
                        FieldControlFactory* controls = WorkspaceSeams::fieldControlFactory();
                        if (!alive || !controls) return nullptr;
                        alive->controlKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
                        return controls->createSigningField(*alive);
                    };
                    overlay.makeAtOnce = field->state != MySignState::signed_;
                    overlay.key = field->key + QLatin1Char('|') + QString::number(int(field->state));
                    overlays << overlay;
                }
            }
            // A rebuild of the pages closes the options popup of the selected field.
            if (fields.getFieldSigningSelected())
                WorkspaceSeams::sendToWorkspace(std::make_shared<OnFieldHidePreferenceEvent>());
            return overlays;
        };

        handle->setViewer(factory->create(*shown, std::move(params)));
        trace->traceCall(_logger);
        return handle;
    } catch (...) {
        passOnCancellation();
        rethrowTraced<TarvosException>(*trace, _logger,
                                       {.otherKind = QStringLiteral("EXC"), .severeOther = true});
    }
}

void MultidocService::showPlaceholder(const std::shared_ptr<MultidocDocument>& document,
                                      const std::shared_ptr<VistraHandle>& failed, const QString& code) {
    if (document->vistraHandle() != failed || document->deleted) return;
    // Only a PDF's own bytes fail as a PDF; a placeholder view that fails says nothing of the file.
    if (document->isPdf && !document->bytesToView)
        document->viewFailure = code == QLatin1String("PDF.PASSWORD") ? QStringLiteral("PDF.PASSWORD")
                                                                      : QStringLiteral("PDF.READ");
    const QByteArray placeholder = readAsset(kEmptyPlaceholder);
    const bool alreadyPlaceholder = document->bytesToView && *document->bytesToView == placeholder;
    document->rendered = true;
    if (alreadyPlaceholder) return;
    document->bytesToView = placeholder;
    document->renewSourceName();
    try {
        document->setVistraHandle(instanceHandle(failed->index(), document));
    } catch (const std::exception& e) {
        _logger.severe(QStringLiteral("SRV.MULTIDOC.PDF.RENDERING.ERROR ") + document->name +
                       QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    refreshOverlays(document->key);
}

// ---- Loading and analysis ---------------------------------------------------------------------------------

QCoro::Task<> MultidocService::loading() {
    VLOG_FINE(_logger, QStringLiteral("SRV.MULTIDOC.LOADING:"));
    DocumentsStack& stack = documentsStack();
    uploadingStatus.init(stack.numDoc());
    setDocSelected(0);
    int previous = -1;
    while (stack.numToRenderDoc() >= 1) {
        auto call = Clock::instance().sleep(std::chrono::milliseconds(400));
        co_await std::move(call);
        const int rendered = stack.numRenderedDoc();
        if (rendered < previous) continue;
        uploadingStatus.percent =
            uploadingStatus.percent >= 1 ? 0 : uploadingStatus.percent + uploadingStatus.step;
        if (stack.numToRenderDoc() == 0) uploadingStatus.status = UploadingStatusType::completed;
        // The next document still waiting is shown, so that its viewer can become ready.
        setDocSelected(firstPosition(
            stack, [](const MultidocDocument& d) { return !d.deleted && !d.rendered; }, 0));
        previous = rendered;
    }
    const auto active = [](const MultidocDocument& d) { return !d.deleted; };
    int select = -1;
    if (!stack.firstSignedKey.isEmpty()) {
        const QString key = stack.firstSignedKey;
        select = firstPosition(
            stack, [&](const MultidocDocument& d) { return !d.deleted && d.key == key; },
            firstPosition(stack, active, -1));
    } else if (stack.lastAddedCount > 0) {
        select = stack.numDoc() - stack.lastAddedCount;
    } else {
        select = firstPosition(stack, active, -1);
    }
    if (select >= 0) setDocSelected(select);
    MenuRegistry::instance().reset({MenuKind::omni});
    TopMenus::instance().reset();
}

QCoro::Task<> MultidocService::analyzeDocuments() {
    VLOG_FINE(_logger, QStringLiteral("SRV.MULTIDOC.ANALYZE:"));
    const auto documents = documentsStack().getDocuments();
    for (std::size_t i = 1; i < documents.size(); ++i) {
        const auto& document = documents[i];
        if (!document->deleted && !document->analysed)
            launch(analyzeOne(document, _tasks.token()), _logger, QStringLiteral("ANALYZE"));
    }
    setSignedFields();
    co_return;
}

QCoro::Task<> MultidocService::analyzeOne(std::shared_ptr<MultidocDocument> document, TaskToken token) {
    auto call = forOwner(token, analyzeKept(document));
    co_await std::move(call);
    if (token.cancelled()) co_return;
    // The found fields, then the lists over them, each in a turn of its own: for a document of many
    // signatures each is a step the window waits for.
    auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(turn);
    if (token.cancelled()) co_return;
    refreshSignedFields();
    auto next = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(next);
    if (token.cancelled()) co_return;
    // The lists were built before the status answers came: they show the verdicts and names now.
    WorkspaceSeams::foundSignaturesChanged();
}

void MultidocService::refreshSignedFields() {
    DocumentsStack& stack = documentsStack();
    FieldsService& fields = fieldsService();
    const QString selectedKey = stack.selectedKey;
    const int selectedIndex = stack.selectedIndex;
    const auto signing = fields.selectedKey;
    const auto found = fields.selectedSignedKey;
    const auto last = fields.lastAddedKey;
    setSignedFields();
    // Building the level boxes selects their document and box; what the user had selected stays.
    stack.selectedKey = selectedKey;
    stack.selectedIndex = selectedIndex;
    fields.selectedKey = signing;
    fields.selectedSignedKey = found && fields.getHandleByKey(*found) ? found : std::nullopt;
    fields.lastAddedKey = last;
}

void MultidocService::setSignedFields() {
    VLOG_FINE(_logger, QStringLiteral("SRV.MULTIDOC.SET.SIGNED.FIELD:"));
    FieldsService& fields = fieldsService();
    DocumentsStack& stack = documentsStack();
    // A signature found again keeps its field object, only its values set again: the list rows and the
    // page controls over it stay, and the pages of a document are given their controls again only when its
    // found fields changed (an analysis that ends, or a document opened beside, does not make hundreds of
    // controls again for the others).
    const std::vector<FieldsService::Handle> before = fields.pdfSignedHandles();
    QHash<QString, FieldsService::Handle> known;
    for (const auto& handle : before)
        if (handle->state == MySignState::signed_) known.insert(handle->key, handle);
    fields.resetPdfSignedHandles();
    QSet<QString> found;
    for (const DocumentSignatures& entry : DocumentsSignatures::instance().documents) {
        const auto document = stack.getByKey(entry.documentKey);
        if (!document) continue;
        for (int j = 0; document->levels != -1 && j <= document->levels; ++j)
            fields.addCaDESCommandHandle(document->key, document->levels, document->getFileNameLevel(j));
        // Page keys come from the stack index, so a document whose viewer is not made yet gets its found
        // fields too.
        for (const DocumentSignature& signature : entry.signatures) {
            const SignatureSquare square = signature.appearance.squares.empty()
                                               ? SignatureSquare{1, 0, 0, 0, 0}
                                               : signature.appearance.squares.front();
            const QString pageKey = PdfPageHandle::buildKey(document->index, document->name, square.page);
            const QString key = PdfFieldHandle::buildKey(document->key, pageKey, signature.name);
            if (found.contains(key)) continue;
            found.insert(key);
            FieldsService::Handle handle = known.value(key);
            if (handle && handle->type == signature.type.signType)
                handle->iField = fields.numSigningFields() + 1;
            else
                handle =
                    PdfFieldHandle::signed_(document->key, fields.numSigningFields() + 1, pageKey,
                                            signature.name, signature.type.signType, MySignState::signed_);
            handle->signID = signature.name;
            handle->signature = signature;
            handle->levels = document->levels;
            handle->level = signature.level;
            handle->position = PdfFieldPos();
            handle->position.setPage(square.page);
            handle->position.top = square.top;
            handle->position.left = square.left;
            handle->position.right = square.right;
            handle->position.bottom = square.bottom;
            fields.appendSigned(std::move(handle));
        }
    }
    // The documents whose found fields are other fields now.
    const auto byDocument = [](const std::vector<FieldsService::Handle>& list) {
        QHash<QString, QList<const PdfFieldHandle*>> fieldsOf;
        for (const auto& handle : list) fieldsOf[handle->getDocKey()] << handle.get();
        return fieldsOf;
    };
    const auto was = byDocument(before);
    const auto now = byDocument(fields.pdfSignedHandles());
    QSet<QString> changed;
    for (auto it = was.cbegin(); it != was.cend(); ++it)
        if (now.value(it.key()) != it.value()) changed.insert(it.key());
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (was.value(it.key()) != it.value()) changed.insert(it.key());
    for (const QString& docKey : std::as_const(changed)) refreshOverlays(docKey);
}

QCoro::Task<> MultidocService::deleteDocument(QString key) {
    VLOG_FINE(_logger, QStringLiteral("SRV.MULTIDOC.DELETE:"));
    DocumentsStack& stack = documentsStack();
    const int index = stack.getIndexByKey(key);
    int next = 0;
    if (index >= 1) {
        if (const auto document = stack.getByKey(key); document && document->existTemporary()) {
            shared::StoreService::instance().discardTemporary(document->temporaryPath);
            document->temporaryPath.clear();
        }
        fieldsService().removeFieldsByDoc(key);
        DocumentsSignatures::instance().removeDocumentSignatures(key);
        stack.removeDocument(key);
        next = docToSelect(stack.selectedIndex, index);
        // Signed documents still waiting to be saved keep the to-save flag; the closed one no longer does.
        shared::StoreService::instance().pendingSave = anyToSave(stack);
    }
    if (stack.isEmpty())
        reset();
    else
        setDocSelected(next);
    co_return;
}

int MultidocService::docToSelect(int selected, int deleted) const {
    const DocumentsStack& stack = documentsStack();
    if (stack.isEmpty()) return 0;
    if (selected != deleted) return selected;
    const auto& documents = stack.getDocuments();
    for (int i = std::max(selected, 1); i < static_cast<int>(documents.size()); ++i)
        if (!documents[i]->deleted) return i;
    for (int i = std::min(selected, static_cast<int>(documents.size()) - 1); i >= 1; --i)
        if (!documents[i]->deleted) return i;
    return deleted;
}

// ---- The signing run
// ---------------------------------------------------------------------------------------

void MultidocService::Run::remember(const std::shared_ptr<MultidocDocument>& document) {
    for (const auto& [known, record] : before)
        if (known == document) return;
    before.emplace_back(document, *document);
}

const MultidocDocument* MultidocService::Run::recordBefore(const MultidocDocument& document) const {
    for (const auto& [known, record] : before)
        if (known.get() == &document) return &record;
    return nullptr;
}

MultidocService::Run& MultidocService::run() {
    if (!_run) _run = std::make_shared<Run>();
    return *_run;
}

void MultidocService::throwIfCancelled() const {
    if (_run && (_run->cancelled || _run->stopped))
        throw std::runtime_error("the signing run was stopped by the logout");
}

QCoro::Task<> MultidocService::storeSigned(std::shared_ptr<MultidocDocument> document, QByteArray bytes) {
    // The copy the document had before this run stays until the run has ended well: a failed run goes
    // back to it.
    const MultidocDocument* before = run().recordBefore(*document);
    const bool keepPrevious = before && before->temporaryPath == document->temporaryPath;
    auto storing =
        shared::StoreService::instance().sandboxStoreTemporary(*document, std::move(bytes), keepPrevious);
    co_await std::move(storing);
}

void MultidocService::beginSigning(const std::shared_ptr<MultidocDocument>& document) {
    run().remember(document);
    if (!document->unsignedBytes) document->unsignedBytes = document->bytes;
}

void MultidocService::countSignature(bool timestamped) {
    Signer& signer = Signer::instance();
    if (timestamped) signer.perm.tsaNumber = Utils::intIncreases(signer.perm.tsaNumber);
    signer.perm.signNumber = Utils::intIncreases(signer.perm.signNumber);
}

void MultidocService::throwIfFailingByName(const MultidocDocument& document, const char* failingName) {
    if (document.name == QLatin1String(failingName))
        throw AuthenticationException(QStringLiteral("XXXXX"), QStringLiteral("Errore per test"));
}

void MultidocService::markSigned(MultidocDocument& document, const QByteArray& bytes,
                                 const QStringList& fieldKeys, TraceEvent& trace) {
    trace.append(QStringLiteral("|STORED: ") + document.temporaryPath);
    // The signed content is the document's from now on, also when its copy cannot be read back later.
    document.bytes = bytes;
    document.size = bytes.size();
    document.signed_ = true;
    document.toSave = true;
    document.rendered = false;
    document.renewSourceName();
    document.analysed = false;
    shared::StoreService::instance().pendingSave = true;
    Run& current = run();
    ++current.signedDocuments;
    if (std::find(current.signedNow.begin(), current.signedNow.end(), &document) == current.signedNow.end())
        current.signedNow.push_back(&document);
    current.signedFields << fieldKeys;
    trace.append("|SIGNED");
}

std::optional<MultidocService::LocalRefusal> MultidocService::localRefusal() const {
    const FieldsService& fields = fieldsService();
    qint64 bytes = 0;
    std::optional<MySignType> first;
    // In the order the passes sign: the PDF signatures of every document, then the envelopes.
    for (const MySignType kind : {MySignType::pades, MySignType::cades}) {
        for (const auto& document : documentsStack().getDocuments()) {
            const QList<FieldsService::Handle> toSign = fields.getPdfFieldByDoc(document->key);
            if (std::none_of(toSign.begin(), toSign.end(), [kind](const auto& f) { return f->type == kind; }))
                continue;
            if (!first) first = kind;
            QString why;
            const std::optional<qint64> size = contentToSign(*document, kind, &why);
            if (!size)
                return LocalRefusal{localCode(kind), QString::fromLatin1(kDocumentUnreadableCause), why};
            bytes += *size;
        }
    }
    if (!first) return std::nullopt;
    // Each signed copy is at least as large as what it signs.
    const QString problem = shared::StoreService::instance().temporaryCopiesProblem(bytes);
    if (problem.isEmpty()) return std::nullopt;
    return LocalRefusal{localCode(*first), QString::fromLatin1(kTemporaryFolderCause), problem};
}

bool MultidocService::refuseLocally() {
    // A new confirmation: what the last run kept is no longer what a failure to show is about.
    keptByLastRun.clear();
    const std::optional<LocalRefusal> refusal = localRefusal();
    if (!refusal) return false;
    SignerSession& session = Signer::instance().session;
    session.init();
    session.callback(refusal->code);
    session.setCause(refusal->cause, refusal->text);
    _logger.severe(QStringLiteral("SRV.MULTIDOC.LOCAL.REFUSED ") + refusal->code + QLatin1Char('|') +
                   refusal->cause + QLatin1Char('|') + refusal->text);
    return true;
}

void MultidocService::throwIfCannotKeep(const MultidocDocument& document, MySignType kind) {
    QString why;
    const std::optional<qint64> size = contentToSign(document, kind, &why);
    const QString problem = size ? shared::StoreService::instance().temporaryCopiesProblem(*size) : why;
    if (problem.isEmpty()) return;
    const QString cause = QString::fromLatin1(size ? kTemporaryFolderCause : kDocumentUnreadableCause);
    Signer::instance().session.setCause(cause, problem);
    throw LocalRefusalFailure(localCode(kind), problem);
}

template <typename SignDocument>
QCoro::Task<> MultidocService::signEachDocument(MySignType kind, SignDocument signDocument) {
    DocumentsStack& stack = documentsStack();
    const auto documents = stack.getDocuments();
    for (const auto& document : documents) {
        throwIfCancelled();
        TraceEvent trace(QStringLiteral("ON.PROCESSING.1: ") + document->name);
        try {
            const QList<FieldsService::Handle> toSign = fieldsService().getPdfFieldByDoc(document->key);
            if (!toSign.isEmpty()) {
                if (stack.firstSignedKey.isEmpty()) stack.firstSignedKey = document->key;
                auto call = signDocument(document, toSign, trace);
                co_await std::move(call);
            }
            trace.traceCall(_logger);
        } catch (...) {
            passOnCancellation();
            rethrowTraced<AuthenticationException>(
                trace, _logger, {.otherKind = QString()},
                [kind](const std::exception& e) { return signingFailure(kind, e); });
        }
    }
}

std::vector<PAdESField> MultidocService::padesRequests(const MultidocDocument& document,
                                                       const QList<FieldsService::Handle>& toSign,
                                                       bool withImages, QStringList* fieldKeys) const {
    FieldsService& fields = fieldsService();
    std::vector<PAdESField> requests;
    int number = 0;
    for (const FieldsService::Handle& field : toSign) {
        if (field->type != MySignType::pades) continue;
        if (fieldKeys) *fieldKeys << field->key;
        int rotation = 0;
        if (const PdfPageHandle* page = fields.getPdfPageHandle(field->pageHandleKey))
            rotation = page->rotation();
        else if (const auto& handle = document.vistraHandle(); handle && handle->documentRef())
            if (const PdfPageInfo* info = handle->documentRef()->page(field->position.page()))
                rotation = info->rotation;
        const FieldSettings& options = field->fieldSettings;
        // The very picture the field shows, once composed.
        const QByteArray image =
            withImages && options.preference ? options.preference->appearanceImage() : QByteArray();
        PAdESField request(field->position.page(), pageRotationOf(rotation),
                           QStringLiteral("Signature") + QString::number(++number), image,
                           field->position.left, field->position.top, field->position.width,
                           field->position.height);
        if (options.reason) request.reason = options.reasonText;
        request.timestamp = padesTimestamp(submissionParams.timestampPades, options.tsp);
        request.ltv = options.ltv;
        requests.push_back(std::move(request));
    }
    return requests;
}

QCoro::Task<bool> MultidocService::refuseDocuments(std::function<void()> onNext) {
    TraceEvent trace(QStringLiteral("SRV.MULTIDOC.CHECK: "));
    refusedDocuments.clear();
    // This check's own stop: one given up earlier and still leaving the pool keeps its own.
    const WorkStop stop;
    _checkStop = stop;
    bool anythingLeft = false;
    const auto documents = documentsStack().getDocuments();
    // The PDFs judged: those with PDF signatures to make and content to judge.
    const auto judged = [this](const MultidocDocument& document) {
        const QList<FieldsService::Handle> toSign = fieldsService().getPdfFieldByDoc(document.key);
        return document.bytes &&
               std::any_of(toSign.begin(), toSign.end(),
                           [](const FieldsService::Handle& f) { return f->type == MySignType::pades; });
    };
    checkProgress = {};
    checkProgress.documents = int(std::count_if(
        documents.begin(), documents.end(), [&judged](const auto& document) { return judged(*document); }));
    const auto ended = qScopeGuard([this] { checkProgress.name.clear(); });
    for (const auto& document : documents) {
        const QList<FieldsService::Handle> toSign = fieldsService().getPdfFieldByDoc(document->key);
        if (toSign.isEmpty()) continue;
        std::vector<PAdESField> requests = padesRequests(*document, toSign, false);
        const bool cades = std::any_of(toSign.begin(), toSign.end(), [](const FieldsService::Handle& f) {
            return f->type == MySignType::cades;
        });
        if (requests.empty() || !document->bytes) {
            anythingLeft = anythingLeft || !toSign.isEmpty();
            continue;
        }
        checkProgress.name = document->name;
        if (onNext) onNext();
        // Prepared and judged on the pool: a document of many signatures takes a second or more, and tens
        // of seconds with a thousand; given up, the work ends at its next revision or object.
        auto checking = offThread([bytes = *document->bytes, requests = std::move(requests),
                                   stop]() -> std::optional<PAdESRefusal> {
            try {
                return PAdESUpdateCheck::refusal(bytes, requests, stop);
            } catch (const WorkStopped&) {
                return std::nullopt;
            }
        });
        const std::optional<PAdESRefusal> refusal = co_await std::move(checking);
        if (stop.stopped()) {
            // Nothing of a check given up counts: the next confirmation checks again.
            refusedDocuments.clear();
            trace.append(QStringLiteral("|STOPPED"));
            trace.traceCall(_logger);
            co_return false;
        }
        ++checkProgress.checked;
        if (!refusal) {
            anythingLeft = true;
            continue;
        }
        anythingLeft = anythingLeft || cades;
        refusedDocuments.add({document->key, QString(), document->name, *refusal});
        trace.append(QStringLiteral("|REFUSED ") + document->name + QLatin1Char('|') + refusal->cause +
                     QLatin1Char('|') + refusal->reason);
    }
    trace.traceCall(_logger);
    if (anythingLeft || refusedDocuments.isEmpty()) co_return false;
    SignerSession& session = Signer::instance().session;
    session.init();
    session.callback(QString::fromLatin1(kPadesLocalCode));
    // The cause names every PDF refused, each with why.
    session.setCause(QString::fromLatin1(PAdESUpdateCheck::kRefused),
                     refusedDocuments.text(RefusalReader::workspace));
    _logger.severe(QStringLiteral("SRV.MULTIDOC.LOCAL.REFUSED ") + QString::fromLatin1(kPadesLocalCode) +
                   QLatin1Char('|') + QString::fromLatin1(PAdESUpdateCheck::kRefused) + QLatin1Char('|') +
                   refusedDocuments.logText());
    co_return true;
}

MultidocService::RunCounts MultidocService::runCounts() const {
    RunCounts counts;
    QSet<QString> documents;
    for (const FieldsService::Handle& field : fieldsService().pdfFieldHandles()) {
        const bool pades = field->type == MySignType::pades;
        if (!pades && field->type != MySignType::cades) continue;
        // Left as it is: a PDF refused at confirmation gets no PAdES signature.
        if (pades && refusedDocuments.contains(field->getDocKey())) continue;
        documents.insert(field->getDocKey());
        (pades ? counts.pades : counts.cades) += 1;
        if (field->fieldSettings.tsp) (pades ? counts.padesTimestamps : counts.cadesTimestamps) += 1;
    }
    counts.documents = static_cast<int>(documents.size());
    return counts;
}

QCoro::Task<> MultidocService::processingPAdES() {
    VLOG_FINE(_logger, QStringLiteral("SRV.MULTIDOC.PROC.PADES:"));
    auto signing = signEachDocument(
        MySignType::pades,
        [this](const std::shared_ptr<MultidocDocument>& document, const QList<FieldsService::Handle>& toSign,
               TraceEvent& trace) -> QCoro::Task<> {
            // Refused at confirmation: left as it is.
            if (refusedDocuments.contains(document->key)) {
                trace.append(QStringLiteral("|REFUSED"));
                co_return;
            }
            // Each field's picture composed first (on the pool, when it was not yet): the very picture
            // the field shows is what is signed.
            for (const FieldsService::Handle& field : toSign)
                if (field->type == MySignType::pades && field->fieldSettings.preference) {
                    auto composing = field->fieldSettings.preference->composedImage();
                    co_await std::move(composing);
                }
            QStringList fieldKeys;
            const std::vector<PAdESField> requests = padesRequests(*document, toSign, true, &fieldKeys);
            if (requests.empty()) co_return;
            trace.append(QStringLiteral("|FIELDS: ") + QString::number(requests.size()));
            auto call = Clock::instance().sleep(std::chrono::milliseconds(200));
            co_await std::move(call);
            throwIfCancelled();
            throwIfCannotKeep(*document, MySignType::pades);
            beginSigning(document);
            PAdESService service(signProgressStatus);
            auto task = service.signFields(document.get(), requests);
            const QByteArray signedBytes = co_await std::move(task);
            for (const PAdESField& request : requests) countSignature(request.timestamp);
            throwIfFailingByName(*document, kFailingPdfName);
            // Stopped meanwhile: the signature obtained is not kept.
            throwIfCancelled();
            auto storing = storeSigned(document, signedBytes);
            co_await std::move(storing);
            markSigned(*document, signedBytes, fieldKeys, trace);
        });
    co_await std::move(signing);
}

QCoro::Task<> MultidocService::processingCAdES() {
    VLOG_FINE(_logger, QStringLiteral("SRV.MULTIDOC.PROC.CADES:"));
    auto signing = signEachDocument(
        MySignType::cades,
        [this](const std::shared_ptr<MultidocDocument>& document, const QList<FieldsService::Handle>& toSign,
               TraceEvent& trace) -> QCoro::Task<> {
            for (const FieldsService::Handle& field : toSign) {
                if (field->type != MySignType::cades) continue;
                auto call = Clock::instance().sleep(std::chrono::milliseconds(200));
                co_await std::move(call);
                throwIfCancelled();
                CAdESField request;
                request.timestamp = cadesTimestamp(submissionParams.timestampCades);
                request.ltv = field->fieldSettings.ltv;
                request.type = submissionParams.cadesSignatureType;
                throwIfCannotKeep(*document, MySignType::cades);
                beginSigning(document);
                CAdESService service;
                auto task = service.signCAdES(document.get(), &request);
                const QByteArray envelope = co_await std::move(task);
                countSignature(request.timestamp);
                throwIfFailingByName(*document, kFailingP7mName);
                throwIfCancelled();
                auto storing = storeSigned(document, envelope);
                co_await std::move(storing);
                signProgressStatus.percentStep(QStringLiteral("CADES"));
                document->setTypeByName();
                markSigned(*document, envelope, {field->key}, trace);
                // The signed file is an envelope: it is shown with the envelope's placeholder, whatever
                // picture stood for the file before.
                co_await document->overrideContentToView();
            }
        });
    co_await std::move(signing);
}

QCoro::Task<> MultidocService::processing() {
    VLOG_FINE(_logger, kProcessing + QLatin1Char(':'));
    const auto logStep = [this](const char* step) {
        VLOG_FINE(_logger, kProcessing + QStringLiteral(": ") + QLatin1String(step));
    };
    Signer& signer = Signer::instance();
    shared::StoreService& store = shared::StoreService::instance();
    DocumentsStack& stack = documentsStack();
    FieldsService& fields = fieldsService();
    const auto thisRun = std::make_shared<Run>();
    _run = thisRun;
    keptByLastRun.clear();

    signer.otp = submissionParams.otpFor(signer.session.otpRequest());
    // The typed code serves this run only.
    submissionParams.otp.clear();
    // The fields of the documents refused at confirmation are not signed: they take no step.
    QSet<QString> refused;
    for (const RefusedDocuments::Document& document : refusedDocuments) refused.insert(document.key);
    signProgressStatus.init(runCounts().fields() + 2);
    signer.session.init();
    try {
        logStep("01");
        // Nothing is asked of the service (the code is not spent, no signature made) for a run this
        // machine cannot carry through; the refusal is on the session.
        if (refuseLocally()) throw LocalRefusalFailure(signer.session.code, signer.session.causeText);
        auto call = SignatureService::instance().openSignatureSession();
        co_await std::move(call);
        if (!signer.session.sessionId.isEmpty()) {
            signProgressStatus.percentStep(QStringLiteral("OPEN"));
            stack.lastAddedCount = 0;
            stack.firstDocSigned(QString());
            fields.traceSignedField();
            logStep("02");
            co_await processingPAdES();
            logStep("03");
            co_await processingCAdES();
            fields.traceSignedField();
        }
    } catch (const AuthenticationException& e) {
        signer.session.callback(e.code());
    } catch (const TarvosException& e) {
        signer.session.callback(e.code());
    } catch (const std::exception& e) {
        _logger.severe(kProcessing + QStringLiteral(".ERROR ") + QString::fromUtf8(e.what()));
        signer.session.callback(QStringLiteral("XXX"));
    }
    logStep("04");
    if (!signer.session.sessionId.isEmpty()) {
        SignatureService::instance().startCloseSignatureSession();
        logStep("05");
    }
    logStep("06");
    if (thisRun->cancelled && signer.session.success) signer.session.callback(QStringLiteral("XXX"));
    // A run stopped by a close or a logout did not fail: whatever the stop interrupted, the run says it
    // was stopped, and what it signed before is told as kept and not saved.
    if (thisRun->stopped && !thisRun->cancelled) {
        signer.session.callback(QString::fromLatin1(kStoppedCode));
        signer.session.setCause(QString(), QString());
    }
    // A run that ended well but signed nothing (only requests no pass signs) did not succeed.
    if (signer.session.success && thisRun->signedDocuments == 0)
        signer.session.callback(QString::fromLatin1(kNothingSignedCode));
    if (signer.session.success) {
        logStep("09");
        signProgressStatus.percentStep(QStringLiteral("COMPLETED"));
        // The copies the documents had before this run are superseded.
        for (const auto& [document, record] : thisRun->before)
            if (record.existTemporary() && record.temporaryPath != document->temporaryPath)
                store.discardTemporary(record.temporaryPath);
        if (store.pendingSave) {
            logStep("10");
            fields.traceSignedField();
            // A save under way (the toolbar's, its dialog open or its files still written) ends first: one
            // save at a time, and no copy read back while that save hands it over.
            auto before = saveUnderWayEnded(thisRun);
            co_await std::move(before);
            // The run holds until its save has begun: a logout meanwhile waits for the one, then the other.
            co_await reloadSigned();
            logStep("11");
            fields.removeToSignFields(refused);
            fields.traceSignedField();
            logStep("12");
            // A save begun while the copies were read back ends first too.
            auto ended = saveUnderWayEnded(thisRun);
            co_await std::move(ended);
            if (_run == thisRun) _run.reset();
            if (!thisRun->cancelled && anyToSave(stack)) {
                auto call = store.localStoreDocuments(stack.getDocuments(), QString(), &signProgressStatus);
                co_await std::move(call);
            } else {
                // Nothing waits any more (the save that was under way wrote it, or a logout dropped the
                // documents): nothing is asked again, and the run ends as after a save.
                VLOG_FINE(_logger, kProcessing + QStringLiteral(": SAVED.MEANWHILE"));
                store.pendingSave = false;
                signProgressStatus.percentStep(QStringLiteral("STORED.OK"));
                signProgressStatus.status = SignProgressStatusType::completed;
            }
            logStep("13");
            fields.traceSignedField();
            logStep("14");
            co_return;
        }
        logStep("16");
    } else {
        logStep("07");
        auto keeping = keepWhatWasSigned(thisRun);
        keptByLastRun = co_await std::move(keeping);
        // After a logout nothing waits to be saved any more.
        store.pendingSave = !thisRun->cancelled && anyToSave(stack);
        signProgressStatus.percentStep(QStringLiteral("FAILED"));
        signProgressStatus.status = SignProgressStatusType::failed;
        logStep("08");
    }
    if (_run == thisRun) _run.reset();
    logStep("17");
    signer.session.sessionId.clear();
}

QCoro::Task<> MultidocService::saveUnderWayEnded(std::shared_ptr<const Run> run) {
    const shared::StoreService& store = shared::StoreService::instance();
    if (store.saving()) VLOG_FINE(_logger, kProcessing + QStringLiteral(": WAITS.SAVE"));
    // Polled like a logout waiting for the run: the save ends when its dialog is answered and its files
    // are written, and a logout that dropped the documents ends the wait.
    while (store.saving() && !run->cancelled) {
        auto pause = Clock::instance().sleep(kPollWhileSaving);
        co_await std::move(pause);
    }
}

QCoro::Task<QStringList> MultidocService::keepWhatWasSigned(std::shared_ptr<const Run> failed) {
    shared::StoreService& store = shared::StoreService::instance();
    QStringList kept;
    QStringList unread;
    for (const auto& [document, record] : failed->before) {
        const bool signedNow = std::find(failed->signedNow.begin(), failed->signedNow.end(),
                                         document.get()) != failed->signedNow.end();
        // A logout dropped the documents: nothing is left to keep.
        if (signedNow && !failed->cancelled) {
            // Signed by the service, counted on the quota: it stays signed, on its new copy.
            if (record.existTemporary() && record.temporaryPath != document->temporaryPath)
                store.discardTemporary(record.temporaryPath);
            if (!co_await document->useTemporary()) unread << document->name;
            kept << document->name;
            continue;
        }
        // Not signed by this run: back to what it was, with the copy of an earlier run if it had one.
        if (document->existTemporary() && document->temporaryPath != record.temporaryPath)
            store.discardTemporary(document->temporaryPath);
        *document = record;
    }
    if (!kept.isEmpty()) {
        // The fields signed go, as after a run that ended well; the others stay for a new run.
        for (const QString& key : failed->signedFields) fieldsService().removeFieldByKey(key);
        TraceEvent trace(QStringLiteral("SRV.MULTIDOC.KEPT: "));
        trace.append(kept.join(QLatin1Char(',')));
        if (!unread.isEmpty()) trace.append(QStringLiteral("|FROM.MEMORY ") + unread.join(QLatin1Char(',')));
        trace.traceCall(_logger);
    }
    co_return kept;
}

QCoro::Task<> MultidocService::reloadSigned() {
    VLOG_FINE(_logger, QStringLiteral("SRV.MULTIDOC.RELOAD:"));
    TraceEvent trace(QStringLiteral("SRV.MULTIDOC.RELOAD: "));
    QStringList unread;
    // The stack's own pointers: the documents stay whatever the stack does while a copy is read.
    const auto documents = documentsStack().getDocuments();
    for (const auto& document : documents)
        if (!co_await document->useTemporary()) unread << document->name;
    // A copy that cannot be read loses nothing: the document took the signed content when it was signed
    // and keeps it, still to be saved.
    if (!unread.isEmpty()) {
        trace.append(QStringLiteral("|NO.SIGNED.2 ") + unread.join(QLatin1Char(',')) +
                     QStringLiteral("|FROM.MEMORY"));
        _logger.severe(QStringLiteral("SRV.MULTIDOC.RELOAD.UNREAD ") + unread.join(QLatin1Char(',')));
    }
    signProgressStatus.percentStep(QStringLiteral("RELOAD"));
    signProgressStatus.status = SignProgressStatusType::signed_;
    trace.traceCall(_logger);
}

bool MultidocService::canUndo() const {
    const auto& documents = documentsStack().getDocuments();
    return std::any_of(documents.begin(), documents.end(), [](const auto& d) {
        return !d->deleted && d->signed_ && d->unsignedBytes.has_value();
    });
}

QCoro::Task<MultidocService::UndoOutcome> MultidocService::undoSigned() {
    VLOG_FINE(_logger, QStringLiteral("SRV.MULTIDOC.UNDO:"));
    TraceEvent trace(QStringLiteral("SRV.MULTIDOC.UNDO: "));
    UndoOutcome outcome;
    const auto documents = documentsStack().getDocuments();
    for (const auto& document : documents) {
        if (!document->signed_ || document->deleted) continue;
        if (!document->unsignedBytes) {
            // Saved since it was signed: the saved file is what it is, and nothing older is kept.
            trace.append(QStringLiteral("|KEPT.SAVED ") + document->name);
            outcome.kept.append({document->name, QString::fromLatin1(kUndoSavedCode)});
            continue;
        }
        const QString copy = document->temporaryPath;
        if (!co_await document->undoTemporary()) {
            trace.append(QStringLiteral("|NO.SIGNED.2 ") + document->name);
            _logger.severe(QStringLiteral("SRV.MULTIDOC.UNDO.ERROR ") + document->name);
            outcome.kept.append({document->name, QString::fromLatin1(kUndoFailedCode)});
            continue;
        }
        if (!copy.isEmpty()) shared::StoreService::instance().discardTemporary(copy);
        document->rendered = false;
        document->renewSourceName();
        document->analysed = false;
        document->signed_ = false;
        document->toSave = false;
        outcome.restored << document->name;
    }
    // A document that could not be put back still waits to be saved.
    shared::StoreService::instance().pendingSave = anyToSave(documentsStack());
    trace.traceCall(_logger);
    co_return outcome;
}

}  // namespace velmora::standalone
