// The single instance of the real program: a second start with a file hands it over and ends with
// code 0, a garbage message does not stop the next hand-over, a process launch runs its own instance,
// and the socket of a killed instance is recovered. Each run gets its own HOME (the local socket lives in
// the data folder), so runs never meet.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "support/test_env.h"

namespace {

const QString kProgram = QStringLiteral(VELMORA_BINARY_DIR "/src/velmora");

class ProgramInstancesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath("home");
        QDir(root.path()).mkpath("tmp");
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", root.filePath("home"));
        environment.insert("TMPDIR", root.filePath("tmp"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.remove("USERPROFILE");
    }
    void TearDown() override {
        for (QProcess* p : processes) {
            p->kill();
            p->waitForFinished(5000);
            delete p;
        }
    }
    QProcess* start(const QStringList& arguments) {
        auto* process = new QProcess;
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(kProgram, arguments);
        processes << process;
        return process;
    }
    // Reads the process's output until it holds `text`.
    bool waitForOutput(QProcess* process, QByteArray& seen, const QByteArray& text, int timeoutMs = 20000) {
        QElapsedTimer timer;
        timer.start();
        while (!seen.contains(text) && timer.elapsed() < timeoutMs) {
            process->waitForReadyRead(100);
            seen += process->readAll();
        }
        return seen.contains(text);
    }
    QString socketPath() const { return root.filePath("home/.velmora/it.kelvaro.dranvik.client"); }
    QString file(const QString& name) {
        const QString path = root.filePath(name);
        velmora::test::writeFile(path, "%PDF-1.4\n%%EOF\n");
        return path;
    }

    QTemporaryDir root;
    QProcessEnvironment environment;
    QList<QProcess*> processes;
};

}  // namespace

TEST_F(ProgramInstancesTest, SecondStartHandsItsFileToTheFirst) {
    QProcess* first = start({});
    QByteArray firstOutput;
    ASSERT_TRUE(waitForOutput(first, firstOutput, "ON.INITIALIZED")) << firstOutput.constData();
    ASSERT_TRUE(QFile::exists(socketPath()));

    const QString a = file("a.pdf");
    QElapsedTimer timer;
    timer.start();
    QProcess* second = start({a});
    // A bound against a hang only: the sanitizer build's program, with its leak check at the end, takes
    // several seconds on a busy machine.
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    velmora::test::writeFile(velmora::test::testOutputDir("program_instances") + "/second-start-ms.txt",
                             QByteArray::number(timer.elapsed()));
    EXPECT_TRUE(waitForOutput(first, firstOutput, ("OPEN.AS.START: " + a).toUtf8()))
        << firstOutput.constData();

    // A garbage message is dropped; the next hand-over works.
    {
        QLocalSocket intruder;
        intruder.connectToServer(socketPath());
        ASSERT_TRUE(intruder.waitForConnected(2000));
        intruder.write(QByteArray(20000, '{'));
        intruder.waitForBytesWritten(2000);
        intruder.disconnectFromServer();
    }
    const QString b = file("b.pdf");
    QProcess* third = start({b});
    ASSERT_TRUE(third->waitForFinished(30000));
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_TRUE(waitForOutput(first, firstOutput, ("OPEN.AS.START: " + b).toUtf8()))
        << firstOutput.constData();

    // A process launch is not handed over: it runs its own instance.
    QProcess* launch = start({"tenant=acme", "code=secret-code"});
    EXPECT_FALSE(launch->waitForFinished(3000));
    first->waitForReadyRead(200);
    firstOutput += first->readAll();
    EXPECT_FALSE(firstOutput.contains("OPEN.AS.START: tenant"));
    EXPECT_FALSE(firstOutput.contains("secret-code"));
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(ProgramInstancesTest, KilledInstanceLeavesNoObstacle) {
    QProcess* crashed = start({});
    QByteArray output;
    ASSERT_TRUE(waitForOutput(crashed, output, "ON.INITIALIZED")) << output.constData();
    crashed->kill();  // SIGKILL: nothing is cleaned up
    crashed->waitForFinished(5000);
    ASSERT_TRUE(QFile::exists(socketPath()));

    QProcess* restarted = start({});
    QByteArray restartedOutput;
    ASSERT_TRUE(waitForOutput(restarted, restartedOutput, "ON.INITIALIZED")) << restartedOutput.constData();
    const QString c = file("c.pdf");
    QProcess* second = start({c});
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(waitForOutput(restarted, restartedOutput, ("OPEN.AS.START: " + c).toUtf8()))
        << restartedOutput.constData();
}
