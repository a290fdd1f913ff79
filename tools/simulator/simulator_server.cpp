// The simulator's server: routing, faults, request log and control paths.
#include "simulator_server.h"

#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include "clients/transport/secret_masking.h"
#include "core/utils/json_fields.h"

namespace velmora::sim {

namespace {

// Takes in HTTP requests, decides between a control command, a planned fault and a registered
// route, and sends the answer. handleRequest turns Qt's request into a SimRequest; control paths
// go straight to control, the rest are logged by record, matched by findRoute and takeFault, and
// answered through respond. Control requests fill the fault list that later requests use up, and
// read or clear the log that record builds.
QString methodName(QHttpServerRequest::Method method) {
    switch (method) {
        case QHttpServerRequest::Method::Get:
            return QStringLiteral("GET");
        case QHttpServerRequest::Method::Post:
            return QStringLiteral("POST");
        case QHttpServerRequest::Method::Put:
            return QStringLiteral("PUT");
        case QHttpServerRequest::Method::Delete:
            return QStringLiteral("DELETE");
        default:
            return QStringLiteral("OTHER");
    }
}

QString jsonText(const Json& json, const char* key) {
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// A control request that cannot be read; its text is the reason sent back with the 400 answer.
class BadControlRequest : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The member `key` of a control body when present: it must have the type the control path expects.
template <typename T>
T controlMember(const Json& body, const char* key, T fallback) {
    // Missing and null both mean the fallback; another type throws, so a mistyped member is
    // reported and not silently dropped.
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return fallback;
    if constexpr (std::is_same_v<T, QString>) {
        if (!it->is_string()) throw BadControlRequest(std::string("'") + key + "' must be a text");
        return QString::fromStdString(it->get<std::string>());
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!it->is_boolean()) throw BadControlRequest(std::string("'") + key + "' must be a boolean");
        return it->get<bool>();
    } else {
        if (!it->is_number_integer())
            throw BadControlRequest(std::string("'") + key + "' must be an integer");
        // An unsigned value above the signed 64-bit range would wrap when read as std::int64_t:
        // 18446744073709551615 would become -1 and pass the range test. Large unsigned values are
        // therefore caught first, and value gets a 0 that is not used.
        const bool huge = it->is_number_unsigned() &&
                          it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<int>::max());
        const auto value = huge ? std::int64_t(0) : it->get<std::int64_t>();
        if (huge || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            throw BadControlRequest(std::string("'") + key + "' is out of range");
        return static_cast<int>(value);
    }
}

}  // namespace

SimResponse SimResponse::refusal(const QString& code, const QString& message) {
    Json body = Json::object();
    body["success"] = false;
    body["errorCode"] = code.toStdString();
    body["errorMessage"] = message.toStdString();
    body["elapsed"] = 0;
    return json(body);
}

SimulatorServer::SimulatorServer(SimulatorState& state) : _state(state) {}

void SimulatorServer::addRoute(const QString& method, const QString& path, Handler handler, bool perService) {
    // The last registration of a method and path wins, handler and flag together. The two maps
    // must keep the same keys, because handleRequest reads _perService for a handler it found in
    // _routes.
    _routes[{method, path}] = std::move(handler);
    _perService[{method, path}] = perService;
}

quint16 SimulatorServer::start(quint16 port) {
    const quint16 bound = listen(QHostAddress::LocalHost, port);
    // Known only after listen, as port 0 lets the system choose. A failed listen returns 0 and
    // leaves the base URL as it was.
    if (bound) _baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(bound);
    return bound;
}

const Handler* SimulatorServer::findRoute(const QString& method, const QString& path) const {
    const auto it = _routes.find({method, path});
    return it == _routes.end() ? nullptr : &it->second;
}

// Faults are tried in the order they were posted, and the first one ready to act wins. Matching is
// on the full path, so a fault for /v1/x does not touch /svc/ABC/v1/x. With after 2 and times 1,
// calls one and two pass, the third gets the fault, and the fourth passes because the fault is
// gone.
std::optional<SimulatorServer::Fault> SimulatorServer::takeFault(const QString& path) {
    for (auto it = _faults.begin(); it != _faults.end(); ++it) {
        if (it->path != path && it->path != QLatin1String("*")) continue;
        if (it->after > 0) {
            // This fault lets the call through, but a later one in the list may still act on it.
            --it->after;
            continue;
        }
        // Copied before the erase below, which destroys the stored fault. A times of zero or less
        // is not counted down, so such a fault stays until faults/clear.
        Fault fault = *it;
        if (it->times > 0 && --it->times == 0) _faults.erase(it);
        return fault;
    }
    return std::nullopt;
}

void SimulatorServer::record(const SimRequest& request) {
    Json line = Json::object();
    line["seq"] = ++_sequence;
    line["time"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    line["method"] = request.method.toStdString();
    line["path"] = request.fullPath.toStdString();
    line["service"] = request.service.toStdString();
    Json headers = Json::object();
    for (const auto& [name, value] : request.headers) {
        const bool secret = name.compare("authorization", Qt::CaseInsensitive) == 0;
        headers[name.toStdString()] = secret ? std::string(kSecretMask) : value.toStdString();
    }
    line["headers"] = headers;
    if (request.json.is_null())
        line["body"] = maskedBodyText(request.body).toStdString();
    else
        line["body"] = maskSecrets(request.json);
    _requests.push_back(line);
    // The file gets one JSON object per line and is added to across runs; requests/clear empties
    // the list in memory and leaves the file alone.
    QFile file(_state.folder() + QStringLiteral("/requests.jsonl"));
    if (file.open(QIODevice::Append)) file.write(QByteArray::fromStdString(line.dump() + "\n"));
}

bool SimulatorServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    SimRequest sim;
    sim.method = methodName(request.method());
    sim.fullPath = request.url().path(QUrl::FullyEncoded);
    sim.path = sim.fullPath;
    sim.service = QStringLiteral("TARVOS");
    sim.query = request.query();
    sim.body = request.body();
    sim.authorization = request.value("Authorization");
    sim.headers = request.headers();
    sim.json = json::parseBounded(sim.body);
    // Null is the mark of an unreadable body: record then masks and logs the raw text in place of
    // JSON.
    if (sim.json.is_discarded()) sim.json = Json();

    // Handled before record and takeFault, so a "*" fault cannot lock a test out of faults/clear.
    if (sim.path.startsWith(QLatin1String("/_sim/"))) {
        SimResponse answer;
        try {
            answer = control(sim);
        } catch (const std::exception& e) {
            answer = SimResponse::json({{"code", "BAD.REQUEST"}, {"reason", e.what()}}, 400);
        }
        respond(request, socket, answer, 0, false);
        return true;
    }
    if (sim.path.startsWith(QLatin1String("/svc/"))) {
        // Searching from 5 starts just after "/svc/". For /svc/ABC/v1/x the slash is at 8, so the
        // service is mid(5, 3), ABC, and the path becomes /v1/x. With an empty code the slash is
        // at 5 and the path stays whole.
        const int slash = sim.path.indexOf(QLatin1Char('/'), 5);
        if (slash > 5) {
            sim.service = sim.path.mid(5, slash - 5);
            sim.path = sim.path.mid(slash);
        }
    }
    record(sim);

    const Handler* handler = findRoute(sim.method, sim.path);
    // The two paths differ only when a "/svc/" prefix was cut off; a route not registered with
    // perService then counts as not found.
    if (handler && sim.fullPath != sim.path && !_perService[{sim.method, sim.path}]) handler = nullptr;
    // Taken whatever the route lookup gave, so a call to an unknown path can use up a fault as
    // well.
    const auto fault = takeFault(sim.fullPath);
    SimResponse response;
    // The order decides when a fault sets several members: body, then httpStatus, then errorCode.
    // A fault with just delayMs or drop falls through to the route, if there is one, which does
    // its work before the answer is delayed or cut.
    if (fault && fault->body) {
        response = {fault->httpStatus > 0 ? fault->httpStatus : 200, fault->body->toUtf8(),
                    "application/json"};
    } else if (fault && fault->httpStatus > 0) {
        Json body = {{"code", fault->errorCode.isEmpty() ? "SIM.FAULT" : fault->errorCode.toStdString()}};
        response = SimResponse::json(body, fault->httpStatus);
    } else if (fault && !fault->errorCode.isEmpty()) {
        response = SimResponse::refusal(fault->errorCode, fault->errorMessage);
    } else if (!handler) {
        response = SimResponse::json({{"code", "NOT.FOUND"}}, 404);
    } else {
        try {
            response = (*handler)(sim);
        } catch (const std::exception& e) {
            response = SimResponse::json({{"code", "SIM.ERROR"}, {"detail", e.what()}}, 500);
        }
    }
    respond(request, socket, response, fault ? fault->delayMs : 0, fault && fault->drop);
    return true;
}

void SimulatorServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    respond(request, socket, SimResponse::json({{"code", "NOT.FOUND"}}, 404), 0, false);
}

void SimulatorServer::respond(const QHttpServerRequest& request, QTcpSocket* socket,
                              const SimResponse& response, int delayMs, bool drop) {
    // QHttpServerResponder can be moved but not copied; the shared pointer lets the send lambda be
    // copied and keeps the responder alive until a delayed send.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    // If the socket is deleted during the delay, the QPointer turns null and send does nothing.
    QPointer<QTcpSocket> guard(socket);
    auto send = [responder, guard, response, drop] {
        if (!guard) return;
        if (drop) {
            guard->abort();
            return;
        }
        const auto status = static_cast<QHttpServerResponder::StatusCode>(response.status);
        if (response.location.isEmpty())
            responder->write(response.body, response.contentType, status);
        else
            responder->write(response.body,
                             {{"Content-Type", response.contentType}, {"Location", response.location}},
                             status);
    };
    if (delayMs > 0)
        QTimer::singleShot(delayMs, this, send);
    else
        send();
}

SimResponse SimulatorServer::control(const SimRequest& request) {
    const QString what = request.path.mid(6);  // after "/_sim/"
    if (what == QLatin1String("health"))
        return SimResponse::json({{"ok", true}, {"base", _baseUrl.toStdString()}});
    if (what == QLatin1String("otp")) {
        const SentCode* sent = _state.lastCode(request.query.queryItemValue(QStringLiteral("user")));
        if (!sent) return SimResponse::json({{"code", "NO.OTP"}}, 404);
        return SimResponse::json({{"user", sent->userId.toStdString()},
                                  {"label", sent->label.toStdString()},
                                  {"code", sent->code.toStdString()},
                                  {"uuid", sent->uuid.toStdString()},
                                  {"via", sent->via.toStdString()},
                                  {"sentAt", sent->sentAt.toString(Qt::ISODate).toStdString()}});
    }
    if (what == QLatin1String("signin-code")) {
        const QString user = request.query.queryItemValue(QStringLiteral("user"));
        if (!_state.findUser(user)) return SimResponse::json({{"code", "NO.USER"}}, 404);
        return SimResponse::json({{"code", _state.issueSignInCode(user).toStdString()}});
    }
    if (what == QLatin1String("requests")) {
        Json list = Json::array();
        for (const auto& line : _requests) list.push_back(line);
        return SimResponse::json(list);
    }
    if (what == QLatin1String("requests/clear")) {
        _requests.clear();
        return SimResponse::json({{"ok", true}});
    }
    if (what == QLatin1String("fault")) {
        if (!request.json.is_object()) throw BadControlRequest("the fault must be a JSON object");
        // The members are checked before the fault is stored, so a request refused for a bad
        // member leaves the list unchanged.
        Fault fault;
        fault.path = controlMember(request.json, "path", QString());
        fault.errorCode = controlMember(request.json, "errorCode", QString());
        fault.errorMessage = controlMember(request.json, "errorMessage", QString());
        fault.httpStatus = controlMember(request.json, "httpStatus", 0);
        fault.delayMs = controlMember(request.json, "delayMs", 0);
        fault.drop = controlMember(request.json, "drop", false);
        fault.times = controlMember(request.json, "times", -1);
        fault.after = controlMember(request.json, "after", 0);
        // Tested apart from the others because an empty body text is a real answer: the optional
        // must stay unset unless the member was given.
        if (const auto body = request.json.find("body"); body != request.json.end() && !body->is_null())
            fault.body = controlMember(request.json, "body", QString());
        if (fault.path.isEmpty()) return SimResponse::json({{"code", "NO.PATH"}}, 400);
        if (fault.httpStatus != 0 && (fault.httpStatus < 100 || fault.httpStatus > 599))
            throw BadControlRequest("'httpStatus' is out of range");
        _faults.push_back(fault);
        return SimResponse::json({{"ok", true}});
    }
    if (what == QLatin1String("faults/clear")) {
        _faults.clear();
        return SimResponse::json({{"ok", true}});
    }
    // A services body that is no array falls through to the 404 below. The list is replaced, not
    // added to, and a missing uri becomes an empty text.
    if (what == QLatin1String("services") && request.json.is_array()) {
        _state.services.clear();
        for (const auto& service : request.json)
            _state.services.emplace_back(jsonText(service, "code"), jsonText(service, "uri"));
        return SimResponse::json({{"ok", true}});
    }
    return SimResponse::json({{"code", "NOT.FOUND"}}, 404);
}

}  // namespace velmora::sim
