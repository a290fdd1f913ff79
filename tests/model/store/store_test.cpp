// The key-value store file, both local stores' start-up reading, the JSON decoder, the preferences
// store and the reduction of outside names to plain file names.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <condition_variable>
#include <mutex>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <unistd.h>
#endif

#include "core/logging/logger_manager.h"
#include "core/platform/single_instance.h"
#include "core/settings/environment_properties.h"
#include "core/storage/data_folder.h"
#include "core/storage/key_value_store.h"
#include "core/storage/local_preferences.h"
#include "core/storage/safe_path.h"
#include "core/storage/signed_files.h"
#include "core/utils/json_decoder.h"
#include "model/signer/process/signer_bean.h"
#include "model/signer/standalone/signer.h"
#include "model/store/process/store_service.h"
#include "model/store/shared/store_service.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;

namespace {

// The file is written by the store's writer: flush() waits for it before the file is read here.
TEST(KeyValueStore, WritesReachTheFileAndReadBack) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/sub/store.json";
    KeyValueStore store(path);
    store.open();  // no file yet: empty
    EXPECT_FALSE(store.contains("language"));
    store.setString("language", "it");
    store.setStringList("velmora.services", {"TARVOS|https://a", "OTHER|https://b"});
    store.flush();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(QDir(dir.path() + "/sub").entryList(QDir::Files).size() == 1);  // no temporary left behind

    KeyValueStore again(path);
    again.open();
    EXPECT_EQ(again.getString("language"), "it");
    EXPECT_EQ(again.getStringList("velmora.services"), QStringList({"TARVOS|https://a", "OTHER|https://b"}));
    EXPECT_EQ(again.getString("velmora.services"), std::nullopt);
    again.remove("language");
    again.flush();
    KeyValueStore third(path);
    third.open();
    EXPECT_FALSE(third.contains("language"));
}

// The writer thread writes the file one write after the other, in order; writes made while it is busy
// wait as one (the latest values), and the thread that writes never waits for the disk: while the first
// write is held on its way to the disk, later writes return at once and every read sees them.
TEST(KeyValueStore, WritesAreOrderedTheLatestWinsAndNoneWaitsForTheDisk) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/store.json";
    KeyValueStore store(path);
    store.open();
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, released = false;
    QList<QByteArray> written;  // what each write of the file carried, in order
    signed_files::setWriteStepHookForTests([&](signed_files::WriteStep step) {
        if (step != signed_files::WriteStep::moved) return;
        std::unique_lock lock(mutex);
        written << test::readFile(path);
        if (written.size() > 1) return;
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });
    store.setString("n", "1");
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    for (int n = 2; n <= 50; ++n) store.setString("n", QString::number(n));
    store.setString("last", "yes");
    EXPECT_EQ(store.getString("n"), "50");
    EXPECT_EQ(store.getString("last"), "yes");
    {
        const std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    store.flush();
    signed_files::setWriteStepHookForTests(nullptr);
    ASSERT_EQ(written.size(), 2);
    EXPECT_TRUE(written[0].contains("\"n\": \"1\""));
    EXPECT_TRUE(written[1].contains("\"n\": \"50\""));
    EXPECT_TRUE(written[1].contains("\"last\": \"yes\""));
}

// What was written reaches the file before the store goes, though nobody waited for it.
TEST(KeyValueStore, EverythingWrittenReachesTheFileBeforeTheStoreGoes) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/store.json";
    {
        KeyValueStore store(path);
        store.open();
        for (int n = 1; n <= 20; ++n)
            store.setStrings({{"n", QString::number(n)}, {"k" + QString::number(n), "v"}});
    }
    KeyValueStore again(path);
    again.open();
    EXPECT_EQ(again.getString("n"), "20");
    EXPECT_EQ(again.getString("k1"), "v");
    EXPECT_EQ(again.getString("k20"), "v");
}

TEST(KeyValueStore, BrokenFileIsKeptAndMovedAsideOnlyByTheFirstWrite) {
    // The last one is valid JSON nested 200,000 deep: writing such a value back would end the program.
    const QByteArray deep = "{\"a\":" + QByteArray(200000, '[') + QByteArray(200000, ']') + "}";
    for (const QByteArray& broken :
         {QByteArray("{\"a\":"), QByteArray("[1,2]"), QByteArray("\"text\""), deep}) {
        QTemporaryDir dir;
        const QString path = dir.path() + "/store.json";
        test::writeFile(path, broken);
        KeyValueStore store(path);
        EXPECT_THROW(store.open(), StoreException);
        EXPECT_FALSE(store.contains("a"));
        EXPECT_EQ(test::readFile(path), broken);  // reading never destroys it
        store.setString("language", "en");
        store.flush();
        ASSERT_FALSE(store.brokenFileCopy().isEmpty());
        EXPECT_EQ(test::readFile(store.brokenFileCopy()), broken);
        store.setString("language", "it");
        store.flush();
        EXPECT_EQ(QDir(dir.path()).entryList({"store.json.broken-*"}).size(), 1);
        KeyValueStore again(path);
        again.open();
        EXPECT_EQ(again.getString("language"), "it");
    }
}

// A write that cannot reach the file keeps its value in memory and is told "STORE.WRITE" (from the event
// loop of the thread that wrote); so is flush(). The next write tries the file again.
TEST(KeyValueStore, UnwritableFolderFailsTheWriteButKeepsTheValue) {
    QTemporaryDir dir;
    test::writeFile(dir.path() + "/blocker", "x");
    KeyValueStore store(dir.path() + "/blocker/store.json");
    store.open();
    QStringList told;
    store.setString("k", "v", [&](const StoreException& e) { told << e.code(); });
    EXPECT_EQ(store.getString("k"), "v");
    try {
        store.flush();
        ADD_FAILURE() << "the write was not refused";
    } catch (const StoreException& e) {
        EXPECT_EQ(e.code(), "STORE.WRITE");
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 5000));
    EXPECT_EQ(told, QStringList{"STORE.WRITE"});

    QFile::remove(dir.path() + "/blocker");
    store.setString("k2", "v2");
    store.flush();
    KeyValueStore again(dir.path() + "/blocker/store.json");
    again.open();
    EXPECT_EQ(again.getString("k"), "v");
    EXPECT_EQ(again.getString("k2"), "v2");
}

class LocalStoreTest : public test::ServicesTest {
protected:
    void start() {
        auto& store = shared::StoreService::instance();
        store.init();
        process::StoreService::instance().init();
        store.initStorage();
        process::StoreService::instance().initStorage();
    }
    test::TempHome home;
};

TEST_F(LocalStoreTest, EmptyStoreGivesDefaultsAndEnvironmentHelpAddresses) {
    auto& env = EnvironmentProperties::instance();
    env.recoveryPage = "https://env/recovery";
    env.tarvosSupport = "https://env/support";
    env.guidePage = "https://env/guide";
    start();
    EXPECT_TRUE(QDir(home.path() + "/.velmora/tmp").exists());
    EXPECT_TRUE(QDir(home.path() + "/Documents/tmp").exists());  // created with its missing parent
    // One data folder, where its owner puts it: the store's, and the instance lock's.
    EXPECT_EQ(dataFolderOfHome(), home.path() + "/.velmora");
    EXPECT_EQ(shared::StoreService::instance().dataFolder(), dataFolderOfHome());
    EXPECT_EQ(QFileInfo(SingleInstance::defaultLockPath()).path(), dataFolderOfHome());
    const auto& signer = standalone::Signer::instance();
    const auto& settings = standalone::SignerSettings::instance();
    EXPECT_EQ(signer.userid, "");
    EXPECT_EQ(signer.email, "");
    EXPECT_EQ(signer.lastLogin, "");
    EXPECT_EQ(signer.lastCode, "");
    EXPECT_EQ(settings.selectedLanguage, LanguageTypes::english);
    EXPECT_EQ(settings.logLevel, "info");
    EXPECT_EQ(Logger::rootLevel(), Level::Fine);
    EXPECT_EQ(signer.hideTutorial, "0");
    EXPECT_TRUE(signer.autoTutorial);
    EXPECT_EQ(settings.recoveryUrl, "https://env/recovery");
    EXPECT_EQ(settings.supportUrl, "https://env/support");
    EXPECT_EQ(settings.guideUrl, "https://env/guide");
    const auto& bean = process::SignerBean::instance();
    EXPECT_EQ(bean.actorId, "");
    EXPECT_EQ(bean.email, "");
    EXPECT_EQ(bean.settings.language, LanguageTypes::italiano);
    EXPECT_EQ(bean.hideTutorial, "0");
}

TEST_F(LocalStoreTest, StoredValuesReachBothInterfacesAndWritesRoundTrip) {
    test::writeFile(home.path() + "/.velmora/store.json", R"({
        "velmora.userid": "mrossi", "velmora.email": "m@r.it", "language": "en", "loglevel": "debug",
        "recovery.url": "https://stored/recovery", "last.login": "2026-03-01 10:00:00", "last.code": "TARVOS",
        "hide.tutorial": "1", "velmora.services": ["TARVOS|https://x"]})");
    start();
    const auto& signer = standalone::Signer::instance();
    auto& settings = standalone::SignerSettings::instance();
    EXPECT_EQ(signer.userid, "mrossi");
    EXPECT_EQ(signer.email, "m@r.it");
    EXPECT_EQ(settings.selectedLanguage, LanguageTypes::english);
    EXPECT_EQ(Logger::rootLevel(), Level::Finest);
    EXPECT_EQ(settings.recoveryUrl, "https://stored/recovery");
    EXPECT_EQ(signer.lastCode, "TARVOS");
    EXPECT_EQ(signer.hideTutorial, "1");
    EXPECT_FALSE(signer.autoTutorial);
    const auto& bean = process::SignerBean::instance();
    EXPECT_EQ(bean.actorId, "mrossi");
    EXPECT_EQ(bean.settings.language, LanguageTypes::english);

    settings.setLanguage("it");
    settings.setLogLevel("error");
    auto& store = shared::StoreService::instance();
    store.storeSignerSetting();
    store.storeSignerLogin("OTHER");
    store.storeEnabledServices({"A|https://a"});
    store.flushStore();
    KeyValueStore file(home.path() + "/.velmora/store.json");
    file.open();
    EXPECT_EQ(file.getString("language"), "it");
    EXPECT_EQ(file.getString("loglevel"), "error");
    EXPECT_EQ(file.getString("last.code"), "OTHER");
    EXPECT_EQ(file.getStringList("velmora.services"), QStringList({"A|https://a"}));
    EXPECT_TRUE(file.getString("last.login")
                    ->contains(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$")));
}

// Without HOME and USERPROFILE the home is the one the system's user database gives, and the process
// Documents folder lies under it: never a folder at the file-system root.
TEST_F(LocalStoreTest, HomeFallsBackToUserProfileThenTheUserDatabase) {
    qunsetenv("HOME");
    qputenv("USERPROFILE", home.path().toUtf8());
    EXPECT_EQ(shared::StoreService::homeFolder(), home.path());
    qunsetenv("USERPROFILE");
    const QString standaloneHome = shared::StoreService::homeFolder();
    const QString documents = process::StoreService::documentsFolder();
    qputenv("HOME", home.path().toUtf8());
#ifndef Q_OS_WIN
    const struct passwd* account = getpwuid(getuid());
    ASSERT_NE(account, nullptr);
    const QString databaseHome = QDir::cleanPath(QFile::decodeName(account->pw_dir));
    ASSERT_FALSE(QDir(databaseHome).isRoot()) << "this account has the root as its home";
    EXPECT_EQ(standaloneHome, databaseHome);
    EXPECT_EQ(documents, databaseHome + "/Documents");
#else
    EXPECT_FALSE(standaloneHome.isEmpty());
#endif
}

// The folders the program makes (the data folder, its logs and temporary folders, the process temporary
// folder) are their user's alone, and so are the files written there. A folder the person already has
// keeps its mode: the program changes the mode of no folder it did not make.
TEST_F(LocalStoreTest, FoldersItMakesAreTheUsersAloneAndOthersKeepTheirMode) {
    const QString data = home.path() + "/.velmora";
    const QString documentsTmp = home.path() + "/Documents/tmp";
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "folders already there" : "folders made");
        QDir(data).removeRecursively();
        QDir(home.path() + "/Documents").removeRecursively();
        if (existed) {
            test::writeFile(data + "/store.json", "{}");
            QFile::setPermissions(data + "/store.json", QFile::Permissions(0x6644));
            for (const QString& folder : {data, data + "/tmp", data + "/logs", documentsTmp}) {
                ASSERT_TRUE(QDir().mkpath(folder));
                ASSERT_TRUE(QFile::setPermissions(folder, QFile::Permissions(0x7755)));
            }
        }
        test::resetServices();
        start();
        shared::StoreService::instance().storeSignerSetting();
        shared::StoreService::instance().flushStore();  // written by the store's writer
        LoggerManager::instance().initialize(shared::StoreService::instance().sandboxLogs());
        const QString dayFile = data + "/logs/" + QDir(data + "/logs").entryList(QDir::Files).value(0);
        LoggerManager::instance().resetForTests();
        EXPECT_EQ(shared::StoreService::instance().temporaryFolder(), data + "/tmp");
        EXPECT_EQ(process::StoreService::instance().sandboxTemporaries(), documentsTmp);
        for (const QString& folder : {data, data + "/tmp", data + "/logs", documentsTmp})
            EXPECT_EQ(test::unixPermissions(folder), existed ? 0755 : 0700) << folder.toStdString();
        for (const QString& file : {data + "/store.json", dayFile})
            EXPECT_EQ(test::unixPermissions(file), 0600) << file.toStdString();
    }
}

// A temporary folder that is a link, or lies in a folder that is one, is not used and not changed: the
// folder the link names keeps its permissions, and the refusal says why.
TEST_F(LocalStoreTest, ATemporaryFolderThatIsALinkIsNeitherUsedNorChanged) {
    const QString root = home.path();
    struct Case {
        const char* name;
        QString link;  // made a link to `elsewhere`
        bool standalone;
    };
    const Case cases[] = {
        {"the data folder's tmp", root + "/.velmora/tmp", true},
        {"the data folder", root + "/.velmora", true},
        {"the Documents folder's tmp", root + "/Documents/tmp", false},
        {"the Documents folder", root + "/Documents", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The link of the case before goes first, so nothing is removed through it.
        for (const QString& folder : {root + "/.velmora", root + "/Documents", root + "/downloads"}) {
            QFile::remove(folder);
            QDir(folder).removeRecursively();
        }
        const QString elsewhere = root + "/downloads";
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        ASSERT_TRUE(QFile::setPermissions(elsewhere, QFile::Permissions(0x7755)));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.link).absolutePath()));
        ASSERT_TRUE(QFile::link(elsewhere, c.link));
        shared::StoreService::resetForTests();
        process::StoreService::resetForTests();
        shared::StoreService::instance().init();
        process::StoreService::instance().init();
        const QString used = c.standalone ? shared::StoreService::instance().temporaryFolder()
                                          : process::StoreService::instance().sandboxTemporaries();
        const QString refusal = c.standalone ? shared::StoreService::instance().temporaryFolderRefusal()
                                             : process::StoreService::instance().temporaryFolderRefusal();
        EXPECT_EQ(used, QString());
        EXPECT_TRUE(refusal.contains("link")) << refusal.toStdString();
        EXPECT_EQ(test::unixPermissions(elsewhere), 0755);
        EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
}

// Without HOME, the process temporary folder follows the standalone twin's home, never the file-system root.
TEST_F(LocalStoreTest, ProcessTemporaryFolderFollowsTheHomeRuleWithoutHome) {
    qunsetenv("HOME");
    qputenv("USERPROFILE", home.path().toUtf8());
    process::StoreService::instance().init();
    const QString tmp = process::StoreService::instance().sandboxTemporaries();
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("USERPROFILE");
    EXPECT_EQ(tmp, home.path() + "/Documents/tmp");
    EXPECT_TRUE(QDir(tmp).exists());
}

TEST_F(LocalStoreTest, PreferencesKeepTheThemeChoiceApartFromTheUserValues) {
    start();
    EXPECT_EQ(LocalPreferences::init(), std::nullopt);
    LocalPreferences::store().setString("theme_customizer", R"({"theme":"dark"})");
    LocalPreferences::resetForTests();
    EXPECT_EQ(LocalPreferences::init(), R"({"theme":"dark"})");
    EXPECT_TRUE(QFile::exists(home.path() + "/.velmora/preferences.json"));
    EXPECT_FALSE(shared::StoreService::instance().keyValueStore()->contains("theme_customizer"));
}

TEST(JSONDecoder, ReadsTextsAndEnumerationsLeniently) {
    enum class Mode { system, light, dark };
    const std::vector<std::pair<Mode, QString>> modes = {
        {Mode::system, "system"}, {Mode::light, "light"}, {Mode::dark, "dark"}};
    struct Case {
        QString text;
        Mode expected;
    };
    for (const auto& c : std::vector<Case>{{R"({"theme":"dark"})", Mode::dark},
                                           {R"({"theme":"Dark"})", Mode::light},
                                           {R"({"theme":null})", Mode::light},
                                           {R"({"theme":"NULL"})", Mode::light},
                                           {R"({"other":1})", Mode::light},
                                           {"[1,2]", Mode::light},
                                           {"not json", Mode::light}}) {
        JSONDecoder decoder(c.text);
        EXPECT_EQ(decoder.getEnum("theme", modes, Mode::light), c.expected) << c.text.toStdString();
    }
    JSONDecoder decoder(R"({"n":12,"b":true,"s":"x"})");
    EXPECT_EQ(decoder.getStringOrNull("n"), "12");
    EXPECT_EQ(decoder.getStringOrNull("b"), "true");
    EXPECT_EQ(decoder.getStringOrNull("s"), "x");
    EXPECT_EQ(decoder.getStringOrNull("missing"), std::nullopt);
    EXPECT_TRUE(JSONDecoder("[{}]").jsonList.has_value());
    EXPECT_FALSE(JSONDecoder("[{}]").jsonObject.has_value());
}

TEST(SafePath, OutsideNamesBecomePlainFileNamesInsideTheFolder) {
    struct Case {
        QString outside;
        QString plain;
    };
    for (const auto& c : std::vector<Case>{{"contract.pdf", "contract.pdf"},
                                           {"../../etc/passwd", "passwd"},
                                           {"..\\..\\Windows\\win.ini", "win.ini"},
                                           {"C:evil.pdf", "evil.pdf"},
                                           {"C:\\Users\\x\\doc.pdf", "doc.pdf"},
                                           {"a\tb\nc.pdf", "abc.pdf"},
                                           {"what?<>|.pdf", "what.pdf"},
                                           {"..", ""},
                                           {"...", ""},
                                           {"dir/", ""},
                                           {"", ""}})
        EXPECT_EQ(plainFileName(c.outside), c.plain) << c.outside.toStdString();
    QTemporaryDir dir;
    EXPECT_EQ(pathInFolder(dir.path(), "../x/report.pdf"), QDir::cleanPath(dir.path() + "/report.pdf"));
    EXPECT_THROW(pathInFolder(dir.path(), ".."), UnsafePathException);
}

}  // namespace
