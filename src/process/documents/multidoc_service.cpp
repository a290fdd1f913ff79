// The process document pipeline: viewers, rendering wait, analysis, completed and to-do fields.
#include "process/documents/multidoc_service.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <map>
#include <optional>

#include "core/logging/trace_event.h"
#include "core/logging/traced_call.h"
#include "core/pdf/pdf_engine.h"
#include "core/utils/clock.h"
#include "core/utils/pauses.h"
#include "model/process_platform/calvix_exception.h"
#include "model/signer/process/signer_bean.h"
#include "model/signing_service/tarvos_exception.h"
#include "process/documents/stack_service.h"
#include "signatures/analysis/process/documents_signatures.h"
#include "signatures/embedding/pades_field.h"
#include "signatures/pdf/pdf_signature_reader.h"
#include "signing/process/signature_service.h"

namespace velmora::process {
namespace {

constexpr std::chrono::milliseconds kPollPeriod(200);
// The longest stretch, in milliseconds, that the rebuild of the completed fields runs before it lets the
// window's event loop turn.
constexpr qint64 kSignedFieldsStepMs = 10;

const Logger& logger() {
    static const Logger l(QStringLiteral("MultidocService"));
    return l;
}

// Where a case field lies on its page, once resolved: the page and either the case's rectangle (origin
// by the brand's setting) or a rectangle already on the page as shown (a form field of the PDF).
struct CasePlacement {
    int page = 0;
    double x = 0, y = 0, w = 0, h = 0;
    bool asShown = false;
};

// The form fields of a document's PDF, read once per call of setTodoFields.
class FormFieldIndex {
public:
    // Reads the document's form fields, once (its content held meanwhile when it is kept in a file).
    QCoro::Task<> load(std::shared_ptr<VelmoraDocument> document) {
        if (!document || _fields.count(document->key)) co_return;
        const VelmoraDocument::ContentHold hold = co_await document->holdContent();
        _fields.emplace(document->key, read(*document));
    }
    // The first widget of the form field with that name; none when the document is not a readable PDF,
    // was not loaded, or has no such field with a page and rectangle.
    std::optional<CasePlacement> find(const VelmoraDocument& document, const QString& name) {
        const auto it = _fields.find(document.key);
        if (it == _fields.end()) return std::nullopt;
        for (const PdfFormField& field : it->second) {
            if (field.name != name || field.page < 1 || !field.box) continue;
            const PdfFieldBox& box = *field.box;
            return CasePlacement{field.page,           box.left, box.top, box.right - box.left,
                                 box.bottom - box.top, true};
        }
        return std::nullopt;
    }

private:
    static std::vector<PdfFormField> read(const VelmoraDocument& document) {
        if (!document.isPdf || !document.bytes) return {};
        try {
            return PdfSignatureReader(*document.bytes).formFields();
        } catch (const std::exception& e) {
            VLOG_FINE(logger(), QStringLiteral("SET.TODO.FIELDS.FORM.UNREADABLE ") + document.fileName + "|" +
                                    QString::fromUtf8(e.what()));
            return {};
        }
    }

    std::map<QString, std::vector<PdfFormField>> _fields;
};

// Where the case puts a field: a form field named by its tag, or a page number with a rectangle. A
// placeholder tag (text to search in the document) or a missing page cannot be placed here.
std::optional<CasePlacement> placementOf(FieldPosition& position, const VelmoraDocument& document,
                                         FormFieldIndex& forms) {
    if (position.isField) return forms.find(document, position.tagName.trimmed());
    if (position.isTag || position.pageNumber.trimmed().isEmpty() || position.pageNo < 1) return std::nullopt;
    return CasePlacement{static_cast<int>(position.pageNo),
                         position.xPos,
                         position.yPos,
                         position.width,
                         position.height,
                         false};
}

// The case's rectangle of a field to do on its page as shown (points from the top-left corner), as the
// page's first layout places it.
QRectF todoRectAsShown(const FieldBean& field, const PdfPageInfo& page) {
    PdfFieldAppearance appearance = field.fieldAppearance();
    appearance.renderingPage(pageRotationOf(page.rotation), FieldState::todo, page.size.height(),
                             page.size.width(), 1);
    const PdfFieldPosition& p = appearance.position;
    return {p.paintX, p.paintY, p.paintW, p.paintH};
}

// Both signatures drawn in the same rectangles on the same pages.
bool sameSquares(const std::optional<DocumentSignature>& a, const std::optional<DocumentSignature>& b) {
    if (!a || !b) return false;
    const std::vector<SignatureSquare>& x = a->appearance.squares;
    const std::vector<SignatureSquare>& y = b->appearance.squares;
    return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                      [](const SignatureSquare& p, const SignatureSquare& q) {
                          return p.page == q.page && p.left == q.left && p.top == q.top &&
                                 p.right == q.right && p.bottom == q.bottom;
                      });
}

// A signature's rectangle covers a field's place: they share at least half of the smaller of the two.
bool covers(const QRectF& signature, const QRectF& place) {
    const QRectF a = signature.normalized();
    const QRectF b = place.normalized();
    const QRectF common = a.intersected(b);
    const double smaller = std::min(a.width() * a.height(), b.width() * b.height());
    return smaller > 0 && common.width() * common.height() >= smaller / 2;
}

// The pages of a PDF document as shown, each with its size and turn; none when the document cannot be
// opened.
QCoro::Task<std::shared_ptr<const PdfDocumentInfo>> shownPages(std::shared_ptr<VelmoraDocument> document) {
    try {
        // A content kept in a file is opened from the file.
        const bool fromFile = document->contentInFile();
        if (!fromFile && !document->bytes) co_return std::shared_ptr<const PdfDocumentInfo>();
        auto opening = PdfEngine::instance().open(fromFile ? QByteArray() : *document->bytes, document->key,
                                                  fromFile ? document->contentFile() : QString());
        const std::shared_ptr<PdfEngineDocument> opened = co_await std::move(opening);
        co_return opened->info();
    } catch (const std::exception& e) {
        VLOG_FINE(logger(), QStringLiteral("SHOWN.PAGES.UNREAD ") + document->fileName + "|" +
                                QString::fromUtf8(e.what()));
        co_return std::shared_ptr<const PdfDocumentInfo>();
    }
}

// The acting signer made this PDF signature: it is intact, and the certificate that verified it is the one
// this signer signs with. For a qualified signature that is the account's own certificate, which only
// this signer's key signs with. For any other provider it is the installation's seal certificate (bound in
// place of the account's at start), which signs for every signer of the seal: its /Reason must then also
// name this signer. What a signature says of itself alone never counts: anyone who can sign the document
// can write any /Reason.
bool signedByActingSigner(const DocumentSignature& signature, const QString& reason) {
    if (signature.type.signType != SignType::pades || !signature.verification ||
        !signature.verification->integrity || signature.verifiedCertificate.isEmpty())
        return false;
    const SignerBean& signer = SignerBean::instance();
    const SignerX509* own = signer.certificate.own();
    if (!own || own->der != signature.verifiedCertificate) return false;
    return signer.processConf.signerProvider.type == ProviderType::qes || signature.reason == reason;
}

bool isCompletedStatus(const QString& status) {
    return status.trimmed().toUpper() == QLatin1String("COMPLETED");
}

int padesOrCadesCount(const QList<FieldService::Field>& fields) {
    return static_cast<int>(std::count_if(fields.begin(), fields.end(), [](const FieldService::Field& f) {
        return f->signType == SignType::pades || f->signType == SignType::cades;
    }));
}

}  // namespace

MultidocService& MultidocService::instance() {
    static MultidocService* service = new MultidocService;  // kept until the program ends
    return *service;
}

void MultidocService::resetForTests() {
    MultidocService& s = instance();
    s.streamUploading.init(1);
    s.streamUploading.percent = 0;
    s.streamUploading.step = 0.05;
    s.streamSigning = StreamSigning();
    s.streamCompleting = StreamCompleting();
    s._closeAsked = false;
    s._caseOwed = false;
    s._returnUnsettled = false;
    s._returnErrorStatus = 0;
    s.refusedDocuments.clear();
    s.checking = {};
    s.lastRun = {};
    s._returnedKeys.clear();
}

int MultidocService::getDocSelected() const {
    return StackService::instance().selectedIndex;
}

QString MultidocService::getDocSelectedKey() const {
    return StackService::instance().selectedKey;
}

QCoro::Task<> MultidocService::reset() {
    // The documents go, and with them what was owed to the platform for them.
    _caseOwed = false;
    _returnUnsettled = false;
    _returnErrorStatus = 0;
    refusedDocuments.clear();
    lastRun = {};
    _returnedKeys.clear();
    auto call = StackService::instance().reset();
    co_await std::move(call);
}

int MultidocService::documentToShow() const {
    const StackService& stack = StackService::instance();
    const int n = stack.numActiveDoc();
    if (!stack.firstSignedKey.isEmpty()) {
        for (int i = 1; i < n; ++i) {
            const VelmoraDocument* document = stack.get(i);
            if (document && document->key == stack.firstSignedKey) return i;
        }
    } else if (stack.lastAddedCount > 0 && stack.get(n - stack.lastAddedCount)) {
        return n - stack.lastAddedCount;
    }
    for (int i = 1; i < n; ++i)
        if (stack.get(i)) return i;
    return 0;
}

void MultidocService::createPdfHandle(int index) {
    StackService& stack = StackService::instance();
    VelmoraDocument* entry = stack.selectByIndex(index);
    if (!entry || entry->isRendered) return;
    const auto owner = std::find_if(stack.documents.begin(), stack.documents.end(),
                                    [entry](const auto& d) { return d.get() == entry; });
    entry->vistraHandle = instanceHandle(index, *owner);
}

void MultidocService::guarded(const std::function<void()>& step) {
    try {
        step();
    } catch (const TarvosException&) {
        throw;
    } catch (const std::exception& e) {
        logger().severe(QStringLiteral("CREATE.PDF.HANDLES ") + QString::fromUtf8(e.what()));
        throw TarvosException(QString(), QString());
    }
}

QCoro::Task<> MultidocService::createPdfHandles() {
    StackService& stack = StackService::instance();
    // The document shown first gets its viewer first: the engine opens documents in that order.
    const int first = documentToShow();
    guarded([&] { createPdfHandle(first); });
    for (int i = 0; i < stack.numActiveDoc(); ++i) {
        if (i == first)
            stack.selectByIndex(i);
        else
            guarded([&] { createPdfHandle(i); });
    }
    co_return;
}

QCoro::Task<> MultidocService::loading() {
    StackService& stack = StackService::instance();
    streamUploading.init(stack.numActiveDoc());
    stack.selectByIndex(0);
    int last = -1;
    qint64 quietSince = Clock::instance().nowMs();
    while (stack.numToRenderDoc() >= 1) {
        auto pause = Clock::instance().sleep(kPollPeriod);
        co_await std::move(pause);
        const int rendered = stack.numRenderedDoc();
        if (rendered > last) quietSince = Clock::instance().nowMs();
        if (Clock::instance().nowMs() - quietSince >= kRenderingBoundMs) {
            // Nothing rendered for the whole bound: the documents still waiting are named and the wait
            // ends failed; the documents that rendered stay usable.
            TraceEvent trace(QStringLiteral("SRV.MULTIDOC.LOADING.BOUND"));
            for (const auto& document : stack.documents)
                if (document->index >= 1 && !document->isRendered)
                    trace.append(QStringLiteral("|NOT.RENDERED:") + QString::number(document->index) + "-" +
                                 document->fileName);
            logger().severe(trace.debug());
            streamUploading.status = UploadingStateType::failed;
            break;
        }
        if (rendered < last) continue;
        streamUploading.percentStep();
        int waiting = 0;
        for (int i = 1; i < stack.numActiveDoc() && waiting == 0; ++i) {
            const VelmoraDocument* document = stack.get(i);
            if (document && !document->isRendered) waiting = i;
        }
        stack.selectByIndex(waiting);
        streamCompleting.percentStep(QStringLiteral("RENDERED ") + QString::number(rendered));
        last = rendered;
    }
    stack.selectByIndex(documentToShow());
}

QCoro::Task<> MultidocService::analyzeDocuments() {
    VLOG_FINE(logger(), QStringLiteral("BLC.SGN.DOCUMENTS.INITIALISE.ANALYZING..."));
    for (int i = 0; i < StackService::instance().numActiveDoc(); ++i) {
        auto analyzing = analyzeOne(i);
        co_await std::move(analyzing);
    }
    co_await setSignedFields();
}

QCoro::Task<> MultidocService::setSignedFields() {
    FieldService& fields = FieldService::instance();
    StackService& stack = StackService::instance();
    const quint64 rebuild = ++_signedFieldsRebuilds;
    // The analysis's rows as they are now: it may replace them while this rebuild lets the loop turn.
    const std::vector<DocumentSignatures> found = DocumentsSignatures::instance().documents;
    // The fields made so far, by key: a document of a thousand signatures is listed in one look per
    // signature, not in a walk over those before it. They replace the earlier ones only once all are made.
    QList<FieldService::Field> completed;
    QSet<QString> listed;
    std::vector<std::shared_ptr<VelmoraDocument>> listedDocuments;
    QElapsedTimer step;
    step.start();
    for (const DocumentSignatures& rows : found) {
        if (rows.documentKey.isEmpty()) continue;
        const std::shared_ptr<VelmoraDocument> document = stack.shared(stack.getByKey(rows.documentKey));
        if (!document) continue;
        // The command fields of an earlier run go first, so each level keeps exactly one.
        fields.fieldsToSign.removeIf([&](const FieldService::Field& f) {
            return f->docKey == document->key && f->signType == SignType::cmd;
        });
        for (int level = 0; level <= document->p7mLevels; ++level)
            fields.addedFieldCADESCommand(document->key);
        for (const DocumentSignature& signature : rows.signatures) {
            if (step.hasExpired(kSignedFieldsStepMs)) {
                auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
                co_await std::move(turn);
                // A later rebuild makes the fields of the rows as they are then.
                if (rebuild != _signedFieldsRebuilds) co_return;
                step.restart();
            }
            const SignatureSquare square = signature.appearance.squares.empty()
                                               ? SignatureSquare{1, 0, 0, 0, 0}
                                               : signature.appearance.squares.front();
            const QString pageKey = PdfPageBean::buildKey(document->index, document->fileName, square.page);
            if (listed.contains(FieldBean::buildKey(document->key, pageKey, signature.name))) continue;
            const int index = 1 + padesOrCadesCount(fields.fieldsToSign);
            FieldService::Field field =
                FieldBean::signed_(document->key, index, pageKey, signature.name, signature.type.signType);
            field->signature = signature;
            field->cadesLevel = signature.level;
            field->setFieldAppearance(PdfFieldAppearance::signed_(square.page, square.left, square.top,
                                                                  square.right, square.bottom));
            completed << field;
            listed.insert(field->key);
        }
        listedDocuments.push_back(document);
    }
    // The fields of a document that left the stack meanwhile go with it.
    QSet<QString> gone;
    for (const std::shared_ptr<VelmoraDocument>& document : listedDocuments) {
        if (stack.getByKey(document->key) == document.get())
            document->signedFieldsSet = true;
        else
            gone.insert(document->key);
    }
    if (!gone.isEmpty())
        completed.removeIf([&](const FieldService::Field& f) { return gone.contains(f->docKey); });
    // A signed field found again where it was keeps its object, given the new rows' data: the view made
    // over it stays (the viewers keep a signed field's view while its object is listed), so a rebuild that
    // finds the same signatures makes no view again.
    QHash<QString, FieldService::Field> before;
    for (const FieldService::Field& field : std::as_const(fields.fieldsCompleted))
        before.insert(field->key, field);
    for (FieldService::Field& field : completed) {
        const FieldService::Field kept = before.value(field->key);
        if (!kept || kept->state != field->state || kept->signType != field->signType ||
            !sameSquares(kept->signature, field->signature))
            continue;
        kept->index = field->index;
        kept->signature = std::move(field->signature);
        kept->cadesLevel = field->cadesLevel;
        field = kept;
    }
    fields.fieldsCompleted = std::move(completed);
    auto settling = settleTodoFieldsSigned();
    co_await std::move(settling);
    refreshViewers();
}

QCoro::Task<> MultidocService::settleTodoFieldsSigned() {
    FieldService& fields = FieldService::instance();
    StackService& stack = StackService::instance();
    const QString reason = signedReason();
    // What each document offers, taken before anything is awaited: the analysis may add rows meanwhile.
    struct Candidate {
        std::shared_ptr<VelmoraDocument> document;
        std::vector<SignatureSquare> signedHere;
        QList<FieldService::Field> todo;
    };
    std::vector<Candidate> candidates;
    for (const DocumentSignatures& found : DocumentsSignatures::instance().documents) {
        std::shared_ptr<VelmoraDocument> document = stack.shared(stack.getByKey(found.documentKey));
        if (!document || !document->isPdf) continue;
        Candidate candidate{document, {}, {}};
        for (const DocumentSignature& signature : found.signatures)
            if (!signature.appearance.squares.empty() && signedByActingSigner(signature, reason))
                candidate.signedHere.push_back(signature.appearance.squares.front());
        for (const FieldService::Field& field : fields.fieldsToSign)
            if (field->docKey == document->key && field->state == FieldState::todo) candidate.todo << field;
        if (!candidate.signedHere.empty() && !candidate.todo.isEmpty())
            candidates.push_back(std::move(candidate));
    }
    if (candidates.empty()) co_return;
    TraceEvent trace(QStringLiteral("SRV.MULTIDOC.TODO.SIGNED"));
    int settled = 0;
    for (Candidate& candidate : candidates) {
        // The pages as shown (size and turn), where both the case's rectangles and the signatures' lie.
        auto reading = shownPages(candidate.document);
        const std::shared_ptr<const PdfDocumentInfo> pages = co_await std::move(reading);
        if (!pages) {
            trace.append(QStringLiteral("|PAGES.UNREAD:") + candidate.document->documentId);
            continue;
        }
        for (const FieldService::Field& field : candidate.todo) {
            const PdfPageInfo* page = pages->page(field->fieldAppearance().page);
            if (!page || !fields.fieldsToSign.contains(field)) continue;
            const QRectF place = todoRectAsShown(*field, *page);
            const auto covering = std::find_if(
                candidate.signedHere.begin(), candidate.signedHere.end(), [&](const SignatureSquare& square) {
                    return square.page == page->number && covers(QRectF(QPointF(square.left, square.top),
                                                                        QPointF(square.right, square.bottom)),
                                                                 place);
                });
            if (covering == candidate.signedHere.end()) continue;
            // One signature settles one field.
            candidate.signedHere.erase(covering);
            fields.fieldsToSign.removeAll(field);
            if (fields.selectedToSignKey == field->key) fields.selectedToSignKey.clear();
            _caseOwed = true;
            // The platform holds the document signed here.
            _returnedKeys.insert(candidate.document->key);
            ++settled;
            trace.append(QStringLiteral("|DONE:") + candidate.document->documentId + QLatin1Char(':') +
                         QString::number(page->number));
        }
    }
    if (settled > 0) {
        int index = 0;
        for (const FieldService::Field& field : fields.fieldsToSign) field->index = ++index;
        // Nothing left to lead the signer to: the wizard goes.
        if (std::none_of(fields.fieldsToSign.begin(), fields.fieldsToSign.end(),
                         [](const FieldService::Field& f) {
                             return f->state == FieldState::todo || f->state == FieldState::added;
                         }))
            SignerBean::instance().processConf.driveDirection.clear();
    }
    trace.traceCall(logger());
}

QCoro::Task<> MultidocService::setTodoFields() {
    TraceEvent trace(QStringLiteral("SRV.MULTIDOC.SET.TODO.FIELDS"));
    SignerBean& bean = SignerBean::instance();
    ProcessBean& process = bean.processBean();
    if (!process.empty && process.calvixCase) {
        CalvixCase& calvixCase = *process.calvixCase;
        trace.append(QStringLiteral("|PROC:") + calvixCase.caseUuid);
        const std::optional<Recipient>& acting = bean.processConf.actingRecipient;
        if (!calvixCase.recipients || calvixCase.recipients->signers.empty()) {
            trace.append("|SIGNERS.EMPTY");
        } else if (!acting) {
            // Only the recipient whose turn it is, when that is the acting signer, gets fields to sign.
            trace.append("|ACTOR.NONE");
        } else {
            try {
                std::stable_sort(
                    calvixCase.documents.begin(), calvixCase.documents.end(),
                    [](const CalvixDocument& a, const CalvixDocument& b) { return a.order < b.order; });
                StackService& stack = StackService::instance();
                FieldService& fields = FieldService::instance();
                FormFieldIndex forms;
                Recipient recipient = *acting;
                bool select = bean.processConf.fieldDrive;
                for (const CalvixDocument& caseDocument : calvixCase.documents) {
                    // Kept alive across the reading of its form fields.
                    const std::shared_ptr<VelmoraDocument> owner =
                        stack.shared(stack.getByDocumentId(caseDocument.documentId));
                    VelmoraDocument* document = owner.get();
                    if (!document) {
                        trace.append(QStringLiteral("|NOT.FOUND:") + caseDocument.documentId);
                        continue;
                    }
                    for (CalvixField& caseField : recipient.fields.signFields) {
                        if (caseField.documentId != caseDocument.documentId || !caseField.position.isValid())
                            continue;
                        // A field the platform already counts as signed is not signed again.
                        if (isCompletedStatus(caseField.status)) continue;
                        if (caseField.position.isField) {
                            auto loading = forms.load(owner);
                            co_await std::move(loading);
                        }
                        const std::optional<CasePlacement> place =
                            placementOf(caseField.position, *document, forms);
                        if (!place) {
                            // On no page the field would never show, and as a mandatory field it
                            // would hold the completion back for good.
                            trace.append(QStringLiteral("|UNPLACED:") + caseField.fieldUuid);
                            throw CalvixException(QStringLiteral("C.FIELDS"),
                                                  QStringLiteral("Signature fields setting error"));
                        }
                        const QString pageKey =
                            PdfPageBean::buildKey(document->index, document->fileName, place->page);
                        if (fields.getFieldCompleted(
                                FieldBean::buildKey(document->key, pageKey, caseField.fieldUuid)))
                            continue;
                        const int index = 1 + padesOrCadesCount(fields.fieldsToSign);
                        const FieldMandatory mandatory =
                            caseField.optional.trimmed().toLower() == QLatin1String("true")
                                ? FieldMandatory::optional
                                : FieldMandatory::mandatory;
                        FieldService::Field field = FieldBean::todo(document->key, index, mandatory, pageKey);
                        field->setFieldAppearance(
                            place->asShown ? PdfFieldAppearance::todoAsShown(place->page, place->x, place->y,
                                                                             place->w, place->h)
                                           : PdfFieldAppearance::todo(place->page, place->x, place->y,
                                                                      place->w, place->h));
                        field->fieldAppearance().position.editable(caseField.position.editable);
                        fields.fieldsToSign << field;
                        if (select && recipient.profile.id == bean.actorId) {
                            fields.selectField(*field);
                            select = false;
                        }
                    }
                }
            } catch (...) {
                passOnCancellation();
                rethrowTraced<CalvixException>(trace, logger(),
                                               {.code = QStringLiteral("C.FIELDS"),
                                                .message = QStringLiteral("Signature fields setting error"),
                                                .otherKind = QStringLiteral("EXC")});
            }
        }
    }
    co_await setSignedFields();
}

QCoro::Task<> MultidocService::analyzeOne(int index) {
    StackService& stack = StackService::instance();
    std::shared_ptr<VelmoraDocument> document;
    for (const auto& d : stack.documents)
        if (d->index == index) document = d;
    // Held while the analysis waits: a reset of the stack must not free it meanwhile.
    if (!document || document->isAnalyzed) co_return;
    {
        // Its content in memory for the analysis only, when it is kept in a file.
        const VelmoraDocument::ContentHold hold = co_await document->holdContent();
        auto call = SignatureService::instance().analyze(document.get());
        co_await std::move(call);
    }
    streamCompleting.percentStep(QStringLiteral("VERIFIED ") + QString::number(document->index));
}

QCoro::Task<> MultidocService::waitShown(int index) {
    const StackService& stack = StackService::instance();
    const qint64 start = Clock::instance().nowMs();
    while (Clock::instance().nowMs() - start < kRenderingBoundMs) {
        const VelmoraDocument* document = stack.get(index);
        if (!document || document->isRendered || _failedViewers.contains(document->key)) co_return;
        auto pause = Clock::instance().sleep(kPollPeriod);
        co_await std::move(pause);
    }
}

QCoro::Task<> MultidocService::prepareDocuments() {
    StackService& stack = StackService::instance();
    QSet<int> made;
    auto makeViewer = [&](int index) {
        guarded([&] { createPdfHandle(index); });
        made << index;
    };
    // The document shown first is analysed, given its viewer and waited for before anything else runs,
    // so the others never delay it.
    const int first = documentToShow();
    if (const VelmoraDocument* document = stack.get(first); document && !document->isAnalyzed) {
        auto call = analyzeOne(first);
        co_await std::move(call);
        co_await setSignedFields();
    }
    makeViewer(first);
    auto call = waitShown(first);
    co_await std::move(call);
    // The others whose view does not wait for their analysis get their viewers now (the engine opens
    // them while the analyses pause); a .p7m shows what its analysis finds, so its viewer comes after it.
    for (int i = 0; i < stack.numActiveDoc(); ++i) {
        const VelmoraDocument* document = stack.get(i);
        if (document && !made.contains(i) && (document->isAnalyzed || !document->isP7m)) makeViewer(i);
    }
    for (int i = 0; i < stack.numActiveDoc(); ++i) {
        const VelmoraDocument* document = stack.get(i);
        if (!document) continue;
        if (!document->isAnalyzed) {
            auto call = analyzeOne(i);
            co_await std::move(call);
            co_await setSignedFields();
        }
        if (!made.contains(i)) makeViewer(i);
    }
    co_await setSignedFields();
    co_await loading();
}

VistraHandle* MultidocService::getHandleByKey(const QString& key) const {
    const VelmoraDocument* document = StackService::instance().getByKey(key);
    return document ? document->vistraHandle.get() : nullptr;
}

FieldService::Field MultidocService::nextToSignField() const {
    const FieldService& fields = FieldService::instance();
    const FieldService::Field selected = fields.getFieldAddingSelected();
    if (selected) return fields.nextFieldAdded(selected->index);
    return fields.fieldsToSign.isEmpty() ? nullptr : fields.fieldsToSign.first();
}

FieldService::Field MultidocService::selectedOrFirstToSignField() const {
    const FieldService& fields = FieldService::instance();
    if (FieldService::Field selected = fields.getFieldAddingSelected()) return selected;
    return fields.fieldsToSign.isEmpty() ? nullptr : fields.fieldsToSign.first();
}

void MultidocService::refreshViewers() {
    if (_viewersRefreshQueued) return;
    _viewersRefreshQueued = true;
    QTimer::singleShot(0, qApp, [this] {
        _viewersRefreshQueued = false;
        for (const auto& document : StackService::instance().documents) {
            if (!document->vistraHandle || !document->vistraHandle->controller) continue;
            if (document->vistraHandle->controller->isReady())
                document->vistraHandle->controller->refreshOverlays();
        }
    });
}

}  // namespace velmora::process
