// Program entry: brings up the window system and runs the start sequence.
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "clients/signing_service/process/tarvos_repository.h"
#include "clients/signing_service/standalone/tarvos_repository.h"
#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/app/globals.h"
#include "core/bloc/launch.h"
#include "core/brand/brand_image.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger_manager.h"
#include "core/platform/end_requests.h"
#include "core/platform/file_system.h"
#include "core/platform/finder_channel.h"
#include "core/platform/single_instance.h"
#include "core/settings/environment_properties.h"
#include "core/storage/data_folder.h"
#include "core/storage/key_value_store.h"
#include "core/storage/local_preferences.h"
#include "model/signer/standalone/signer.h"
#include "model/signer/standalone/signer_settings.h"
#include "process_screens/signing_page/run_close_guard.h"
#include "process_screens/viewer_overlays/field_page.h"
#include "process_screens/viewer_overlays/pdf_viewer_buttom_thumb.h"
#include "shell/app.h"
#include "shell/app_v3.h"
#include "standalone/login/auth_bloc.h"
#include "standalone_screens/login/auth_menu_panel.h"
#include "standalone_screens/login/auth_onboarding.h"
#include "viewkit/pdf_viewer/pdf_viewer_widget_factory.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/theme/theme_customizer.h"
#include "viewkit/widgets/bloc_provider.h"
#include "viewkit/window/app_window.h"
#include "viewkit/window/qt_file_dialogs.h"
#include "viewkit/window/start_refusal_window.h"
#include "workspace_screens/dialogs/workspace_dialogs.h"
#include "workspace_screens/fields/signing_field.h"

namespace {

using velmora::EngagedParameters;
using velmora::Logger;

const Logger& logger() {
    static const Logger l(QStringLiteral("AppEngine.init"));
    return l;
}

// The program's window once start-up made it.
QPointer<velmora::AppWindow> g_window;
// The window of a start that cannot run, while it is shown.
QPointer<QWidget> g_refusal;
// The single-instance guard of this process (start step 7).
velmora::SingleInstance* g_guard = nullptr;

// Start steps 4 and 5: the discovery of the remote signing services (the process twin's too when a code
// was given), then the organisation sign-in data with what the discovery found. A discovery never fails:
// it logs and falls back to the built-in service.
QCoro::Task<> discoverSigningServices(EngagedParameters parameters) {
    velmora::standalone::TarvosRepository repository;
    auto discovery = repository.discovery();
    co_await std::move(discovery);
    if (parameters.hasCode) {
        velmora::process::TarvosRepository processRepository;
        auto processDiscovery = processRepository.discovery();
        co_await std::move(processDiscovery);
    }
    if (velmora::AppEngine::instance().oauth2Enable())
        velmora::standalone::Signer::instance().oauth.init(velmora::oauth2Authority, velmora::oauth2Scope,
                                                           velmora::oauth2RedirectUri);
}

#ifdef __GLIBC__
// Start-up frees much of what it allocated (styles applied to every widget, fonts and images read once,
// the first frame drawn), and the C library keeps freed memory for later allocations unless asked to hand
// its free pages back: it is asked once, when the window's first frame is drawn.
class FreedMemoryReturn : public QObject {
public:
    explicit FreedMemoryReturn(QWidget* window) : QObject(window), _window(window) {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == _window) {
            qApp->removeEventFilter(this);
            // Once the frame is drawn and the events it queued are handled.
            QTimer::singleShot(1000, this, [this] {
                malloc_trim(0);
                deleteLater();
            });
        }
        return false;
    }

private:
    QWidget* _window;
};
#endif

// ---- Start step 7: the single instance, ahead of the core's start-up ---------------------------------
// Claim, then look, before anything of the core's start-up: a start that only hands its file over makes,
// writes, prunes and cleans up nothing. A standalone start takes the instance lock first; holding it, it is
// the instance and listens at once. Else it hands its arguments to the instance (a relative path made
// absolute here, where it was given) and ends before its own window appears. A process launch (key=value
// parameters) is never handed over: it runs its own instance, since the running one would take a parameter
// for a file; it receives hand-overs only when no other instance runs. The hand-overs of later starts are
// taken from here on: a hand-over's first argument is the file to open (only an existing regular file is
// taken), and the window, once there, comes to the front. The data folder holds the instance lock; it is
// the one thing made before the turn is known (when it is missing, no copy runs).
velmora::SingleInstance::Turn takeInstanceTurn(bool standalone, QString* listenError) {
    using velmora::SingleInstance;
    velmora::platform::makeUserOnlyFolder(velmora::dataFolderOfHome());
    g_guard = new SingleInstance(SingleInstance::defaultServerName(), SingleInstance::defaultLockPath());
    if (standalone) {
        const QStringList arguments = QCoreApplication::arguments().mid(1);
        const SingleInstance::Turn turn =
            g_guard->takeTurn(SingleInstance::absoluteArguments(arguments, QDir::currentPath()));
        if (turn != SingleInstance::Turn::instance) return turn;
    }
    QObject::connect(g_guard, &SingleInstance::argumentsReceived, [](const QStringList& received) {
        velmora::AppEngine::openAsStart(received);
        if (g_window) g_window->bringToFront();
    });
    // A socket that cannot be made is an error of its own: the program runs, but files opened with it
    // meanwhile cannot reach it (told once the log is open).
    if (!g_guard->listen()) *listenError = g_guard->listenError();
    return SingleInstance::Turn::instance;
}

// A start that is not the instance ends with its own code. One that handed its arguments over just ends;
// one that cannot run says why in the running copy's day log (nothing else of the logs is touched), on the
// console and in a small window, in the person's stored language, and ends once that window is closed.
QCoro::Task<> endStartThatIsNotTheInstance(velmora::SingleInstance::Turn turn) {
    using namespace velmora;
    if (turn == SingleInstance::Turn::handed) {
        consoleLine(QStringLiteral("SINGLE.INSTANCE: arguments handed to the running instance"));
        // Queued: the event loop may not run yet, and an exit asked before it is lost.
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        co_return;
    }
    const bool running = turn == SingleInstance::Turn::notAnswering;
    const int code = running ? SingleInstance::kNotAnsweringExitCode : SingleInstance::kNoLockExitCode;
    const QString errorCode =
        running ? QStringLiteral("SINGLE.INSTANCE.NOT.ANSWERING") : QStringLiteral("SINGLE.INSTANCE.NO.LOCK");
    const QString told =
        running ? QStringLiteral(
                      "a copy of the program is already running for this data folder and does not "
                      "answer; this start ends. Close that copy, or wait for it, and start again.")
                : QStringLiteral(
                      "no instance lock can be taken, so this start cannot make sure it is the only "
                      "copy for its data folder, and ends: ") +
                      g_guard->lockError();
    LoggerManager::instance().join(dataFolderOfHome() + QStringLiteral("/logs"));
    installRootLogListener();
    logger().severe(errorCode + QStringLiteral(": ") + told);
    std::fprintf(stderr, "%s: %s\n", errorCode.toUtf8().constData(), told.toUtf8().constData());

    // The stored language, read and left as it is.
    KeyValueStore store(dataFolderOfHome() + QStringLiteral("/store.json"));
    try {
        store.open();
    } catch (const StoreException& e) {
        // The default language then.
        logger().info(e.code() + QLatin1Char('-') + e.message());
    }
    auto& settings = standalone::SignerSettings::instance();
    settings.setLanguage(store.getString(QStringLiteral("language")).value_or(QString()));
    auto language = LocaleService::instance().change(settings.selectedLanguage);
    co_await std::move(language);
    AppStyle::init();
    const QString brand = LocaleService::translate(QStringLiteral("label.brand.name"));
    const QString key =
        running ? QStringLiteral("start.refused.running") : QStringLiteral("start.refused.nolock");
    auto* window =
        new StartRefusalWindow(LocaleService::translateParams(key + QStringLiteral(".title"), {brand}),
                               LocaleService::translateParams(key, {brand, g_guard->lockError()}), errorCode);
    g_refusal = window;
    // Only its closing ends the program, with this start's code.
    qApp->setQuitOnLastWindowClosed(false);
    QObject::connect(window, &QDialog::finished, qApp, [code] { QCoreApplication::exit(code); });
    window->showInFront();
}
// ------------------------------------------------------------------------------------------------------

// ---- Start steps 6, 8 and 9: window, look and feel, root -------------------------------------------------
// The window of the program's size, the stored theme choice and the styles, then the root shell of the
// chosen interface.
QCoro::Task<> showWindowAndMountRoot(const EngagedParameters& parameters) {
    using namespace velmora;
    // 6. The window: normal title bar and buttons, a taskbar entry, 1200 x 800 and never smaller unless
    // the screen is. It is shown once its root page is in place (step 9), so its first frame holds it.
    static AppWindow* window = new AppWindow;
    // From here on the system's requests to end the program close the window, as the person would.
    g_window = window;
    window->setWindowIcon(BrandImage::icon(BrandImage::instance().pngIco32));
    if (auto* finder = dynamic_cast<FinderChannel*>(&FinderChannel::instance()))
        finder->setStartArguments(QCoreApplication::arguments().mid(1));

    // 8. Preferences (the stored theme choice), styles, theme.
    ThemeCustomizer::fromJSON(LocalPreferences::init());
    AppStyle::init();
    co_await ThemeCustomizer::init();

    // 9. The root of the chosen interface, then the window shows. Each shell creates its own start-up
    // controller.
    QWidget* root;
    if (parameters.legacy)
        root = new BlocProviderBase(
            nullptr, [] { return std::make_shared<standalone::AuthBloc>(); }, new standalone::App);
    else
        root = new process::AppV3;
    window->open(root);
#ifdef __GLIBC__
    new FreedMemoryReturn(window);
#endif
    // A completion run is never cut by closing the window.
    if (!parameters.legacy) new process::RunCloseGuard(window);
}
// ------------------------------------------------------------------------------------------------------

QCoro::Task<> start(QStringList arguments) {
    auto& engine = velmora::AppEngine::instance();
    try {
        // 7, first half: the instance's turn. Only whether the start is the standalone one is read of the
        // arguments here; their parse, which reads the environment values, waits for the core.
        EngagedParameters choice;
        choice.desktop(arguments);
        QString listenError;
        const auto turn = takeInstanceTurn(choice.legacy, &listenError);
        if (turn != velmora::SingleInstance::Turn::instance) {
            auto ending = endStartThatIsNotTheInstance(turn);
            co_await std::move(ending);
            co_return;
        }
        // 2. The core.
        co_await engine.init();
        if (!listenError.isEmpty())
            logger().severe(
                QStringLiteral("SINGLE.INSTANCE.SOCKET.ERROR: no hand-over can reach this instance: ") +
                listenError);
        // 3. The launch parameters.
        EngagedParameters parameters;
        parameters.desktop(arguments);
        engine.setEngagedParameters(parameters);
        parameters.trace();
        // 4. and 5. Remote signing services and organisation sign-in; the window does not wait for them.
        velmora::launch(discoverSigningServices(parameters), logger(), QStringLiteral("DISCOVERY"));
        // 6. to 9.
        auto call = showWindowAndMountRoot(parameters);
        co_await std::move(call);
    } catch (const std::exception& e) {
        // A start-up that cannot go on ends the program, and says why.
        logger().severe(QStringLiteral("START.FAILED: ") + QString::fromUtf8(e.what()));
        QCoreApplication::exit(1);
    }
}

// The organisation sign-in's embedded browser needs the window system's graphics contexts shared, and Qt
// takes that choice before the window system starts, so the environment values are read for it here
// (start-up reads them again, and reports a failure to read them). Shared contexts load the GL driver at
// start: tens of megabytes and a later first window.
bool organisationSignInEnabled() {
    velmora::EnvironmentProperties properties;
    try {
        properties.loadFromAsset();
    } catch (const std::exception&) {
        return false;
    }
    return properties.oauth2Enable == QLatin1String("true");
}

}  // namespace

int main(int argc, char** argv) {
    // Every folder of the program lies under the home folder. Without HOME, Qt would give the file-system
    // root in its place: the home then comes from the system's user database, or the program stops here.
    if (!velmora::platform::ensureHomeVariable()) {
        std::fprintf(stderr,
                     "START.FAILED: HOME is unset and the system's user database gives no home folder for "
                     "this user; set HOME to the user's home folder and start again.\n");
        return 1;
    }
    // Without the sign-in nothing of the program draws with GL. The sign-in browser (Qt WebEngine, in a
    // module loaded when the sign-in opens) needs shared contexts, which must be asked for before the
    // application is made. Without the sign-in, the X11 window system can be told to leave GL out (unless
    // the user chose a GL integration); it reads that once, at its start, so programs this one opens do
    // not inherit it. Other window systems have no such switch.
    const bool signIn = organisationSignInEnabled();
    const QByteArray glIntegration = QByteArrayLiteral("QT_XCB_GL_INTEGRATION");
    const bool leaveGlOut = !signIn && qEnvironmentVariableIsEmpty(glIntegration.constData());
    if (signIn) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (leaveGlOut) qputenv(glIntegration.constData(), "none");
    // 1. The window system.
    QApplication application(argc, argv);
    if (leaveGlOut) qunsetenv(glIntegration.constData());
    velmora::QtFileDialogs fileDialogs;
    velmora::FileDialogs::install(&fileDialogs);
    // The document services of both interfaces make their viewers through this factory.
    velmora::PdfViewerFactory::install(std::make_shared<velmora::PdfViewerWidgetFactory>());
    // The signature field control over the pages, one per field.
    velmora::standalone::SigningFieldFactory fieldControls;
    velmora::standalone::WorkspaceSeams::setFieldControlFactory(&fieldControls);
    // What the process viewers lay over their pages: a view per field and the wizard button.
    velmora::process::FieldPageFactory fieldViews;
    velmora::process::FieldViewFactory::install(&fieldViews);
    velmora::process::PdfViewerButtomThumbFactory wizardButtons;
    velmora::process::WizardButtonFactory::install(&wizardButtons);
    // The login page's menu and guided tour.
    velmora::standalone::installLoginMenu();
    velmora::standalone::installLoginTour();
    // The workspace page's profile and settings dialogs.
    velmora::standalone::installWorkspaceDialogs();
    // The system's requests to end the program (SIGTERM, SIGINT, SIGHUP; the console's close on
    // Windows) end it through the event loop, so the end runs what a normal end runs (the temporary
    // copies discarded, the journal closed); until the window exists, a request quits at once.
    velmora::platform::EndRequests::instance().listen();
    QObject::connect(&velmora::platform::EndRequests::instance(), &velmora::platform::EndRequests::requested,
                     &application, [] {
                         velmora::AppWindow::endLikeClose(g_window ? static_cast<QWidget*>(g_window.data())
                                                                   : g_refusal.data());
                     });
    velmora::launch(start(application.arguments().mid(1)), logger(), QStringLiteral("START"));
    return application.exec();
}
