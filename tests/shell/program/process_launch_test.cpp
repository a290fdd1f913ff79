// The built program started by another system against the simulator: a QES case and, with a tenant
// given with blanks around it, an ES case with its seal account load to the hand-over to the page
// initialisation; no log line holds the launch code, a password or the signer's contact data.
#include <gtest/gtest.h>

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "support/simulator_process.h"
#include "support/test_env.h"

namespace {

namespace test = velmora::test;

struct Launch {
    QString tenant;
    QString code;
    QString name;
};

TEST(ProcessLaunch, CasesLoadInTheBuiltProgram) {
    test::SimulatorProcess sim(QStringLiteral("process_launch"));
    QTemporaryDir assets;
    test::pointProgramAt(sim.base(), assets.path(), QStringLiteral("env.default=%1\n").arg(sim.base()));
    const Launch launches[] = {{"calvix", "LC-QES-1", "qes"}, {" calvix ", "LC-ES-1", "es"}};
    for (const Launch& l : launches) {
        test::TempHome home;
        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(home.path());
        program.start(QStringLiteral(VELMORA_BINARY_DIR "/src/velmora"),
                      {"tenant=" + l.tenant, "brand=velmora", "role=SIGNER", "code=" + l.code});
        ASSERT_TRUE(program.waitForStarted(10000));
        const QString logPath =
            home.path() + "/.velmora/logs/" + QDate::currentDate().toString("yyyy-MM-dd") + "-log.txt";
        QString log;
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && program.state() == QProcess::Running) {
            program.waitForReadyRead(200);
            log = test::readText(logPath);
            if (log.contains("BLC.SGN.INIT.PAGE.START") || log.contains("BLC.SGN.INIT.PAGE.ERROR.START"))
                break;
        }
        // Ended as a service manager ends it (SIGTERM): the same end as closing the window, which leaves
        // no lock, journal or copy behind.
        program.terminate();
        if (!program.waitForFinished(5000)) {
            program.kill();
            program.waitForFinished(5000);
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << l.name.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << l.name.toStdString();
        for (const QString& folder : {home.path() + "/.velmora/tmp", home.path() + "/Documents/tmp"})
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList())
                << folder.toStdString();
        const QString console = QString::fromUtf8(program.readAll());
        log = test::readText(logPath);
        const QString out = test::testOutputDir("process_launch");
        test::writeFile(out + "/" + l.name + "-log.txt", log.toUtf8());
        test::writeFile(out + "/" + l.name + "-console.txt", console.toUtf8());

        EXPECT_TRUE(log.contains("BLC.SGN.INIT.PAGE.START")) << l.name.toStdString();
        EXPECT_FALSE(log.contains("BLC.SGN.INIT.PAGE.ERROR.START")) << l.name.toStdString();
        EXPECT_TRUE(log.contains("BLC.APP.INIT.START: " + l.tenant + "/velmora|STREAM|EMIT|" + sim.base() +
                                 "|FINISH.OK"))
            << l.name.toStdString();
        for (const QString& secret :
             {l.code, QStringLiteral("Verdi.Test.2026"), QStringLiteral("Neri.Test.2026"),
              QStringLiteral("Seal.Test.2026"), QStringLiteral("giulia.verdi@example.test"),
              QStringLiteral("luca.neri@example.test"), QStringLiteral("+393330000001"),
              QStringLiteral("+393330000002")}) {
            EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
            EXPECT_FALSE(console.contains(secret)) << secret.toStdString();
        }
    }
    const QString requests = test::readText(sim.stateFolder() + "/requests.jsonl");
    EXPECT_EQ(requests.count("/api/v2/accounts/info/get"), 3) << "the actors and the one seal account";
}

}  // namespace
