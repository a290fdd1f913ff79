// The simulator's HTTP server: the routes of the simulated services, the faults a test asks for, the
// request log, and its own control paths under "/_sim/".
//
// Each service registers its paths with addRoute (one registration function per service, in its own
// source file: registerTarvosRoutes, ...). A route registered with perService answers both at the root
// ("/v1/...", service "TARVOS") and under "/svc/<code>/v1/..." (service <code>), so one simulator stands
// for several signing services.
//
// The organisation sign-in's pages (sign_in_routes.h) answer HTML and redirects.
//
// Control paths (never recorded, never failed):
//   GET  /_sim/health                      {"ok": true}
//   GET  /_sim/otp?user=<id>               the last one-time code sent to the user (404 when none)
//   GET  /_sim/signin-code?user=<id>       a new organisation sign-in code for the user
//   GET  /_sim/requests                    the request log (secrets masked), oldest first
//   POST /_sim/requests/clear
//   POST /_sim/fault  {"path", "errorCode", "errorMessage", "httpStatus", "delayMs", "drop", "times"}
//        path: the exact request path or "*"; times: how many calls it applies to (-1: until cleared);
//        texts, integers and a boolean ("drop") as named; a member of another type is answered 400
//        with the reason; body (a text): the answer's whole body as given, with httpStatus (200 when
//        not given); after: how many matching calls pass untouched before the fault applies (0 by
//        default); drop: the connection is cut where the answer was due (after delayMs), so that a
//        fault with no errorCode, httpStatus or body lets the route act first (the service stores a
//        put, say) and only its answer is lost
//
// A control request the simulator cannot read is answered 400 {"code": "BAD.REQUEST", "reason"}.
// The request log holds, per request, its headers (Authorization masked) and its body (secrets masked).
//   POST /_sim/faults/clear
//   POST /_sim/services [{"code", "uri"?}, ...]  the services the discovery announces
#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QUrlQuery>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "simulator_state.h"

namespace velmora::sim {

struct SimRequest {
    QString method;
    // The path as requested, and the path without a "/svc/<code>" prefix.
    QString fullPath;
    QString path;
    // "TARVOS" at the root, else the code of the "/svc/<code>" prefix.
    QString service;
    QUrlQuery query;
    QByteArray body;
    QByteArray authorization;
    QList<QPair<QByteArray, QByteArray>> headers;
    // The body as JSON when it parses, else null.
    Json json;
};

struct SimResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    // A redirect's target ("Location"), none for other answers.
    QByteArray location = {};

    static SimResponse json(const Json& value, int status = 200) {
        return {status, QByteArray::fromStdString(value.dump()), "application/json"};
    }
    // The usual refusal of the simulated services: {"success": false, "errorCode", "errorMessage"}.
    static SimResponse refusal(const QString& code, const QString& message);
};

using Handler = std::function<SimResponse(const SimRequest&)>;

class SimulatorServer : public QAbstractHttpServer {
public:
    explicit SimulatorServer(SimulatorState& state);

    void addRoute(const QString& method, const QString& path, Handler handler, bool perService = false);
    // Listens on the loopback address; port 0 takes any free port. Returns the port (0 on failure).
    quint16 start(quint16 port);
    // "http://127.0.0.1:<port>"
    QString baseUrl() const { return _baseUrl; }
    SimulatorState& state() { return _state; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Fault {
        QString path;
        QString errorCode;
        QString errorMessage;
        int httpStatus = 0;
        int delayMs = 0;
        bool drop = false;
        int times = -1;
        int after = 0;
        std::optional<QString> body;
    };

    SimResponse control(const SimRequest& request);
    void record(const SimRequest& request);
    const Handler* findRoute(const QString& method, const QString& path) const;
    std::optional<Fault> takeFault(const QString& path);
    void respond(const QHttpServerRequest& request, QTcpSocket* socket, const SimResponse& response,
                 int delayMs, bool drop);

    SimulatorState& _state;
    QString _baseUrl;
    std::map<std::pair<QString, QString>, Handler> _routes;
    std::map<std::pair<QString, QString>, bool> _perService;
    std::vector<Fault> _faults;
    std::vector<Json> _requests;
    int _sequence = 0;
};

}  // namespace velmora::sim
