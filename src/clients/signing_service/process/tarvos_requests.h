// Process twins of the remote signing requests: the account request and the session opening sent to
// the remote signing service, and the certificate check the process platform forwards.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace velmora::process {

using Json = nlohmann::ordered_json;

// {"AccountCredentials": {"userid", "password", "version", "revision", "experience"},
//  "SignerRequest": {"signerId", "token": "true", "cert": "true", "perm", "settings"}}
class GetSignerRequest {
public:
    QString userid;
    QString password;
    QString perm = QStringLiteral("true");
    QString settings = QStringLiteral("true");

    Json toJson() const;
    QString toString() const { return QStringLiteral("GetSignerRequest"); }
};

// {"AccountCredentials": {"userid", "password", "signaturePassword", "version", "revision", "experience"}}
class OpenSessionRequest {
public:
    QString userid;
    QString password;
    QString signaturePassword;

    Json toJson() const;
    // The user id and the two secrets masked.
    QString toString() const;
};

// {"certificateB64", "verifyAt": "", "version", "revision", "experience"}
class VerifyCertificateRequest {
public:
    explicit VerifyCertificateRequest(QString certificate) : certificateB64(std::move(certificate)) {}
    QString certificateB64;

    Json toJson() const;
    QString toString() const { return QStringLiteral("VerifyCertificateRequest"); }
};

}  // namespace velmora::process
