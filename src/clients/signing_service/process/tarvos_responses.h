// Process twins of the remote signing answers. They answer the process interface's own remote signing
// calls (discovery, get-signer, session opening) and also carry the process platform's session,
// one-time-code, certificate and signing answers, which have the same shapes.
//
// Reading: the base fields first, the class's own keys only when "errorCode" is absent. JSON null reads as
// absent; a value of the wrong JSON type fails the parse (wire::WireFormatError). An answer without
// "success" is a success only when it carries no (or an empty) "errorCode".
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "model/signing_service/standalone/tarvos_discovery_response.h"
#include "model/signing_service/tarvos_response_base.h"
#include "signatures/analysis/process/cert_chain.h"

namespace velmora::process {

using Json = nlohmann::ordered_json;

class TarvosResponse : public tarvos::TarvosResponseBase {
public:
    bool success = false;

    bool isSuccess() const { return success; }

    static TarvosResponse fromJson(const Json& json);
    // The description written in trace lines.
    virtual QString toString() const { return QStringLiteral("TarvosResponse"); }

protected:
    // Without "success", an answer is a success only when it names no (or an empty) error code.
    void readBase(const Json& json) override;
    // "FAILED " + errorCode + " - " + errorMessage (absent values as "null").
    QString failedText() const;
};

using tarvos::failedAnswer;

class TarvosVerifyCertificateResponse : public TarvosResponse {
public:
    std::vector<CertChain> trustChain;

    // "trustChain" is required when "errorCode" is absent.
    static TarvosVerifyCertificateResponse fromJson(const Json& json);
    static TarvosVerifyCertificateResponse error(const QString& code, const QString& message) {
        return failedAnswer<TarvosVerifyCertificateResponse>(code, message);
    }
    QString toString() const override;
};

class TarvosOpenSessionResponse : public TarvosResponse {
public:
    std::optional<QString> sessionId;
    static TarvosOpenSessionResponse fromJson(const Json& json);
    QString toString() const override;
};

class TarvosSendMeOTPResponse : public TarvosResponse {
public:
    std::optional<QString> uuid;
    static TarvosSendMeOTPResponse fromJson(const Json& json);
    QString toString() const override { return QStringLiteral("TarvosSendMeOTPResponse"); }
};

class TarvosSignCADESResponse : public TarvosResponse {
public:
    // Base64 of the CMS signature.
    std::optional<QString> signature;
    static TarvosSignCADESResponse fromJson(const Json& json);
    QString toString() const override;
};

class TarvosGetSignerResponse : public TarvosResponse {
public:
    QString userId;
    QString customerCode;
    QString settingsB64;
    // Set only on the login loop's placeholder ("no answer kept yet"); a real answer never has it.
    bool placeholder = false;

    // The other account fields, the certificate, the token and the permissions are read and checked
    // but not kept: a certificate that is not Base64 DER makes the answer unreadable.
    static TarvosGetSignerResponse fromJson(const Json& json);
    static TarvosGetSignerResponse error(const std::optional<QString>& code,
                                         const std::optional<QString>& message) {
        return failedAnswer<TarvosGetSignerResponse>(code, message);
    }
    // The login loop's placeholder: not successful, elapsed -1, no code.
    static TarvosGetSignerResponse empty();
    QString toString() const override;
};

using TarvosService = standalone::TarvosService;

class TarvosDiscoveryResponse : public TarvosResponse {
public:
    std::vector<TarvosService> services;

    static TarvosDiscoveryResponse fromJson(const Json& json);
    // The built-in answer used when the discovery fails: one service "TARVOS" on tarvosDefault.
    static TarvosDiscoveryResponse discoveryDefault();
    QString toString() const override { return QStringLiteral("TarvosDiscoveryResponse"); }
};

}  // namespace velmora::process
