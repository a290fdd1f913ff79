// Where the certificate status of a signer is asked: the standalone interface asks the remote signing
// service, the process interface the process platform. The analysis sees only this seam, so tests can
// answer it themselves.
#pragma once

#include <QCoroTask>
#include <QString>
#include <vector>

namespace velmora {

template <typename Chain>
class CertificateStatusSource {
public:
    struct Answer {
        bool success = false;
        // The trust chain, in the answer's order (empty for a failed answer).
        std::vector<Chain> trustChain;
    };

    virtual ~CertificateStatusSource() = default;

    // The status of the certificate whose DER bytes are `certificateB64` in Base64. Always completes with
    // an answer; a failed call is an answer whose `success` is false.
    virtual QCoro::Task<Answer> verifyCertificate(QString certificateB64) = 0;

protected:
    // The answer of a remote verification answer of either interface (`isSuccess()`, `trustChain`): its
    // chain only when it succeeded.
    template <typename Response>
    static Answer answerOf(const Response& response) {
        Answer answer;
        answer.success = response.isSuccess();
        if (answer.success) answer.trustChain = response.trustChain;
        return answer;
    }
};

}  // namespace velmora
