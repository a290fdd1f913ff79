// The process interface's account service: the acting person's platform account, the seal account that
// signs on the actor's behalf for providers other than QES, loading and binding the settings document
// (the brand's default when the account has none), and the sign request and login page of a public
// digital identity.
#pragma once

#include <QCoroTask>
#include <QString>

#include "core/logging/logger.h"
#include "model/process_platform/spid_sign_request.h"

namespace velmora::process {

class SignerService {
public:
    static SignerService& instance();

    // Empties the loaded case, then binds the account when the platform gives it. A refusal binds
    // nothing and is no failure; a failure of the binding raises CalvixException "A.CALL" "".
    QCoro::Task<> getAccount(QString tenant, QString accountId);
    // Binds the signer bean's settings text, or the brand's default document when that text is empty or
    // unreadable. A server document that cannot be bound raises; a default one is only traced.
    QCoro::Task<> loadAndBindSettings();
    // The account named by the provider key, bound as the seal: true when found.
    QCoro::Task<bool> getSignerSeal(QString tenant, QString providerKey);
    QCoro::Task<SPIDSignRequestResponse> spidLogin(SPIDSignRequestRequest request);
    // Opens "<address>?authrequest=<auth request>&signature=<signature>" in the system browser; only an
    // absolute http or https address is opened.
    QCoro::Task<> openSpidDemoLogin(QString address, QString authRequest, QString signature);

    const Logger& logger() const { return _logger; }

private:
    SignerService();
    Logger _logger;
};

}  // namespace velmora::process
