// PAdES signing, process twin.
#include "v3/services/pades_service.h"

#include "helpers/models/signature_exception.h"
#include "v3/calvix/calvix_client.h"
#include "v3/calvix/calvix_config.h"
#include "v3/calvix/calvix_exception.h"
#include "v3/logic/signer_bean.h"

namespace velmora::process {

// Signs the fields of one PDF in the name of the acting signer. signFields() takes the names and
// certificates from the shared SignerBean and hands them with the content to signAll(). sign()
// sends a digest to the platform as Base64 and returns the answer, and refuseSignature() turns a
// problem text into a CalvixException.
PAdESService::PAdESService(StreamCompleting& progress)
    : PAdESSigning(loggerName15(QStringLiteral("PAdESService"))), _progress(progress) {}

QCoro::Task<QByteArray> PAdESService::signFields(VelmoraDocument* document, std::vector<PAdESField> fields) {
    const SignerBean& bean = SignerBean::instance();
    if (bean.certificate.certificates.empty())
        throw SignatureException(QStringLiteral("PDF.SIGN"), QStringLiteral("The signer has no certificate"));
    if (!document->bytes)
        throw SignatureException(QStringLiteral("PDF.SIGN"), QStringLiteral("The document has no content"));
    const QString signedName = bean.givenName + QLatin1Char(' ') + bean.surname;
    std::vector<X509> chain;
    for (const auto& certificate : bean.certificate.certificates) chain.push_back(certificate.x509);
    // The progress callback uses this service, so the service and its progress object must live
    // until the run has ended.
    auto run = signAll(*document->bytes, std::move(fields), signedName, std::move(chain),
                       [this] { _progress.percentStep(QStringLiteral("PADES")); });
    QByteArray signedBytes = co_await std::move(run);
    // Set only once signing has succeeded, as an exception leaves at the wait above. The signed
    // bytes go back to the caller; the document's own bytes are not replaced here.
    document->signedName = document->getSignedPdfName();
    co_return signedBytes;
}

QCoro::Task<QByteArray> PAdESService::sign(QByteArray digest) {
    auto call =
        CalvixClient::instance().signCADES(&CalvixConfig::instance().calvixClientConfig(),
                                           QString::fromLatin1(digest.toBase64()), timestamp(), ltv());
    co_return co_await std::move(call);
}

void PAdESService::refuseSignature(const QString& problem) const {
    throw CalvixException(QStringLiteral("A.CALL"), problem);
}

}  // namespace velmora::process
