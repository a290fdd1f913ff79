// The answer of the account request: the platform account of a signer or of a seal.
#pragma once

#include "model/process_platform/calvix_response.h"
#include "model/signing_service/process/signer_certificate.h"
#include "model/signing_service/process/signer_perm.h"
#include "model/signing_service/process/signer_token.h"

namespace velmora {

// Holds a platform account and the response that carries it. The response is made either by one of
// two factories, for an empty answer and for an error, or by its fromJson, which reads the common
// part first and the account only after a success. In the other cases the account keeps its
// defaults, so callers should check success before they use it.
struct AccountInfo {
    QString userId;
    QString transactionUUID;
    QString customerCode;
    QString organization;
    QString surName;
    QString givenName;
    QString email;
    QString mobileNumber;
    // The flags are texts, not booleans, and have to be compared with "true" or "false".
    QString valid = QStringLiteral("true");
    QString status = QStringLiteral("UNDEFINED");
    QString enabling = QStringLiteral("true");
    QString locked = QStringLiteral("false");
    process::SignerCertificate certificate;
    process::SignerToken token;
    process::SignerPerm permissions;
    // Base64 of the UTF-8 JSON settings document.
    QString settingsB64;

    static AccountInfo fromJson(const calvix::Json& json);
};

class AccountInfoResponse : public CalvixResponse {
public:
    AccountInfo account;

    static AccountInfoResponse empty() {
        AccountInfoResponse r;
        r.setEmpty();
        return r;
    }
    static AccountInfoResponse error(const QString& code, const QString& message) {
        AccountInfoResponse r;
        r.setError(code, message);
        return r;
    }
    static AccountInfoResponse fromJson(const calvix::Json* map) {
        AccountInfoResponse r;
        // Has to come before the test of success below. The map may be null, which is why that
        // test also checks it before dereferencing.
        r.readBase(map);
        if (r.success && map) calvix::readObject(*map, "account", r.account);
        return r;
    }
    QString describe() const override { return QStringLiteral("AccountInfoResponse"); }
};

}  // namespace velmora
