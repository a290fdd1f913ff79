// The process interface's client of the remote signing service: the start-up discovery, the account of a
// signer whose platform account has no certificate, and the signature session opened (and closed) on
// the remote signing service for such a signer. None of them raises once a current endpoint exists.
#pragma once

#include <QCoroTask>

#include "clients/signing_service/process/tarvos_config.h"
#include "clients/signing_service/process/tarvos_responses.h"
#include "core/logging/logger.h"

namespace velmora::process {

class SignerBean;

class TarvosClient {
public:
    static TarvosClient& instance();

    // {"version", "revision", "experience"} to the discovery endpoint; the built-in answer on any failure.
    QCoro::Task<TarvosDiscoveryResponse> discovery();
    // The signer's account (actor id and session password); a failure gives a failed answer ("C002" with
    // the error's text for anything but a call failure).
    QCoro::Task<TarvosGetSignerResponse> getSigner(Endpoint endpoint, SignerBean* bean);
    // Opens a signature session with the signer's signature password, on the current endpoint.
    QCoro::Task<TarvosOpenSessionResponse> openSession(SignerBean* bean);
    // Closes the signer's session (SignerBean.session.sessionId) on the current endpoint.
    QCoro::Task<TarvosResponse> closeSession(SignerBean* bean);

private:
    TarvosClient();
    template <typename Answer, typename Request>
    QCoro::Task<Answer> sessionCall(QString tag, Request request, QString path);

    Logger _logger;
};

}  // namespace velmora::process
