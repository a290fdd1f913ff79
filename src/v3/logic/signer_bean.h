// The process interface's one holder of the whole request: the actor's settings, the process token,
// the identity of the actor and the last error code with its sub-code.
#pragma once

#include <QString>
#include <optional>

#include "v3/logic/process_conf.h"
#include "v3/logic/process_token.h"
#include "v3/logic/signer_session.h"
#include "v3/logic/signer_settings.h"
#include "v3/tarvos/signer_certificate.h"

namespace velmora::process {

class SignerBean {
public:
    static SignerBean& instance();

    // Records the last error of the request.
    void setError(const QString& code, const QString& subCode) {
        errorCode = code;
        errorSubCode = subCode;
    }

    // Test seam: back to the values after construction.
    static void resetForTests();

    SignerSettings settings;
    SignerSession session;
    ProcessToken processToken;
    ProcessConf processConf;
    QString errorCode;
    QString errorSubCode;
    QString actorId;
    // Credentials of the remote signature session (the password, token and one-time code typed or
    // obtained at completion; the seal account of a provider other than QES). Memory only.
    QString password;
    QString signatureToken;
    QString salt;
    QString signaturePassword;
    QString sealUserId;
    QString sealPassword;
    QString sealKey;
    QString email;
    std::optional<QString> mobile;
    // The signer's names (the signed name of a PAdES signature is the given name, a blank and the
    // surname) and the certificates of the signer's platform account.
    QString givenName;
    QString surname;
    SignerCertificate certificate;
    // The tutorial choice as stored ("0": not hidden).
    QString hideTutorial;
};

}  // namespace velmora::process
