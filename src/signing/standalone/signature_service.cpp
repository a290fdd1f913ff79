// The standalone signature analysis and the extraction of a .p7m level.
#include "signing/standalone/signature_service.h"

#include <QDir>

#include "clients/signing_service/standalone/tarvos_client.h"
#include "core/localization/locale_service.h"
#include "core/storage/file_dialogs.h"
#include "core/storage/signed_files.h"
#include "model/store/shared/store_service.h"

namespace velmora::standalone {

namespace {

// Certificate status from the remote signing service.
class TarvosCertificateStatus final : public CertificateStatusSource<CertChain> {
public:
    QCoro::Task<Answer> verifyCertificate(QString certificateB64) override {
        auto call = TarvosClient::instance().verifyCertificate(certificateB64);
        co_return answerOf(co_await std::move(call));
    }
};

}  // namespace

// Built on first use; the language guarantees a single construction even when several threads
// arrive together.
SignatureService& SignatureService::instance() {
    static SignatureService service;
    return service;
}

SignatureService::SignatureService() : SignatureAnalysis(QStringLiteral("SignatureServic")) {}

// One source serves all lookups of the analysis. It has no state of its own, so the answers depend
// on the certificate passed in and the remote service alone.
SignatureService::StatusSource& SignatureService::remoteStatusSource() {
    static TarvosCertificateStatus source;
    return source;
}

// The content is extracted before the dialog opens, so a level without content fails without
// asking for a path. `document` is read only up to that point; after the wait the coroutine works
// on its own copies.
QCoro::Task<QString> SignatureService::extractCadesContent(MultidocDocument* document, int level) {
    const QString fileName = document->getFileRealNameLevel(level, document->levels);
    // The name in the temporary folder, written with the system's separator.
    const QString result = QDir::toNativeSeparators(shared::StoreService::instance().sandboxTemporaries() +
                                                    QLatin1Char('/') + fileName);
    VLOG_FINE(_logger, QStringLiteral("EXTACT.P7M.CONTENT ") + result);

    DocumentCades cades;
    // A document without bytes is passed on as an empty array, since reading an empty optional
    // would be undefined.
    cades.bytes = document->bytes.value_or(QByteArray());
    const std::optional<QByteArray> content = cades.extractLevel(level);
    if (!content) {
        const QString message = QStringLiteral("No content at level ") + QString::number(level) +
                                QStringLiteral(" of ") + document->name;
        _logger.severe(QStringLiteral("EXTACT.P7M.CONTENT ") + message);
        throw SignatureException(QStringLiteral("000-SE"), message);
    }

    const QString title = LocaleService::translate(QStringLiteral("verify.p7m.preview.extract.folder"));
    auto dialog = FileDialogs::instance().saveFile(title, fileName, QString());
    const std::optional<QString> path = co_await std::move(dialog);
    // Cancelling is an ordinary end, with the same answer as a completed save. A caller cannot
    // tell the two apart from the result.
    if (!path) co_return result;

    // Written whole or not at all: a failed write leaves no partial file behind.
    try {
        signed_files::writeReplacing(*path, *content);
    } catch (const std::exception& e) {
        // The exception carries the same code as missing content, so only the message
        // distinguishes them.
        const QString message = QStringLiteral("Content not written: ") + QString::fromUtf8(e.what());
        _logger.severe(QStringLiteral("EXTACT.P7M.CONTENT ") + message);
        throw SignatureException(QStringLiteral("000-SE"), message);
    }
    co_return result;
}

}  // namespace velmora::standalone
