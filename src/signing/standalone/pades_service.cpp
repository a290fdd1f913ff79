// PAdES signing, standalone twin.
#include "signing/standalone/pades_service.h"

#include "clients/signing_service/standalone/tarvos_client.h"
#include "model/signer/standalone/signer.h"
#include "model/signing_service/tarvos_exception.h"

namespace velmora::standalone {

// Gives the shared PAdES signing what the standalone program adds to it: the signer and progress
// it works with, the remote call that signs a digest, and the exception raised when a signature is
// refused.
PAdESService::PAdESService(SignProgressStatus& progress)
    : PAdESSigning(loggerName15(QStringLiteral("PAdESService"))), _progress(progress) {}

QCoro::Task<QByteArray> PAdESService::signFields(MultidocDocument* document, std::vector<PAdESField> fields) {
    return signDocument(document, Signer::instance(), _progress, std::move(fields));
}

QCoro::Task<QByteArray> PAdESService::sign(QByteArray digest) {
    // Base64 is plain ASCII, so the Latin-1 conversion loses nothing.
    auto call =
        TarvosClient::instance().signCADES(QString::fromLatin1(digest.toBase64()), timestamp(), ltv(), true);
    co_return co_await std::move(call);
}

void PAdESService::refuseSignature(const QString& problem) const {
    throw TarvosException(QStringLiteral("C.PADES.SIGN"), problem);
}

}  // namespace velmora::standalone
