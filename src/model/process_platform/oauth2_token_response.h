// The answer of the OAuth2 code exchange: the case's access token and the actor's process data.
#pragma once

#include <QString>
#include <optional>

#include "model/process_platform/calvix_response.h"

namespace velmora {

struct Oauth2Info {
    QString actorId;
    QString roleCode;
    QString processId;
    QString actionCode;
    QString redirectUriSuccess;
    QString redirectUriError;
    QString clientData;
    // Flags kept as the texts "true"/"false".
    QString signatureToken = QStringLiteral("false");
    QString identificationToken = QStringLiteral("false");

    static Oauth2Info fromJson(const calvix::Json& json);
};

struct Oauth2Token {
    QString accessToken;
    std::optional<Oauth2Info> info;
    // Held in memory only, for the one refresh after an HTTP 401.
    QString refreshToken;
};

class Oauth2TokenResponse : public CalvixResponse {
public:
    Oauth2Token token;

    static Oauth2TokenResponse empty();
    static Oauth2TokenResponse error(const QString& code, const QString& message);
    static Oauth2TokenResponse fromJson(const calvix::Json* map);
    QString describe() const override { return QStringLiteral("Oauth2TokenResponse"); }
};

}  // namespace velmora
