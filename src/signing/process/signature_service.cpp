// The process signature analysis.
#include "signing/process/signature_service.h"

#include "clients/process_platform/calvix_client.h"
#include "clients/process_platform/calvix_config.h"
#include "model/signer/process/signer_bean.h"

namespace velmora::process {

namespace {

// Certificate status from the process platform.
class CalvixCertificateStatus final : public CertificateStatusSource<CertChain> {
public:
    // The Base64 text is taken by value, so it lives in the coroutine frame while the call is
    // suspended; exceptions pass through to the awaiting code.
    QCoro::Task<Answer> verifyCertificate(QString certificateB64) override {
        CalvixClientConfig* endpoint = &CalvixConfig::instance().calvixClientConfig();
        auto call = CalvixClient::instance().verifyCertificate(endpoint, certificateB64);
        co_return answerOf(co_await std::move(call));
    }
};

}  // namespace

SignatureService& SignatureService::instance() {
    static SignatureService service;
    return service;
}

// Binds the shared signer bean once; both session operations read and change the session held
// there.
SignatureService::SignatureService()
    : SignatureAnalysis(QStringLiteral("SignaturService")), _signerBean(SignerBean::instance()) {}

// The source has no fields of its own, so one static instance serves each request and the returned
// reference stays valid.
SignatureService::StatusSource& SignatureService::remoteStatusSource() {
    static CalvixCertificateStatus source;
    return source;
}

}  // namespace velmora::process
