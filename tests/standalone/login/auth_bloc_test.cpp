// The login controller against the simulator's three signing services: both logins with their failure
// paths, the dialog and language states, the layout switch and the logout; a logout or a close while
// signed documents wait to be saved (asked first), and the logout after inactivity (saved without asking).
#include "standalone/login/auth_bloc.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "clients/signing_service/standalone/tarvos_config.h"
#include "clients/signing_service/standalone/tarvos_repository.h"
#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/localization/locale_service.h"
#include "core/settings/environment_properties.h"
#include "core/settings/global_settings.h"
#include "core/storage/file_dialogs.h"
#include "core/storage/key_value_store.h"
#include "core/utils/platform_information.h"
#include "model/signer/standalone/signer.h"
#include "model/store/shared/store_service.h"
#include "signatures/analysis/standalone/documents_signatures.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/documents/multidoc_service.h"
#include "standalone/documents/workspace_seams.h"
#include "standalone/menus/menu_registry.h"
#include "support/fake_clock.h"
#include "support/fake_file_dialogs.h"
#include "support/service_reset.h"
#include "support/simulator_process.h"
#include "support/test_env.h"

using namespace velmora;
using namespace velmora::standalone;
using Json = nlohmann::ordered_json;

namespace {

const QString kSimulatorUser = QStringLiteral("mario.rossi");
const QString kSimulatorPassword = QStringLiteral("Rossi.Test.2026");

// The simulator's users: the usual signer, and one whose settings document has a preset without key, so
// the binding after an accepted login fails.
QByteArray users() {
    Json list = Json::array();
    list.push_back({{"userId", "mario.rossi"},
                    {"password", "Rossi.Test.2026"},
                    {"givenName", "Mario"},
                    {"surName", "Rossi"},
                    {"email", "mario.rossi@example.test"},
                    {"customerCode", "SIM001"},
                    {"organization", "Velmora Simulator"},
                    {"permissions", {{"signMax", "-1"}, {"signNumber", "0"}, {"tsaMax", "100"}}},
                    {"settings", nullptr}});
    Json broken = list[0];
    broken["userId"] = "broken.user";
    broken["settings"] = {
        {"signatures", {{"pades", {{"preferences", Json::array({{{"reason.text", "x"}}})}}}}}};
    list.push_back(broken);
    return QByteArray::fromStdString(Json{{"users", list}}.dump());
}

class StopRecorder : public OpenWithWatcher {
public:
    void stop() override { ++stops; }
    int stops = 0;
};

class AuthBlocTest : public test::ServicesTest {
protected:
    static void SetUpTestSuite() { sim = new test::SimulatorProcess(QStringLiteral("auth_bloc"), users()); }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }

    void SetUp() override {
        ServicesTest::SetUp();
        Logger::setRootLevel(Level::All);
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        PlatformInformation::init();
        AppEngine::setRevisionForTests(QStringLiteral("1.0.0.1"));
        shared::StoreService::instance().init();
        shared::StoreService::instance().initStorage();
        sim->clearFaults();
        sim->clearRequests();
        sim->setServices({"A", "B", "C"});
        test::pointProgramAt(sim->base(), assets.path());
        test::runTask(TarvosRepository().discovery());
        // The store filled the signer and its settings: the tests start from their first state.
        Signer::resetForTests();
        SignerSettings::resetForTests();
        for (MenuKind kind : {MenuKind::auth, MenuKind::dash, MenuKind::omni, MenuKind::top})
            MenuRegistry::instance().replaceForTests(kind, [this, kind] { menuResets << int(kind); });
        WorkspaceSeams::setOpenWithWatcher(&watcher);
        bloc = std::make_shared<AuthBloc>();
        QObject::connect(bloc.get(), &BlocBase::stateChanged, [this] { states << bloc->state(); });
        lines.clear();
        sim->clearRequests();
    }

    void TearDown() override {
        // Each accepted login started a scan of the other services: it ends before the clock goes.
        const auto launched = lines.filter("AuthBloc       : ").filter("|RES.OK").size();
        runUntil([&] { return lines.filter("SCAN: ").size() >= launched; });
        for (const QString& line : lines) {
            EXPECT_FALSE(line.contains(kSimulatorPassword)) << line.toStdString();
            EXPECT_FALSE(line.contains("Wrong.Pass")) << line.toStdString();
        }
        bloc->close();
        WorkspaceSeams::setOpenWithWatcher(nullptr);
        qunsetenv("VELMORA_ASSETS_DIR");
        ServicesTest::TearDown();
    }

    void type(const QString& userid, const QString& password) {
        AuthBloc::basicValidator().getController("userid")->setText(userid);
        AuthBloc::basicValidator().getController("password")->setText(password);
    }

    // Runs the event loop until the condition holds (the remote calls and pauses run in real time).
    void runUntil(const std::function<bool()>& done) {
        ASSERT_TRUE(QTest::qWaitFor(done, 15000)) << lines.join('\n').toStdString();
    }
    void runUntilType(AuthStateType expected) {
        runUntil([&] { return !states.isEmpty() && states.last()->type == expected; });
    }

    QStringList requestedPaths() {
        QStringList paths;
        for (const auto& r : sim->requests()) paths << QString::fromStdString(r["path"].get<std::string>());
        return paths;
    }
    QStringList traces(const QString& tag) const { return lines.filter(tag); }

    static test::SimulatorProcess* sim;
    test::TempHome home;
    QTemporaryDir assets;
    StopRecorder watcher;
    std::shared_ptr<AuthBloc> bloc;
    QList<std::shared_ptr<const AuthState>> states;
    QList<int> menuResets;
    QStringList lines;
};

test::SimulatorProcess* AuthBlocTest::sim = nullptr;

}  // namespace

TEST_F(AuthBlocTest, RegistersItsEventClassesInOrder) {
    EXPECT_EQ(bloc->registeredEvents(), dashEventRegistration(kAuthBloc));
    EXPECT_EQ(bloc->state()->type, AuthStateType::initial);
    test::FakeClock clock;
    clock.install();
    bloc->add<OnInitializedEvent>();
    clock.advance(499);
    EXPECT_TRUE(states.isEmpty());
    clock.advance(1);
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states[0]->type, AuthStateType::edit);
    EXPECT_EQ(states[0]->name(), "AuthStateEdit");
}

TEST_F(AuthBlocTest, ShortCredentialsFailAtOnceWithoutARequest) {
    const std::pair<QString, QString> cases[] = {
        {"ab", "long.enough.password"}, {"abc", "12345"}, {"  ab  ", "123456"}, {"", ""}};
    for (const auto& [userid, password] : cases) {
        states.clear();
        lines.clear();
        type(userid, password);
        bloc->add<OnAuthenticationEvent>();
        QCoreApplication::processEvents();
        ASSERT_EQ(states.size(), 1) << userid.toStdString();
        EXPECT_EQ(states[0]->type, AuthStateType::failure);
        EXPECT_EQ(Signer::instance().session.code, "010");
        const QStringList line = traces("ON.AUTHENTICATION: ");
        ASSERT_EQ(line.size(), 1);
        // Only that the check failed: no length of either text.
        EXPECT_TRUE(line[0].contains(
            QRegularExpression("ON\\.AUTHENTICATION: \\|" + QRegularExpression::escape(userid.trimmed()) +
                               "\\|\\*{7}\\|EXC\\.AUE: 010\\|credentials check failed\\|MILLS:\\d+$")))
            << line[0].toStdString();
    }
    EXPECT_TRUE(requestedPaths().isEmpty());
}

TEST_F(AuthBlocTest, AcceptedLoginBindsStoresAndRebuildsTheMenus) {
    sim->fault(
        {{"path", "/svc/A/v1/sign/signature/getSigner"}, {"errorCode", "030"}, {"errorMessage", "Unknown"}});
    const QString password = " " + kSimulatorPassword + "  ";
    type("  mario.rossi ", password);
    // The menus are rebuilt in the turn that binds the login; the success, which opens the workspace, comes
    // in a later turn, so that neither holds the window long.
    bool turnedAfterBinding = false;
    MenuRegistry::instance().replaceForTests(MenuKind::omni, [&] {
        menuResets << int(MenuKind::omni);
        QTimer::singleShot(0, [&] { turnedAfterBinding = true; });
    });
    std::optional<bool> turnedBeforeSuccess;
    QObject::connect(bloc.get(), &BlocBase::stateChanged, [&] {
        if (bloc->state()->type == AuthStateType::success) turnedBeforeSuccess = turnedAfterBinding;
    });
    bloc->add<OnAuthenticationEvent>();
    runUntilType(AuthStateType::success);
    ASSERT_EQ(states.size(), 2);
    EXPECT_EQ(states[0]->type, AuthStateType::inProgress);
    EXPECT_GE(states[1]->time - states[0]->time, 500);
    EXPECT_EQ(turnedBeforeSuccess, true);

    Signer& signer = Signer::instance();
    EXPECT_EQ(signer.userid, kSimulatorUser);
    EXPECT_EQ(signer.password, kSimulatorPassword);
    EXPECT_EQ(signer.givenName, "Mario");
    EXPECT_EQ(TarvosConfig::instance().tarvosClient->code(), "B");
    EXPECT_EQ(menuResets, (QList<int>{int(MenuKind::dash), int(MenuKind::omni), int(MenuKind::top)}));
    KeyValueStore* store = shared::StoreService::instance().keyValueStore();
    const QDateTime lastLogin = QDateTime::fromString(*store->getString("last.login"), "yyyy-MM-dd HH:mm:ss");
    EXPECT_LE(qAbs(lastLogin.secsTo(QDateTime::fromMSecsSinceEpoch(states[1]->time))), 1);
    const std::pair<const char*, QString> stored[] = {{"velmora.userid", kSimulatorUser},
                                                      {"velmora.email", "mario.rossi@example.test"},
                                                      {"language", "it"},
                                                      {"last.code", "B"},
                                                      {"recovery.url", signer.settings().recoveryUrl},
                                                      {"support.url", signer.settings().supportUrl},
                                                      {"guide.url", signer.settings().guideUrl}};
    for (const auto& [key, value] : stored) EXPECT_EQ(store->getString(key), value) << key;

    // The scan asks the service the login did not reach.
    runUntil([&] { return requestedPaths().contains("/svc/C/v1/sign/signature/getSigner"); });
    const QStringList line = traces("ON.AUTHENTICATION: ");
    ASSERT_EQ(line.size(), 1);
    EXPECT_TRUE(
        line[0].contains("ON.AUTHENTICATION: |mario.rossi|*******|AuthStateType.inProgress|RES.OK|MILLS:"))
        << line[0].toStdString();
}

// A login that waits long can be given up: the form comes back at once, the call waiting for the account
// ends there (nothing of that login is bound or stored later), and the next login goes through. A cancel
// with no login under way does nothing.
TEST_F(AuthBlocTest, ALoginThatWaitsCanBeCancelled) {
    sim->fault({{"path", "*"}, {"delayMs", 60000}});
    type(kSimulatorUser, kSimulatorPassword);
    bloc->add<OnAuthenticationEvent>();
    runUntil([&] { return !requestedPaths().filter("/signature/getSigner").isEmpty(); });
    ASSERT_EQ(states.last()->type, AuthStateType::inProgress);
    GlobalSettings::instance().lang = QStringLiteral("before");
    bloc->add<OnCancelLoginEvent>();
    runUntilType(AuthStateType::edit);
    // The call ended where it waited: no other service is asked, and nothing of the login is bound.
    QTest::qWait(300);
    EXPECT_EQ(states.last()->type, AuthStateType::edit);
    EXPECT_EQ(requestedPaths().filter("/signature/getSigner").size(), 1);
    EXPECT_EQ(GlobalSettings::instance().lang, "before");
    EXPECT_EQ(traces("ON.LOGIN.CANCEL: ").size(), 1);
    EXPECT_TRUE(traces("ON.AUTHENTICATION: ").isEmpty());

    sim->clearFaults();
    states.clear();
    bloc->add<OnCancelLoginEvent>();
    runUntil([&] { return traces("ON.LOGIN.CANCEL: ").size() == 2; });
    EXPECT_TRUE(traces("ON.LOGIN.CANCEL: ").last().contains("|NO.LOGIN"));
    EXPECT_TRUE(states.isEmpty());
    bloc->add<OnAuthenticationEvent>();
    runUntilType(AuthStateType::success);
}

TEST_F(AuthBlocTest, RefusalAndFailureEndInTheFailureState) {
    struct Case {
        const char* name;
        QString userid;
        QString password;
        QString code;
        QString detail;
        // What every service answers to the account request, when not the simulator's own answer.
        const char* accountAnswer = nullptr;
    };
    const Case cases[] = {
        {"refused by every service", kSimulatorUser, "Wrong.Pass.1", "010",
         "|RES.KO: 010|Authentication failed"},
        {"binding fails after an accepted login", "broken.user", kSimulatorPassword, "C.PAD.PREF",
         "|EXC.ZQT: C.PAD.PREF|Pades Key Preference in null"},
        // A success that names no account logs nobody in, as for the organisation sign-in.
        {"an account answer that names no user", kSimulatorUser, kSimulatorPassword, "ACCOUNT.NO.IDENTITY",
         "|RES.KO: ACCOUNT.NO.IDENTITY|the account answer names no user", R"({"success":true})"},
        {"an account answer with an empty user id", kSimulatorUser, kSimulatorPassword, "ACCOUNT.NO.IDENTITY",
         "|RES.KO: ACCOUNT.NO.IDENTITY|the account answer names no user",
         R"({"success":true,"userId":"","settingsB64":""})"},
    };
    for (const Case& c : cases) {
        states.clear();
        lines.clear();
        sim->clearFaults();
        sim->clearRequests();
        if (c.accountAnswer)
            for (const char* service : {"A", "B", "C"})
                sim->fault({{"path", std::string("/svc/") + service + "/v1/sign/signature/getSigner"},
                            {"body", c.accountAnswer}});
        type(c.userid, c.password);
        bloc->add<OnAuthenticationEvent>();
        runUntilType(AuthStateType::failure);
        EXPECT_EQ(states.size(), 2) << c.name;
        EXPECT_EQ(states[0]->type, AuthStateType::inProgress) << c.name;
        EXPECT_EQ(Signer::instance().session.code, c.code) << c.name;
        EXPECT_FALSE(Signer::instance().session.success) << c.name;
        ASSERT_EQ(traces("ON.AUTHENTICATION: ").size(), 1) << c.name;
        EXPECT_TRUE(traces("ON.AUTHENTICATION: ")[0].contains(c.detail))
            << traces("ON.AUTHENTICATION: ")[0].toStdString();
        if (c.accountAnswer) {
            // Nothing of a login happened: every service was asked, none gave its settings, no scan.
            EXPECT_EQ(requestedPaths().filter("/v1/sign/signature/getSigner").size(), 3) << c.name;
            EXPECT_TRUE(traces("|LOGGON: ").isEmpty()) << c.name;
            EXPECT_TRUE(traces("SCAN: ").isEmpty()) << c.name;
        }
    }
}

TEST_F(AuthBlocTest, DialogAndLanguageStatesLeaveThePage) {
    struct Case {
        std::function<void()> send;
        QString name;
        SettingsModalStatus settings;
        InfoModalStatus info;
    };
    const Case cases[] = {
        {[this] { bloc->add<OnSettingsDialogEvent>(); }, "AuthStateShowSettings", SettingsModalStatus::show,
         InfoModalStatus::hidden},
        {[this] { bloc->add<OnChangeLogLevel>(); }, "AuthStateShowSettings", SettingsModalStatus::show,
         InfoModalStatus::hidden},
        {[this] { bloc->add<OnSettingsDialogClosingEvent>(); }, "AuthStateSettingsHiddenState",
         SettingsModalStatus::hidden, InfoModalStatus::hidden},
        {[this] { bloc->add<OnInfoMobileModalEvent>(); }, "AuthStateInfoModal", SettingsModalStatus::hidden,
         InfoModalStatus::show},
        {[this] { bloc->add<OnInfoMobileModalClosingEvent>(); }, "AuthStateInfoModalHiddenState",
         SettingsModalStatus::hidden, InfoModalStatus::hidden},
        {[this] { bloc->add<OnChangeTutorial>(); }, "LanguageState", SettingsModalStatus::hidden,
         InfoModalStatus::hidden},
        {[this] { bloc->add<OnChangeLanguages>(LanguageTypes::english); }, "LanguageState",
         SettingsModalStatus::hidden, InfoModalStatus::hidden},
    };
    for (const Case& c : cases) {
        states.clear();
        c.send();
        runUntil([&] { return !states.isEmpty(); });
        EXPECT_EQ(states.last()->name(), c.name);
        EXPECT_EQ(states.last()->type, AuthStateType::initial) << c.name.toStdString();
        EXPECT_EQ(states.last()->settingsModalStatus, c.settings) << c.name.toStdString();
        EXPECT_EQ(states.last()->infoModalStatus, c.info) << c.name.toStdString();
    }
    EXPECT_EQ(LocaleService::instance().currentLanguage(), LanguageTypes::english);
    EXPECT_EQ(shared::StoreService::instance().keyValueStore()->getString("language"), "en");
    EXPECT_EQ(traces("STORE.SIGNER.SETTING: |en|info|1").size(), 1);
}

TEST_F(AuthBlocTest, LayoutSwitchRoutesAgainAfterRebuildingTheMenus) {
    bloc->add<DashChangeEvent>(QStringLiteral("extended"));
    runUntil([&] { return !states.isEmpty(); });
    EXPECT_EQ(states.last()->type, AuthStateType::success);
    EXPECT_EQ(SignerSettings::instance().dashKey, "extended");
    EXPECT_EQ(menuResets, (QList<int>{int(MenuKind::dash), int(MenuKind::omni), int(MenuKind::top)}));
}

// Nothing waits to be saved: the logout goes at once.
TEST_F(AuthBlocTest, LogoutClearsSecretsAndDocumentsButKeepsTheUser) {
    type(kSimulatorUser, kSimulatorPassword);
    Signer& signer = Signer::instance();
    signer.userid = kSimulatorUser;
    signer.password = kSimulatorPassword;
    signer.otp = "123456";
    DocumentsSignatures::instance().documents.push_back({QStringLiteral("doc-1"), {}});
    shared::StoreService::instance().keyValueStore()->setString("last.login", "2026-03-04 09:00:00");

    bloc->add<OnLogoutEvent>();
    runUntil([&] { return !states.isEmpty(); });
    EXPECT_EQ(states.last()->type, AuthStateType::edit);
    EXPECT_EQ(AuthBloc::basicValidator().getController("password")->text(), "");
    EXPECT_EQ(AuthBloc::basicValidator().getController("userid")->text(), kSimulatorUser);
    EXPECT_EQ(signer.password, "");
    EXPECT_EQ(signer.otp, "");
    EXPECT_EQ(signer.userid, kSimulatorUser);
    EXPECT_EQ(signer.lastLogin, "2026-03-04 09:00:00");
    EXPECT_TRUE(DocumentsSignatures::instance().documents.empty());
    EXPECT_EQ(watcher.stops, 1);
}

TEST_F(AuthBlocTest, OrganisationSignInNeedsTheStateOfTheLastOpening) {
    SignerOauth& oauth = Signer::instance().oauth;
    oauth.realm = "realm";
    oauth.clientId = "client";
    oauth.tenant = "simulator-tenant";
    bloc->add<OnShowEntraIDEvent>();
    runUntil([&] { return !states.isEmpty(); });
    EXPECT_EQ(states.last()->type, AuthStateType::entraID);
    const QString first = oauth.sentState;
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(first).hasMatch()) << first.toStdString();
    bloc->add<OnShowEntraIDEvent>();
    runUntil([&] { return states.size() == 2; });
    EXPECT_NE(oauth.sentState, first);

    // A redirect answering the earlier opening: no token request.
    oauth.state = first;
    oauth.code = sim->signInCode(kSimulatorUser);
    states.clear();
    bloc->add<OnTokenEntraIDEvent>();
    runUntil([&] { return !states.isEmpty(); });
    EXPECT_EQ(states.size(), 1);
    EXPECT_EQ(states.last()->type, AuthStateType::failure);
    EXPECT_EQ(oauth.sentState, "");

    // A new opening and its own redirect.
    bloc->add<OnShowEntraIDEvent>();
    runUntil([&] { return states.size() == 2; });
    oauth.state = oauth.sentState;
    states.clear();
    bloc->add<OnTokenEntraIDEvent>();
    runUntilType(AuthStateType::success);
    EXPECT_EQ(states.size(), 2);
    EXPECT_GE(states[1]->time - states[0]->time, 1000);
    EXPECT_EQ(Signer::instance().givenName, "Mario");
    const QStringList paths = requestedPaths();
    EXPECT_EQ(paths.filter("/ms/v2/signature/identity/token").size(), 1) << paths.join(' ').toStdString();
    const QStringList line = traces("ON.ENTRAID.TOKEN: ");
    ASSERT_EQ(line.size(), 2);
    EXPECT_FALSE(line[1].contains(oauth.code));
    EXPECT_TRUE(line[1].contains("ON.ENTRAID.TOKEN: simulator-tenant | " + oauth.state + " |  | ********"));
    EXPECT_TRUE(line[1].contains("|RES.OK"));

    // The same redirect again: its state was used.
    states.clear();
    bloc->add<OnTokenEntraIDEvent>();
    runUntil([&] { return !states.isEmpty(); });
    EXPECT_EQ(states.last()->type, AuthStateType::failure);
}

namespace {

const QByteArray kSignedBytes = "%PDF-1.4 signed by the service\n%%EOF\n";

// Signed documents waiting to be saved when the person leaves.
class LeaveTest : public AuthBlocTest {
protected:
    void SetUp() override {
        AuthBlocTest::SetUp();
        // The stack as the workspace holds it: its placeholder first.
        test::runTask(DocumentsStack::instance().reset());
        WorkspaceSeams::setWorkspaceEvents([this](std::shared_ptr<const DashEvent> event) {
            const DashEvent& sent = *event;
            toWorkspace << dashEventName(typeid(sent));
        });
    }
    void TearDown() override {
        WorkspaceSeams::setWorkspaceEvents(nullptr);
        AuthBlocTest::TearDown();
    }
    static shared::StoreService& store() { return shared::StoreService::instance(); }

    // A document opened from `name`, signed (its signed copy written) and waiting to be saved.
    std::shared_ptr<MultidocDocument> signedWaiting(const QString& name) {
        const QString path = files.filePath(name);
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(test::fixturePath(QStringLiteral("pdf/minimal-1.4-classic-xref.pdf")), path));
        auto document = test::runTask(DocumentsStack::instance().addFile(PickedFile::read(path)));
        document->signedName = document->getSignedPdfName();
        test::runTask(store().sandboxStoreTemporary(*document, kSignedBytes));
        document->bytes = kSignedBytes;
        document->signed_ = document->toSave = true;
        store().pendingSave = true;
        return document;
    }
    // Sends the event and waits for the trace of its handler.
    template <class E, class... Args>
    void handled(const QString& tag, Args&&... args) {
        const qsizetype before = traces(tag).size();
        states.clear();
        bloc->add<E>(std::forward<Args>(args)...);
        runUntil([&] { return traces(tag).size() > before; });
    }
    void answer(LeaveAnswer answer) {
        handled<OnLeaveAnswerEvent>(QStringLiteral("ON.LEAVE.ANSWER: "), answer);
    }
    // The logout's drop of the documents has ended.
    void documentsDropped() {
        runUntil([] { return DocumentsStack::instance().getDocuments().size() <= 1; });
    }
    QString downloads() const { return home.path() + QStringLiteral("/Downloads"); }

    test::FakeFileDialogs dialogs;
    QTemporaryDir files;
    QTemporaryDir saved;
    QStringList toWorkspace;
};

}  // namespace

// A logout from a menu while a signed document waits asks first and drops nothing; "stay" keeps all;
// "log out without saving" goes and the signatures go with it.
TEST_F(LeaveTest, AMenuLogoutAsksFirstAndStayOrWithoutSavingDoWhatTheySay) {
    const auto contract = signedWaiting(QStringLiteral("contract.pdf"));
    const QString copy = contract->temporaryPath;
    Signer::instance().password = kSimulatorPassword;
    handled<OnLogoutEvent>(QStringLiteral("ON.LOGOUT: "));
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states.last()->name(), "AuthStateAskLogout");
    EXPECT_EQ(states.last()->type, AuthStateType::initial);  // the workspace stays under the question
    EXPECT_EQ(states.last()->leaveStatus, LeaveStatus::askLogout);
    EXPECT_EQ(AuthBloc::waitingToSave(), QStringList{QStringLiteral("contract.pdf")});
    EXPECT_EQ(traces("ON.LOGOUT: |ASK contract.pdf").size(), 1);
    const auto nothingDropped = [&] {
        EXPECT_TRUE(store().pendingSave);
        EXPECT_TRUE(QFile::exists(copy));
        EXPECT_EQ(DocumentsStack::instance().getByKey(contract->key), contract);
        EXPECT_EQ(Signer::instance().password, kSimulatorPassword);
    };
    nothingDropped();

    answer(LeaveAnswer::stay);
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states.last()->leaveStatus, LeaveStatus::none);
    EXPECT_EQ(states.last()->type, AuthStateType::initial);
    nothingDropped();
    // An answer with no question shown does nothing.
    answer(LeaveAnswer::withoutSaving);
    EXPECT_TRUE(states.isEmpty());
    EXPECT_EQ(traces("|NO.QUESTION").size(), 1);
    nothingDropped();

    handled<OnLogoutEvent>(QStringLiteral("ON.LOGOUT: "));
    answer(LeaveAnswer::withoutSaving);
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.last()->type, AuthStateType::edit);
    EXPECT_EQ(traces("|DISCARDED contract.pdf").size(), 1);
    documentsDropped();
    EXPECT_FALSE(store().pendingSave);
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_EQ(Signer::instance().password, "");
    EXPECT_TRUE(dialogs.calls.empty());
}

// "Save": the workspace's own save; once saved the logout goes on; a cancelled save comes back to the
// workspace (told to look again) with everything still waiting.
TEST_F(LeaveTest, SaveFromTheQuestionSavesThenLogsOutAndACancelledSaveComesBack) {
    signedWaiting(QStringLiteral("contract.pdf"));
    handled<OnLogoutEvent>(QStringLiteral("ON.LOGOUT: "));
    dialogs.answer(std::nullopt);
    answer(LeaveAnswer::save);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, "saveFile");
    EXPECT_EQ(dialogs.calls[0].suggestedName, "contract-signed.pdf");
    ASSERT_EQ(states.size(), 1);  // the question steps aside for the dialog, and stays away
    EXPECT_EQ(states.last()->leaveStatus, LeaveStatus::none);
    EXPECT_EQ(states.last()->type, AuthStateType::initial);
    EXPECT_EQ(traces("|NOT.SAVED").size(), 1);
    EXPECT_TRUE(store().pendingSave);
    EXPECT_EQ(toWorkspace, QStringList{QStringLiteral("OnRefreshEvent")});

    handled<OnLogoutEvent>(QStringLiteral("ON.LOGOUT: "));
    const QString target = saved.filePath(QStringLiteral("contract-signed.pdf"));
    dialogs.answer(target);
    answer(LeaveAnswer::save);
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.last()->type, AuthStateType::edit);
    EXPECT_EQ(traces("|SAVED").size(), 1);
    EXPECT_EQ(test::readFile(target), kSignedBytes);
    documentsDropped();
    EXPECT_FALSE(store().pendingSave);
}

// A close of the window while a signed document waits: the same question; the window closes once it is
// answered by going without saving or by a save that was made, never after "stay" or a cancelled save.
TEST_F(LeaveTest, ACloseAsksFirstAndClosesOnceAnswered) {
    const auto contract = signedWaiting(QStringLiteral("contract.pdf"));
    struct Case {
        LeaveAnswer answer;
        std::optional<QString> chosen;
        bool closes;
    };
    const QString target = saved.filePath(QStringLiteral("contract-signed.pdf"));
    const Case cases[] = {{LeaveAnswer::stay, std::nullopt, false},
                          {LeaveAnswer::save, std::nullopt, false},
                          {LeaveAnswer::withoutSaving, std::nullopt, true},
                          {LeaveAnswer::save, target, true}};
    for (const Case& c : cases) {
        const int answer = static_cast<int>(c.answer);
        handled<OnCloseAskedEvent>(QStringLiteral("ON.CLOSE.ASKED: "));
        ASSERT_EQ(states.size(), 1) << answer;
        EXPECT_EQ(states.last()->leaveStatus, LeaveStatus::askClose) << answer;
        if (c.answer == LeaveAnswer::save) dialogs.answer(c.chosen);
        this->answer(c.answer);
        ASSERT_FALSE(states.isEmpty()) << answer;
        EXPECT_EQ(states.last()->leaveStatus, c.closes ? LeaveStatus::closing : LeaveStatus::none) << answer;
        // A close drops nothing itself: the end of the program discards what is left.
        EXPECT_EQ(DocumentsStack::instance().getByKey(contract->key), contract) << answer;
    }
    EXPECT_EQ(test::readFile(target), kSignedBytes);
    // Nothing waits any more: a close asks nothing.
    handled<OnCloseAskedEvent>(QStringLiteral("ON.CLOSE.ASKED: "));
    EXPECT_EQ(states.last()->leaveStatus, LeaveStatus::closing);
    EXPECT_EQ(traces("|NOTHING.WAITS").size(), 1);
}

// The logout after inactivity asks nobody: what waits goes into Downloads (made when it is missing) under a
// free name (a file there is never replaced, a link never followed), else into the data folder when
// Downloads is a link or cannot be made; the login page then says where. The notice stays through a later
// timeout until it is closed.
TEST_F(LeaveTest, TheLogoutAfterInactivitySavesWhatWaitsWithoutReplacingOrFollowingALink) {
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere");
    const QString dataFolder = store().dataFolder();
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString written;
    };
    const Case cases[] = {
        {"downloads missing, made", [] {}, downloads() + QStringLiteral("/contract-signed.pdf")},
        {"a file of that name",
         [&] { test::writeFile(downloads() + QStringLiteral("/contract-signed.pdf"), "old"); },
         downloads() + QStringLiteral("/contract-signed-1.pdf")},
        {"a link of that name",
         [&] {
             QDir().mkpath(downloads());
             QFile::link(elsewhere + QStringLiteral("/planted.pdf"),
                         downloads() + QStringLiteral("/contract-signed.pdf"));
         },
         downloads() + QStringLiteral("/contract-signed-1.pdf")},
        {"downloads a link", [&] { QFile::link(elsewhere, downloads()); },
         dataFolder + QStringLiteral("/contract-signed.pdf")},
        {"a file in the place of downloads", [&] { test::writeFile(downloads(), "not a folder"); },
         dataFolder + QStringLiteral("/contract-signed.pdf")},
    };
    for (const Case& c : cases) {
        if (QFileInfo(downloads()).isSymLink() || QFileInfo(downloads()).isFile()) QFile::remove(downloads());
        QDir(downloads()).removeRecursively();
        QDir(elsewhere).removeRecursively();
        QDir().mkpath(elsewhere);
        QFile::remove(dataFolder + QStringLiteral("/contract-signed.pdf"));
        c.prepare();
        const auto contract = signedWaiting(QStringLiteral("contract.pdf"));
        const QString copy = contract->temporaryPath;
        handled<OnSessionTimeoutEvent>(QStringLiteral("ON.SESSION.TIMEOUT: "));
        ASSERT_FALSE(states.isEmpty()) << c.name;
        EXPECT_EQ(states.last()->name(), "AuthStateTimedOut") << c.name;
        EXPECT_EQ(states.last()->type, AuthStateType::edit) << c.name;
        EXPECT_EQ(bloc->savedAway().written, QStringList{c.written}) << c.name;
        EXPECT_TRUE(bloc->savedAway().notWritten.isEmpty()) << c.name;
        EXPECT_EQ(test::readFile(c.written), kSignedBytes) << c.name;
        EXPECT_TRUE(QDir(elsewhere).isEmpty()) << c.name;
        documentsDropped();
        EXPECT_FALSE(store().pendingSave) << c.name;
        EXPECT_FALSE(QFile::exists(copy)) << c.name;
    }
    EXPECT_TRUE(dialogs.calls.empty());

    // A later timeout on the login page keeps the notice; once it is closed, a timeout shows none.
    handled<OnSessionTimeoutEvent>(QStringLiteral("ON.SESSION.TIMEOUT: "));
    EXPECT_EQ(states.last()->leaveStatus, LeaveStatus::timedOut);
    handled<OnLeaveNoticeClosingEvent>(QStringLiteral("ON.LEAVE.NOTICE.CLOSE: "));
    EXPECT_EQ(states.last()->leaveStatus, LeaveStatus::none);
    EXPECT_TRUE(bloc->savedAway().written.isEmpty());
    handled<OnSessionTimeoutEvent>(QStringLiteral("ON.SESSION.TIMEOUT: "));
    EXPECT_EQ(states.last()->name(), "AuthStateEdit");
}

// A timeout while a save is under way (its dialog open, nobody there) waits for it: the session ends when
// the dialog does, and what the save left waiting is saved without asking.
TEST_F(LeaveTest, TheLogoutAfterInactivityWaitsForASaveUnderWay) {
    test::FakeClock clock;
    clock.install();
    signedWaiting(QStringLiteral("contract.pdf"));
    handled<OnLogoutEvent>(QStringLiteral("ON.LOGOUT: "));
    dialogs.holdNextSave();
    states.clear();
    bloc->add<OnLeaveAnswerEvent>(LeaveAnswer::save);
    runUntil([&] { return dialogs.isDialogHeld(); });
    EXPECT_TRUE(store().saving());
    states.clear();
    bloc->add<OnSessionTimeoutEvent>();
    clock.advance(60'000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(states.isEmpty());
    EXPECT_TRUE(store().pendingSave);
    dialogs.closeHeldDialog();  // cancelled
    runUntil([&] { return traces("|NOT.SAVED").size() == 1; });
    clock.advance(200);
    runUntilType(AuthStateType::edit);
    EXPECT_EQ(states.last()->leaveStatus, LeaveStatus::timedOut);
    EXPECT_EQ(traces("ON.SESSION.TIMEOUT: |WAITS").size(), 1);
    EXPECT_EQ(test::readFile(downloads() + QStringLiteral("/contract-signed.pdf")), kSignedBytes);
}
