// The single instance of the real program: a second start with a file hands it over and ends with
// code 0, having run nothing of the core's start-up; starts at one instant make one instance, also on a
// read-only data folder; a garbage message does not stop the next hand-over, a process launch runs its own
// instance, a long home still gets its socket, and the socket of a killed instance is recovered. A start
// that can neither be the instance nor hand its file over says so and ends with its own code. Each run
// gets its own HOME (the local socket lives in the data folder), so runs never meet.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "core/platform/file_system.h"
#include "support/test_env.h"

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>
#endif
#include <algorithm>
#include <memory>
#include <vector>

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
        makeWritableAgain();
        for (QProcess* p : processes) {
            p->kill();
            p->waitForFinished(5000);
            delete p;
        }
    }
    QProcess* start(const QStringList& arguments, const QString& workingFolder = {}) {
        auto* process = new QProcess;
        if (!workingFolder.isEmpty()) process->setWorkingDirectory(workingFolder);
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        if (readOnly.isEmpty() || ::geteuid() != 0) {
            process->start(kProgram, arguments);
        } else {
            // Modes do not stop root: the folder is mounted read-only for this start alone (a mount
            // namespace of its own), and the program runs in its place.
            process->start("unshare",
                           QStringList{"-m", "sh", "-c", "mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"",
                                       readOnly, kProgram} +
                               arguments);
        }
        processes << process;
        return process;
    }
    // Starts made from here on see `folder` read-only ("" none): by its mode, or for root by a read-only
    // mount. False when that cannot be had here.
    bool makeReadOnly(const QString& folder) {
        readOnly = folder;
        if (folder.isEmpty() || ::geteuid() == 0)
            return folder.isEmpty() || QProcess::execute("unshare", {"-m", "true"}) == 0;
        return QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    }
    void makeWritableAgain() {
        if (!readOnly.isEmpty())
            QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        readOnly.clear();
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
    QString dataFolder() const { return environment.value("HOME") + "/.velmora"; }
    // The day logs of the data folder, joined.
    QByteArray logs() const {
        QByteArray all;
        const QDir folder(dataFolder() + "/logs");
        for (const QString& name : folder.entryList(QDir::Files))
            all += velmora::test::readFile(folder.filePath(name));
        return all;
    }
    // Starts made from here on meet at a barrier between looking for an instance and claiming: `starts` of
    // them all look before any claims (the program's test seam).
    void holdStartsTogether(int starts) {
        const QString barrier = root.filePath("barrier");
        QDir(barrier).removeRecursively();
        QDir().mkpath(barrier);
        velmora::test::writeFile(barrier + "/starts", QByteArray::number(starts));
        environment.insert("VELMORA_TEST_START_BARRIER", barrier);
    }
    // Asks the program to end as the system does (SIGTERM) and waits for its end.
    static void endAsTheSystemAsks(QProcess* process) {
#ifdef Q_OS_UNIX
        ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
#else
        process->terminate();
#endif
        process->waitForFinished(30000);
    }
    QString file(const QString& name) {
        const QString path = root.filePath(name);
        velmora::test::writeFile(path, "%PDF-1.4\n%%EOF\n");
        return path;
    }

    QTemporaryDir root;
    QProcessEnvironment environment;
    QList<QProcess*> processes;
    // The folder starts see read-only ("" none).
    QString readOnly;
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
    // The second start ran nothing of the core's start-up: no folders, no log, no clean-up.
    const QByteArray said = second->readAll();
    for (const char* step : {"STORE.SERVICE.INIT", "INITIALIZED", "Log file:", "TEMPORARY."})
        EXPECT_FALSE(said.contains(step)) << step << "\n" << said.constData();
    EXPECT_EQ(logs().count("AppEngine.init: INITIALIZED: "), 1) << logs().constData();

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

// Starts at the same instant (a person opening several selected files at once, one process a file): one
// of them is the instance, the others hand their files to it and end with code 0. The starts are held
// together between looking for an instance and claiming its place, so that a start that claims without the
// lock makes a second instance every time. Also with a read-only data folder that a killed run left its
// lock file in (the socket then lies in the user's runtime folder).
TEST_F(ProgramInstancesTest, StartsAtOneInstantMakeOneInstance) {
    struct Case {
        const char* name;
        bool readOnly;
        bool leftLockFile;
    };
    for (const Case& c : {Case{"a writable data folder", false, false},
                          Case{"a read-only data folder with a killed run's lock file", true, true},
                          Case{"a read-only data folder without a lock file", true, false}}) {
        SCOPED_TRACE(c.name);
        for (QProcess* p : processes) {
            p->kill();
            p->waitForFinished(5000);
            delete p;
        }
        processes.clear();
        makeWritableAgain();
        environment.insert("HOME",
                           root.filePath(QStringLiteral("home-%1%2").arg(c.readOnly).arg(c.leftLockFile)));
        QDir().mkpath(dataFolder());
        const QString runtime = root.filePath("runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert("XDG_RUNTIME_DIR", runtime);
        if (c.leftLockFile) velmora::test::writeFile(dataFolder() + "/it.kelvaro.dranvik.client.lock", "");
        if (c.readOnly && !makeReadOnly(dataFolder())) GTEST_SKIP() << "no read-only folder can be had here";
        QList<QProcess*> starts;
        QStringList files;
        for (const QString name : {"one.pdf", "two.pdf", "three.pdf"}) files << file(name);
        holdStartsTogether(files.size());
        for (const QString& path : files) starts << start({path});
        // Until all but one have ended (a bound against a hang only, as above).
        const auto ended = [&] {
            return std::count_if(starts.begin(), starts.end(),
                                 [](QProcess* p) { return p->state() == QProcess::NotRunning; });
        };
        QElapsedTimer timer;
        timer.start();
        while (ended() < starts.size() - 1 && timer.elapsed() < 30000)
            for (QProcess* p : starts) p->waitForFinished(20);
        QProcess* instance = nullptr;
        QStringList handed;
        for (int i = 0; i < starts.size(); ++i) {
            if (starts[i]->state() == QProcess::NotRunning) {
                EXPECT_EQ(starts[i]->exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(starts[i]->exitCode(), 0) << starts[i]->readAll().constData();
                handed << files[i];
            } else {
                EXPECT_EQ(instance, nullptr) << "a second instance runs";
                instance = starts[i];
            }
        }
        environment.remove("VELMORA_TEST_START_BARRIER");
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(handed.size(), 2);
        QByteArray output;
        for (const QString& path : handed)
            EXPECT_TRUE(waitForOutput(instance, output, ("OPEN.AS.START: " + path).toUtf8()))
                << output.constData();
        // The read-only data folder was read-only to the instance, and left as it was.
        if (c.readOnly) {
            EXPECT_TRUE(output.contains("TEMPORARY.FOLDER.REFUSED")) << output.constData();
            EXPECT_EQ(QDir(dataFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                      c.leftLockFile ? QStringList{"it.kelvaro.dranvik.client.lock"} : QStringList());
        }
    }
}

#ifdef Q_OS_UNIX
// A home too long for a socket path, with no runtime folder to fall back on (the one Qt would make in the
// temporary folder is taken by a file): the instance still makes its socket, and a file opened with the
// program reaches it.
TEST_F(ProgramInstancesTest, ALongHomeStillReceivesFiles) {
    const QString home = root.filePath(QString(110, 'h'));
    QDir().mkpath(home);
    environment.insert("HOME", home);
    environment.remove("XDG_RUNTIME_DIR");
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    velmora::test::writeFile(root.filePath("tmp/runtime-" + QString::fromLocal8Bit(user->pw_name)), "taken");
    QProcess* first = start({});
    QByteArray firstOutput;
    ASSERT_TRUE(waitForOutput(first, firstOutput, "ON.INITIALIZED")) << firstOutput.constData();
    EXPECT_FALSE(firstOutput.contains("SINGLE.INSTANCE.SOCKET.ERROR")) << firstOutput.constData();
    const QString a = file("a.pdf");
    QProcess* second = start({a});
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 0) << second->readAll().constData();
    EXPECT_TRUE(waitForOutput(first, firstOutput, ("OPEN.AS.START: " + a).toUtf8()))
        << firstOutput.constData();
}
#endif

// A second start with a path relative to where it was started: the running instance gets the whole path
// and opens that file, though it runs in a folder of its own.
TEST_F(ProgramInstancesTest, ARelativePathOfASecondStartIsFound) {
    QProcess* first = start({});
    QByteArray firstOutput;
    ASSERT_TRUE(waitForOutput(first, firstOutput, "ON.INITIALIZED")) << firstOutput.constData();
    QDir(root.path()).mkpath("papers");
    const QString contract = file("papers/contract.pdf");
    QProcess* second = start({"contract.pdf"}, root.filePath("papers"));
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(waitForOutput(first, firstOutput, ("OPEN.AS.START: " + contract).toUtf8()))
        << firstOutput.constData();
}

#ifdef Q_OS_UNIX
// A first instance that does not answer (stopped, with its socket's queue full): a second start retries
// for a few seconds, then ends with its own exit code and says why; it never removes the socket nor runs
// beside the first. Once the first goes on, a later start hands over to it.
TEST_F(ProgramInstancesTest, AStoppedFirstInstanceIsNeverTakenOver) {
    QProcess* first = start({});
    QByteArray firstOutput;
    ASSERT_TRUE(waitForOutput(first, firstOutput, "ON.INITIALIZED")) << firstOutput.constData();
    ASSERT_EQ(::kill(static_cast<pid_t>(first->processId()), SIGSTOP), 0);
    // Connections the stopped instance never accepts, until its queue takes no more.
    std::vector<std::unique_ptr<QLocalSocket>> waiting;
    for (int i = 0; i < 1000; ++i) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(socketPath());
        if (!socket->waitForConnected(200)) break;
        waiting.push_back(std::move(socket));
    }
    ASSERT_LT(waiting.size(), 1000u);

    QElapsedTimer timer;
    timer.start();
    QProcess* second = start({file("a.pdf")});
    // It says so, and waits with its window until the person (here the system) closes it.
    QByteArray said;
    ASSERT_TRUE(waitForOutput(second, said, "SINGLE.INSTANCE.NOT.ANSWERING", 60000)) << said.constData();
    EXPECT_GE(timer.elapsed(), 5000);
    EXPECT_FALSE(second->waitForFinished(1000));
    endAsTheSystemAsks(second);
    said += second->readAll();
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 3);
    EXPECT_FALSE(said.contains("ON.INITIALIZED")) << said.constData();
    EXPECT_TRUE(QFileInfo::exists(socketPath()));
    // Told in the running copy's log too, which holds nothing else of the second start.
    EXPECT_TRUE(logs().contains("SINGLE.INSTANCE.NOT.ANSWERING")) << logs().constData();
    EXPECT_EQ(logs().count("AppEngine.init: INITIALIZED: "), 1) << logs().constData();

    ASSERT_EQ(::kill(static_cast<pid_t>(first->processId()), SIGCONT), 0);
    waiting.clear();
    const QString b = file("b.pdf");
    QProcess* third = start({b});
    ASSERT_TRUE(third->waitForFinished(30000));
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_TRUE(waitForOutput(first, firstOutput, ("OPEN.AS.START: " + b).toUtf8()))
        << firstOutput.constData();
}
#endif

#ifdef Q_OS_UNIX
// A process of the same user holds the instance lock and never listens (a copy hung before its socket, or
// another program on the lock): a start cannot hand its file over, says so in a window, on the console and
// in the day's log, and ends with its code once the window closes. It makes nothing in the data folder.
// Where no lock can be taken at all (the data folder cannot be made), a start ends with a code of its own.
TEST_F(ProgramInstancesTest, AStartThatCannotRunSaysWhyAndEndsWithItsCode) {
    QDir().mkpath(dataFolder() + "/logs");
    velmora::platform::InstanceLock holder;
    ASSERT_TRUE(holder.acquire(dataFolder() + "/it.kelvaro.dranvik.client.lock"));
    QProcess* held = start({file("a.pdf")});
    QByteArray said;
    ASSERT_TRUE(waitForOutput(held, said, "SINGLE.INSTANCE.NOT.ANSWERING", 60000)) << said.constData();
    EXPECT_FALSE(held->waitForFinished(1000));
    endAsTheSystemAsks(held);
    EXPECT_EQ(held->exitCode(), 3) << said.constData();
    EXPECT_TRUE(logs().contains("SEVERE")) << logs().constData();
    EXPECT_FALSE(logs().contains("INITIALIZED")) << logs().constData();
    EXPECT_EQ(QDir(dataFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"it.kelvaro.dranvik.client.lock", "logs"}));

    // A home whose data folder cannot be made: no lock, nothing to hand over to.
    const QString closed = root.filePath("closed-home");
    QDir().mkpath(closed);
    environment.insert("HOME", closed);
    if (!makeReadOnly(closed)) GTEST_SKIP() << "no read-only folder can be had here";
    QProcess* unlocked = start({file("b.pdf")});
    said.clear();
    ASSERT_TRUE(waitForOutput(unlocked, said, "SINGLE.INSTANCE.NO.LOCK", 30000)) << said.constData();
    EXPECT_TRUE(said.contains(closed.toUtf8() + "/.velmora/it.kelvaro.dranvik.client.lock: "))
        << said.constData();
    endAsTheSystemAsks(unlocked);
    EXPECT_EQ(unlocked->exitCode(), 4) << said.constData();
    EXPECT_FALSE(QFileInfo::exists(closed + "/.velmora"));
}
#endif
