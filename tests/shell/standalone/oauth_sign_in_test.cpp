// The organisation sign-in in the real embedded browser against the simulator's stand-in: the card, the
// sign-in page, the stand-in's button pressed with the mouse, the redirect intercepted, logged in. Every
// request the browser makes is recorded: none may leave this machine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include "support/qt_wait.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "clients/signing_service/standalone/tarvos_repository.h"
#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/localization/locale_service.h"
#include "core/platform/finder_channel.h"
#include "core/settings/environment_properties.h"
#include "core/utils/platform_information.h"
#include "core/utils/thread_handoff.h"
#include "model/signer/standalone/signer.h"
#include "model/store/shared/store_service.h"
#include "shell/app.h"
#include "standalone/login/auth_bloc.h"
#include "standalone/login/entra_navigation_decision.h"
#include "standalone_screens/login/oauth_form.h"
#include "standalone_screens/login/oauth_page.h"
#include "standalone_screens/login/sign_in_browser.h"
#include "support/service_reset.h"
#include "support/simulator_process.h"
#include "support/test_env.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/window/page_navigator.h"

using namespace velmora;
using namespace velmora::standalone;

// Under AddressSanitizer (scripts/sanitize): QtWebEngine's own code frees some of its objects with a size
// other than their type's, which the check of sized deletes stops at whenever the browser closes. The
// check is off in this test program (the one whose tests open the browser); every other check stays on.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}

namespace {

class RecordingInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    void interceptRequest(QWebEngineUrlRequestInfo& info) override { requested << info.requestUrl(); }
    QList<QUrl> requested;
};

class SilentSignInHost : public HostChannel {
public:
    SilentSignInHost() : HostChannel("quiet") {}
    QCoro::Task<QVariant> invokeMethod(QString, QVariant) override { co_return QVariant(); }
};

// The element's box in the page, in the view's coordinates (empty until the page has it).
QRect elementRect(QWebEngineView* view, const QString& id) {
    QRect box;
    bool answered = false;
    view->page()->runJavaScript(
        QStringLiteral("(function(){var e=document.getElementById('%1'); if(!e) return [];"
                       "var r=e.getBoundingClientRect(); return [r.left,r.top,r.width,r.height];})()")
            .arg(id),
        [&](const QVariant& result) {
            const QVariantList r = result.toList();
            if (r.size() == 4) box = QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
            answered = true;
        });
    if (!QTest::qWaitFor([&] { return answered; }, 5000)) return {};
    return box;
}

void shoot(QWidget* widget, const QString& name) {
    QApplication::processEvents();
    widget->grab().save(test::testOutputDir("oauth_sign_in") + "/" + name + ".png");
}

}  // namespace

using OauthSignIn = test::ServicesTest;

TEST_F(OauthSignIn, StandInSignInLogsTheUserIn) {
#ifdef VELMORA_THREAD_SANITIZER
    // The browser engine's threads, built without frame pointers or the sanitizer, share memory under
    // locks the sanitizer cannot see, and their stacks cannot be walked to tell their reports apart.
    GTEST_SKIP() << "the browser engine cannot run under ThreadSanitizer";
#endif
#ifdef Q_OS_UNIX
    // The browser engine refuses to run its sandbox as root; only this test process runs it without.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    test::TempHome home;
    SilentSignInHost host;
    FinderChannel::setForTests(&host);
    test::SimulatorProcess sim(QStringLiteral("oauth_sign_in"));
    QTemporaryDir assets;
    test::pointProgramAt(
        sim.base(), assets.path(),
        "oauth2.enable=true\noauth2.realm=simulator-realm\noauth2.clientid=simulator-client\n");
    PlatformInformation::init();
    AppEngine::setRevisionForTests(QStringLiteral("1.0.0.1"));
    shared::StoreService::instance().init();
    shared::StoreService::instance().initStorage();
    // The store filled the signer and its settings: the sign-in starts from their first state.
    Signer::resetForTests();
    SignerSettings::resetForTests();
    test::runTask(TarvosRepository().discovery());
    Signer::instance().oauth.init(oauth2Authority, oauth2Scope, oauth2RedirectUri);
    ASSERT_TRUE(Signer::instance().oauth.authority.startsWith(sim.base()))
        << Signer::instance().oauth.authority.toStdString() << " " << sim.base().toStdString();
    QTemporaryDir browserFolder;
    webViewEnvironment = WebViewEnvironment{browserFolder.path()};
    RecordingInterceptor interceptor;
    SignInBrowser::setModuleFolderForTests(QStringLiteral(VELMORA_SIGN_IN_MODULE_DIR));
    auto* profile = qobject_cast<QWebEngineProfile*>(OauthForm::profile());
    ASSERT_TRUE(profile) << "the sign-in browser module did not load";
    profile->setUrlRequestInterceptor(&interceptor);
    AppStyle::init();

    {
        standalone::App app;
        app.resize(1200, 800);
        app.show();
        PageNavigator* navigator = app.view()->navigator();
        VTRY_VERIFY(navigator->currentPage()->findChild<OauthPage*>());
        auto* card = navigator->currentPage()->findChild<OauthPage*>();
        shoot(&app, "oauth-card");

        QTest::mouseClick(card->signInButton(), Qt::LeftButton);
        VTRY_VERIFY(navigator->currentPage()->findChild<OauthForm*>());
        OauthForm* form = navigator->currentPage()->findChild<OauthForm*>();
        auto* view = qobject_cast<QWebEngineView*>(form->view());
        ASSERT_TRUE(view);
        VTRY_COMPARE_WITH_TIMEOUT(view->url().path(), QString("/simulator-tenant/login"), 30000);
        EXPECT_EQ(Signer::instance().oauth.tenant, "simulator-tenant");

        // The stand-in's button, found in the page and pressed with the mouse.
        QRect button;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                button = elementRect(view, "signin");
                return button.width() > 0;
            },
            10000));
        QTest::qWait(300);  // the page's first frame
        shoot(&app, "oauth-sign-in-page");
        QWidget* target = view->focusProxy() ? view->focusProxy() : view;
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, button.center());

        VTRY_COMPARE_WITH_TIMEOUT(navigator->currentRouteName(), QString("OmniPage"), 30000);
        shoot(&app, "oauth-logged-in");
    }

    EXPECT_EQ(Signer::instance().givenName, "Mario");
    EXPECT_EQ(Signer::instance().oauth.sentState, "");
    QStringList tokenCalls;
    QStringList redirects;
    for (const auto& r : sim.requests()) {
        const QString path = QString::fromStdString(r["path"].get<std::string>());
        if (path.endsWith("/ms/v2/signature/identity/token")) tokenCalls << path;
        if (path.startsWith("/signin/redirect")) redirects << path;
    }
    EXPECT_EQ(tokenCalls.size(), 1);
    EXPECT_TRUE(redirects.isEmpty()) << "the redirect was loaded";
    ASSERT_FALSE(interceptor.requested.isEmpty());
    for (const QUrl& url : interceptor.requested) {
        EXPECT_EQ(url.host(), "127.0.0.1") << url.toString().toStdString();
        EXPECT_NE(url.path(), "/signin/redirect");
    }

    profile->setUrlRequestInterceptor(nullptr);
    FinderChannel::setForTests(nullptr);
    qunsetenv("VELMORA_ASSETS_DIR");
    webViewEnvironment.reset();
}

// Without the browser module the page says the sign-in is not available, in the chosen language.
TEST_F(OauthSignIn, WithoutTheBrowserModuleThePageSaysSoInTheChosenLanguage) {
    test::TempHome home;
    QTemporaryDir emptyFolder;
    SignInBrowser::setModuleFolderForTests(emptyFolder.path());
    ASSERT_TRUE(test::runTask(LocaleService::instance().change(LanguageTypes::italiano)));
    OauthForm form(nullptr);
    EXPECT_EQ(form.view(), nullptr);
    auto* label = form.findChild<QLabel*>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QString::fromUtf8("L'accesso aziendale non è disponibile."));
    LocaleService::resetForTests();
}
