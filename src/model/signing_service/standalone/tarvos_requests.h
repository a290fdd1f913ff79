// The request bodies of the remote signing service (standalone twins), built with an ordered JSON
// encoder in the service's key order. Every value is a JSON text except the flags of "SignatureData".
// Trace lines show a request only by its type name.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace velmora::standalone {

using Json = nlohmann::ordered_json;

// "AccountCredentials" (five keys); "SignerRequest": {"signerId", "token", "cert", "perm", "settings"}.
struct GetSignerRequest {
    QString userid;
    QString password;
    QString perm;
    QString settings;
    Json toJson() const;
    static QString typeName() { return QStringLiteral("GetSignerRequest"); }
};

// {"realm", "client_id", "code"}: no credentials.
struct GetSignerByToken {
    QString realm;
    QString clientId;
    QString code;
    Json toJson() const;
    static QString typeName() { return QStringLiteral("GetSignerByToken"); }
};

// "AccountCredentials" (five keys); "SettingsB64".
struct SetSignerRequest {
    QString userid;
    QString password;
    QString settingsB64;
    Json toJson() const;
    static QString typeName() { return QStringLiteral("SetSignerRequest"); }
};

// "AccountCredentials" (six keys) only.
struct OpenSessionRequest {
    QString userid;
    QString password;
    QString signaturePassword;
    Json toJson() const;
    static QString typeName() { return QStringLiteral("OpenSessionRequest"); }
};

// "AccountCredentials" (five keys); "sessionId".
struct CloseSessionRequest {
    QString userid;
    QString password;
    QString sessionId;
    Json toJson() const;
    static QString typeName() { return QStringLiteral("CloseSessionRequest"); }
};

// "AccountCredentials" (five keys); "sender"; "label"; "repeat": "false".
struct SendOTPRequest {
    QString userid;
    QString password;
    QString label;
    Json toJson() const;
    static QString typeName() { return QStringLiteral("SendOTPRequest"); }
};

// "AccountCredentials" (five keys); "uuid".
struct CallMeOTPRequest {
    QString userid;
    QString password;
    QString uuid;
    Json toJson() const;
    static QString typeName() { return QStringLiteral("CallMeOTPRequest"); }
};

// "AccountCredentials" (six keys); "SignatureData": {"hashAlgorithm": "SHA256", "timestamp", "ltv",
// "detached": true, "pades", "content"} with JSON booleans for the four flags.
struct SignCADESRequest {
    QString userid;
    QString password;
    QString signaturePassword;
    QString content;
    bool timestamp = false;
    bool ltv = false;
    bool pades = false;
    Json toJson() const;
    static QString typeName() { return QStringLiteral("SignCADESRequest"); }
};

// "CertificateRequest": {"certificateB64", "verifyAt": "", "version", "revision", "experience"}.
struct VerifyCertificateRequest {
    QString certificateB64;
    Json toJson() const;
    static QString typeName() { return QStringLiteral("VerifyCertificateRequest"); }
};

}  // namespace velmora::standalone
