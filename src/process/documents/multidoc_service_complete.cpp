// The completion run of the process interface: from the confirmed fields to signed documents, put back
// with the completed case, and offered for the local save.
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>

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

// The case as logged: the same JSON without the signers' identification numbers.
QString loggableCase(calvix::Json json) {
    if (json.contains("recipients") && json["recipients"].contains("signers")) {
        for (auto& signer : json["recipients"]["signers"]) {
            if (!signer.contains("identification") || !signer["identification"].contains("data")) continue;
            auto& data = signer["identification"]["data"];
            data.erase("idcode");
            data.erase("tin");
        }
    }
    return QString::fromStdString(json.dump());
}

// The acting recipient of the case and its sign fields become completed; the other recipients stay as
// read.
void completeActingRecipient(CalvixCase& calvixCase, const Recipient& acting) {
    if (!calvixCase.recipients) return;
    for (Recipient& recipient : calvixCase.recipients->signers) {
        if (recipient.profile.id != acting.profile.id) continue;
        recipient.status = QStringLiteral("COMPLETED");
        for (CalvixField& field : recipient.fields.signFields) field.status = QStringLiteral("COMPLETED");
        return;
    }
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

MultidocService::RunNeeds MultidocService::nextRunNeeds() const {
    RunNeeds needs;
    needs.signs = !FieldService::instance().fieldsTheRunSigns().isEmpty();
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
    SignerBean& signer = SignerBean::instance();
    FieldService& fields = FieldService::instance();
    const RunNeeds needs = nextRunNeeds();
    // The steps of the run itself: the session opened (or, for a run that only returns what an earlier run
    // signed, the return), each field signed, and the local save of each document signed (written or
    // declined), this run's and those an earlier run left unsaved. The documents are shown again after the
    // run, when the dialog no longer shows the progress.
    const QList<FieldService::Field> toSign = fields.fieldsTheRunSigns();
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
            stack.firstDocSigned(document->key);
            std::vector<PAdESField> toSign;
            std::vector<bool> timestamps;
            int fieldIndex = 0;
            for (const FieldService::Field& field : confirmed) {
                VLOG_FINE(logger(),
                          at + QStringLiteral(": EXECUTE.PADES.2 ") + QString::number(fieldIndex++));
                if (field->type != FieldType::sign || field->signType != SignType::pades) continue;
                const PdfPageBean* page = fieldService.getPdfPageBean(field->pageKey);
                if (!page) continue;
                const int pageNumber = page->pageNumber();
                const PageRotation rotation = page->rotation().value_or(PageRotation::none);
                // The page rectangle is what the signer confirmed; the painted rectangle can be stale
                // before the field's first layout at the viewer's zoom.
                const QRectF rect = signedRectAsShown(*field, rotation);
                const auto& preference = field->fieldSettings.preference;
                QByteArray appearance;
                if (preference) {
                    // Decoded, placed and encoded again on the pool: tens of milliseconds per field.
                    auto placing = offThread([png = preference->completeImage, w = rect.width(),
                                              h = rect.height()] { return placeInk(png, w, h); });
                    appearance = co_await std::move(placing);
                }
                PAdESField padesField(pageNumber, rotation,
                                      QStringLiteral("Signature") + QString::number(toSign.size() + 1),
                                      appearance, rect.x(), rect.y(), rect.width(), rect.height());
                padesField.reason = QStringLiteral("Signed by ") + signer.givenName + QLatin1Char(' ') +
                                    signer.surname + QStringLiteral(" via Wextor");
                padesField.timestamp = field->fieldSettings.tsp;
                padesField.ltv = field->fieldSettings.ltv;
                toSign.push_back(padesField);
                timestamps.push_back(padesField.timestamp);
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
                StoreService::instance().sandboxStoreTemporary(*document, signedBytes);
                auto call = document->setContent(signedBytes);
                co_await std::move(call);
                fieldService.removeFieldsJustSignedByDoc(document->key);
                VLOG_FINE(logger(), at + QStringLiteral(": EXECUTE.PADES.9 STORED"));
                trace.append(QStringLiteral("|STORED: ") + document->tempPath);
                document->pendingSave = true;
                document->pendingPut = true;
                _caseOwed = true;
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

    // Every document signed and not yet accepted, this run's and those of an earlier failed run, in stack
    // order; each mark is cleared only when the platform accepted that document.
    ProcessService& service = ProcessService::instance();
    for (const auto& document : stack.documents) {
        if (!document->pendingPut) continue;
        _putsBegun = true;
        std::vector<std::shared_ptr<VelmoraDocument>> one{document};
        auto call = service.putDocuments(std::move(one));
        const QString code = co_await std::move(call);
        if (!code.isEmpty()) {
            VLOG_FINE(logger(), QStringLiteral("X: EXECUTE.FINISH.WITH.ERROR  ") + code);
            throw CalvixException(QStringLiteral("A.PUTDOC"), QStringLiteral("Error ") + code);
        }
        document->pendingPut = false;
    }
    VLOG_FINE(logger(), QStringLiteral("X: EXECUTE.FINISH "));

    ProcessBean& processBean = signer.processBean();
    const std::optional<Recipient>& acting = signer.processConf.actingRecipient;
    if (!processBean.calvixCase || !acting) {
        logger().severe(QStringLiteral("X: EXECUTE.FINISH.WITH.ERROR  NO.ACTING.RECIPIENT"));
        throw CalvixException(QStringLiteral("A.PUTPROC"), QStringLiteral("Generic error"));
    }
    QString code;
    // Whatever the case's put answers, or if it fails, the case's outcome is settled from here on.
    struct CaseSettled {
        bool& flag;
        ~CaseSettled() { flag = true; }
    } caseSettled{_caseSettled};
    _putsBegun = true;
    try {
        CalvixCase completed = *processBean.calvixCase;
        completeActingRecipient(completed, *acting);
        const calvix::Json json = completed.toJson();
        VLOG_FINE(logger(), QStringLiteral("PROCESSB64 [") + loggableCase(json) + QLatin1Char(']'));
        const QByteArray text = QByteArray::fromStdString(json.dump());
        auto call = service.putProcess(QString::fromLatin1(text.toBase64()));
        code = co_await std::move(call);
        if (code.isEmpty()) {
            processBean.calvixCase = completed;
            _caseOwed = false;
        }
    } catch (const CalvixException&) {
        throw;
    } catch (const std::exception& e) {
        logger().severe(QStringLiteral("X: EXECUTE.FINISH.WITH.ERROR  ") + QString::fromUtf8(e.what()));
        throw CalvixException(QStringLiteral("A.PUTPROC"), QStringLiteral("Generic error"));
    }
    if (!code.isEmpty()) {
        VLOG_FINE(logger(), QStringLiteral("X: EXECUTE.FINISH.WITH.ERROR  ") + code);
        throw CalvixException(QStringLiteral("A.PUTPROC"), QStringLiteral("Error ") + code);
    }
    VLOG_FINE(logger(), QStringLiteral("X: EXECUTE.FINISH "));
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
