// The credentials block of session and signing requests.
#include "clients/process_platform/calvix_credentials.h"

#include "clients/process_platform/calvix_common.h"
#include "clients/transport/secret_masking.h"
#include "model/signer/process/signer_bean.h"

namespace velmora::calvix {

// Copies the signing account out of the bean, so a request keeps these values even if the bean
// changes later. The same copy then feeds writeTo, which fills a request body, and describe, which
// gives traces a text without password, code or token.
Credentials Credentials::fromBean(const process::SignerBean& bean) {
    Credentials c;
    if (!bean.sealKey.isEmpty()) {
        c.userid = bean.sealUserId;
        c.password = bean.sealPassword;
        // The seal password fills both fields, so without a token writeTo sends it twice, under
        // "password" and under the one-time-code key.
        c.oneTimeCode = bean.sealPassword;
        c.sealKey = bean.sealKey;
    } else {
        c.userid = bean.actorId;
        c.password = bean.password;
        c.oneTimeCode = bean.signaturePassword;
    }
    c.signatureToken = bean.signatureToken;
    c.signatureProvider = bean.processConf.signerProvider.code;
    return c;
}

void Credentials::writeTo(Json& body, const char* oneTimeCodeKey) const {
    body["userid"] = userid.toStdString();
    // A token stands in for both secrets: when it is set, neither password nor code enters the
    // body.
    if (!signatureToken.isEmpty()) {
        body["signatureToken"] = signatureToken.toStdString();
    } else {
        body["password"] = password.toStdString();
        body[oneTimeCodeKey] = oneTimeCode.toStdString();
    }
    body["signatureProvider"] = signatureProvider.toStdString();
    appendCommonFields(body);
}

QString Credentials::describe() const {
    const QString mask = QString::fromLatin1(kSecretMask);
    return userid + QStringLiteral(" - ") + mask + QStringLiteral(" - ") +
           (sealKey.isEmpty() ? mask : sealKey);
}

}  // namespace velmora::calvix
