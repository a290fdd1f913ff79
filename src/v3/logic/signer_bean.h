// The process interface's one holder of the whole request: the actor's settings, the process token,
// the identity of the actor and the last error code with its sub-code.
#pragma once

#include <QString>

#include "v3/logic/process_token.h"
#include "v3/logic/signer_settings.h"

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
    ProcessToken processToken;
    QString errorCode;
    QString errorSubCode;
    QString actorId;
    QString email;
    // The tutorial choice as stored ("0": not hidden).
    QString hideTutorial;
};

}  // namespace velmora::process
