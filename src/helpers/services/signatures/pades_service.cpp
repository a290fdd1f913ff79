// PAdES signing, standalone twin.
#include "helpers/services/signatures/pades_service.h"

#include "auth/model/signer.h"
#include "helpers/models/signature_exception.h"
#include "tarvos/client/tarvos_client.h"
#include "tarvos/client/tarvos_exception.h"

namespace velmora::standalone {

// Signs PDF fields with the certificate and name of the shared Signer, through the remote signing
// client. signFields() checks its input and leaves the revisions to signAll() of the base class,
// while sign() and refuseSignature() are the overrides that supply the remote call and the error
// type. The progress object is held by reference and must outlive the service.
PAdESService::PAdESService(SignProgressStatus& progress)
    : PAdESSigning(loggerName15(QStringLiteral("PAdESService"))), _progress(progress) {}

QCoro::Task<QByteArray> PAdESService::signFields(MultidocDocument* document, std::vector<PAdESField> fields) {
    const Signer& signer = Signer::instance();
    if (signer.certificate.certificates.empty())
        throw SignatureException(QStringLiteral("PDF.SIGN"), QStringLiteral("The signer has no certificate"));
    if (!document->bytes)
        throw SignatureException(QStringLiteral("PDF.SIGN"), QStringLiteral("The document has no content"));
    const QString signedName = signer.givenName + QLatin1Char(' ') + signer.surname;
    std::vector<X509> chain;
    for (const auto& certificate : signer.certificate.certificates) chain.push_back(certificate.x509);
    // The callback captures this, so the service must live until the coroutine has finished.
    auto run = signAll(*document->bytes, std::move(fields), signedName, std::move(chain),
                       [this] { _progress.percentStep(QStringLiteral("PADES")); });
    QByteArray signedBytes = co_await std::move(run);
    document->signedName = document->getSignedPdfName();
    co_return signedBytes;
}

QCoro::Task<QByteArray> PAdESService::sign(QByteArray digest) {
    // The digest travels as Base64 text, so 32 bytes become 44 characters.
    auto call =
        TarvosClient::instance().signCADES(QString::fromLatin1(digest.toBase64()), timestamp(), ltv(), true);
    co_return co_await std::move(call);
}

void PAdESService::refuseSignature(const QString& problem) const {
    throw TarvosException(QStringLiteral("C.CADES.SIGN"), problem);
}

}  // namespace velmora::standalone
