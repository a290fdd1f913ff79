// The SPID sign request and its answer.
#pragma once

#include "model/process_platform/calvix_response.h"

namespace velmora {

// Carries a SPID sign request out as JSON and its answer back in. toJson writes the request's
// members under keys of the same names. The answer fills its base members through CalvixResponse
// and then adds two texts of its own.
struct SPIDSignRequestRequest {
    QString clientCode;
    QString customerCode;
    QString identType;
    QString spidProvider;
    QString callbackUri;
    QString redirectUri;
    QString clientUUID;
    QString clientEmail;
    QString paramsB64;

    calvix::Json toJson() const {
        calvix::Json j = calvix::Json::object();
        // toStdString gives UTF-8, the encoding JSON text needs; an unset member goes out as ""
        // instead of being left out.
        j["clientCode"] = clientCode.toStdString();
        j["customerCode"] = customerCode.toStdString();
        j["identType"] = identType.toStdString();
        j["spidProvider"] = spidProvider.toStdString();
        j["callbackUri"] = callbackUri.toStdString();
        j["redirectUri"] = redirectUri.toStdString();
        j["clientUUID"] = clientUUID.toStdString();
        j["clientEmail"] = clientEmail.toStdString();
        j["paramsB64"] = paramsB64.toStdString();
        return j;
    }
};

class SPIDSignRequestResponse : public CalvixResponse {
public:
    QString authRequest;
    QString signature;

    static SPIDSignRequestResponse empty() {
        SPIDSignRequestResponse r;
        r.setEmpty();
        return r;
    }
    static SPIDSignRequestResponse error(const QString& code, const QString& message) {
        SPIDSignRequestResponse r;
        r.setError(code, message);
        return r;
    }
    // The two texts are read whatever "success" says.
    static SPIDSignRequestResponse fromJson(const calvix::Json* map) {
        SPIDSignRequestResponse r;
        r.readBase(map);
        // A null map gives a success with both texts empty, so success alone does not prove that
        // authRequest arrived.
        if (map) {
            calvix::readText(*map, "authRequest", r.authRequest);
            calvix::readText(*map, "signature", r.signature);
        }
        return r;
    }
    QString describe() const override { return QStringLiteral("SPIDSignRequestResponse"); }
};

}  // namespace velmora
