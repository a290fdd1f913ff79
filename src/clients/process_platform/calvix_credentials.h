// The credentials block of the platform's session and signing requests, taken from the signing
// singleton: the seal account when a seal key is set, else the signer's own account.
#pragma once

#include <QString>

#include "model/process_platform/calvix_json.h"

namespace velmora::process {
class SignerBean;
}

namespace velmora::calvix {

struct Credentials {
    QString userid;
    QString password;
    // The one-time code, or the seal password when the seal account is in use.
    QString oneTimeCode;
    QString sealKey;
    QString signatureToken;
    QString signatureProvider;

    static Credentials fromBean(const process::SignerBean& bean);

    // "userid", then "signatureToken" when a token is set, else "password" and `oneTimeCodeKey`;
    // then "signatureProvider" and the three common fields.
    void writeTo(Json& body, const char* oneTimeCodeKey) const;
    // The text traces show: the user id, " - ", "********", " - ", the seal key or "********".
    QString describe() const;
};

}  // namespace velmora::calvix
