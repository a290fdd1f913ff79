// Benchmark of opening the organisation sign-in page: from the press on the card's sign-in button to the
// first navigation request of the sign-in page (the login controller's state, the root's new login page,
// the card's sign-in area, the embedded browser loading the authorisation address), as a ratio to a bare
// browser view that loads the same address in the same run. Both use the one sign-in browser profile,
// made before the first measurement, as the program makes it once. The authorisation address points at a
// local port that accepts and never answers, so nothing leaves this machine and only the way to the
// first navigation request is timed.
// Run by scripts/bench (arguments "--runs N", "--warmups N"); the two sides alternate.
#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "bench_support.h"
#include "core/logging/logger.h"
#include "core/settings/environment_properties.h"
#include "model/signer/standalone/signer.h"
#include "shell/app.h"
#include "standalone/login/auth_bloc.h"
#include "standalone_screens/login/oauth_form.h"
#include "standalone_screens/login/oauth_page.h"
#include "standalone_screens/login/sign_in_browser.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/window/page_navigator.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

// A bare page that notes when its first navigation request comes, then lets nothing load.
class TimedPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    qint64 firstRequestNs = -1;
    QElapsedTimer* clock = nullptr;

protected:
    bool acceptNavigationRequest(const QUrl&, NavigationType, bool) override {
        if (firstRequestNs < 0 && clock) firstRequestNs = clock->nsecsElapsed();
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
#ifdef Q_OS_UNIX
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();
    QTemporaryDir logs;
    bench::startProgramLogging(logs.path());

    // A port that takes connections and never answers.
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost, 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
    EnvironmentProperties::instance().oauth2Enable = QStringLiteral("true");
    SignerOauth& oauth = Signer::instance().oauth;
    oauth.authority = base + QStringLiteral("/organizations");
    oauth.clientId = QStringLiteral("bench-client");
    oauth.scope = QStringLiteral("openid profile");
    oauth.redirectUri = base + QStringLiteral("/signin/redirect");
    AppStyle::init();

    // The decision logs each navigation request: its first line after the press is the moment measured.
    QElapsedTimer clock;
    qint64 requestNs = -1;
    Logger::addRecordListener([&](const LogRecord& record) {
        if (requestNs < 0 && record.message.startsWith(QLatin1String("REDIRECT: ")))
            requestNs = clock.nsecsElapsed();
    });

    // The sign-in browser module is loaded and the profile made once, before anything is timed.
    SignInBrowser::setModuleFolderForTests(QStringLiteral(VELMORA_SIGN_IN_MODULE_DIR));
    auto* profile = qobject_cast<QWebEngineProfile*>(OauthForm::profile());
    if (!profile) bench::fail(QStringLiteral("the sign-in browser module did not load"));

    auto bloc = std::make_shared<AuthBloc>();
    standalone::App app(bloc);
    app.resize(1200, 800);
    app.show();
    PageNavigator* navigator = app.view()->navigator();
    if (!QTest::qWaitFor([&] { return navigator->currentPage()->findChild<OauthPage*>(); }, 5000))
        bench::fail(QStringLiteral("the login page did not show the organisation card"));

    // One round: the press on the card's button, back to the card, then the bare view (or the other way
    // round: the first side alternates).
    const auto pressCard = [&]() -> double {
        auto* card = navigator->currentPage()->findChild<OauthPage*>();
        requestNs = -1;
        clock.start();
        QTest::mouseClick(card->signInButton(), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return requestNs >= 0; }, 20000))
            bench::fail(QStringLiteral("no navigation request after the press"));
        const double ms = static_cast<double>(requestNs) / 1e6;
        bloc->add<OnLogoutEvent>();
        if (!QTest::qWaitFor(
                [&] {
                    return navigator->currentPage()->findChild<OauthPage*>() &&
                           !navigator->currentPage()->findChild<OauthForm*>();
                },
                5000))
            bench::fail(QStringLiteral("the card did not come back"));
        QTest::qWait(100);
        return ms;
    };
    const auto loadBare = [&]() -> double {
        QWebEngineView view;
        auto* page = new TimedPage(profile, &view);
        page->clock = &clock;
        view.setPage(page);
        view.resize(1200, 760);
        view.show();
        const QUrl address(oauth.urlAuthorizeLogon());
        clock.start();
        view.load(address);
        if (!QTest::qWaitFor([&] { return page->firstRequestNs >= 0; }, 20000))
            bench::fail(QStringLiteral("the bare view made no navigation request"));
        const double ms = static_cast<double>(page->firstRequestNs) / 1e6;
        QTest::qWait(100);
        return ms;
    };

    std::vector<double> ours;
    std::vector<double> bare;
    for (int round = 0; round < options.warmups + options.runs; ++round) {
        const bool oursFirst = round % 2 == 0;
        const double first = oursFirst ? pressCard() : loadBare();
        const double second = oursFirst ? loadBare() : pressCard();
        if (round < options.warmups) continue;
        ours.push_back(oursFirst ? first : second);
        bare.push_back(oursFirst ? second : first);
    }
    bench::printRow({QStringLiteral("Sign-in page"),
                     QStringLiteral("press to first navigation request"),
                     QStringLiteral("card press, state, new login page, browser load"),
                     QStringLiteral("bare browser view load"),
                     options.runs,
                     {bench::statsOf(ours), bench::statsOf(bare)}});
    return 0;
}
