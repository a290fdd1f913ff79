// The process platform, simulated: answers as the platform sends them, over the platform state.
#include "calvix_routes.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include "calvix_state.h"
#include "core/utils/json_fields.h"
#include "simulator_server.h"

namespace velmora::sim {

namespace {

// Json holds its strings as UTF-8 std::string, so Qt text passes through here before it goes into
// an answer.
std::string s(const QString& text) {
    return text.toStdString();
}

// Reads one text member without ever failing. A body that is no object, a missing key and a value
// of another type all give an empty string, so {"code": 123456} reads as empty because the number
// is no text. Callers test isEmpty() and cannot tell a missing member from an empty one.
QString text(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Makes one path segment out of an id. The slash is encoded too, so "a/b" becomes "a%2Fb" and
// cannot add a level to the route. The encoded form is pure ASCII, which is why fromLatin1 loses
// nothing.
QString segment(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString base64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

std::optional<QByteArray> fromBase64(const QString& value) {
    // The abort option matters: without it Qt skips characters outside the alphabet and returns
    // whatever is left. Empty input still decodes, to an empty array and not to nullopt, so a
    // caller that needs content must check for that itself.
    const auto decoded =
        QByteArray::fromBase64Encoding(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

// The common envelope of a positive answer. Routes add their own members to the returned object
// before they send it.
Json success() {
    Json body = Json::object();
    body["success"] = true;
    body["elapsed"] = 9;
    return body;
}

SimResponse unauthorized() {
    // The nested braces make a JSON object with one member. The guarded routes and the token
    // refresh share this answer, so a bad access token and a bad refresh token look the same to
    // the client.
    return SimResponse::json({{"code", "UNAUTHORIZED"}}, 401);
}

// The grant of the request's bearer token, or null.
const AccessGrant* bearer(CalvixState& platform, const SimRequest& request) {
    // The trailing space belongs to the prefix and the comparison is case-sensitive, so "bearer
    // abc" yields no grant, while "Bearer abc" leaves "abc" to look up.
    const QByteArray prefix = "Bearer ";
    if (!request.authorization.startsWith(prefix)) return nullptr;
    return platform.grant(QString::fromLatin1(request.authorization.mid(prefix.size())));
}

using Guarded = std::function<SimResponse(const SimRequest&, const AccessGrant&)>;

// A route that answers HTTP 401 without a valid access token.
Handler guarded(CalvixState& platform, Guarded handler) {
    // The returned handler keeps a reference to the platform but owns the wrapped handler, so the
    // platform must outlive the routes.
    return [&platform, handler = std::move(handler)](const SimRequest& request) {
        // The grant is looked up on each request, not once at registration. The wrapped handler
        // receives it as a reference and therefore needs no null check of its own.
        const AccessGrant* grant = bearer(platform, request);
        if (!grant) return unauthorized();
        return handler(request, *grant);
    };
}

// The credentials block of a session or signing request: a signature token of the user, or the
// user's password with the one-time code under `codeKey` (a seal account repeats its password there).
std::optional<SimResponse> checkCredentials(CalvixState& platform, const SimRequest& request,
                                            const AccessGrant& grant, const char* codeKey) {
    // The user comes from the request body, not from the access token. The two may differ, and the
    // seal case below rests on that.
    const QString userId = text(request.json, "userid");
    PlatformAccount* account = platform.account(userId);
    if (!account) return SimResponse::refusal(QStringLiteral("030"), QStringLiteral("Unknown user"));
    const QString token = text(request.json, "signatureToken");
    // A signature token takes precedence: once one is present, password and code are not looked
    // at. A wrong token is therefore refused even when the right password stands beside it.
    if (!token.isEmpty()) {
        if (!platform.checkSignatureToken(userId, token))
            return SimResponse::refusal(QStringLiteral("010"), QStringLiteral("Signature token refused"));
        // An empty optional means the credentials were accepted. A filled one holds the refusal,
        // which the caller returns unchanged.
        return std::nullopt;
    }
    const QString password = text(request.json, "password");
    // The test for an empty password comes first so that a request without one cannot match an
    // account whose stored password is empty.
    if (password.isEmpty() || password != account->password)
        return SimResponse::refusal(QStringLiteral("010"), QStringLiteral("Authentication failed"));
    const QString code = text(request.json, codeKey);
    // An account counts as a seal when it is not the actor the access token was issued for: with a
    // grant for "A", userid "A" is the signer in person and userid "B" is a seal.
    const bool seal = userId != grant.actorId;
    // A seal has no code sent to it, so its code field must equal the password and checkCode is
    // not called. For the actor the code goes to checkCode, and only after the password has
    // matched, so a wrong password answers 010 and never 019.
    if (seal ? code != password : !platform.sim().checkCode(userId, code))
        return SimResponse::refusal(QStringLiteral("019"), QStringLiteral("Wrong one-time code"));
    return std::nullopt;
}

Json accountAnswer(CalvixState& platform, const PlatformAccount& account) {
    // Works on a copy, since the changes below shape the answer only and must not reach the
    // platform's own account.
    Json a = account.json;
    Json certificate = Json::object();
    certificate["serialNumber"] = s(platform.sim().ca().signerSerial(account.userId));
    // The order is fixed: the signer's certificate first, then that of the CA. Two plain strings
    // in braces become a JSON array here, not an object.
    certificate["certificates"] = {s(base64(platform.sim().ca().signerCertificateDer(account.userId))),
                                   s(base64(platform.sim().ca().caCertificateDer()))};
    a["certificate"] = certificate;
    if (a.contains("settings")) {
        // The settings travel as Base64 of their JSON text under another key. They are copied
        // before the erase, which would otherwise destroy them. Settings that are no object are
        // removed without a replacement.
        const Json settings = a["settings"];
        a.erase("settings");
        if (settings.is_object()) a["settingsB64"] = s(base64(QByteArray::fromStdString(settings.dump())));
    }
    Json body = success();
    body["account"] = a;
    return body;
}

SimResponse denied() {
    return SimResponse::refusal(QStringLiteral("A.DENIED"), QStringLiteral("Not your case"));
}

// The digital-identity sign-in: the platform answers a sign request with an authentication request for
// the identity provider and its signature; the provider's page takes the pair only when they match.
QString identitySignature(const QString& authRequest, const QString& secret) {
    // The secret is put before the request text and the SHA-256 of both is encoded. What gets
    // signed is the Base64 form of the request, so the checking side must pass that same text and
    // not the decoded XML.
    return base64(QCryptographicHash::hash((secret + authRequest).toUtf8(), QCryptographicHash::Sha256));
}

// The launch parameters a sign request carries: Base64 of a JSON object of texts.
bool launchParametersReadable(const QString& paramsB64) {
    const auto bytes = fromBase64(paramsB64);
    // Empty Base64 decodes without error, so the empty result has to be refused separately.
    if (!bytes || bytes->isEmpty()) return false;
    const Json params = json::parseBounded(*bytes);
    if (!params.is_object()) return false;
    // One value that is no text spoils the whole object: {"a":"1"} passes and {"a":1} does not. An
    // empty object passes, as there is nothing to object to.
    for (const auto& [key, value] : params.items())
        if (!value.is_string()) return false;
    return true;
}

SimResponse identitySignRequest(const SimulatorServer& server, const SimRequest& r, const QString& secret) {
    // Checked in this order, and the refusal names the first key that is missing or empty. The
    // provider is not in the list, so a request without one gets an empty Provider attribute.
    static const QStringList required{"clientCode", "customerCode", "identType", "callbackUri", "clientUUID"};
    for (const QString& key : required)
        if (text(r.json, key.toLatin1().constData()).isEmpty())
            return SimResponse::refusal(QStringLiteral("A.SPID.FORMAT"), key + QStringLiteral(" is missing"));
    if (text(r.json, "identType") != QLatin1String("SPID"))
        return SimResponse::refusal(QStringLiteral("A.SPID.TYPE"), QStringLiteral("Unknown identity type"));
    // The callback must equal this server's own base URL plus the path, character for character. A
    // trailing slash or another host name is refused.
    if (text(r.json, "callbackUri") != server.baseUrl() + QStringLiteral("/spidsign/authorize"))
        return SimResponse::refusal(QStringLiteral("A.SPID.CALLBACK"), QStringLiteral("Unknown callback"));
    // QUuid turns unreadable text into the null UUID, so one test catches both malformed text and
    // a UUID of all zeros.
    if (QUuid(text(r.json, "clientUUID")).isNull())
        return SimResponse::refusal(QStringLiteral("A.SPID.UUID"), QStringLiteral("clientUUID is no UUID"));
    if (!launchParametersReadable(text(r.json, "paramsB64")))
        return SimResponse::refusal(QStringLiteral("A.SPID.PARAMS"),
                                    QStringLiteral("paramsB64 is no Base64 JSON object of texts"));
    // Each value is escaped because it lands inside a quoted XML attribute, where a quote or an
    // angle bracket would break the element. All five go into a single arg() call, so a "%2"
    // inside a client's value is not taken for a placeholder.
    const QString request =
        QStringLiteral(
            "<AuthnRequest ID=\"%1\" Issuer=\"%2/%3\" Provider=\"%4\" "
            "AssertionConsumerServiceURL=\"%5\"/>")
            .arg(text(r.json, "clientUUID").toHtmlEscaped(), text(r.json, "clientCode").toHtmlEscaped(),
                 text(r.json, "customerCode").toHtmlEscaped(), text(r.json, "spidProvider").toHtmlEscaped(),
                 text(r.json, "callbackUri").toHtmlEscaped());
    // Encoded before signing, because the login page receives this text and recomputes the
    // signature from it.
    const QString authRequest = base64(request.toUtf8());
    Json body = success();
    body["authRequest"] = s(authRequest);
    body["signature"] = s(identitySignature(authRequest, secret));
    return SimResponse::json(body);
}

// What a message the client made carries: its six-digit code, and the letters shown beside the code
// field. An SMS carries them in its text (the three capitals nearest before the code) with an empty
// label; an e-mail carries the code alone and the letters as its label.
struct DeliveredCode {
    // Holds the whole message when no six-digit run was found in it.
    QString code;
    // The label sent by the client if there was one, otherwise the letters found in the message.
    // Empty when neither exists.
    QString label;
};

DeliveredCode deliveredCode(const QString& message, const QString& label) {
    // The word boundaries demand exactly six digits standing alone: "123456" matches, but no part
    // of "1234567" does. The first such run in the message is taken.
    static const QRegularExpression sixDigits(QStringLiteral("\\b(\\d{6})\\b"));
    static const QRegularExpression letters(QStringLiteral("\\b([A-Z]{3})\\b"));
    const auto code = sixDigits.match(message);
    if (!code.hasMatch()) return {message, label};
    DeliveredCode delivered{code.captured(1), label};
    // Only the text before the code is searched, and each match overwrites the one before, so the
    // nearest letters remain: "Use ABC or XYZ: 123456" gives XYZ. A label the client sent is kept
    // and the search is skipped.
    if (delivered.label.isEmpty())
        for (auto it = letters.globalMatch(message.left(code.capturedStart(1))); it.hasNext();)
            delivered.label = it.next().captured(1);
    return delivered;
}

}  // namespace

// Adds every route in one pass. The handlers keep references to the server and the platform, so
// both must live as long as the routes are served. Brand, case and document paths are built from
// what the platform lists during this call; an entry added later has no path until the routes are
// registered again.
void registerCalvixRoutes(SimulatorServer& server, CalvixState& platform) {
    const QString post = QStringLiteral("POST");

    // Brand configurations: one path per configured tenant and brand.
    for (const auto& [tenant, brand] : platform.brandKeys()) {
        // Tenant and brand are copied into the handler, as the loop variables are gone by the time
        // a request arrives.
        server.addRoute(post,
                        QStringLiteral("/api/v2/brands/conf/") + segment(tenant) + QLatin1Char('/') +
                            segment(brand) + QStringLiteral("/get"),
                        [&platform, tenant = tenant, brand = brand](const SimRequest&) {
                            const auto conf = platform.brand(tenant, brand);
                            Json body = success();
                            // The configuration is sent as Base64 of its JSON text, not as a
                            // nested object. Case and account settings are wrapped the same way.
                            body["confB64"] = s(base64(QByteArray::fromStdString(conf->dump())));
                            return SimResponse::json(body);
                        });
    }

    server.addRoute(post, QStringLiteral("/api/v2/authentication/oauth2/token"),
                    [&platform](const SimRequest& r) {
                        if (text(r.json, "grant_type") != QLatin1String("authorization_code"))
                            return SimResponse::refusal(QStringLiteral("A.OAUTH2.GRANT"),
                                                        QStringLiteral("Unsupported grant"));
                        const QString tenant = text(r.json, "tenant");
                        // The launch code is looked up together with the tenant named in the
                        // request, so both have to fit.
                        const auto launch = platform.launchCode(tenant, text(r.json, "code"));
                        if (!launch)
                            return SimResponse::refusal(QStringLiteral("A.OAUTH2.CODE"),
                                                        QStringLiteral("Invalid authorization code"));
                        // Actor and process are taken from the launch info, not from the request,
                        // so the client cannot choose them. The guarded routes later compare the
                        // grant's actor and process ids with what a request asks for.
                        const auto [access, refresh] = platform.issueTokens(
                            launch->tenant, text(launch->info, "actorId"), text(launch->info, "processId"));
                        Json token = Json::object();
                        token["access_token"] = s(access);
                        token["refresh_token"] = s(refresh);
                        // Sent as text, not as a number. In OAuth 2 the lifetime counts seconds,
                        // so this is 15 minutes.
                        token["expires_in"] = "900";
                        token["scope"] = "SIGNER";
                        token["tenant"] = s(launch->tenant);
                        token["info"] = launch->info;
                        Json body = success();
                        body["token"] = token;
                        return SimResponse::json(body);
                    });

    // Needs no access token: the sign-in for a digital identity is asked before any.
    const QString identitySecret = SimulatorState::randomId();
    // The secret is made anew at each registration and copied into this handler and the login
    // page's. A pair signed before a restart therefore no longer matches.
    server.addRoute(post, QStringLiteral("/api/v2/authentication/spid/login/request"),
                    [&server, identitySecret](const SimRequest& r) {
                        return identitySignRequest(server, r, identitySecret);
                    });
    // The identity provider's demonstration page: it shows a matching request and refuses any other.
    server.addRoute(
        QStringLiteral("GET"), QStringLiteral("/spidsign/login"), [identitySecret](const SimRequest& r) {
            // Base64 may contain "+", "/" and "=", which arrive percent-encoded in a query. They
            // must be fully decoded, or the recomputed signature would cover a different text.
            const QString authRequest =
                r.query.queryItemValue(QStringLiteral("authrequest"), QUrl::FullyDecoded);
            const QString signature = r.query.queryItemValue(QStringLiteral("signature"), QUrl::FullyDecoded);
            // The signature is computed again from the received request and compared. An empty
            // request is refused before that.
            const bool matches =
                !authRequest.isEmpty() && signature == identitySignature(authRequest, identitySecret);
            const QString page = matches ? QStringLiteral(
                                               "<!doctype html><html><head><title>Simulated digital "
                                               "identity</title></head><body><h2>Simulated digital "
                                               "identity sign-in</h2></body></html>")
                                         : QStringLiteral("<p>unsigned request</p>");
            return SimResponse{matches ? 200 : 400, page.toUtf8(), "text/html; charset=utf-8"};
        });

    // Not guarded, because a client comes here when its access token may no longer be valid. Both
    // tokens are replaced, and the answer has neither the success envelope nor the underscore
    // names of the token route.
    server.addRoute(post, QString::fromLatin1("/api/auth/refresh-token"), [&platform](const SimRequest& r) {
        const auto renewed = platform.refresh(text(r.json, "refreshToken"));
        if (!renewed) return unauthorized();
        return SimResponse::json({{"accessToken", s(renewed->first)}, {"refreshToken", s(renewed->second)}});
    });

    server.addRoute(post, QStringLiteral("/api/v2/accounts/info/get"),
                    guarded(platform, [&platform](const SimRequest& r, const AccessGrant&) {
                        // The account is named in the body and may be another than the actor of
                        // the access token.
                        PlatformAccount* account = platform.account(text(r.json, "accountId"));
                        if (!account)
                            return SimResponse::refusal(QStringLiteral("A.ACCOUNT.UNKNOWN"),
                                                        QStringLiteral("Unknown account"));
                        return SimResponse::json(accountAnswer(platform, *account));
                    }));

    server.addRoute(post, QStringLiteral("/api/v2/authentication/signature/token"),
                    guarded(platform, [&platform](const SimRequest& r, const AccessGrant&) {
                        const QString signerId = text(r.json, "signerId");
                        if (!platform.account(signerId))
                            return SimResponse::refusal(QStringLiteral("A.SIGNT.UNKNOWN"),
                                                        QStringLiteral("Unknown signer"));
                        Json body = success();
                        // The token is issued for this signer, and checkCredentials later takes it
                        // as signatureToken in place of password and code.
                        body["token"] = s(platform.issueSignatureToken(signerId));
                        return SimResponse::json(body);
                    }));

    // Cases and their documents: one path per case and per document found in the state folder.
    for (const auto& [caseUuid, documents] : platform.caseIndex()) {
        server.addRoute(
            post, QStringLiteral("/api/v2/cases/case/") + segment(caseUuid) + QStringLiteral("/get"),
            guarded(platform, [&platform, id = caseUuid](const SimRequest&, const AccessGrant& grant) {
                // Holding a valid token is not enough: it must have been issued for this very
                // case. A token for case A on the path of case B is denied before anything is
                // loaded.
                if (grant.processId != id) return denied();
                // Loaded on each request, so the answer follows the current state and not the one
                // at registration.
                auto json = platform.loadCase(id);
                if (!json)
                    return SimResponse::refusal(QStringLiteral("A.PROCESS.UNKNOWN"),
                                                QStringLiteral("Unknown case"));
                Json body = success();
                body["processB64"] = s(base64(QByteArray::fromStdString(json->dump())));
                return SimResponse::json(body);
            }));
        for (const QString& clientId : documents) {
            server.addRoute(
                post,
                QStringLiteral("/api/v2/documents/case/") + segment(caseUuid) + QStringLiteral("/document/") +
                    segment(clientId) + QStringLiteral("/download"),
                guarded(platform,
                        [&platform, id = caseUuid, clientId](const SimRequest&, const AccessGrant& grant) {
                            if (grant.processId != id) return denied();
                            const QByteArray bytes = platform.documentBytes(id, clientId);
                            // Empty bytes stand for an unknown document, so a stored document of
                            // zero length is refused as well.
                            if (bytes.isEmpty())
                                return SimResponse::refusal(QStringLiteral("A.DOCUMENT.UNKNOWN"),
                                                            QStringLiteral("Unknown document"));
                            // Starts as an empty object, so the content is still delivered when
                            // the case cannot be loaded or lists no entry with this id. If several
                            // entries share the id, the last one wins.
                            Json document = Json::object();
                            if (const auto json = platform.loadCase(id))
                                for (const auto& d : json->value("documents", Json::array()))
                                    if (text(d, "clientId") == clientId) document = d;
                            // Set after the entry has been copied in, as the assignment above
                            // would otherwise wipe it out.
                            document["contentB64"] = s(base64(bytes));
                            Json body = success();
                            body["document"] = document;
                            return SimResponse::json(body);
                        }));
        }
    }

    server.addRoute(post, QStringLiteral("/api/v2/external/case/put"),
                    guarded(platform, [&platform](const SimRequest& r, const AccessGrant& grant) {
                        const QString caseUuid = text(r.json, "caseUuid");
                        if (caseUuid != grant.processId) return denied();
                        const auto bytes = fromBase64(text(r.json, "contentB64"));
                        // Undecodable Base64 becomes a null value here, so the one object test
                        // below covers both bad Base64 and bad JSON.
                        const Json json = bytes ? json::parseBounded(*bytes) : Json();
                        if (!json.is_object())
                            return SimResponse::refusal(QStringLiteral("A.PUTPROC.FORMAT"),
                                                        QStringLiteral("The case is no Base64 JSON object"));
                        platform.storeReturnedCase(caseUuid, json);
                        return SimResponse::json(success());
                    }));

    server.addRoute(post, QStringLiteral("/api/v2/external/case/doc/put"),
                    guarded(platform, [&platform](const SimRequest& r, const AccessGrant& grant) {
                        const QString caseUuid = text(r.json, "caseUuid");
                        if (caseUuid != grant.processId) return denied();
                        const auto bytes = fromBase64(text(r.json, "content"));
                        const QString docUuid = text(r.json, "docUuid");
                        // The id has to be one plain name: "a/b", "a\b", ".." and anything else
                        // starting with a dot are refused. Only undecodable content is rejected,
                        // so an empty document is accepted.
                        if (!bytes || docUuid.isEmpty() || docUuid.contains(QLatin1Char('/')) ||
                            docUuid.contains(QLatin1Char('\\')) || docUuid.startsWith(QLatin1Char('.')))
                            return SimResponse::refusal(QStringLiteral("A.PUTDOC.FORMAT"),
                                                        QStringLiteral("Bad document"));
                        platform.storeReturnedDocument(caseUuid, docUuid, *bytes);
                        return SimResponse::json(success());
                    }));

    server.addRoute(post, QStringLiteral("/api/v2/signature/session/open"),
                    guarded(platform, [&platform](const SimRequest& r, const AccessGrant& grant) {
                        // The one-time code arrives under signaturePassword here, while the
                        // signing route reads it from otp.
                        if (auto refusal = checkCredentials(platform, r, grant, "signaturePassword"))
                            return *refusal;
                        Json body = success();
                        body["sessionId"] = s(platform.sim().openSession(text(r.json, "userid")));
                        return SimResponse::json(body);
                    }));

    server.addRoute(post, QStringLiteral("/api/v2/signature/session/close"),
                    guarded(platform, [&platform](const SimRequest& r, const AccessGrant&) {
                        const QString sessionId = text(r.json, "sessionId");
                        // The owner is compared first and the short circuit keeps closeSession
                        // from running for a session of somebody else. A wrong owner and an
                        // unknown session give the same refusal.
                        if (platform.sim().sessionUser(sessionId) != text(r.json, "userid") ||
                            !platform.sim().closeSession(sessionId))
                            return SimResponse::refusal(QStringLiteral("009"),
                                                        QStringLiteral("Unknown signature session"));
                        return SimResponse::json(success());
                    }));

    server.addRoute(post, QStringLiteral("/api/v2/authentication/session/otp/send"),
                    guarded(platform, [&platform](const SimRequest& r, const AccessGrant&) {
                        const QString signerId = text(r.json, "signerId");
                        PlatformAccount* account = platform.account(signerId);
                        if (!account)
                            return SimResponse::refusal(QStringLiteral("A.SOTP.UNKNOWN"),
                                                        QStringLiteral("Unknown signer"));
                        // The channel follows the account's token device. With no token entry, or
                        // any device other than OTPEMAIL, the code goes out as SMS.
                        const bool email = text(account->json.value("token", Json::object()), "device") ==
                                           QLatin1String("OTPEMAIL");
                        const SentCode& sent =
                            platform.sim().sendCode(signerId, text(r.json, "label"),
                                                    email ? QStringLiteral("EMAIL") : QStringLiteral("SMS"));
                        Json body = success();
                        // Only the id of the sending is returned. The code itself stays out of the
                        // answer.
                        body["uuid"] = s(sent.uuid);
                        return SimResponse::json(body);
                    }));

    // Codes the client made: the message is delivered as it is, and its code recorded for tests.
    const auto deliver = [&platform](const QString& via) {
        // Builds one handler per channel. The channel name is copied in, because the handler runs
        // long after this call has returned.
        return guarded(platform, [&platform, via](const SimRequest& r, const AccessGrant&) {
            const QString recipient = text(r.json, "recipient");
            const QString message = text(r.json, "message");
            if (recipient.isEmpty() || message.isEmpty())
                return SimResponse::refusal(QStringLiteral("A.SEND.EMPTY"),
                                            QStringLiteral("No recipient or message"));
            // The contact is turned into a user id so that the code is filed under the id later
            // checks ask for. A contact without an account is filed under the contact itself.
            PlatformAccount* account = platform.accountByContact(recipient);
            const QString user = account ? account->userId : recipient;
            const DeliveredCode delivered = deliveredCode(message, text(r.json, "label"));
            const SentCode& sent = platform.sim().recordCode(user, delivered.label, delivered.code, via);
            Json body = success();
            body["uuid"] = s(sent.uuid);
            return SimResponse::json(body);
        });
    };
    server.addRoute(post, QStringLiteral("/api/v2/authentication/session/sms/send"),
                    deliver(QStringLiteral("SMS")));
    server.addRoute(post, QStringLiteral("/api/v2/authentication/session/email/send"),
                    deliver(QStringLiteral("EMAIL")));

    server.addRoute(post, QStringLiteral("/api/v2/authentication/session/opt/call"),
                    guarded(platform, [&platform](const SimRequest& r, const AccessGrant&) {
                        // No new code is made: the call refers to the last one sent to this signer
                        // and answers with its id, so a code must have been sent before.
                        const SentCode* sent = platform.sim().lastCode(text(r.json, "signerId"));
                        if (!sent)
                            return SimResponse::refusal(QStringLiteral("A.COTP.NONE"),
                                                        QStringLiteral("No code to call"));
                        Json body = success();
                        body["uuid"] = s(sent->uuid);
                        return SimResponse::json(body);
                    }));

    server.addRoute(post, QStringLiteral("/api/v2/signature/verify/certificate"),
                    guarded(platform, [](const SimRequest& r, const AccessGrant&) {
                        const auto der = fromBase64(text(r.json, "certificateB64"));
                        Json body = success();
                        try {
                            // Thrown only to share the catch below with describeCertificate, so
                            // bad Base64 and an unreadable certificate get the same refusal. It
                            // also keeps the empty optional from being dereferenced.
                            if (!der) throw std::runtime_error("not Base64");
                            body["trustChain"] = Json::array({TestCa::describeCertificate(*der)});
                        } catch (const std::exception&) {
                            return SimResponse::refusal(QStringLiteral("009"),
                                                        QStringLiteral("Invalid certificate"));
                        }
                        return SimResponse::json(body);
                    }));

    server.addRoute(
        post, QStringLiteral("/api/v2/signature/sign/cades"),
        guarded(platform, [&platform](const SimRequest& r, const AccessGrant& grant) {
            // Credentials come first, so a request with wrong ones learns nothing about its digest
            // or algorithm.
            if (auto refusal = checkCredentials(platform, r, grant, "otp")) return *refusal;
            if (text(r.json, "hashAlgorithm") != QLatin1String("SHA256"))
                return SimResponse::refusal(QStringLiteral("009"), QStringLiteral("Unsupported digest"));
            const auto digest = fromBase64(text(r.json, "content"));
            // SHA-256 yields 32 raw bytes. A digest sent as 64 hex characters is valid Base64 too,
            // but decodes to 48 bytes and is refused here.
            if (!digest || digest->size() != 32)
                return SimResponse::refusal(QStringLiteral("009"),
                                            QStringLiteral("Content is no SHA-256 digest"));
            Json body = success();
            // The client has already hashed the document, so the digest is passed on as received.
            // The signer is the same userid whose credentials were checked above.
            body["signature"] = s(base64(platform.sim().ca().signDigest(text(r.json, "userid"), *digest)));
            return SimResponse::json(body);
        }));
}

}  // namespace velmora::sim
