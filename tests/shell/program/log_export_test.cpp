// The encrypted export of the log files: the archive's content, its encryption checked by an independent
// AES-GCM implementation, cleanup, and exports that must write nothing.
#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/app/app_engine.h"
#include "core/localization/locale_service.h"
#include "core/settings/installation_settings.h"
#include "core/utils/utils.h"
#include "model/store/shared/store_service.h"
#include "support/fake_file_dialogs.h"
#include "support/log_archive.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;

namespace {

// The tests search the recorded log messages for these exact texts, so they must stay strings that
// no ordinary message would contain.
const QString kKey = "0123456789abcdefghijklmnopqrstuv";  // 32 characters
const QString kNonce = "ponmlkjihgfedcba";                // 16 characters

// Leaves the decrypted archive at the path given as plain, where the caller can compare its size
// with the encrypted file's.
QStringList decryptAndListZip(const QString& encrypted, const QString& plain) {
    return test::decryptAndListZip(kKey, kNonce, encrypted, plain);
}

// Gives each test a log folder under a temporary home, holding three day logs and two old
// archives, with queued answers in place of real file dialogs. The recorded messages are kept so
// that a test can look for an expected error or a leaked secret.
class LogExportTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // Registered before the store service starts, so that messages from its init are collected
        // too.
        Logger::addRecordListener([this](const LogRecord& r) { lines << r.message; });
        shared::StoreService::instance().init();
        logs = home.path() + "/.velmora/logs/";
        for (const char* day : {"2026-03-01", "2026-03-02", "2026-03-03"})
            test::writeFile(logs + day + "-log.txt", QByteArray("FINE ") + day + " line\n");
        // Both lie beside the day logs, so an export has to tell them apart: they must be deleted
        // and must not end up in the new archive.
        test::writeFile(logs + "Velmora-Log-20260101_101010.zip.p7e", "old export");
        test::writeFile(logs + "leftover.zip", "old archive");
    }
    shared::StoreService::LogExport exportLogs() {
        return test::runTask(shared::StoreService::instance().zipCipherAndDownloadLog());
    }
    // Also empty when the folder does not exist, so it holds before anything was ever exported.
    QStringList temporaryFiles() const { return QDir(home.path() + "/.velmora/tmp").entryList(QDir::Files); }

    test::TempHome home;
    test::FakeFileDialogs dialogs;
    QString logs;
    QStringList lines;
};

TEST_F(LogExportTest, ExportHoldsExactlyTheDayLogsEncryptedWithTheInstallationKey) {
    InstallationSettings::instance().logArchiveKey = kKey;
    InstallationSettings::instance().logArchiveNonce = kNonce;
    const QString out = test::testOutputDir("log_export") + "/export.zip.p7e";
    // A file left by an earlier run must not pass for this run's export.
    QFile::remove(out);
    dialogs.answer(out);
    const auto result = exportLogs();

    EXPECT_EQ(result.outcome, shared::StoreService::LogExport::Outcome::exported);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].title, LocaleService::translate("modal.settings.log.download.choose.folder"));
    // For example, a name ending in -Log-20260101_101010.zip.p7e matches: eight digits, an
    // underscore, six digits.
    EXPECT_TRUE(
        dialogs.calls[0].suggestedName.contains(QRegularExpression("-Log-\\d{8}_\\d{6}\\.zip\\.p7e$")));
    EXPECT_FALSE(QFile::exists(logs + "Velmora-Log-20260101_101010.zip.p7e"));
    EXPECT_FALSE(QFile::exists(logs + "leftover.zip"));
    EXPECT_EQ(temporaryFiles(), QStringList());

    const QString plain = test::testOutputDir("log_export") + "/export.zip";
    EXPECT_EQ(decryptAndListZip(out, plain),
              QStringList({"2026-03-01-log.txt", "2026-03-02-log.txt", "2026-03-03-log.txt"}));
    // GCM does not pad, so the only growth is the 16-byte tag: a 1000-byte zip becomes 1016 bytes,
    // with no room for a header or a stored nonce.
    EXPECT_EQ(QFileInfo(out).size(), QFileInfo(plain).size() + 16);
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(kKey));
        EXPECT_FALSE(line.contains(kNonce));
    }
}

TEST_F(LogExportTest, NoKeyOrCancelWritesNothingAndLeavesNoArchive) {
    QTemporaryDir target;
    // This answer must be used up by the first export, although that one fails; otherwise the
    // later export would find it and not count as cancelled.
    dialogs.answer(target.path() + "/export.zip.p7e");
    auto result = exportLogs();  // no installation key
    EXPECT_EQ(result.outcome, shared::StoreService::LogExport::Outcome::failed);
    EXPECT_FALSE(QFile::exists(target.path() + "/export.zip.p7e"));
    EXPECT_FALSE(lines.filter("CIPHER.ERROR").isEmpty());
    EXPECT_EQ(temporaryFiles(), QStringList());

    InstallationSettings::instance().logArchiveKey = kKey;
    // Twelve bytes is the usual GCM nonce length, but here sixteen are required.
    InstallationSettings::instance().logArchiveNonce = kNonce.left(12);  // wrong length: refused too
    // An empty result can only mean refusal, since even one byte of input would give 17 bytes with
    // the tag.
    EXPECT_TRUE(Utils::cipher("x").isEmpty());

    // Key and nonce are both valid from here, so the missing answer alone stops the export.
    InstallationSettings::instance().logArchiveNonce = kNonce;
    result = exportLogs();  // no answer queued: cancelled
    EXPECT_EQ(result.outcome, shared::StoreService::LogExport::Outcome::cancelled);
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files), QStringList());
    EXPECT_EQ(temporaryFiles(), QStringList());
}

// The unencrypted archive is its user's alone while the save dialog is open, and a program that ends (or
// logs out) meanwhile deletes it.
TEST_F(LogExportTest, AnExportCutShortLeavesNoUnencryptedArchive) {
    InstallationSettings::instance().logArchiveKey = kKey;
    InstallationSettings::instance().logArchiveNonce = kNonce;
    // A save dialog that stays open until the timer fires, then is cancelled.
    class OpenDialog final : public FileDialogs {
    public:
        QTimer closing;
        QCoro::Task<std::optional<QString>> saveFile(QString, QString, QString) override {
            co_await closing;
            co_return std::nullopt;
        }
        QCoro::Task<std::optional<QString>> chooseFolder(QString, QString) override {
            co_return std::nullopt;
        }
        QCoro::Task<std::optional<QStringList>> openFiles(QString, QString) override {
            co_return std::nullopt;
        }
        QCoro::Task<std::optional<QString>> openImage(QString) override { co_return std::nullopt; }
    } dialog;
    // Replaces the fixture's dialogs for this test; they are put back at the end because this
    // object is local to the test.
    FileDialogs::install(&dialog);
    dialog.closing.setSingleShot(true);
    // Started before the export, because QCoro does not suspend on a timer that is not running. An
    // hour is long enough that it cannot fire by itself during the checks.
    dialog.closing.start(std::chrono::hours(1));

    // A QCoro task runs at once up to its first suspension, here the open dialog, so the archive
    // already exists on the next line without the event loop having run.
    auto exporting = shared::StoreService::instance().zipCipherAndDownloadLog();
    ASSERT_EQ(temporaryFiles().size(), 1);
    const QString archive = home.path() + "/.velmora/tmp/" + temporaryFiles().first();
    EXPECT_EQ(test::unixPermissions(archive), 0600);
    EXPECT_EQ(test::unixPermissions(home.path() + "/.velmora/tmp"), 0700);
    // Runs while the export is still suspended in the dialog, so the deletion cannot come from the
    // export's own cleanup.
    AppEngine::atExit();
    EXPECT_EQ(temporaryFiles(), QStringList());

    // Restarts the same timer the dialog is waiting on, so it fires as soon as runTask lets events
    // through. The export then resumes with its archive already gone and must still end as
    // cancelled.
    dialog.closing.start(0);
    EXPECT_EQ(test::runTask(std::move(exporting)).outcome,
              shared::StoreService::LogExport::Outcome::cancelled);
    FileDialogs::install(&dialogs);
}

TEST_F(LogExportTest, InstallationSettingsAreReadFromTheirFile) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/installation.properties";
    test::writeFile(
        file, ("log.archive.key=" + kKey + "\nlog.archive.nonce=" + kNonce + "\nseal.password=Sealword42\n")
                  .toUtf8());
    qputenv("VELMORA_INSTALLATION_SETTINGS", file.toUtf8());
    InstallationSettings::instance().load();
    // Cleared right after loading, so that later loads in this process do not look for a file in a
    // folder that is deleted with the test.
    qunsetenv("VELMORA_INSTALLATION_SETTINGS");
    EXPECT_EQ(InstallationSettings::instance().logArchiveKey, kKey);
    EXPECT_EQ(InstallationSettings::instance().logArchiveNonce, kNonce);
    EXPECT_EQ(InstallationSettings::instance().sealPassword, "Sealword42");
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(kKey));
        EXPECT_FALSE(line.contains("Sealword42"));
    }
    // The cipher's layout: as long as the input plus the 16-byte tag.
    EXPECT_EQ(Utils::cipher(QByteArray(1000, 'x')).size(), 1016);
}

}  // namespace
