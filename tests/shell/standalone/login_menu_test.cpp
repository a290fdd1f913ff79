// The login menu (model and panel), the login settings dialog with the settings page, and the
// information dialog, driven with the mouse over the standalone root. Each screen is written under
// build/test-output/login_menu/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "core/platform/browser_opener.h"
#include "core/platform/finder_channel.h"
#include "core/settings/installation_settings.h"
#include "core/storage/key_value_store.h"
#include "core/utils/platform_information.h"
#include "model/signer/standalone/signer.h"
#include "model/store/shared/store_service.h"
#include "shell/app.h"
#include "standalone/login/auth_bloc.h"
#include "standalone_screens/login/auth_form.h"
#include "standalone_screens/login/auth_menu.h"
#include "standalone_screens/login/auth_menu_panel.h"
#include "standalone_screens/login/auth_page.h"
#include "standalone_screens/login/info_mobile_modal.h"
#include "standalone_screens/login/settings_modal.h"
#include "standalone_screens/settings/settings_page.h"
#include "support/fake_file_dialogs.h"
#include "support/log_archive.h"
#include "support/qt_wait.h"
#include "support/service_reset.h"
#include "support/standalone_fakes.h"
#include "support/test_env.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/widgets/custom_pop_menu.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/window/page_navigator.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

void changeLanguage(LanguageTypes language) {
    test::runTask([language]() -> QCoro::Task<> {
        auto change = LocaleService::instance().change(language);
        co_await std::move(change);
    }());
}

class LoginMenuTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        FinderChannel::setForTests(&host);
        BrowserOpener::setForTests(&browser);
        shared::StoreService::instance().init();
        shared::StoreService::instance().initStorage();
        PlatformInformation::init();
        changeLanguage(LanguageTypes::english);
        AppStyle::init();
        installLoginMenu();
    }
    void TearDown() override {
        FinderChannel::setForTests(nullptr);
        BrowserOpener::setForTests(nullptr);
        Logger::setRootLevel(Level::Fine);
        ServicesTest::TearDown();
    }

    static void shoot(QWidget* widget, const QString& name) {
        QApplication::processEvents();
        widget->window()->grab().save(test::testOutputDir("login_menu") + "/" + name + ".png");
    }
    // The standalone root on its login page.
    void showRoot(int width = 1200) {
        app = std::make_unique<App>(bloc);
        app->resize(width, 800);
        app->show();
        VTRY_COMPARE(app->view()->navigator()->currentRouteName(), QString("AuthPage"));
        QApplication::processEvents();
    }
    AuthPage* page() const { return app->findChild<AuthPage*>(); }
    template <typename T = QWidget>
    T* find(const QString& name) const {
        return app->findChild<T*>(name);
    }
    void click(QWidget* widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QApplication::processEvents();
    }
    // Opens the login menu from the settings button and chooses one entry.
    void choose(const QString& key) {
        VTRY_VERIFY(!find("AuthMenuPanel"));  // the last popup is gone
        click(find("LoginSettingsButton"));
        VTRY_VERIFY(find("AuthMenuPanel"));
        click(find("AuthMenuItem:" + key));
    }

    test::QuietHost host;
    test::RecordingBrowser browser;
    test::TempHome home;
    test::FakeFileDialogs dialogs;
    std::shared_ptr<AuthBloc> bloc = std::make_shared<AuthBloc>();
    std::unique_ptr<App> app;
};

}  // namespace

TEST_F(LoginMenuTest, MenuIsRebuiltInTheCurrentLanguage) {
    AuthMenus& menus = AuthMenus::instance();
    menus.reset();
    menus.reset();
    using T = AuthMenuStructType;
    QList<T> types;
    QStringList keys, labels;
    for (const AuthMenuStruct& entry : menus.menu) {
        types << entry.type;
        keys << entry.key;
        labels << entry.label;
    }
    EXPECT_EQ(types, (QList<T>{T::title, T::item, T::item, T::divider, T::title, T::item, T::item}));
    EXPECT_EQ(keys, (QStringList{"", "auth.en", "auth.it", "", "", "settings", "support"}));
    EXPECT_EQ(labels, (QStringList{"Language", "English", "Italiano", "", "Tools", "Settings", "Support"}));
    EXPECT_EQ(menus.menu[3].backgroundColor(), QColor(Qt::transparent));
    EXPECT_EQ(menus.menu[5].backgroundColor(), QColor(0xFF1E8B3C));
    EXPECT_EQ(menus.menu[5].color(), QColor(0xFF6E6F71));
    EXPECT_EQ(menus.menu[5].splashColor(), QColor(0xFF83BC54));

    // The root rebuilds the menu after a language change: the menu's own texts follow it, the language
    // names stay as they are.
    showRoot();
    choose("auth.it");
    VTRY_COMPARE(LocaleService::instance().currentLanguage(), LanguageTypes::italiano);
    VTRY_COMPARE(menus.menu[0].label, QString("Lingua"));
    EXPECT_EQ(menus.menu.size(), 7);
    EXPECT_EQ(menus.menu[1].label, "English");
    EXPECT_EQ(menus.menu[5].label, "Impostazioni");
    EXPECT_EQ(app->view()->navigator()->currentRouteName(), "AuthPage");
    click(find("LoginSettingsButton"));
    VTRY_VERIFY(find("AuthMenuPanel"));
    shoot(app.get(), "login-menu-italian");
    click(find("LoginSettingsButton"));  // closes the popup
}

TEST_F(LoginMenuTest, SettingsDialogOpensOverTheFormAndSupportReachesTheOpener) {
    Signer::instance().settings().supportUrl = "https://support.example.test/help";
    showRoot();
    auto* form = page()->findChild<AuthForm*>();
    QTest::keyClicks(form->useridField(), "mario.rossi");
    choose("settings");
    VTRY_VERIFY(!find("AuthMenuPanel"));  // the popup closed
    // Held through a QPointer: a later login state may replace the page, and the dialog with it.
    QPointer<SettingsModal> modal = page()->settingsModal();
    VTRY_VERIFY(modal->isShowing());
    EXPECT_TRUE(modal->isVisible());
    EXPECT_EQ(modal->card()->geometry(), page()->rect().adjusted(210, 120, -210, -200));
    shoot(app.get(), "settings-dialog-information");

    click(find("SettingsModalClose"));
    VTRY_VERIFY(!modal->isShowing());
    EXPECT_FALSE(modal->isVisible());
    form = page()->findChild<AuthForm*>();
    EXPECT_EQ(form->useridField()->text(), "mario.rossi");

    // Any other login state closes the dialog.
    choose("settings");
    VTRY_VERIFY(modal->isShowing());
    bloc->add<OnAuthenticationEvent>();
    // The failed login puts a new page in place of this one: the dialog is closed or gone with its page,
    // and the page now shown has no dialog open.
    VTRY_VERIFY(!modal || !modal->isShowing());
    VTRY_VERIFY(!page()->settingsModal()->isShowing());

    choose("support");
    VTRY_COMPARE(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0].host(), "support.example.test");
}

TEST_F(LoginMenuTest, SettingsPageSetsTheLogLevelAndDownloadsTheArchive) {
    const QString key = "0123456789abcdefghijklmnopqrstuv";
    const QString nonce = "ponmlkjihgfedcba";
    InstallationSettings::instance().logArchiveKey = key;
    InstallationSettings::instance().logArchiveNonce = nonce;
    test::writeFile(home.path() + "/.velmora/logs/2026-03-01-log.txt", "FINE a line\n");
    showRoot();
    bloc->add<OnSettingsDialogEvent>();
    SettingsModal* modal = page()->settingsModal();
    VTRY_VERIFY(modal->isShowing());
    SettingsPage* settings = modal->page();
    click(find("SettingsTab:log"));
    EXPECT_EQ(settings->tabs()->index(), 1);
    EXPECT_EQ(settings->shownLevel(), "info");

    // Each choice, the current one too, sets the root level and stores the setting; the dialog stays.
    struct Case {
        QString level;
        Level root;
    };
    for (const Case& c : {Case{"debug", Level::Finest}, Case{"debug", Level::Finest},
                          Case{"error", Level::Severe}, Case{"info", Level::Fine}}) {
        shared::StoreService::instance().keyValueStore()->setString("loglevel", "none");
        const quint64 before = bloc->stateSequence();
        VTRY_VERIFY(!find("LogLevelList"));
        click(settings->levelChooser());
        VTRY_VERIFY(find("LogLevel:" + c.level));
        if (c.level == "error") shoot(app.get(), "settings-dialog-level-list");
        click(find("LogLevel:" + c.level));
        EXPECT_EQ(Logger::rootLevel(), c.root) << c.level.toStdString();
        EXPECT_EQ(settings->shownLevel(), c.level);
        VTRY_VERIFY(bloc->stateSequence() > before);
        EXPECT_EQ(shared::StoreService::instance().keyValueStore()->getString("loglevel"), c.level);
        EXPECT_TRUE(modal->isShowing());
        EXPECT_EQ(modal->page(), settings);
    }
    shoot(app.get(), "settings-dialog-log");

    const QString out = test::testOutputDir("login_menu") + "/download.zip.p7e";
    QFile::remove(out);
    dialogs.answer(out);
    click(find("LogDownloadButton"));
    VTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
    const QStringList entries =
        test::decryptAndListZip(key, nonce, out, test::testOutputDir("login_menu") + "/download.zip");
    EXPECT_TRUE(entries.contains("2026-03-01-log.txt")) << entries.join(',').toStdString();
}

TEST_F(LoginMenuTest, InformationDialogShowsItsPartsAndOpensOnlyWebLinks) {
    struct Case {
        QString brand;
        QString text;
        QStringList parts;
        int links;
    };
    const std::vector<Case> cases{
        {"Velmora", "", {"Your user id is the one given to you with your signature."}, 0},
        {"Rondel",
         "Your id.||https://rondel.example.test/id|| Lost it? ||mailto:help@rondel.example.test",
         {"Your id.", "https://rondel.example.test/id", " Lost it? ", "mailto:help@rondel.example.test"},
         1},
        {"Rondel", "Only one part", {"Only one part", "", "", ""}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QTemporaryDir assets;
        test::writeFile(
            assets.path() + "/l10n/lang_en.json",
            QString(
                R"({"label.brand.name":"%1","onboard.login.userid":"%2","onboard.login.userid.mobile":"%3"})")
                .arg(c.brand, c.brand == "Velmora" ? c.parts[0] : "", c.text)
                .toUtf8());
        qputenv("VELMORA_ASSETS_DIR", assets.path().toUtf8());
        changeLanguage(LanguageTypes::english);
        browser.opened.clear();
        showRoot(500);
        bloc->add<OnInfoMobileModalEvent>();
        InfoMobileModal* info = page()->infoModal();
        VTRY_VERIFY(info->isShowing());
        EXPECT_EQ(info->parts(), c.parts);
        const auto links = info->findChildren<MyButton*>("InfoMobileLink");
        ASSERT_EQ(links.size(), c.links);
        if (c.links) {
            shoot(app.get(), "information-dialog-rondel");
            click(links[0]);
            VTRY_COMPARE(browser.opened.size(), 1);
            EXPECT_EQ(browser.opened[0], QUrl("https://rondel.example.test/id"));
        }
        click(find("InfoMobileModalClose"));
        VTRY_VERIFY(!info->isShowing());
        app.reset();
        qunsetenv("VELMORA_ASSETS_DIR");
    }
}

// The keyboard alone: Tab reaches every control of the form in order, the password's switch among them;
// the settings button opens the menu with Space, its first entry marked; the arrows, Home and End go round
// the entries, keys never reach the page behind, Escape gives the keyboard back to the button. Opened by
// the pointer, the menu takes the keyboard with no entry marked: Tab marks the first and Return chooses it.
TEST_F(LoginMenuTest, TheKeyboardReachesEveryControlAndWorksTheMenu) {
    showRoot();
    app->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
    auto* form = page()->findChild<AuthForm*>();
    ASSERT_TRUE(form);
    form->useridField()->setFocus(Qt::TabFocusReason);
    const auto tab = [] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return QApplication::focusWidget();
    };
    QList<QWidget*> expected{form->passwordField(), static_cast<QWidget*>(form->visibilityButton())};
    if (form->recoveryLink()->isVisible()) expected << form->recoveryLink();
    expected << form->loginButton();
    if (form->tourButton()->isEnabled()) expected << form->tourButton();
    expected << form->settingsButton();
    ASSERT_TRUE(form->visibilityButton());
    for (QWidget* control : expected) EXPECT_EQ(tab(), control) << control->objectName().toStdString();

    // The switch from the keyboard.
    form->visibilityButton()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(form->visibilityButton()->accessibleName(),
              LocaleService::translate("label.field.password.show"));
    QTest::keyClick(form->visibilityButton(), Qt::Key_Space);
    EXPECT_FALSE(form->obscurePassword());
    EXPECT_EQ(form->visibilityButton()->accessibleName(),
              LocaleService::translate("label.field.password.hide"));

    CustomPopupMenu* button = form->settingsButton();
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    ASSERT_TRUE(button->isOpen());
    const auto focusName = [] { return QApplication::focusWidget()->objectName(); };
    EXPECT_EQ(focusName(), "AuthMenuItem:auth.en");
    const auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
    key(Qt::Key_Down);
    EXPECT_EQ(focusName(), "AuthMenuItem:auth.it");
    key(Qt::Key_Tab);
    EXPECT_EQ(focusName(), "AuthMenuItem:settings");
    key(Qt::Key_End);
    EXPECT_EQ(focusName(), "AuthMenuItem:support");
    key(Qt::Key_Down);
    EXPECT_EQ(focusName(), "AuthMenuItem:auth.en");
    key(Qt::Key_Up);
    EXPECT_EQ(focusName(), "AuthMenuItem:support");
    key(Qt::Key_Home);
    EXPECT_EQ(focusName(), "AuthMenuItem:auth.en");
    shoot(app.get(), "login-menu-by-keys");
    // Letters and Enter of the page do nothing behind the menu.
    const QString password = form->passwordField()->text();
    QTest::keyClicks(form->passwordField(), "xyz");
    EXPECT_EQ(form->passwordField()->text(), password);
    EXPECT_TRUE(button->isOpen());
    key(Qt::Key_Escape);
    EXPECT_FALSE(button->isOpen());
    EXPECT_EQ(QApplication::focusWidget(), button);

    // By the pointer: the menu has the keyboard, no entry marked; Tab marks the first, Return chooses it.
    click(button);
    ASSERT_TRUE(button->isOpen());
    EXPECT_EQ(focusName(), "AuthMenuPanel");
    key(Qt::Key_Tab);
    key(Qt::Key_Down);
    EXPECT_EQ(focusName(), "AuthMenuItem:auth.it");
    key(Qt::Key_Return);
    EXPECT_FALSE(button->isOpen());
    VTRY_COMPARE(LocaleService::instance().currentLanguage(), LanguageTypes::italiano);
}
