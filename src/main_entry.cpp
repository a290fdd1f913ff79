// Program entry: brings up the window system and runs the start sequence.
#include <QApplication>
#include <QWidget>

#include "auth/model/signer.h"
#include "engaged_parameters.h"
#include "helpers/bloc/launch.h"
#include "helpers/services/storage/local_preferences.h"
#include "main.h"

namespace {

using velmora::EngagedParameters;
using velmora::Logger;

const Logger& logger() {
    static const Logger l(QStringLiteral("AppEngine.init"));
    return l;
}

// Start steps 4 and 5: the discovery of the remote signing services (the process twin's too when a code
// was given), then the organisation sign-in data with what the discovery found. Until the remote
// signing client exists there is nothing to discover; like a failed discovery, the step logs and
// start-up goes on.
QCoro::Task<> discoverSigningServices(EngagedParameters parameters) {
    VLOG_FINE(logger(), QStringLiteral("DISCOVERY: no remote signing client, nothing discovered"));
    if (parameters.hasCode)
        VLOG_FINE(logger(), QStringLiteral("DISCOVERY.V3: no remote signing client, nothing discovered"));
    if (velmora::AppEngine::instance().oauth2Enable())
        velmora::standalone::Signer::instance().oauth.init(QString(), QString(), QString());
    co_return;
}

// ---- Start steps 6 to 9: window, single instance, look and feel, root -------------------------------
// Placeholder until the window, the single-instance guard and the root shells exist: an empty window of
// the program's size, shown and focused, and the stored theme choice read.
QCoro::Task<> showWindowAndMountRoot(const EngagedParameters& parameters) {
    (void)parameters;
    // 6. The window.
    static QWidget* window = new QWidget;
    window->setMinimumSize(1200, 800);
    window->show();
    window->resize(1200, 800);
    window->activateWindow();
    // 7. Single instance: not yet guarded.
    // 8. Preferences (the stored theme choice).
    velmora::LocalPreferences::init();
    // 9. Root: none yet.
    co_return;
}
// ------------------------------------------------------------------------------------------------------

QCoro::Task<> start(QStringList arguments) {
    auto& engine = velmora::AppEngine::instance();
    try {
        // 2. The core.
        co_await engine.init();
        // 3. The launch parameters.
        EngagedParameters parameters;
        parameters.desktop(arguments);
        engine.setEngagedParameters(parameters);
        parameters.trace();
        // 4. and 5. Remote signing services and organisation sign-in; the window does not wait for them.
        velmora::launch(discoverSigningServices(parameters), logger(), QStringLiteral("DISCOVERY"));
        // 6. to 9.
        co_await showWindowAndMountRoot(parameters);
    } catch (const std::exception& e) {
        // A start-up that cannot go on ends the program, and says why.
        logger().severe(QStringLiteral("START.FAILED: ") + QString::fromUtf8(e.what()));
        QCoreApplication::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The embedded sign-in browser shares the window system's graphics contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // 1. The window system.
    QApplication application(argc, argv);
    velmora::launch(start(application.arguments().mid(1)), logger(), QStringLiteral("START"));
    return application.exec();
}
