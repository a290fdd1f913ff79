// The answers of the remote signing service, standalone twins: the common fields and the answers that
// add at most one field. The account answer and the discovery answer have files of their own.
//
// Reading: the common fields first, the class's own keys only when "errorCode" is absent. JSON null reads
// as absent; a value of the wrong JSON type fails the parse (wire::WireFormatError). An answer without
// "success" is a failed call for this client (the operations treat it as an error).
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "model/signing_service/tarvos_response_base.h"
#include "signatures/analysis/standalone/cert_chain.h"

namespace velmora::standalone {

using Json = nlohmann::ordered_json;

class TarvosResponse : public tarvos::TarvosResponseBase {
public:
    std::optional<bool> success;

    bool isSuccess() const { return success.value_or(false); }

    static TarvosResponse fromJson(const Json& json);
    virtual QString className() const { return QStringLiteral("TarvosResponse"); }

protected:
    void readBase(const Json& json) override { success = readCommon(json); }
};

using tarvos::failedAnswer;

class TarvosSetSignerResponse : public TarvosResponse {
public:
    static TarvosSetSignerResponse fromJson(const Json& json);
    QString className() const override { return QStringLiteral("TarvosSetSignerResponse"); }
};

class TarvosOpenSessionResponse : public TarvosResponse {
public:
    std::optional<QString> sessionId;
    static TarvosOpenSessionResponse fromJson(const Json& json);
    QString className() const override { return QStringLiteral("TarvosOpenSessionResponse"); }
};

class TarvosSendMeOTPResponse : public TarvosResponse {
public:
    std::optional<QString> uuid;
    static TarvosSendMeOTPResponse fromJson(const Json& json);
    QString className() const override { return QStringLiteral("TarvosSendMeOTPResponse"); }
};

class TarvosSignCADESResponse : public TarvosResponse {
public:
    // Base64 of the CMS signature.
    std::optional<QString> signature;
    static TarvosSignCADESResponse fromJson(const Json& json);
    QString className() const override { return QStringLiteral("TarvosSignCADESResponse"); }
};

class TarvosVerifyCertificateResponse : public TarvosResponse {
public:
    std::vector<CertChain> trustChain;
    static TarvosVerifyCertificateResponse fromJson(const Json& json);
    // An empty failed answer: empty chain, success false, elapsed 0, no code or message.
    static TarvosVerifyCertificateResponse error(const std::optional<QString>& code = std::nullopt,
                                                 const std::optional<QString>& message = std::nullopt) {
        return failedAnswer<TarvosVerifyCertificateResponse>(code, message);
    }
    QString className() const override { return QStringLiteral("TarvosVerifyCertificateResponse"); }
};

}  // namespace velmora::standalone
