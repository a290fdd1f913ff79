// The answer of the signature-token request asked at completion.
#pragma once

#include "model/process_platform/calvix_response.h"

namespace velmora {

// Adds the signature token to the base answer; empty and error leave it blank, and fromJson reads
// it after the base members.
class SignatureTokenResponse : public CalvixResponse {
public:
    QString token;

    static SignatureTokenResponse empty() {
        SignatureTokenResponse r;
        r.setEmpty();
        return r;
    }
    static SignatureTokenResponse error(const QString& code, const QString& message) {
        SignatureTokenResponse r;
        r.setError(code, message);
        return r;
    }
    static SignatureTokenResponse fromJson(const calvix::Json* map) {
        SignatureTokenResponse r;
        r.readBase(map);
        // readBase reports success for a null map, so the map is tested too before it is
        // dereferenced.
        if (r.success && map) calvix::readText(*map, "token", r.token);
        return r;
    }
    QString describe() const override { return QStringLiteral("SignatureTokenResponse"); }
};

}  // namespace velmora
