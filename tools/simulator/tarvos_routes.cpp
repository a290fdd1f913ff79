// The remote signing service, simulated: answers as the service sends them, over the simulator's users.
#include "tarvos_routes.h"

#include <QByteArray>
#include <QDateTime>
#include <cstdio>

#include "core/utils/json_fields.h"
#include "sign_in_routes.h"
#include "simulator_server.h"

namespace velmora::sim {

namespace {

// Answers the remote signing service's HTTP paths with JSON built from the simulator's state and
// its test CA. registerTarvosRoutes gives the server one lambda per path; most of them first run
// checkCredentials, which finds the user or fills the refusal to send, and then act on
// SimulatorState. The small helpers read request fields without throwing, so a missing or mistyped
// field reaches a handler as an empty string or a JSON null. A one-time code must be on record
// before a session can be opened or a digest signed, and callMeOTP needs the uuid that sendMeOTP
// returned.
std::string s(const QString& text) {
    return text.toStdString();
}

// A value of another type counts as absent: {"code": 123456} yields an empty string, just as a
// missing key does.
QString text(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Returns a reference into `object`, so the result must not outlive the request it came from. A
// missing key or a non-object yields the shared static null, which text() accepts, so nested
// lookups need no check between the steps.
const Json& member(const Json& object, const char* key) {
    static const Json none;
    if (!object.is_object()) return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

Json success() {
    Json body = Json::object();
    body["success"] = true;
    body["elapsed"] = 12;
    return body;
}

// The caller's credentials, checked for the service that received them. Fills `refusal` and returns
// null when they do not hold.
SimUser* checkCredentials(SimulatorState& state, const SimRequest& request, SimResponse& refusal) {
    const Json& credentials = member(request.json, "AccountCredentials");
    const QString userId = text(credentials, "userid");
    // The lookup by id comes before the password check so that an unknown user gets "030" and a
    // wrong password "010". A user whom the receiving service does not know is answered like one
    // who does not exist.
    SimUser* user = state.findUser(userId);
    if (!user || !user->knownBy(request.service)) {
        refusal = SimResponse::refusal(QStringLiteral("030"), QStringLiteral("Unknown user"));
        return nullptr;
    }
    if (!state.authenticate(userId, text(credentials, "password"))) {
        refusal = SimResponse::refusal(QStringLiteral("010"), QStringLiteral("Authentication failed"));
        return nullptr;
    }
    // Tested last: a disabled user sees "028" only with the right password and "010" otherwise.
    if (!user->enabled) {
        refusal = SimResponse::refusal(QStringLiteral("028"), QStringLiteral("User disabled"));
        return nullptr;
    }
    return user;
}

// The four flags choose the optional parts. With `cert` set, the CA must already hold a signer for
// the user, because signerSerial and signerCertificateDer throw when ensureSigner has not run for
// that id.
Json account(SimulatorState& state, const SimUser& user, bool token, bool cert, bool perm, bool settings) {
    Json body = success();
    body["userId"] = s(user.userId);
    body["transactionUUID"] = s(SimulatorState::randomId());
    body["customerCode"] = s(user.customerCode);
    body["organization"] = s(user.organization);
    body["surName"] = s(user.surName);
    body["givenName"] = s(user.givenName);
    body["email"] = s(user.email);
    body["mobileNumber"] = s(user.mobileNumber);
    body["valid"] = "true";
    body["status"] = user.enabled ? "ACTIVE" : "DISABLED";
    body["enabling"] = user.enabled ? "true" : "false";
    body["locked"] = "false";
    if (cert) {
        Json certificate = Json::object();
        certificate["serialNumber"] = s(state.ca().signerSerial(user.userId));
        certificate["certificates"] = {
            s(QString::fromLatin1(state.ca().signerCertificateDer(user.userId).toBase64())),
            s(QString::fromLatin1(state.ca().caCertificateDer().toBase64()))};
        body["certificate"] = certificate;
    }
    // A part that was asked for but is not a JSON object is left out altogether rather than sent
    // as null.
    if (token && user.token.is_object()) body["token"] = user.token;
    if (perm && user.permissions.is_object()) body["permissions"] = user.permissions;
    if (settings && user.settings.is_object())
        body["settingsB64"] =
            s(QString::fromLatin1(QByteArray::fromStdString(user.settings.dump()).toBase64()));
    return body;
}

// Only the exact string "true" counts. A JSON boolean true reads as false, since text() drops
// anything that is not a string.
bool isTrue(const Json& object, const char* key) {
    return text(object, key) == QLatin1String("true");
}

}  // namespace

void registerTarvosRoutes(SimulatorServer& server) {
    // The lambdas hold this by reference and run after this function has returned, so the state
    // must outlive the routes.
    SimulatorState& state = server.state();
    const bool perService = true;

    server.addRoute(
        QStringLiteral("POST"), QStringLiteral("/v1/sign/authentication/discovery"),
        [&server, &state](const SimRequest&) {
            Json body = success();
            body["services"] = Json::array();
            // The list is read on each request, so a change to state.services shows in the next
            // discovery. An explicit address wins, even for "TARVOS".
            for (const auto& [code, uri] : state.services) {
                const QString address = !uri.isEmpty() ? uri
                                        : code == QLatin1String("TARVOS")
                                            ? server.baseUrl()
                                            : server.baseUrl() + QStringLiteral("/svc/") + code;
                body["services"].push_back({{"code", s(code)},
                                            {"uri", s(address)},
                                            {"recovery", ""},
                                            {"description", s(code + QStringLiteral(" (simulated)"))}});
            }
            body["entraIdApp"] = {{"authority", s(signInAuthority(server))},
                                  {"tenantId", s(kSignInTenant)},
                                  {"clientId", "simulator-client"},
                                  {"scope", "openid profile"},
                                  {"redirectUri", s(signInRedirect(server))}};
            return SimResponse::json(body);
        });

    server.addRoute(
        QStringLiteral("POST"), QStringLiteral("/v1/sign/signature/getSigner"),
        [&state](const SimRequest& request) {
            SimResponse refusal;
            SimUser* user = checkCredentials(state, request, refusal);
            if (!user) return refusal;
            const Json& ask = member(request.json, "SignerRequest");
            return SimResponse::json(account(state, *user, isTrue(ask, "token"), isTrue(ask, "cert"),
                                             isTrue(ask, "perm"), isTrue(ask, "settings")));
        },
        perService);

    server.addRoute(
        QStringLiteral("POST"), QStringLiteral("/ms/v2/signature/identity/token"),
        [&state](const SimRequest& request) {
            // The sign-in code takes the place of id and password here. It is redeemed before the
            // user is looked up, and an unknown code, a missing user and a service that does not
            // know the user all get the same refusal.
            const auto userId = state.redeemSignInCode(text(request.json, "code"));
            SimUser* user = userId ? state.findUser(*userId) : nullptr;
            if (!user || !user->knownBy(request.service))
                return SimResponse::refusal(QStringLiteral("010"), QStringLiteral("Sign-in code refused"));
            return SimResponse::json(account(state, *user, true, true, true, true));
        },
        perService);

    server.addRoute(
        QStringLiteral("POST"), QStringLiteral("/v1/sign/signature/setSigner"),
        [&state](const SimRequest& request) {
            SimResponse refusal;
            SimUser* user = checkCredentials(state, request, refusal);
            if (!user) return refusal;
            // The abort option makes invalid base64 an error; by default Qt would skip the bad
            // characters and decode the rest.
            const auto decoded = QByteArray::fromBase64Encoding(text(request.json, "SettingsB64").toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            // Undecodable base64 becomes a JSON null, so it meets the same "009" as valid JSON
            // that is no object, such as [1].
            Json settings = decoded ? json::parseBounded(*decoded) : Json();
            if (!settings.is_object())
                return SimResponse::refusal(QStringLiteral("009"), QStringLiteral("Invalid settings"));
            // The document is replaced as a whole, not merged: a key the caller leaves out is
            // gone. Saving comes after the change so that the users file receives the new
            // settings.
            user->settings = settings;
            state.saveUsers();
            return SimResponse::json(success());
        },
        perService);

    server.addRoute(
        QStringLiteral("POST"), QStringLiteral("/v1/sign/authentication/openSignatureSession"),
        [&state](const SimRequest& request) {
            SimResponse refusal;
            SimUser* user = checkCredentials(state, request, refusal);
            if (!user) return refusal;
            // The one-time code travels in signaturePassword, next to the account's own password,
            // which checkCredentials has already verified.
            const QString code = text(member(request.json, "AccountCredentials"), "signaturePassword");
            if (!state.checkCode(user->userId, code))
                return SimResponse::refusal(QStringLiteral("019"), QStringLiteral("Wrong one-time code"));
            Json body = success();
            body["sessionId"] = s(state.openSession(user->userId));
            return SimResponse::json(body);
        },
        perService);

    server.addRoute(
        QStringLiteral("POST"), QStringLiteral("/v1/sign/authentication/closeSignatureSession"),
        [&state](const SimRequest& request) {
            SimResponse refusal;
            SimUser* user = checkCredentials(state, request, refusal);
            if (!user) return refusal;
            const QString sessionId = text(request.json, "sessionId");
            // An unknown id gives an empty optional, which differs from every QString, so unknown
            // and foreign sessions take the same branch. The ownership test must stand first: `||`
            // then skips closeSession and another user's session stays open.
            if (state.sessionUser(sessionId) != user->userId || !state.closeSession(sessionId))
                return SimResponse::refusal(QStringLiteral("009"),
                                            QStringLiteral("Unknown signature session"));
            return SimResponse::json(success());
        },
        perService);

    server.addRoute(
        QStringLiteral("POST"), QStringLiteral("/v1/sign/authentication/sendMeOTP"),
        [&state](const SimRequest& request) {
            SimResponse refusal;
            SimUser* user = checkCredentials(state, request, refusal);
            if (!user) return refusal;
            const SentCode& sent =
                state.sendCode(user->userId, text(request.json, "label"), QStringLiteral("SMS"));
            Json body = success();
            body["uuid"] = s(sent.uuid);
            return SimResponse::json(body);
        },
        perService);

    server.addRoute(
        QStringLiteral("POST"), QStringLiteral("/v1/sign/authentication/callMeOTP"),
        [&state](const SimRequest& request) {
            SimResponse refusal;
            SimUser* user = checkCredentials(state, request, refusal);
            if (!user) return refusal;
            const SentCode* sent = state.lastCode(user->userId);
            // Only the latest code can be read out: after code A and then code B were sent, A's
            // uuid is refused with "009".
            if (!sent || sent->uuid != text(request.json, "uuid"))
                return SimResponse::refusal(QStringLiteral("009"), QStringLiteral("Unknown one-time code"));
            // The same code, now read out by a call.
            std::fputs(QStringLiteral("OTP CALL %1 %2 %3\n")
                           .arg(sent->userId, sent->label, sent->code)
                           .toUtf8()
                           .constData(),
                       stdout);
            // Piped output is buffered in blocks; without the flush, a program waiting for this
            // line might see it much later.
            std::fflush(stdout);
            Json body = success();
            body["uuid"] = s(sent->uuid);
            return SimResponse::json(body);
        },
        perService);

    server.addRoute(
        QStringLiteral("POST"), QStringLiteral("/v1/sign/signature/signCADES"),
        [&state](const SimRequest& request) {
            SimResponse refusal;
            SimUser* user = checkCredentials(state, request, refusal);
            if (!user) return refusal;
            if (!state.checkCode(user->userId,
                                 text(member(request.json, "AccountCredentials"), "signaturePassword")))
                return SimResponse::refusal(QStringLiteral("019"), QStringLiteral("Wrong one-time code"));
            const Json& data = member(request.json, "SignatureData");
            if (text(data, "hashAlgorithm") != QLatin1String("SHA256"))
                return SimResponse::refusal(QStringLiteral("009"), QStringLiteral("Unsupported digest"));
            const auto digest = QByteArray::fromBase64Encoding(text(data, "content").toLatin1(),
                                                               QByteArray::AbortOnBase64DecodingErrors);
            // A missing `content` decodes without error to zero bytes, so the size test is what
            // stops it. It also keeps signDigest from throwing, which it does for any length but
            // 32.
            if (!digest || (*digest).size() != 32)
                return SimResponse::refusal(QStringLiteral("009"),
                                            QStringLiteral("Content is no SHA-256 digest"));
            Json body = success();
            body["signature"] =
                s(QString::fromLatin1(state.ca().signDigest(user->userId, *digest).toBase64()));
            return SimResponse::json(body);
        },
        perService);

    // No credentials are asked and no state is captured: describeCertificate is static and works
    // from the bytes alone.
    server.addRoute(
        QStringLiteral("POST"), QStringLiteral("/v1/sign/signature/verifyCertificate"),
        [](const SimRequest& request) {
            const Json& ask = member(request.json, "CertificateRequest");
            const auto der = QByteArray::fromBase64Encoding(text(ask, "certificateB64").toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
            if (!der)
                return SimResponse::refusal(QStringLiteral("009"), QStringLiteral("Invalid certificate"));
            Json body = success();
            // describeCertificate throws when the bytes are no DER certificate, which also covers
            // a missing field that decoded to nothing.
            try {
                body["trustChain"] = Json::array({TestCa::describeCertificate(*der)});
            } catch (const std::exception&) {
                return SimResponse::refusal(QStringLiteral("009"), QStringLiteral("Invalid certificate"));
            }
            return SimResponse::json(body);
        },
        perService);
}

}  // namespace velmora::sim
