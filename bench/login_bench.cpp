// Benchmark of logging in to the standalone workspace against the simulator: from Enter pressed on the
// login form (user name and password typed) to the workspace shown with every preset's appearance image
// composed, and a quarter of a second more, with the longest pause of the window's loop over that time
// (the login answer bound, the presets' images composed, the workspace built and painted), over every
// login, the first of the process included. The reference is what the login waits for without a window:
// its own half-second pause (the form shows it is working) and the login call (the same account and
// settings document from the simulator); the ratio says what the program adds. Each round logs out
// again, back to the login page, untimed. Before that, typing: the password typed key by key into the
// login form, each key painted as the window paints it, against the same keys typed into a bare line edit
// in a window of the same size (the login card is painted around the field at every key and every blink
// of its caret). A second login row has the account's settings hold five presets, each with an image at the
// preset editor's limit (about 8.8 MB of settings at every login).
// Run by scripts/bench (arguments "--runs N" (at most 10 rounds), "--warmups N").
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <vector>

#include "bench_support.h"
#include "clients/signing_service/standalone/tarvos_client.h"
#include "clients/signing_service/standalone/tarvos_repository.h"
#include "core/app/app_engine.h"
#include "core/settings/global_settings.h"
#include "core/settings/settings_limits.h"
#include "core/utils/platform_information.h"
#include "model/signer/standalone/signer.h"
#include "model/store/shared/store_service.h"
#include "shell/app.h"
#include "standalone/login/auth_bloc.h"
#include "standalone_screens/login/auth_form.h"
#include "standalone_screens/login/auth_menu_panel.h"
#include "standalone_screens/login/auth_onboarding.h"
#include "support/image_ink.h"
#include "support/simulator_process.h"
#include "support/test_env.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/window/page_navigator.h"
#include "workspace_screens/dialogs/workspace_dialogs.h"

using namespace velmora;
using namespace velmora::standalone;
using velmora::test::runTask;

namespace {

const QString kUser = QStringLiteral("mario.rossi");
const QString kPassword = QStringLiteral("Rossi.Test.2026");

bool everyPresetComposed() {
    const auto& presets = Signer::instance().signatureSettings;
    return !presets.isEmpty() && std::all_of(presets.begin(), presets.end(), [](const auto& preset) {
        return !preset->preference->completeImage.isEmpty();
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();
    // The program's stores go to a home of the run's own, never the person's.
    test::TempHome home;
    QTemporaryDir logs;
    bench::startProgramLogging(logs.path());

    test::SimulatorProcess sim(QStringLiteral("bench_login"));
    // A failure stops the simulator first: bench::fail leaves without destructors.
    const auto fail = [&sim](const QString& message) {
        sim.stop();
        bench::fail(message);
    };
    QTemporaryDir assets;
    test::pointProgramAt(sim.base(), assets.path());
    // The program's start as the standalone interface makes it, the guided tours hidden.
    runTask(AppEngine::instance().init());
    runTask(TarvosRepository().discovery());
    shared::StoreService::instance().keyValueStore()->setString(QStringLiteral("hide.tutorial"),
                                                                QStringLiteral("1"));
    Signer::instance().hideTutorial = QStringLiteral("1");
    Signer::instance().autoTutorial = false;
    PlatformInformation::init();
    AppStyle::init();
    // What the program installs before its window: the login page's menu and tour, the workspace's
    // dialogs and preset editor.
    installLoginMenu();
    installLoginTour();
    installWorkspaceDialogs();

    auto bloc = std::make_shared<AuthBloc>();
    App app(bloc);
    app.resize(1280, 860);
    app.show();
    PageNavigator* navigator = app.view()->navigator();
    const auto onPage = [&](const char* route) {
        return navigator->currentRouteName() == QLatin1String(route);
    };
    if (!QTest::qWaitFor([&] { return onPage("AuthPage"); }, options.limitMs(10000)))
        fail(QStringLiteral("the login page did not show"));

    // Typing the password, each key painted, on the login form and in a bare window.
    {
        auto* form = navigator->currentPage()->findChild<AuthForm*>();
        if (!form) fail(QStringLiteral("no login form"));
        QWidget bare;
        bare.resize(app.size());
        auto* bareField = new QLineEdit(&bare);
        bareField->setGeometry(500, 400, 280, 40);
        bare.show();
        const auto typeInto = [](QLineEdit* field) {
            field->clear();
            field->setFocus();
            for (const QChar key : kPassword) {
                QTest::keyClick(field, key.toLatin1());
                // The window paints what the key changed.
                QCoreApplication::processEvents();
            }
        };
        const bench::PairTimes typing = bench::timePair(
            options, [&] { typeInto(form->passwordField()); }, [&] { typeInto(bareField); });
        bench::Row row(QStringLiteral("Login"),
                       QStringLiteral("typing the password on the login form (%1 keys, each painted)")
                           .arg(kPassword.size()),
                       QStringLiteral("the login form"), QStringLiteral("a bare line edit in a window"),
                       options.runs, typing);
        row.internal = true;
        row.goalNote = QStringLiteral("information");
        bench::printRow(row);
        app.activateWindow();
        form->passwordField()->clear();
    }

    // One login from the form, timed from Enter to the workspace with its presets composed (and a quarter
    // of a second more, for what comes after); the loop's pauses over that time go to `pauses`.
    const auto login = [&](bench::PauseWatch* pauses) -> double {
        auto* form = navigator->currentPage()->findChild<AuthForm*>();
        if (!form) fail(QStringLiteral("no login form"));
        // Typed, as a person types them (the form reads what is edited).
        form->useridField()->clear();
        form->passwordField()->clear();
        QTest::keyClicks(form->useridField(), kUser);
        QTest::keyClicks(form->passwordField(), kPassword);
        QCoreApplication::processEvents();
        if (pauses) pauses->start();
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(form->passwordField(), Qt::Key_Enter);
        if (!QTest::qWaitFor([&] { return onPage("OmniPage") && everyPresetComposed(); },
                             options.limitMs(20000)))
            fail(QStringLiteral("the workspace did not show with its presets: %1, %2 presets, %3 composed")
                     .arg(navigator->currentRouteName())
                     .arg(Signer::instance().signatureSettings.size())
                     .arg(std::count_if(Signer::instance().signatureSettings.begin(),
                                        Signer::instance().signatureSettings.end(), [](const auto& p) {
                                            return !p->preference->completeImage.isEmpty();
                                        })));
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        QTest::qWait(250);
        if (pauses) pauses->stop();
        bloc->add<OnLogoutEvent>();
        if (!QTest::qWaitFor(
                [&] { return onPage("AuthPage") && navigator->currentPage()->findChild<AuthForm*>(); },
                options.limitMs(10000)))
            fail(QStringLiteral("the login page did not come back"));
        QTest::qWait(100);
        return ms;
    };
    // The login's pause and the login call: the account and its settings document.
    const auto call = [&]() -> double {
        Signer& signer = Signer::instance();
        signer.userid = kUser;
        signer.password = kPassword;
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(500);
        const auto account = runTask(TarvosRepository().loginAvailable(&signer));
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (!account.isSuccess()) fail(QStringLiteral("the simulator refused the account"));
        return ms;
    };

    // One row: logins from the form against the login's pause and call, the longest pause of the window's
    // loop over every timed login.
    const auto loginRow = [&](const QString& caseName, const QString& reference) {
        bench::PauseWatch pauses;
        std::vector<double> ours, theirs;
        const int runs = std::min(options.runs, 10);
        for (int round = 0; round < options.warmups + runs; ++round) {
            const bool timed = round >= options.warmups;
            // Which side goes first alternates.
            double our = 0, their = 0;
            if (round % 2 == 0) {
                our = login(&pauses);
                their = call();
            } else {
                their = call();
                our = login(&pauses);
            }
            if (!timed) continue;
            ours.push_back(our);
            theirs.push_back(their);
        }
        bench::Row row(QStringLiteral("Login"), caseName,
                       QStringLiteral("login form to workspace shown, every preset's image composed"),
                       reference, runs, {bench::statsOf(ours), bench::statsOf(theirs), pauses.longestMs()});
        row.internal = true;
        row.goalNote = QStringLiteral("information");
        bench::printRow(row);
    };
    loginRow(QStringLiteral("password login to the workspace, presets composed"),
             QStringLiteral("the login's 500 ms pause and its call (account and settings, simulator)"));

    // The account's settings with five presets, each with its own image at the preset editor's limit, saved
    // to the service: about 8.8 MB of settings come back at every login.
    {
        call();
        GlobalSettings& settings = GlobalSettings::instance();
        if (!settings.signatures || !settings.signatures->pades ||
            settings.signatures->pades->preferences.isEmpty())
            fail(QStringLiteral("the account's settings hold no preset"));
        SettingPades& pades = *settings.signatures->pades;
        const SettingPadesPreference first = pades.preferences.front();
        pades.preferences.clear();
        pades.images.clear();
        for (int i = 1; i <= 5; ++i) {
            SettingPadesPreference preference = first;
            preference.key = QStringLiteral("image-%1").arg(i);
            preference.imgKey = QStringLiteral("picture-%1").arg(i);
            pades.preferences.append(preference);
            pades.images.append(
                {preference.imgKey,
                 QString::fromLatin1(
                     test::pngOfExactly(SettingsLimits::kMaxImageBytes, quint32(i)).toBase64())});
        }
        const QString text = settings.toBase64Json();
        const auto saved = runTask(TarvosClient::instance().setSigner(&Signer::instance(), text));
        if (!saved.isSuccess())
            fail(QStringLiteral("the simulator did not take the settings with five images"));
    }
    loginRow(
        QStringLiteral("password login, five presets with a 1 MB image each, composed"),
        QStringLiteral("the login's 500 ms pause and its call (account and 8.8 MB of settings, simulator)"));
    return 0;
}
