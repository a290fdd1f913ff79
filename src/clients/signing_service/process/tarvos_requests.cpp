// Bodies of the process twins of the remote signing requests.
#include "clients/signing_service/process/tarvos_requests.h"

#include "clients/transport/secret_masking.h"
#include "model/signing_service/account_credentials.h"

namespace velmora::process {

// Builds the JSON bodies of the requests from their public fields. Json is an ordered_json, so the
// order of the assignments is the order of the keys sent. Flags travel as the text "true", not as
// JSON booleans.
Json GetSignerRequest::toJson() const {
    Json body = Json::object();
    body["AccountCredentials"] = tarvos::accountCredentials(userid, password);
    Json signer = Json::object();
    signer["signerId"] = userid.toStdString();
    signer["token"] = "true";
    signer["cert"] = "true";
    signer["perm"] = perm.toStdString();
    signer["settings"] = settings.toStdString();
    body["SignerRequest"] = std::move(signer);
    return body;
}

Json OpenSessionRequest::toJson() const {
    Json body = Json::object();
    body["AccountCredentials"] = tarvos::accountCredentials(userid, password, signaturePassword);
    return body;
}

// The mask is a fixed text, so neither the content nor the length of a secret shows: user u1 gives
// "u1 - " followed by the mask twice.
QString OpenSessionRequest::toString() const {
    const QString mask = QString::fromLatin1(kSecretMask);
    return userid + QStringLiteral(" - ") + mask + QStringLiteral(" - ") + mask;
}

Json VerifyCertificateRequest::toJson() const {
    Json body = Json::object();
    body["certificateB64"] = certificateB64.toStdString();
    body["verifyAt"] = "";
    tarvos::appendClientFields(body);
    return body;
}

}  // namespace velmora::process
