// Benchmark of logging in to the standalone workspace against the simulator: from Enter pressed on the
// login form (user name and password typed) to the workspace shown with every preset's appearance image
// composed, and a quarter of a second more, with the longest pause of the window's loop over that time
// (the login answer bound, the presets' images composed, the workspace built and painted), over every
// login, the first of the process included: the window's thread's CPU time in that pause, wall time
// beside. What a login needs first (the name and password typed) is done before the span. The reference is
// what the login waits for without a window: its own half-second pause (the form shows it is working) and the
// login call (the same account and settings document from the simulator); the ratio says what the program
// adds. Each round logs out again, back to the login page, untimed. Before that, typing: the password typed
// key by key into the login form, each key painted as the window paints it, against the same keys typed into
// a bare line edit in a window of the same size (the login card is painted around the field at every key and
// every blink of its caret). A second login row has the account's settings hold five presets, each with an
// image at the preset editor's limit (about 8.8 MB of settings at every login). Run by scripts/bench
// (arguments "--runs N" (at most 10 rounds), "--warmups N").
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <vector>

#include "bench_support.h"
#include "core/settings/settings_limits.h"
#include "standalone_session.h"
#include "support/image_ink.h"
#include "support/test_env.h"

using namespace velmora;
using namespace velmora::standalone;
using velmora::test::runTask;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();
    bench::SimulatedProgram program(QStringLiteral("bench_login"));
    const auto fail = program.failure();
    bench::startStandaloneProgram();
    bench::StandaloneWindow window(fail);
    App& app = *window.app;
    PageNavigator* navigator = window.navigator;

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
            for (const QChar key : bench::kBenchPassword) {
                QTest::keyClick(field, key.toLatin1());
                // The window paints what the key changed.
                QCoreApplication::processEvents();
            }
        };
        const bench::PairTimes typing = bench::timePair(
            options, [&] { typeInto(form->passwordField()); }, [&] { typeInto(bareField); });
        bench::Row row(QStringLiteral("Login"),
                       QStringLiteral("typing the password on the login form (%1 keys, each painted)")
                           .arg(bench::kBenchPassword.size()),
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
        window.typeCredentials();
        if (pauses) pauses->start();
        const double ms = window.pressEnterUntilWorkspace();
        QTest::qWait(250);
        if (pauses) pauses->stop();
        window.logout();
        return ms;
    };
    // The login's pause and the login call: the account and its settings document.
    const auto call = [&]() -> double {
        Signer& signer = Signer::instance();
        signer.userid = bench::kBenchUser;
        signer.password = bench::kBenchPassword;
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
                       reference, runs,
                       bench::withPauses(bench::statsOf(ours), bench::statsOf(theirs), pauses));
        row.internal = true;
        row.goalNote = QStringLiteral("information");
        bench::printRow(row);
    };
    loginRow(QStringLiteral("password login to the workspace, presets composed"),
             QStringLiteral("the login's 500 ms pause and its call (account and settings, simulator)"));

    // The account's settings with five presets, each with its own image at the preset editor's limit, saved
    // to the service: about 8.8 MB of settings come back at every login.
    bench::saveAccountPresetImages(
        5, [](int i) { return test::pngOfExactly(SettingsLimits::kMaxImageBytes, quint32(i)); }, fail);
    loginRow(
        QStringLiteral("password login, five presets with a 1 MB image each, composed"),
        QStringLiteral("the login's 500 ms pause and its call (account and 8.8 MB of settings, simulator)"));
    return 0;
}
