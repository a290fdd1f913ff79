// What the benchmarks of the standalone program in its window share: the program started as start-up
// starts it against the simulator (the guided tours hidden), its window on the login page, a login from
// the form up to the workspace with every preset's appearance composed, the logout back to the form, the
// account's presets given images (saved to the service as the preset editor saves them), and whether the
// workspace draws the stamps of the fields placed.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>

#include "bench_support.h"
#include "clients/signing_service/standalone/tarvos_client.h"
#include "clients/signing_service/standalone/tarvos_repository.h"
#include "core/app/app_engine.h"
#include "core/settings/global_settings.h"
#include "core/utils/platform_information.h"
#include "model/signer/standalone/signer.h"
#include "model/store/shared/store_service.h"
#include "shell/app.h"
#include "standalone/login/auth_bloc.h"
#include "standalone_screens/login/auth_form.h"
#include "standalone_screens/login/auth_menu_panel.h"
#include "standalone_screens/login/auth_onboarding.h"
#include "support/run_task.h"
#include "support/simulator_process.h"
#include "support/test_env.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/window/page_navigator.h"
#include "workspace_screens/dialogs/workspace_dialogs.h"
#include "workspace_screens/fields/signing_field.h"
#include "workspace_screens/page/omni_page.h"

namespace velmora::bench {

inline const QString kBenchUser = QStringLiteral("mario.rossi");
inline const QString kBenchPassword = QStringLiteral("Rossi.Test.2026");

// What a benchmark of the program against the simulator sets up once its application is made: its
// stores in a home of the run's own (never the person's), the program's logging, the simulator started and
// the program pointed at it. fail() stops the simulator first: bench::fail leaves without destructors.
class SimulatedProgram {
public:
    explicit SimulatedProgram(const QString& name) : simulator(name) {
        startProgramLogging(_logs.path());
        test::pointProgramAt(simulator.base(), _assets.path());
    }
    [[noreturn]] void fail(const QString& message) {
        simulator.stop();
        bench::fail(message);
    }
    std::function<void(const QString&)> failure() {
        return [this](const QString& message) { fail(message); };
    }

private:
    test::TempHome _home;
    QTemporaryDir _logs;

public:
    test::SimulatorProcess simulator;

private:
    QTemporaryDir _assets;
};

// The program's start as the standalone interface makes it, the guided tours hidden, and what it installs
// before its window: the login page's menu and tour, the workspace's dialogs and preset editor.
inline void startStandaloneProgram() {
    using namespace velmora::standalone;
    test::runTask(AppEngine::instance().init());
    test::runTask(TarvosRepository().discovery());
    shared::StoreService::instance().keyValueStore()->setString(QStringLiteral("hide.tutorial"),
                                                                QStringLiteral("1"));
    Signer::instance().hideTutorial = QStringLiteral("1");
    Signer::instance().autoTutorial = false;
    PlatformInformation::init();
    AppStyle::init();
    installLoginMenu();
    installLoginTour();
    installWorkspaceDialogs();
}

inline bool everyPresetComposed() {
    const auto& presets = standalone::Signer::instance().signatureSettings;
    return !presets.isEmpty() && std::all_of(presets.begin(), presets.end(), [](const auto& preset) {
        return !preset->preference->completeImage.isEmpty();
    });
}

// Every field to sign on the workspace page shows its stamp drawn at its size.
inline bool everyStampDrawn(const standalone::OmniPage& page, int fields) {
    int drawn = 0;
    for (const standalone::SigningField* control : page.findChildren<standalone::SigningField*>())
        if (control->isVisible() && control->fieldState().type == standalone::MySignState::added &&
            control->stampDrawn())
            ++drawn;
    return drawn == fields;
}

// The program's window from the login page on.
class StandaloneWindow {
public:
    explicit StandaloneWindow(std::function<void(const QString&)> fail) : _fail(std::move(fail)) {
        bloc = std::make_shared<standalone::AuthBloc>();
        app = std::make_unique<standalone::App>(bloc);
        app->resize(1280, 860);
        app->show();
        navigator = app->view()->navigator();
        if (!QTest::qWaitFor([&] { return onPage("AuthPage"); }, options().limitMs(10000)))
            _fail(QStringLiteral("the login page did not show"));
    }

    bool onPage(const char* route) const { return navigator->currentRouteName() == QLatin1String(route); }

    // Types the user's name and password into the form (set-up, not timed).
    void typeCredentials() {
        auto* form = navigator->currentPage()->findChild<standalone::AuthForm*>();
        if (!form) _fail(QStringLiteral("no login form"));
        form->useridField()->clear();
        form->passwordField()->clear();
        QTest::keyClicks(form->useridField(), kBenchUser);
        QTest::keyClicks(form->passwordField(), kBenchPassword);
        QCoreApplication::processEvents();
    }
    // Presses Enter on the form and waits for the workspace with every preset's appearance composed; the
    // milliseconds from Enter to there.
    double pressEnterUntilWorkspace() {
        auto* form = navigator->currentPage()->findChild<standalone::AuthForm*>();
        if (!form) _fail(QStringLiteral("no login form"));
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(form->passwordField(), Qt::Key_Enter);
        if (!QTest::qWaitFor([&] { return onPage("OmniPage") && everyPresetComposed(); },
                             options().limitMs(60000)))
            _fail(QStringLiteral("the workspace did not show with its presets composed: %1")
                      .arg(navigator->currentRouteName()));
        return double(clock.nsecsElapsed()) / 1e6;
    }
    void logout() {
        bloc->add<standalone::OnLogoutEvent>();
        if (!QTest::qWaitFor(
                [&] {
                    return onPage("AuthPage") && navigator->currentPage()->findChild<standalone::AuthForm*>();
                },
                options().limitMs(10000)))
            _fail(QStringLiteral("the login page did not come back"));
        QTest::qWait(100);
    }

    std::shared_ptr<standalone::AuthBloc> bloc;
    std::unique_ptr<standalone::App> app;
    PageNavigator* navigator = nullptr;

private:
    std::function<void(const QString&)> _fail;
};

// The account's settings with `count` presets made from its first, each with its own image (`image(i)`
// for the i-th, from 1), saved to the service: what every later login reads.
inline void saveAccountPresetImages(int count, const std::function<QByteArray(int)>& image,
                                    const std::function<void(const QString&)>& fail) {
    using namespace velmora::standalone;
    Signer& signer = Signer::instance();
    signer.userid = kBenchUser;
    signer.password = kBenchPassword;
    const auto account = test::runTask(TarvosRepository().loginAvailable(&signer));
    if (!account.isSuccess()) fail(QStringLiteral("the simulator refused the account"));
    GlobalSettings& settings = GlobalSettings::instance();
    if (!settings.signatures || !settings.signatures->pades ||
        settings.signatures->pades->preferences.isEmpty())
        fail(QStringLiteral("the account's settings hold no preset"));
    SettingPades& pades = *settings.signatures->pades;
    const SettingPadesPreference first = pades.preferences.front();
    pades.preferences.clear();
    pades.images.clear();
    for (int i = 1; i <= count; ++i) {
        SettingPadesPreference preference = first;
        preference.key = QStringLiteral("image-%1").arg(i);
        preference.imgKey = QStringLiteral("picture-%1").arg(i);
        pades.preferences.append(preference);
        pades.images.append({preference.imgKey, QString::fromLatin1(image(i).toBase64())});
    }
    const auto saved = test::runTask(TarvosClient::instance().setSigner(&signer, settings.toBase64Json()));
    if (!saved.isSuccess()) fail(QStringLiteral("the simulator did not take the settings with the images"));
}

}  // namespace velmora::bench
