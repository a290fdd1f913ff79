// The simulator's server: routing, faults, request log and control paths.
#include "simulator_server.h"

#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

#include "tarvos/client/secret_masking.h"

namespace velmora::sim {

namespace {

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
    _routes[{method, path}] = std::move(handler);
    _perService[{method, path}] = perService;
}

quint16 SimulatorServer::start(quint16 port) {
    const quint16 bound = listen(QHostAddress::LocalHost, port);
    if (bound) _baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(bound);
    return bound;
}

const Handler* SimulatorServer::findRoute(const QString& method, const QString& path) const {
    const auto it = _routes.find({method, path});
    return it == _routes.end() ? nullptr : &it->second;
}

std::optional<SimulatorServer::Fault> SimulatorServer::takeFault(const QString& path) {
    for (auto it = _faults.begin(); it != _faults.end(); ++it) {
        if (it->path != path && it->path != QLatin1String("*")) continue;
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
    if (request.json.is_null())
        line["body"] = maskedBodyText(request.body).toStdString();
    else
        line["body"] = maskSecrets(request.json);
    _requests.push_back(line);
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
    sim.json = Json::parse(sim.body.constBegin(), sim.body.constEnd(), nullptr, false);
    if (sim.json.is_discarded()) sim.json = Json();

    if (sim.path.startsWith(QLatin1String("/_sim/"))) {
        respond(request, socket, control(sim), 0, false);
        return true;
    }
    if (sim.path.startsWith(QLatin1String("/svc/"))) {
        const int slash = sim.path.indexOf(QLatin1Char('/'), 5);
        if (slash > 5) {
            sim.service = sim.path.mid(5, slash - 5);
            sim.path = sim.path.mid(slash);
        }
    }
    record(sim);

    const Handler* handler = findRoute(sim.method, sim.path);
    if (handler && sim.fullPath != sim.path && !_perService[{sim.method, sim.path}]) handler = nullptr;
    const auto fault = takeFault(sim.fullPath);
    SimResponse response;
    if (fault && fault->httpStatus > 0) {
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
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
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
    if (what == QLatin1String("fault") && request.json.is_object()) {
        Fault fault;
        fault.path = jsonText(request.json, "path");
        fault.errorCode = jsonText(request.json, "errorCode");
        fault.errorMessage = jsonText(request.json, "errorMessage");
        fault.httpStatus = request.json.value("httpStatus", 0);
        fault.delayMs = request.json.value("delayMs", 0);
        fault.drop = request.json.value("drop", false);
        fault.times = request.json.value("times", -1);
        if (fault.path.isEmpty()) return SimResponse::json({{"code", "NO.PATH"}}, 400);
        _faults.push_back(fault);
        return SimResponse::json({{"ok", true}});
    }
    if (what == QLatin1String("faults/clear")) {
        _faults.clear();
        return SimResponse::json({{"ok", true}});
    }
    if (what == QLatin1String("services") && request.json.is_array()) {
        _state.services.clear();
        for (const auto& service : request.json)
            _state.services.emplace_back(jsonText(service, "code"), jsonText(service, "uri"));
        return SimResponse::json({{"ok", true}});
    }
    return SimResponse::json({{"code", "NOT.FOUND"}}, 404);
}

}  // namespace velmora::sim
