// The completion run of the process interface: from the confirmed fields to signed documents, put back
// with the completed case, and offered for the local save.
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <algorithm>

#include "core/appearance/stamp_image.h"
#include "core/logging/trace_event.h"
#include "core/settings/installation_settings.h"
#include "core/utils/clock.h"
#include "core/utils/coded_exception.h"
#include "core/utils/off_thread.h"
#include "core/utils/utils.h"
#include "model/process_platform/calvix_exception.h"
#include "model/signer/process/otp_field_clearer.h"
#include "model/signer/process/signer_bean.h"
#include "model/signing_service/tarvos_exception.h"
#include "model/store/process/store_service.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_page_geometry.h"
#include "process/services/process_service.h"
#include "signing/process/pades_service.h"
#include "signing/process/signature_service.h"

namespace velmora::process {
namespace {

const Logger& logger() {
    static const Logger l(QStringLiteral("MultidocService"));
    return l;
}

const QString kOtpField = QStringLiteral("otpField");

// The failure of a put whose answer carried `code`: the put's own code (`putCode`) naming it, but a slow
// link is told as such, not as a platform that refused.
CalvixException putFailure(const QString& putCode, const QString& code) {
    if (code == QLatin1String("A.SLOWLINK"))
        return CalvixException(code, putCode + QStringLiteral(" ") + code);
    return CalvixException(putCode, QStringLiteral("Error ") + code);
}

// The typed password and code, the signature token and the code field do not outlive the run.
void clearSecrets(SignerBean& signer) {
    signer.submission.password.clear();
    signer.submission.otp.clear();
    signer.password.clear();
    signer.signaturePassword.clear();
    signer.signatureToken.clear();
    signer.sealPassword.clear();
    if (OtpFieldClearer* clearer = OtpFieldClearer::installed()) clearer->clearField(kOtpField);
}

// The credentials the remote session sends, by the provider's kind.
QCoro::Task<> writeCredentials(SignerBean& signer) {
    const SignerProvider& provider = signer.processConf.signerProvider;
    const QString salt = QString::number(Clock::instance().nowMs());
    if (provider.type == ProviderType::qes) {
        if (signer.processToken.usesSignatureToken()) {
            signer.salt = salt;
            auto call = ProcessService::instance().getSignatureToken(
                signer.brandConf.tenantCode, signer.actorId, signer.processToken.clientData(), provider.code,
                salt);
            signer.signatureToken = co_await std::move(call);
        } else {
            signer.password = signer.submission.password;
        }
        signer.signaturePassword = signer.otpToSend();
        co_return;
    }
    signer.salt = salt;
    auto call = ProcessService::instance().getSignatureToken(
        signer.brandConf.tenantCode, provider.key, signer.processToken.clientData(), provider.code, salt);
    signer.signatureToken = co_await std::move(call);
    signer.sealKey = provider.key;
    signer.sealUserId = provider.key;
    signer.sealPassword = InstallationSettings::instance().sealPassword;
}

// Every phone number and e-mail address in `value`, at any depth, masked as every log line shows them:
// the actors' numbers, and any text that is an address (an actor's e-mail, or an id that is one).
void maskContacts(calvix::Json& value, bool phone = false) {
    if (value.is_array() || value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            maskContacts(it.value(),
                         value.is_object() && (it.key() == "phoneNumber" || it.key() == "mobileNumber"));
        return;
    }
    if (!value.is_string() || value.get<std::string>().empty()) return;
    const QString text = QString::fromStdString(value.get<std::string>());
    if (phone)
        value = Utils::obfuscatePhone(text).toStdString();
    else if (text.contains(QLatin1Char('@')) && !text.contains(QLatin1Char(' ')))
        value = Utils::obfuscateEmail(text).toStdString();
}

// The case as logged: the same JSON without the signers' identification numbers, and with the actors'
// contacts masked.
QString loggableCase(calvix::Json json) {
    if (json.contains("recipients") && json["recipients"].contains("signers")) {
        for (auto& signer : json["recipients"]["signers"]) {
            if (!signer.contains("identification") || !signer["identification"].contains("data")) continue;
            auto& data = signer["identification"]["data"];
            data.erase("idcode");
            data.erase("tin");
        }
    }
    maskContacts(json);
    return QString::fromStdString(json.dump());
}

// The acting recipient of the case and its sign fields become completed, but for the fields on documents
// `refused` names (by document id): those stay as read, and so does the recipient while any does. The other
// recipients stay as read.
void completeActingRecipient(CalvixCase& calvixCase, const Recipient& acting, const QSet<QString>& refused) {
    if (!calvixCase.recipients) return;
    for (Recipient& recipient : calvixCase.recipients->signers) {
        if (recipient.profile.id != acting.profile.id) continue;
        bool left = false;
        for (CalvixField& field : recipient.fields.signFields) {
            if (refused.contains(field.documentId)) {
                left = true;
                continue;
            }
            field.status = QStringLiteral("COMPLETED");
        }
        if (!left) recipient.status = QStringLiteral("COMPLETED");
        return;
    }
}

// The document's name as the case gives it (what the platform calls it), else its file's name.
QString caseName(const VelmoraDocument& document) {
    if (const std::optional<CalvixCase>& held = ProcessBean::instance().calvixCase)
        for (const CalvixDocument& entry : held->documents)
            if (entry.documentId == document.documentId && !entry.name.isEmpty()) return entry.name;
    return document.fileName;
}

}  // namespace

QRectF MultidocService::signedRectAsShown(const FieldBean& field, PageRotation rotation) {
    const PdfFieldAppearance& appearance = field.fieldAppearance();
    PdfFieldPosition position = appearance.position;
    position.action = PositionAction::completed;
    position.rendering(rotation, 1, appearance.pageHeight, appearance.pageWidth);
    return {position.paintX, position.paintY, position.paintW, position.paintH};
}

QString MultidocService::runState() const {
    int signedNotPut = 0;
    for (const auto& document : StackService::instance().documents)
        if (document->pendingPut) ++signedNotPut;
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("RUNNING:") + flag(_completing) + QStringLiteral("|SESSION.OPEN:") +
           flag(SignerBean::instance().session.isSessionOpen()) + QStringLiteral("|SIGNED.NOT.PUT:") +
           QString::number(signedNotPut) + QStringLiteral("|PUTS.BEGUN:") + flag(_putsBegun) +
           QStringLiteral("|CASE.SETTLED:") + flag(_caseSettled);
}

namespace {

// imageInProportions; touches nothing shared, so it runs on the pool while the window goes on.
QByteArray placeInk(const QByteArray& png, double w, double h) {
    QImage image;
    if (w <= 0 || h <= 0 || !image.loadFromData(png) || image.isNull()) return png;
    QRect ink = StampImage::inkBounds(image);
    // The ink alone, placed as the field's preview places it: as large as the field lets it be (the
    // appearance's transparent margins would only make it smaller), centred on a transparent canvas of the
    // field's proportions, which the signature's appearance fills.
    if (ink.isEmpty()) ink = image.rect();
    const QRectF at = FieldPageGeometry::appearanceRect(QRectF(0, 0, w, h), ink.size());
    // Image pixels per unit of the field.
    const double pixels = ink.width() / at.width();
    const QSize canvas(qRound(w * pixels), qRound(h * pixels));
    if (canvas.isEmpty()) return png;
    QImage placed(canvas, QImage::Format_ARGB32_Premultiplied);
    placed.fill(Qt::transparent);
    QPainter painter(&placed);
    painter.drawImage(QPointF(at.left() * pixels, at.top() * pixels), image, ink);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    placed.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

QByteArray MultidocService::imageInProportions(const QByteArray& png, double w, double h) {
    if (w <= 0 || h <= 0) return png;
    return placeInk(png, w, h);
}

std::vector<std::pair<PAdESField, QByteArray>> MultidocService::padesFieldsOf(
    const QList<FieldService::Field>& confirmed, const QString& at) const {
    FieldService& fieldService = FieldService::instance();
    std::vector<std::pair<PAdESField, QByteArray>> fields;
    int fieldIndex = 0;
    for (const FieldService::Field& field : confirmed) {
        if (!at.isEmpty())
            VLOG_FINE(logger(), at + QStringLiteral(": EXECUTE.PADES.2 ") + QString::number(fieldIndex++));
        if (field->type != FieldType::sign || field->signType != SignType::pades) continue;
        const PdfPageBean* page = fieldService.getPdfPageBean(field->pageKey);
        if (!page) continue;
        const PageRotation rotation = page->rotation().value_or(PageRotation::none);
        // The page rectangle is what the signer confirmed; the painted rectangle can be stale before the
        // field's first layout at the viewer's zoom.
        const QRectF rect = signedRectAsShown(*field, rotation);
        PAdESField padesField(page->pageNumber(), rotation,
                              QStringLiteral("Signature") + QString::number(fields.size() + 1), QByteArray(),
                              rect.x(), rect.y(), rect.width(), rect.height());
        padesField.reason = signedReason();
        padesField.timestamp = field->fieldSettings.tsp;
        padesField.ltv = field->fieldSettings.ltv;
        const auto& preference = field->fieldSettings.preference;
        fields.emplace_back(std::move(padesField), preference ? preference->completeImage : QByteArray());
    }
    return fields;
}

QList<FieldService::Field> MultidocService::fieldsToSignNow() const {
    QList<FieldService::Field> fields = FieldService::instance().fieldsTheRunSigns();
    fields.removeIf(
        [this](const FieldService::Field& field) { return refusedDocuments.contains(field->docKey); });
    return fields;
}

QCoro::Task<> MultidocService::refuseDocuments(std::function<void()> stepped) {
    TraceEvent trace(QStringLiteral("SRV.MULTIDOC.CHECK: "));
    // This check's own stop: one given up earlier and still leaving the pool keeps its own.
    const WorkStop stop;
    _checkStop = stop;
    RefusedDocuments refused;
    FieldService& fieldService = FieldService::instance();
    // The stack's own pointers: a reset meanwhile keeps these documents alive.
    const std::vector<std::shared_ptr<VelmoraDocument>> documents = StackService::instance().documents;
    std::vector<std::pair<std::shared_ptr<VelmoraDocument>, std::vector<PAdESField>>> toCheck;
    for (const auto& document : documents) {
        std::vector<PAdESField> fields;
        for (auto& [field, image] :
             padesFieldsOf(fieldService.getConfirmedFieldByDoc(document->key), QString()))
            fields.push_back(std::move(field));
        if (!fields.empty()) toCheck.emplace_back(document, std::move(fields));
    }
    struct Done {
        CheckProgress& progress;
        ~Done() { progress = {}; }
    } done{checking};
    checking = {0, static_cast<int>(toCheck.size()), QString()};
    for (auto& [document, fields] : toCheck) {
        checking.at += 1;
        checking.name = document->fileName;
        if (stepped) stepped();
        const VelmoraDocument::ContentHold hold = co_await document->holdContent();
        if (stop.stopped()) break;
        if (!document->bytes) continue;
        // Prepared and judged on the pool: a document of many signatures takes a second or more, and tens
        // of seconds with a thousand; given up, the work ends at its next revision or object.
        auto judging = offThread(
            [bytes = *document->bytes, fields = std::move(fields), stop]() -> std::optional<PAdESRefusal> {
                try {
                    return PAdESUpdateCheck::refusal(bytes, fields, stop);
                } catch (const WorkStopped&) {
                    return std::nullopt;
                }
            });
        const std::optional<PAdESRefusal> refusal = co_await std::move(judging);
        if (stop.stopped()) break;
        if (!refusal) continue;
        refused.add({document->key, document->documentId, document->fileName, *refusal});
        trace.append(QStringLiteral("|REFUSED ") + document->fileName + QLatin1Char('|') + refusal->cause +
                     QLatin1Char('|') + refusal->reason);
    }
    if (stop.stopped())
        trace.append(QStringLiteral("|STOPPED"));
    else
        refusedDocuments = std::move(refused);
    trace.traceCall(logger());
}

bool MultidocService::onlyRefusedLeft() const {
    if (refusedDocuments.isEmpty() || nextRunNeeds().returns) return false;
    bool left = false;
    for (const FieldService::Field& field : FieldService::instance().fieldsToSign) {
        if (field->signType != SignType::pades) continue;
        if (!refusedDocuments.contains(field->docKey)) return false;
        left = true;
    }
    return left;
}

bool MultidocService::caseCompleted() const {
    if (nextRunNeeds().returns) return false;
    const std::optional<CalvixCase>& held = ProcessBean::instance().calvixCase;
    const std::optional<Recipient>& acting = SignerBean::instance().processConf.actingRecipient;
    if (!held || !held->recipients || !acting) return false;
    for (const Recipient& recipient : held->recipients->signers)
        if (recipient.profile.id == acting->profile.id)
            return recipient.status.trimmed().toUpper() == QLatin1String("COMPLETED");
    return false;
}

MultidocService::PlatformHolding MultidocService::platformHolding() const {
    PlatformHolding holding;
    holding.caseOwed = _caseOwed;
    holding.unsettled = _returnUnsettled;
    holding.errorStatus = _returnErrorStatus;
    // The documents on which the case, as the platform last held it, has the acting signer's fields done.
    QSet<QString> completedIds;
    const SignerBean& signer = SignerBean::instance();
    const std::optional<CalvixCase>& held = ProcessBean::instance().calvixCase;
    if (const std::optional<Recipient>& acting = signer.processConf.actingRecipient;
        held && held->recipients && acting) {
        for (const Recipient& recipient : held->recipients->signers) {
            if (recipient.profile.id != acting->profile.id) continue;
            for (const CalvixField& field : recipient.fields.signFields)
                if (field.status.trimmed().toUpper() == QLatin1String("COMPLETED"))
                    completedIds.insert(field.documentId);
        }
    }
    for (const auto& document : StackService::instance().documents) {
        if (document->index < 1) continue;
        if (document->pendingPut)
            holding.notReceived << caseName(*document);
        else if (_returnedKeys.contains(document->key) || completedIds.contains(document->documentId))
            holding.received << caseName(*document);
    }
    return holding;
}

MultidocService::RunNeeds MultidocService::nextRunNeeds() const {
    RunNeeds needs;
    needs.signs = !fieldsToSignNow().isEmpty();
    needs.returns = _caseOwed;
    for (const auto& document : StackService::instance().documents)
        if (document->pendingPut) needs.returns = true;
    return needs;
}

QCoro::Task<> MultidocService::executeComplete() {
    TraceEvent trace(QStringLiteral("MULTI.SRV.COMPLETE.EXECUTE "));
    _completing = true;
    _putsBegun = false;
    _caseSettled = false;
    struct RunEnd {
        bool& flag;
        ~RunEnd() { flag = false; }
    } runEnd{_completing};
    streamSigning.reset();
    lastRun = {};
    SignerBean& signer = SignerBean::instance();
    const RunNeeds needs = nextRunNeeds();
    // The steps of the run itself: the session opened (or, for a run that only returns what an earlier run
    // signed, the return), each field signed, and the local save of each document signed (written or
    // declined), this run's and those an earlier run left unsaved. The documents are shown again after the
    // run, when the dialog no longer shows the progress.
    const QList<FieldService::Field> toSign = fieldsToSignNow();
    QSet<QString> toSave;
    for (const FieldService::Field& field : toSign) toSave.insert(field->docKey);
    for (const auto& document : StackService::instance().documents)
        if (document->pendingSave) toSave.insert(document->key);
    const int steps = 1 + static_cast<int>(toSign.size()) + static_cast<int>(toSave.size());
    VLOG_FINE(logger(), QStringLiteral("EXECUTE.COMPLETE 01 ... -> ") + QString::number(steps));
    streamCompleting.init(steps);
    SignatureService& signatures = SignatureService::instance();
    try {
        if (!needs.onlyReturns()) {
            // Nothing is asked of the services with a code or password not typed whole.
            if (!signer.completionCredentialsReady()) {
                VLOG_FINE(logger(), QStringLiteral("EXECUTE.COMPLETE 02 OTP MISSING"));
                throw AuthenticationException(QStringLiteral("019"), QStringLiteral("Otp missing"));
            }
            auto call = writeCredentials(signer);
            co_await std::move(call);
            signer.session.initOpenSession();
            if (!ProcessService::instance().prevalidationSession()) {
                VLOG_FINE(logger(), QStringLiteral("EXECUTE.COMPLETE 02 OTP ERROR"));
                throw AuthenticationException(QStringLiteral("019"), QStringLiteral("Otp error"));
            }
            co_await signatures.openSignatureSession();
            if (!signer.session.isSessionOpen()) {
                VLOG_FINE(logger(), QStringLiteral("EXECUTE.COMPLETE 07 ") + signer.session.errorCode +
                                        QStringLiteral(" - ") + signer.session.errorMessage);
                throw TarvosException(signer.session.errorCode, signer.session.errorMessage);
            }
            streamCompleting.percentStep(QStringLiteral("OPENED"));
            StackService::instance().lastAddedCount = 0;
            StackService::instance().firstDocSigned(QString());
            signer.signaturePassword = signer.otpToSend();
        } else {
            // Everything is signed: the documents and the case go back to the platform with no code and no
            // session.
            signer.session.initOpenSession();
            trace.append(QStringLiteral("|RETURN.ONLY"));
        }
        co_await executeCompletePAdES();
        if (needs.onlyReturns()) streamCompleting.percentStep(QStringLiteral("RETURNED"));
        if (signer.session.isSessionOpen()) co_await signatures.closeSignatureSession();
        signer.session.resetSessionId();
    } catch (const std::exception& e) {
        const auto* coded = dynamic_cast<const CodedException*>(&e);
        const QString kind = coded ? coded->traceKind() : QStringLiteral("EXC");
        if (coded &&
            (kind == QLatin1String("AUE") || kind == QLatin1String("ZQT") || kind == QLatin1String("XQE"))) {
            signer.session.callback(coded->code(), coded->message());
            trace.append(QStringLiteral("|EXC.") + kind + QStringLiteral(": ") + coded->code() +
                         (kind == QLatin1String("AUE") ? QStringLiteral("-") : QStringLiteral(" - ")) +
                         coded->message());
        } else {
            VLOG_FINE(logger(), QStringLiteral("EXECUTE.COMPLETE 07 ERROR"));
            signer.session.callback(QStringLiteral("EXC.ERROR.03"), QString::fromUtf8(e.what()));
            trace.append(QStringLiteral("|EXC.EXC: ") + QString::fromUtf8(e.what()));
        }
        signer.session.success = false;
        // Fields left to sign need a new code when this run used the code up.
        if (nextRunNeeds().signs) signer.session.newOtpNeeded();
    }
    // The session is closed whatever happened (closing a closed session does nothing).
    if (signer.session.isSessionOpen()) co_await signatures.closeSignatureSession();
    signer.session.resetSessionId();
    clearSecrets(signer);
    trace.traceCall(logger());

    co_await reloadSigned();
    // The signed copies have served: every signed document holds its signed content now, for the save
    // that follows (written or declined) and any later one. None is left in the visible folder.
    StoreService::instance().discardTemporaries();
    for (const auto& document : StackService::instance().documents)
        if (!document->tempPath.isEmpty() && !QFile::exists(document->tempPath)) document->tempPath.clear();
    if (_closeAsked) {
        // Nobody is left to choose a folder: the window waits for this run to close.
        VLOG_FINE(logger(), QStringLiteral("EXECUTE.COMPLETE 08 WINDOW.CLOSING NO.LOCAL.SAVE"));
        co_return;
    }
    QList<VelmoraDocument*> all;
    for (const auto& document : StackService::instance().documents) all << document.get();
    auto call =
        StoreService::instance().localStoreDocuments(all, QString(), &streamCompleting, &streamSigning);
    co_await std::move(call);
}

QCoro::Task<> MultidocService::executeCompletePAdES() {
    SignerBean& signer = SignerBean::instance();
    FieldService& fieldService = FieldService::instance();
    StackService& stack = StackService::instance();
    PAdESService pades(streamCompleting);
    // The stack's own pointers: a reset during the run keeps these documents alive.
    const std::vector<std::shared_ptr<VelmoraDocument>> documents = stack.documents;
    for (const auto& document : documents) {
        const QString at = QString::number(document->index);
        TraceEvent trace(QStringLiteral("BLC.SGN.COMPLETE.EXECUTE: ") + document->fileName);
        try {
            const QList<FieldService::Field> confirmed = fieldService.getConfirmedFieldByDoc(document->key);
            if (confirmed.isEmpty()) {
                trace.append(QStringLiteral("|NO.FIELDS"));
                trace.traceCall(logger());
                continue;
            }
            // Refused before the code was sent: left as it is.
            if (refusedDocuments.contains(document->key)) {
                trace.append(QStringLiteral("|REFUSED"));
                trace.traceCall(logger());
                continue;
            }
            stack.firstDocSigned(document->key);
            std::vector<PAdESField> toSign;
            std::vector<bool> timestamps;
            for (auto& [field, image] : padesFieldsOf(confirmed, at)) {
                if (!image.isEmpty()) {
                    // Decoded, placed and encoded again on the pool: tens of milliseconds per field.
                    auto placing =
                        offThread([png = image, w = field.w, h = field.h] { return placeInk(png, w, h); });
                    field.image = co_await std::move(placing);
                }
                toSign.push_back(field);
                timestamps.push_back(field.timestamp);
            }
            if (toSign.empty()) {
                trace.traceCall(logger());
                continue;
            }
            VLOG_FINE(logger(), at + QStringLiteral(": EXECUTE.PADES.3 "));
            trace.append(QStringLiteral("|FIELDS: ") + QString::number(toSign.size()));
            VLOG_FINE(logger(), at + QStringLiteral(": EXECUTE.PADES.4 SIGNING..."));
            // The content in memory while it is signed and its signed content set, when it is kept in a file.
            const VelmoraDocument::ContentHold hold = co_await document->holdContent();
            auto call = pades.signFields(document.get(), toSign);
            const QByteArray signedBytes = co_await std::move(call);
            for (const bool timestamp : timestamps) {
                signer.perm.signNumber = Utils::intIncreases(signer.perm.signNumber);
                if (timestamp) signer.perm.tsaNumber = Utils::intIncreases(signer.perm.tsaNumber);
            }
            VLOG_FINE(logger(), at + QStringLiteral(": EXECUTE.PADES.7 "));
            signer.session.otpUsedUp();
            VLOG_FINE(logger(), at + QStringLiteral(": EXECUTE.PADES.8 STORING"));
            try {
                auto storing = StoreService::instance().sandboxStoreTemporary(*document, signedBytes);
                co_await std::move(storing);
                auto call = document->setContent(signedBytes);
                co_await std::move(call);
                fieldService.removeFieldsJustSignedByDoc(document->key);
                VLOG_FINE(logger(), at + QStringLiteral(": EXECUTE.PADES.9 STORED"));
                trace.append(QStringLiteral("|STORED: ") + document->tempPath);
                document->pendingSave = true;
                document->pendingPut = true;
                _caseOwed = true;
                lastRun.signedNames << caseName(*document);
                document->rendered(false);
                document->isAnalyzed = false;
                StoreService::instance().toSave(true);
                trace.append(QStringLiteral("|SIGNED"));
                VLOG_FINE(logger(), at + QStringLiteral(": EXECUTE.PADES.10 "));
            } catch (const std::exception&) {
                VLOG_FINE(logger(), at + QStringLiteral(": EXECUTE.PADES.11 ERROR"));
            }
        } catch (const AuthenticationException& e) {
            VLOG_FINE(logger(), at + QStringLiteral(": EXECUTE.PADES.13 ERROR"));
            trace.appendException(e);
            trace.traceCall(logger());
            throw;
        } catch (const std::exception& e) {
            VLOG_FINE(logger(), at + QStringLiteral(": EXECUTE.PADES.14 ERROR"));
            trace.appendException(e);
            trace.traceCall(logger());
            throw TarvosException(QStringLiteral("C010"), QString::fromUtf8(e.what()));
        }
        VLOG_FINE(logger(), at + QLatin1Char(' ') + document->documentId + QStringLiteral(" - ") +
                                document->key + QStringLiteral(": PUTTING.12 "));
        trace.traceCall(logger());
    }

    // An earlier put got no answer: what the platform holds is read back, so that nothing it holds is put
    // again.
    bool caseHeld = false;
    if (_returnUnsettled) {
        auto settling = settleReturnByReadBack();
        caseHeld = co_await std::move(settling);
    }
    // Every document signed and not yet accepted, this run's and those of an earlier failed run, in stack
    // order; each mark is cleared only when the platform accepted (or holds) that document.
    ProcessService& service = ProcessService::instance();
    for (const auto& document : stack.documents) {
        if (!document->pendingPut) continue;
        _putsBegun = true;
        std::vector<std::shared_ptr<VelmoraDocument>> one{document};
        auto call = service.putDocuments(std::move(one));
        const ProcessService::PutAnswer answer = co_await std::move(call);
        if (!answer.code.isEmpty()) {
            if (answer.lost) _returnUnsettled = true;
            _returnErrorStatus = answer.status;
            VLOG_FINE(logger(), QStringLiteral("X: EXECUTE.FINISH.WITH.ERROR  ") + answer.code);
            throw putFailure(QStringLiteral("A.PUTDOC"), answer.code);
        }
        document->pendingPut = false;
        _returnedKeys.insert(document->key);
        lastRun.returnedNames << caseName(*document);
    }
    VLOG_FINE(logger(), QStringLiteral("X: EXECUTE.FINISH "));

    ProcessBean& processBean = signer.processBean();
    const std::optional<Recipient>& acting = signer.processConf.actingRecipient;
    if (!processBean.calvixCase || !acting) {
        logger().severe(QStringLiteral("X: EXECUTE.FINISH.WITH.ERROR  NO.ACTING.RECIPIENT"));
        throw CalvixException(QStringLiteral("A.PUTPROC"), QStringLiteral("Generic error"));
    }
    // Whatever the case's put answers, or if it fails, the case's outcome is settled from here on.
    struct CaseSettled {
        bool& flag;
        ~CaseSettled() { flag = true; }
    } caseSettled{_caseSettled};
    CalvixCase completed = *processBean.calvixCase;
    QSet<QString> refused;
    for (const RefusedDocuments::Document& document : refusedDocuments) refused.insert(document.documentId);
    completeActingRecipient(completed, *acting, refused);
    if (caseHeld) {
        // The platform holds the case completed by this signer: it is not put again.
        processBean.calvixCase = completed;
        _caseOwed = false;
        lastRun.caseReturned = true;
        VLOG_FINE(logger(), QStringLiteral("X: EXECUTE.FINISH CASE.HELD"));
        co_return;
    }
    _putsBegun = true;
    ProcessService::PutAnswer answer;
    try {
        // The case's text, and its line for the log, grow with its documents and fields (a case of a hundred
        // documents and a few thousand fields: a megabyte, a hundred milliseconds and more to make): they
        // are made on the pool, the window going on meanwhile; the line is written here, in its turn.
        struct CaseText {
            QByteArray text;
            QString logLine;
        };
        auto making = offThread([completed, logged = Logger::isLoggable(Level::Fine)] {
            calvix::Json json = completed.toJson();
            CaseText made{QByteArray::fromStdString(json.dump()), QString()};
            if (logged)
                made.logLine =
                    QStringLiteral("PROCESSB64 [") + loggableCase(std::move(json)) + QLatin1Char(']');
            return made;
        });
        CaseText made = co_await std::move(making);
        if (!made.logLine.isEmpty()) VLOG_FINE(logger(), made.logLine);
        auto call = service.putProcess(std::move(made.text));
        answer = co_await std::move(call);
        if (answer.code.isEmpty()) {
            processBean.calvixCase = completed;
            _caseOwed = false;
            lastRun.caseReturned = true;
        }
    } catch (const CalvixException&) {
        throw;
    } catch (const std::exception& e) {
        logger().severe(QStringLiteral("X: EXECUTE.FINISH.WITH.ERROR  ") + QString::fromUtf8(e.what()));
        throw CalvixException(QStringLiteral("A.PUTPROC"), QStringLiteral("Generic error"));
    }
    if (!answer.code.isEmpty()) {
        if (answer.lost) _returnUnsettled = true;
        _returnErrorStatus = answer.status;
        VLOG_FINE(logger(), QStringLiteral("X: EXECUTE.FINISH.WITH.ERROR  ") + answer.code);
        throw putFailure(QStringLiteral("A.PUTPROC"), answer.code);
    }
    VLOG_FINE(logger(), QStringLiteral("X: EXECUTE.FINISH "));
}

QString MultidocService::signedReason() {
    const SignerBean& signer = SignerBean::instance();
    return QStringLiteral("Signed by ") + signer.givenName + QLatin1Char(' ') + signer.surname +
           QStringLiteral(" via Wextor");
}

QCoro::Task<bool> MultidocService::settleReturnByReadBack() {
    TraceEvent trace(QStringLiteral("SRV.MULTIDOC.RETURN.READ.BACK"));
    ProcessService& service = ProcessService::instance();
    auto reading = service.readCase();
    const std::optional<CalvixCase> held = co_await std::move(reading);
    if (!held) {
        // Unknown still: whatever is marked is put again, and the put's answer decides.
        trace.append(QStringLiteral("|CASE.UNREAD"));
        trace.traceCall(logger());
        co_return false;
    }
    _returnUnsettled = false;
    // The stack's own pointers: a reset meanwhile keeps these documents alive.
    const std::vector<std::shared_ptr<VelmoraDocument>> documents = StackService::instance().documents;
    for (const auto& document : documents) {
        if (!document->pendingPut) continue;
        const auto entry =
            std::find_if(held->documents.begin(), held->documents.end(),
                         [&](const CalvixDocument& d) { return d.documentId == document->documentId; });
        if (entry == held->documents.end()) {
            trace.append(QStringLiteral("|NOT.LISTED:") + document->documentId);
            continue;
        }
        auto download = service.readDocument(held->caseUuid, entry->clientId);
        const std::optional<QByteArray> content = co_await std::move(download);
        if (!content) {
            trace.append(QStringLiteral("|UNREAD:") + document->documentId);
            continue;
        }
        bool same = false;
        {
            const VelmoraDocument::ContentHold hold = co_await document->holdContent();
            same = document->bytes && *document->bytes == *content;
        }
        // The platform holds this document as signed here: it is returned.
        if (same) {
            document->pendingPut = false;
            _returnedKeys.insert(document->key);
            lastRun.returnedNames << caseName(*document);
        }
        trace.append((same ? QStringLiteral("|HELD:") : QStringLiteral("|NOT.HELD:")) + document->documentId);
    }
    bool caseHeld = false;
    if (const std::optional<Recipient>& acting = SignerBean::instance().processConf.actingRecipient;
        acting && held->recipients) {
        for (const Recipient& recipient : held->recipients->signers) {
            if (recipient.profile.id != acting->profile.id) continue;
            caseHeld = recipient.status.trimmed().toUpper() == QLatin1String("COMPLETED");
            break;
        }
    }
    trace.append(caseHeld ? QStringLiteral("|CASE.HELD") : QStringLiteral("|CASE.OWED"));
    trace.traceCall(logger());
    co_return caseHeld;
}

QCoro::Task<> MultidocService::reloadSigned() {
    TraceEvent trace(QStringLiteral("SRV.MULTIDOC.RELOAD: "));
    try {
        const std::vector<std::shared_ptr<VelmoraDocument>> documents = StackService::instance().documents;
        for (const auto& document : documents)
            if (document->pendingSave) co_await document->useTemporary();
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|NO.SIGNED.2 ") + QString::fromUtf8(e.what()));
    }
    trace.traceCall(logger());
}

}  // namespace velmora::process
