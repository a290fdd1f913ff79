// The built program started in a temporary HOME: folders, the log file and its line format, masking of
// launch secrets, the stored log level, pruning of old log files, and bad input that must not stop it.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#include "support/test_env.h"

namespace {

namespace test = velmora::test;

struct ProgramRun {
    QString home;
    QString console;             // standard output and error
    QString log;                 // the day's log file ("" when none was written)
    bool endedNormally = false;  // ended by itself with status 0 after the SIGTERM that stops it
};

QString logPath(const QString& home) {
    return home + "/.velmora/logs/" + QDate::currentDate().toString("yyyy-MM-dd") + "-log.txt";
}

// Starts the program, waits until start-up has passed the launch parameters and the discovery step (or
// 20 s), then stops it.
ProgramRun runVelmora(const QString& home, const QStringList& arguments, const QString& assetsDir = {}) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    for (const char* name :
         {"USERPROFILE", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "VELMORA_ASSETS_DIR"})
        env.remove(name);
    if (!assetsDir.isEmpty()) env.insert("VELMORA_ASSETS_DIR", assetsDir);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(home);
    process.start(QStringLiteral(VELMORA_BINARY_DIR "/src/velmora"), arguments);
    EXPECT_TRUE(process.waitForStarted(10000));
    // The discovery line marks the end of the core's start; at the level "error" it is not written, and
    // the console's start-language line plus a second stands for it.
    QString console;
    int afterLanguage = 0;
    for (int i = 0; i < 200 && process.state() == QProcess::Running; ++i) {
        process.waitForReadyRead(100);
        console += QString::fromUtf8(process.readAll());
        if (console.contains("DISCOVERY: ")) break;
        if (console.contains("LINGUA INIZIALE") && ++afterLanguage > 10) break;
    }
    QThread::msleep(300);  // let the window step run too
    EXPECT_EQ(process.state(), QProcess::Running) << "the program stopped by itself:\n"
                                                  << console.toStdString();
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    console += QString::fromUtf8(process.readAll());
    return {home, console, test::readText(logPath(home)),
            process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0};
}

QStringList logLines(const ProgramRun& run) {
    return run.log.split('\n', Qt::SkipEmptyParts);
}

TEST(Startup, FreshHomeGetsFoldersFormattedLogAndMaskedSecrets) {
    QTemporaryDir home;
    const ProgramRun run = runVelmora(home.path(), {"tenant=default", "code=S3cr3t", "auth=Xy9"});
    test::writeFile(test::testOutputDir("startup") + "/fresh-home-log.txt", run.log.toUtf8());

    EXPECT_TRUE(QDir(home.path() + "/.velmora/tmp").exists());
    EXPECT_TRUE(QFile::exists(logPath(home.path())));
    EXPECT_TRUE(QDir(home.path() + "/Documents/tmp").exists());

    const QStringList lines = logLines(run);
    ASSERT_FALSE(lines.isEmpty()) << run.console.toStdString();
    EXPECT_TRUE(
        lines[0].contains(QRegularExpression("^CONFIG \\S+ AppEngine.init: INITIALIZED: \\d+\\.\\d+\\.\\d+ "
                                             "\\(build \\S+\\)-\\S+$")))
        << lines[0].toStdString();
    static const QRegularExpression format(
        "^(ALL|FINEST|FINE|CONFIG|INFO|SEVERE) \\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3} [^:]+: "
        ".*$");
    for (const QString& line : lines) EXPECT_TRUE(format.match(line).hasMatch()) << line.toStdString();
    for (const char* expected : {"ENGAGED.PARAMETER |tenant:default|", "ENGAGED.PARAMETER |brand:default|",
                                 "ENGAGED.PARAMETER |role:SIGNER|", "ENGAGED.PARAMETER |redirect_uri:",
                                 "ENGAGED.PARAMETER |code:********|", "ENGAGED.PARAMETER |auth:********|"})
        EXPECT_TRUE(run.log.contains(expected)) << expected;

    // Neither secret anywhere in the data folder or on the console.
    QDirIterator files(home.path() + "/.velmora", QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString text = test::readText(files.next());
        EXPECT_FALSE(text.contains("S3cr3t")) << files.filePath().toStdString();
        EXPECT_FALSE(text.contains("Xy9")) << files.filePath().toStdString();
    }
    EXPECT_FALSE(run.console.contains("S3cr3t"));
    EXPECT_FALSE(run.console.contains("Xy9"));
}

TEST(Startup, StoredLogLevelDecidesWhatFollowsStartUp) {
    struct Case {
        const char* level;
        bool finestStoreLines;
        bool fineOrInfoAfterStart;
    };
    for (const Case& c :
         {Case{"debug", true, true}, Case{"info", false, true}, Case{"error", false, false}}) {
        QTemporaryDir home;
        test::writeFile(home.path() + "/.velmora/store.json",
                        QByteArray("{\"loglevel\":\"") + c.level + "\"}");
        const ProgramRun run = runVelmora(home.path(), {});
        const QStringList lines = logLines(run);
        ASSERT_FALSE(lines.isEmpty()) << c.level;
        EXPECT_TRUE(lines[0].contains("INITIALIZED: ")) << c.level;
        EXPECT_EQ(run.log.contains(QRegularExpression("^FINEST .*STORE.SERVICE.TMP: ",
                                                      QRegularExpression::MultilineOption)),
                  c.finestStoreLines)
            << c.level;
        bool fineOrInfo = false;
        for (const QString& line : lines.mid(1))
            fineOrInfo = fineOrInfo || line.startsWith("FINE ") || line.startsWith("INFO ");
        EXPECT_EQ(fineOrInfo, c.fineOrInfoAfterStart) << c.level;
    }
}

TEST(Startup, OnlyTheEarliestOfFourOldLogFilesIsDeleted) {
    QTemporaryDir home;
    const QString logs = home.path() + "/.velmora/logs/";
    const QDate today = QDate::currentDate();
    QStringList old;
    for (int days : {40, 30, 20, 10}) old << today.addDays(-days).toString("yyyy-MM-dd") + "-log.txt";
    for (const QString& name : old) test::writeFile(logs + name, "old\n");
    runVelmora(home.path(), {});
    EXPECT_FALSE(QFile::exists(logs + old[0]));
    for (const QString& name : old.mid(1)) EXPECT_TRUE(QFile::exists(logs + name)) << name.toStdString();
    EXPECT_TRUE(QFile::exists(logPath(home.path())));
}

TEST(Startup, BadInputNeverStopsTheProgram) {
    {  // A corrupt store: SEVERE, defaults, and the file stays as it was.
        QTemporaryDir home;
        test::writeFile(home.path() + "/.velmora/store.json", "{\"loglevel\":");
        const ProgramRun run = runVelmora(home.path(), {});
        EXPECT_TRUE(run.log.contains(
            QRegularExpression("^SEVERE .*store.json", QRegularExpression::MultilineOption)));
        EXPECT_TRUE(run.log.contains("The new log level is FINE"));
        EXPECT_EQ(test::readFile(home.path() + "/.velmora/store.json"), "{\"loglevel\":");
    }
#ifndef Q_OS_WIN
    {  // A store that is a FIFO: refused at once as no regular file, defaults, and the program goes on.
        QTemporaryDir home;
        ASSERT_TRUE(QDir().mkpath(home.path() + "/.velmora"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(home.path() + "/.velmora/store.json"), 0600), 0);
        const ProgramRun run = runVelmora(home.path(), {});
        EXPECT_TRUE(run.log.contains(
            QRegularExpression("^SEVERE .*STORE.READ-Cannot read .*store.json: not a regular file",
                               QRegularExpression::MultilineOption)))
            << run.console.toStdString();
        EXPECT_TRUE(run.log.contains("ENGAGED.PARAMETER |tenant:default|"));
    }
#endif
    {  // A logs folder that cannot exist: console only.
        QTemporaryDir home;
        test::writeFile(home.path() + "/.velmora/logs", "a file where the folder should be");
        const ProgramRun run = runVelmora(home.path(), {});
        EXPECT_TRUE(run.console.contains(
            QRegularExpression("^SEVERE .*LoggerManager", QRegularExpression::MultilineOption)));
        EXPECT_TRUE(run.console.contains("ENGAGED.PARAMETER |tenant:default|"));
    }
    {  // A broken environment asset from the override folder: SEVERE, defaults, and the override is named.
        QTemporaryDir home;
        QTemporaryDir assets;
        test::writeFile(assets.path() + "/data/environment.properties", "api.version=\\u12");
        const ProgramRun run = runVelmora(home.path(), {"code=c"}, assets.path());
        EXPECT_TRUE(run.log.contains("ASSET.OVERRIDE: brand/assets/data/environment.properties"));
        EXPECT_TRUE(run.log.contains(QRegularExpression("^SEVERE .*ENVIRONMENT.PROPERTIES.ERROR",
                                                        QRegularExpression::MultilineOption)));
    }
    {  // The organisation sign-in switched on: the browser's data folder inside the data folder, user only.
        QTemporaryDir home;
        QTemporaryDir assets;
        test::writeFile(assets.path() + "/data/environment.properties", "oauth2.enable=true\n");
        const ProgramRun run = runVelmora(home.path(), {}, assets.path());
        const QFileInfo folder(home.path() + "/.velmora/webview");
        EXPECT_TRUE(folder.isDir());
        EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                  QFileDevice::Permissions());
    }
    {  // Launch parameters in error are recorded for the process interface, not fatal.
        QTemporaryDir home;
        const ProgramRun run =
            runVelmora(home.path(), {"role=ADMIN", "code=", "redirect_uri=file:///etc/passwd"});
        EXPECT_TRUE(run.log.contains("ENGAGED.PARAMETER |role:ADMIN|"));
        EXPECT_TRUE(run.log.contains("ENGAGED.PARAMETER.REDIRECT.REFUSED"));
        EXPECT_FALSE(run.log.contains("file:///etc/passwd"));
    }
}

// Temporaries an earlier run left behind are removed at start: what its journal names as this program
// makes it (a hidden save file beside its target, named with it). A file no journal names stays, whatever
// its name: the person's own, and a copy-like name in a temporary folder; so does a person's file that
// merely looks like a save temporary, named by a bare line with no target (as earlier versions wrote),
// which is logged. Ended by SIGTERM, the program ends as when its window is closed: its lock and journal go
// too.
TEST(Startup, TemporariesOfEarlierRunsAreRemoved) {
    QTemporaryDir home;
    const QString runs = home.path() + "/.velmora/tmp";
    const QString copies = home.path() + "/Documents/tmp";
    for (const QString& folder : {runs, copies, home.path() + "/signed"}) ASSERT_TRUE(QDir().mkpath(folder));
    const QString save = home.path() + "/signed/.contract.pdf.k3j2h1.tmp";
    const QString copy = copies + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces) + "-contract.pdf";
    const QString kept = home.path() + "/signed/contract.pdf";
    const QString budget = home.path() + "/Documents/.budget.2024.tmp";
    const QString configBackup = home.path() + "/.config.bak.tmp";
    for (const QString& path : {save, copy, kept, budget, configBackup}) test::writeFile(path, "x");
    test::writeFile(runs + "/run-ended.lock", "");
    test::writeFile(runs + "/run-ended.journal", ("{\"save\":\"" + save + "\",\"target\":\"" + kept +
                                                  "\"}\n" + kept + "\n" + budget + "\n" + configBackup + "\n")
                                                     .toUtf8());
    const ProgramRun run = runVelmora(home.path(), {});
    EXPECT_FALSE(QFileInfo::exists(save));
    for (const QString& path : {copy, kept, budget, configBackup})
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(run.log.contains("TEMPORARY.REMOVED: " + save)) << run.log.toStdString();
    EXPECT_FALSE(run.log.contains("TEMPORARY.REMOVED: " + budget)) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains("TEMPORARY.LEFT: a save temporary named without its target: " + budget))
        << run.log.toStdString();
    EXPECT_TRUE(run.endedNormally) << run.console.toStdString();
    EXPECT_EQ(QDir(runs).entryList({"run-*"}, QDir::Files | QDir::Hidden), QStringList());
}

#ifndef Q_OS_WIN
// The data folder's temporary folder is a link to a folder of the person's (their downloads): the program
// neither follows nor changes it. A journal there is not read, the person's copy-like file stays, the
// folder keeps its permissions, and the refusal is logged; the program runs.
TEST(Startup, ALinkedTemporaryFolderIsNeitherFollowedNorChanged) {
    QTemporaryDir home;
    const QString downloads = home.path() + "/Documents/downloads";
    ASSERT_TRUE(QDir().mkpath(downloads));
    ASSERT_TRUE(QDir().mkpath(home.path() + "/.velmora"));
    ASSERT_EQ(::chmod(QFile::encodeName(downloads).constData(), 0755), 0);
    ASSERT_TRUE(QFile::link(downloads, home.path() + "/.velmora/tmp"));
    const QString invoice =
        downloads + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces) + "-invoice.pdf";
    test::writeFile(invoice, "mine");
    test::writeFile(downloads + "/run-ended.lock", "");
    test::writeFile(
        downloads + "/run-ended.journal",
        ("{\"copy\":\"" + home.path() + "/.velmora/tmp/" + QFileInfo(invoice).fileName() + "\"}\n").toUtf8());
    const ProgramRun run = runVelmora(home.path(), {});
    EXPECT_TRUE(QFileInfo::exists(invoice));
    EXPECT_EQ(test::readFile(invoice), "mine");
    EXPECT_EQ(test::unixPermissions(downloads), 0755);
    EXPECT_EQ(QDir(downloads).entryList({"run-*"}, QDir::Files),
              QStringList({"run-ended.journal", "run-ended.lock"}));
    EXPECT_TRUE(run.log.contains("TEMPORARY.FOLDER.REFUSED: " + home.path() + "/.velmora/tmp: it is a link"))
        << run.log.toStdString();
    EXPECT_TRUE(run.endedNormally) << run.console.toStdString();
}
#endif

}  // namespace
