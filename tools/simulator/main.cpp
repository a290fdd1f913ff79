// The simulator of the remote services: a loopback HTTP server for tests and demonstrations.
//
//   velmora-simulator [--port N] [--state FOLDER]
//
// Port 0 (the default) takes any free port; the address is printed at start as
// "velmora-simulator listening on http://127.0.0.1:<port>". The state folder (default
// "./simulator-state") holds the users file, the test CA and the request log.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#include "calvix_routes.h"
#include "calvix_state.h"
#include "certificate_status_routes.h"
#include "sign_in_routes.h"
#include "simulator_server.h"
#include "tarvos_routes.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                      QStringLiteral("port"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("state"), QStringLiteral("State folder."), QStringLiteral("folder"),
                      QStringLiteral("simulator-state")});
    parser.process(application);

    try {
        velmora::sim::SimulatorState state(parser.value(QStringLiteral("state")));
        velmora::sim::SimulatorServer server(state);
        velmora::sim::registerTarvosRoutes(server);
        velmora::sim::registerSignInRoutes(server);
        velmora::sim::registerCertificateStatusRoutes(server);
        velmora::sim::CalvixState platform(state);
        velmora::sim::registerCalvixRoutes(server, platform);
        const quint16 port =
            server.start(static_cast<quint16>(parser.value(QStringLiteral("port")).toUInt()));
        if (!port) {
            std::fprintf(stderr, "velmora-simulator: cannot listen\n");
            return 1;
        }
        std::printf("velmora-simulator listening on %s\n", server.baseUrl().toUtf8().constData());
        std::fflush(stdout);
        return application.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-simulator: %s\n", e.what());
        return 1;
    }
}
