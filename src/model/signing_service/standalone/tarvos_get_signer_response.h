// The account answer of the remote signing service (standalone twin): identity, certificates, the
// one-time-code token, the quotas and the user's settings document.
#pragma once

#include <QString>
#include <optional>

#include "model/signing_service/standalone/signer_certificate.h"
#include "model/signing_service/standalone/signer_perm.h"
#include "model/signing_service/standalone/signer_token.h"
#include "model/signing_service/standalone/tarvos_response.h"

namespace velmora::standalone {

class TarvosGetSignerResponse : public TarvosResponse {
public:
    std::optional<QString> userId;
    std::optional<QString> transactionUUID;
    std::optional<QString> customerCode;
    std::optional<QString> organization;
    std::optional<QString> surName;
    std::optional<QString> givenName;
    std::optional<QString> email;
    std::optional<QString> mobileNumber;
    std::optional<QString> valid;
    std::optional<QString> status;
    std::optional<QString> enabling;
    std::optional<QString> locked;
    SignerCertificate certificate;
    SignerToken token;
    SignerPerm permissions;
    // Base64 of the UTF-8 JSON settings document; "" when the answer has none.
    QString settingsB64;
    // Set only on the login loops' placeholder ("no answer kept yet"); a real answer never has it.
    bool placeholder = false;

    static TarvosGetSignerResponse fromJson(const Json& json);
    // success false, elapsed 0, no code or message, default account models.
    static TarvosGetSignerResponse error(const std::optional<QString>& code = std::nullopt,
                                         const std::optional<QString>& message = std::nullopt) {
        return failedAnswer<TarvosGetSignerResponse>(code, message);
    }
    // The login loops' placeholder: as error() with elapsed -1.
    static TarvosGetSignerResponse empty();
    QString className() const override { return QStringLiteral("TarvosGetSignerResponse"); }
};

}  // namespace velmora::standalone
