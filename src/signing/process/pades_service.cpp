// PAdES signing, process twin.
#include "signing/process/pades_service.h"

#include "clients/process_platform/calvix_client.h"
#include "clients/process_platform/calvix_config.h"
#include "model/process_platform/calvix_exception.h"
#include "model/signer/process/signer_bean.h"

namespace velmora::process {

// Connects the shared PDF signing flow to the process platform: signFields hands it the process
// signer and the progress counter, while sign and refuseSignature are the overrides that obtain a
// CMS for a digest and report a bad one.
PAdESService::PAdESService(StreamCompleting& progress)
    : PAdESSigning(loggerName15(QStringLiteral("PAdESService"))), _progress(progress) {}

// Not a coroutine itself: it returns signDocument's task, so `document` and this service must
// outlive that task.
QCoro::Task<QByteArray> PAdESService::signFields(VelmoraDocument* document, std::vector<PAdESField> fields) {
    return signDocument(document, SignerBean::instance(), _progress, std::move(fields));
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
