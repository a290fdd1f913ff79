// Bodies of the remote signing requests.
#include "model/signing_service/standalone/tarvos_requests.h"

#include "model/signing_service/account_credentials.h"

namespace velmora::standalone {

namespace {
// Turns each request struct into its JSON body. The bodies are ordered, so keys leave in the order
// of the assignments and moving a line changes the text sent. Where a request has credentials they
// come first: a helper adds user id and password, while the two requests with a signature password
// call accountCredentials themselves with a third argument.
std::string s(const QString& text) {
    return text.toStdString();
}

Json withCredentials(const QString& userid, const QString& password) {
    Json body = Json::object();
    body["AccountCredentials"] = tarvos::accountCredentials(userid, password);
    return body;
}
}  // namespace

Json GetSignerRequest::toJson() const {
    Json body = withCredentials(userid, password);
    body["SignerRequest"] = Json::object();
    // A reference into body: adding another key to body while it is in use could invalidate it,
    // because ordered_json keeps its members in a vector that may reallocate.
    auto& signer = body["SignerRequest"];
    signer["signerId"] = s(userid);
    signer["token"] = "true";
    signer["cert"] = "true";
    signer["perm"] = s(perm);
    signer["settings"] = s(settings);
    return body;
}

Json GetSignerByToken::toJson() const {
    Json body = Json::object();
    body["realm"] = s(realm);
    body["client_id"] = s(clientId);
    body["code"] = s(code);
    return body;
}

Json SetSignerRequest::toJson() const {
    Json body = withCredentials(userid, password);
    body["SettingsB64"] = s(settingsB64);
    return body;
}

Json OpenSessionRequest::toJson() const {
    Json body = Json::object();
    body["AccountCredentials"] = tarvos::accountCredentials(userid, password, signaturePassword);
    return body;
}

Json CloseSessionRequest::toJson() const {
    Json body = withCredentials(userid, password);
    body["sessionId"] = s(sessionId);
    return body;
}

Json SendOTPRequest::toJson() const {
    Json body = withCredentials(userid, password);
    body["sender"] = "Velmora";
    body["label"] = s(label);
    body["repeat"] = "false";
    return body;
}

Json CallMeOTPRequest::toJson() const {
    Json body = withCredentials(userid, password);
    body["uuid"] = s(uuid);
    return body;
}

Json SignCADESRequest::toJson() const {
    Json body = Json::object();
    body["AccountCredentials"] = tarvos::accountCredentials(userid, password, signaturePassword);
    body["SignatureData"] = Json::object();
    // As in GetSignerRequest, body must get no further key while this reference is in use.
    auto& data = body["SignatureData"];
    data["hashAlgorithm"] = "SHA256";
    data["timestamp"] = timestamp;
    data["ltv"] = ltv;
    data["detached"] = true;
    data["pades"] = pades;
    data["content"] = s(content);
    return body;
}

Json VerifyCertificateRequest::toJson() const {
    Json request = Json::object();
    request["certificateB64"] = s(certificateB64);
    request["verifyAt"] = "";
    // Adds the client's keys after "verifyAt". It has to run before request is moved into the body
    // below.
    tarvos::appendClientFields(request);
    Json body = Json::object();
    body["CertificateRequest"] = std::move(request);
    return body;
}

}  // namespace velmora::standalone
