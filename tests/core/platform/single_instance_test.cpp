// The single-instance hand-over between two in-process instances: valid lists arrive, anything else
// is dropped without stopping the next hand-over, a live instance is never taken over, and a socket
// left by a crash is recovered.
#include "core/platform/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <future>
#include <memory>

#include "core/platform/file_system.h"

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace velmora;

namespace {

QString uniqueName() {
    static int counter = 0;
    return QStringLiteral("velmora-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

#ifdef Q_OS_UNIX
// What an instance that no longer answers leaves: a socket file bound at `path` that nobody accepts on.
bool leaveBoundSocket(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ::strncpy(address.sun_path, name.constData(), sizeof(address.sun_path) - 1);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}
#endif

void sendRaw(const QString& name, const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(name);
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(bytes);
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
}

// Waits for the next delivered list, or none within the time.
std::optional<QStringList> nextList(QSignalSpy& spy, int timeoutMs = 2000) {
    if (spy.isEmpty() && !spy.wait(timeoutMs)) return std::nullopt;
    return spy.takeFirst().at(0).toStringList();
}

}  // namespace

TEST(SingleInstanceTest, HandsTheArgumentListToTheFirstInstance) {
    SingleInstance first(uniqueName());
    ASSERT_TRUE(first.listen());
    QSignalSpy spy(&first, &SingleInstance::argumentsReceived);

    EXPECT_TRUE(SingleInstance::sendToRunning(first.serverName(), {"/home/u/a.pdf", "second"}));
    EXPECT_EQ(nextList(spy), (QStringList{"/home/u/a.pdf", "second"}));

    // An empty list is a valid hand-over too (a second start without arguments).
    EXPECT_TRUE(SingleInstance::sendToRunning(first.serverName(), {}));
    EXPECT_EQ(nextList(spy), QStringList{});
}

TEST(SingleInstanceTest, DropsBadMessagesAndKeepsReceiving) {
    SingleInstance first(uniqueName());
    ASSERT_TRUE(first.listen());
    QSignalSpy spy(&first, &SingleInstance::argumentsReceived);

    const QList<QByteArray> bad{
        "not json at all",
        "{\"path\": \"/etc/passwd\"}",
        "[1, 2]",
        "[\"a\", null]",
        "[\"" + QByteArray(SingleInstance::kMaxMessageBytes + 10, 'x') + "\"]",
    };
    for (const QByteArray& message : bad) {
        sendRaw(first.serverName(), message);
        EXPECT_FALSE(nextList(spy, 300)) << message.left(40).constData();
        EXPECT_TRUE(SingleInstance::sendToRunning(first.serverName(), {"next.pdf"}));
        EXPECT_EQ(nextList(spy), QStringList{"next.pdf"}) << message.left(40).constData();
    }
}

TEST(SingleInstanceTest, TakesTheTextUpToTheFirstZeroByte) {
    EXPECT_EQ(SingleInstance::decodeMessage(QByteArray("[\"a.pdf\"]\0trailing", 18)), QStringList{"a.pdf"});
    EXPECT_EQ(SingleInstance::decodeMessage(SingleInstance::encodeMessage({"è.pdf", "x y"})),
              (QStringList{"è.pdf", "x y"}));
    EXPECT_FALSE(SingleInstance::decodeMessage(QByteArray()));
}

TEST(SingleInstanceTest, NeverTakesOverALiveInstance) {
    SingleInstance first(uniqueName());
    ASSERT_TRUE(first.listen());
    SingleInstance second(first.serverName());
    EXPECT_FALSE(second.listen());
    EXPECT_TRUE(first.isListening());
}

TEST(SingleInstanceTest, NoFirstInstanceMeansNoHandOver) {
    EXPECT_FALSE(SingleInstance::sendToRunning(uniqueName(), {"a.pdf"}, 300));
}

#ifdef Q_OS_UNIX
TEST(SingleInstanceTest, RecoversTheSocketOfACrashedInstance) {
    const QString name = uniqueName();
    // What a killed instance leaves: a bound socket file that nobody listens on.
    const QString path = QDir::tempPath() + QLatin1Char('/') + name;
    ASSERT_TRUE(leaveBoundSocket(path));
    ASSERT_TRUE(QFile::exists(path));

    EXPECT_FALSE(SingleInstance::sendToRunning(name, {"a.pdf"}, 300));
    SingleInstance restarted(name);
    ASSERT_TRUE(restarted.listen());
    QSignalSpy spy(&restarted, &SingleInstance::argumentsReceived);
    EXPECT_TRUE(SingleInstance::sendToRunning(name, {"b.pdf"}));
    EXPECT_EQ(nextList(spy), QStringList{"b.pdf"});
}
#endif

// A running instance that does not answer (its lock held, its socket busy or gone quiet): a second start
// retries for the time it is given and then says so; it never removes the socket, and never listens in
// the instance's place. Once the lock is free, a socket left behind is taken over.
TEST(SingleInstanceTest, AnInstanceThatHoldsTheLockIsNeverTakenOver) {
    const QString name = uniqueName();
    const QString socket = QDir::tempPath() + QLatin1Char('/') + name;
    platform::InstanceLock running;
    ASSERT_TRUE(running.acquire(SingleInstance::lockPathFor(name)));
#ifdef Q_OS_UNIX
    // What a stopped instance leaves answering nothing: its socket file, bound but never accepting.
    ASSERT_TRUE(leaveBoundSocket(socket));
#endif
    QElapsedTimer timer;
    timer.start();
    SingleInstance second(name);
    EXPECT_EQ(second.handOver({"a.pdf"}, 800), SingleInstance::HandOver::notAnswering);
    EXPECT_GE(timer.elapsed(), 800);
    EXPECT_EQ(second.takeTurn({"a.pdf"}, 300), SingleInstance::Turn::notAnswering);
    EXPECT_FALSE(second.listen());
    EXPECT_TRUE(second.listenError().isEmpty());
#ifdef Q_OS_UNIX
    EXPECT_TRUE(QFileInfo::exists(socket));
#endif

    running.release();
    EXPECT_EQ(second.handOver({"a.pdf"}, 800), SingleInstance::HandOver::noInstance);
    SingleInstance restarted(name);
    ASSERT_TRUE(restarted.listen());
    QSignalSpy spy(&restarted, &SingleInstance::argumentsReceived);
    EXPECT_EQ(second.handOver({"b.pdf"}), SingleInstance::HandOver::handed);
    EXPECT_EQ(nextList(spy), QStringList{"b.pdf"});
}

// Claim, then look: a start that finds the lock taken is never an instance of its own, even while the
// holder does not listen yet; its arguments reach the holder once it listens. When the holder ends without
// ever listening, the waiting start claims the lock and is the instance.
TEST(SingleInstanceTest, AStartThatFindsTheLockTakenWaitsForItsHolder) {
    struct Case {
        const char* name;
        bool holderListens;
        SingleInstance::Turn expected;
    };
    for (const Case& c : {Case{"the holder listens late", true, SingleInstance::Turn::handed},
                          Case{"the holder ends first", false, SingleInstance::Turn::instance}}) {
        SCOPED_TRACE(c.name);
        const QString name = uniqueName();
        auto holder = std::make_unique<SingleInstance>(name);
        ASSERT_EQ(holder->claim(), SingleInstance::Claim::instance);
        SingleInstance other(name);
        EXPECT_EQ(other.claim(), SingleInstance::Claim::taken);
        // The other start looks from a thread of its own, as a process of its own would.
        std::atomic<bool> looked = false;
        auto turn = std::async(std::launch::async, [&] {
            looked = true;
            return other.takeTurn({"late.pdf"}, 10000);
        });
        while (!looked) QThread::yieldCurrentThread();
        if (c.holderListens) {
            ASSERT_TRUE(holder->listen());
            QSignalSpy spy(holder.get(), &SingleInstance::argumentsReceived);
            EXPECT_EQ(nextList(spy, 10000), QStringList{"late.pdf"});
        } else {
            holder.reset();
        }
        EXPECT_EQ(turn.get(), c.expected);
        if (c.expected == SingleInstance::Turn::instance) {
            EXPECT_TRUE(other.listen());
            EXPECT_TRUE(platform::InstanceLock::isHeld(other.lockPath()));
        }
    }
}

#ifdef Q_OS_UNIX
// A read-only data folder still makes one instance: the lock file a killed run left is locked through a
// read-only opening, and without one the folder itself is locked. Where no lock can be taken at all (no
// folder), a start is never an instance: it says why, and hands over only to an instance that answers.
TEST(SingleInstanceTest, AReadOnlyDataFolderStillHoldsTheLock) {
    {
        QTemporaryDir base;
        SingleInstance nowhere(uniqueName(), base.filePath("missing/instance.lock"));
        EXPECT_EQ(nowhere.claim(), SingleInstance::Claim::unguarded);
        EXPECT_TRUE(nowhere.lockError().startsWith(base.filePath("missing/instance.lock") + ": "))
            << nowhere.lockError().toStdString();
        EXPECT_EQ(nowhere.takeTurn({"a.pdf"}, 300), SingleInstance::Turn::noLock);
        // An instance that answers still gets the arguments.
        SingleInstance answering(nowhere.serverName(), base.filePath("answering.lock"));
        ASSERT_TRUE(answering.listen());
        QSignalSpy spy(&answering, &SingleInstance::argumentsReceived);
        auto turn = std::async(std::launch::async, [&] { return nowhere.takeTurn({"b.pdf"}, 300); });
        EXPECT_EQ(nextList(spy, 5000), QStringList{"b.pdf"});
        EXPECT_EQ(turn.get(), SingleInstance::Turn::handed);
    }
    // Modes do not stop root; the program's own test makes its data folder read-only by a mount.
    if (::geteuid() == 0) GTEST_SKIP() << "a read-only mode does not bind root";
    struct Case {
        const char* name;
        bool leftLockFile;
    };
    for (const Case& c : {Case{"a lock file left by a killed run", true}, Case{"no lock file", false}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir base;
        const QString folder = base.filePath("data");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString lock = folder + "/instance.lock";
        if (c.leftLockFile) {
            QFile left(lock);
            ASSERT_TRUE(left.open(QIODevice::WriteOnly));
            left.close();
            ASSERT_TRUE(QFile::setPermissions(lock, QFile::ReadOwner));
        }
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        {
            auto first = std::make_unique<SingleInstance>(uniqueName(), lock);
            SingleInstance second(uniqueName(), lock);
            EXPECT_EQ(first->claim(), SingleInstance::Claim::instance);
            EXPECT_EQ(second.claim(), SingleInstance::Claim::taken);
            EXPECT_EQ(QFileInfo::exists(lock), c.leftLockFile);
            first.reset();
            EXPECT_EQ(second.claim(), SingleInstance::Claim::instance);
        }
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}
#endif

// A second start's relative paths are made absolute where it was started; launch parameters, absolute
// paths and empty arguments stay as given.
TEST(SingleInstanceTest, RelativePathsAreMadeAbsoluteWhereTheSecondStartRuns) {
    QTemporaryDir folder;
    QDir(folder.path()).mkpath("sub");
    QFile(folder.filePath("sub/a=b.pdf")).open(QIODevice::WriteOnly);
    const QStringList given = {"contract.pdf", "sub/../offer.pdf", "sub/a=b.pdf",
                               "tenant=acme",  "/abs/x.pdf",       ""};
    const QStringList expected = {folder.filePath("contract.pdf"),
                                  folder.filePath("offer.pdf"),
                                  folder.filePath("sub/a=b.pdf"),
                                  "tenant=acme",
                                  "/abs/x.pdf",
                                  ""};
    EXPECT_EQ(SingleInstance::absoluteArguments(given, folder.path()), expected);
}

// A home folder too long for a socket path. With its data folder there, the socket is the data folder's
// own, beside its lock, reached by a short path (on Linux); without it, a short name made from the data
// folder, one per data folder, in a folder its user alone may enter, never a bare name in the shared
// temporary folder. Either works, and the lock stays in the data folder.
TEST(SingleInstanceTest, ALongHomeGetsASocketPathThatFits) {
    QTemporaryDir base;
    const QString longHome = base.filePath(QString(120, QLatin1Char('h')));
    const QString otherHome = base.filePath(QString(121, QLatin1Char('h')));
    ASSERT_TRUE(QDir().mkpath(longHome + "/.velmora"));
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", longHome.toUtf8());
    const QString name = SingleInstance::defaultServerName();
    EXPECT_EQ(SingleInstance::defaultServerName(), name);
    const QString lock = SingleInstance::defaultLockPath();
    qputenv("HOME", otherHome.toUtf8());
    const QString other = SingleInstance::defaultServerName();
    qputenv("HOME", oldHome);

    EXPECT_EQ(lock, longHome + "/.velmora/it.kelvaro.dranvik.client.lock");
    for (const QString& fitting : {name, other})
        EXPECT_LT(QFile::encodeName(fitting).size(), SingleInstance::kMaxSocketPathBytes);
    EXPECT_NE(name, other);
    // Without a data folder: the runtime folder.
    const QFileInfo folder(QFileInfo(other).absolutePath());
    EXPECT_NE(folder.absoluteFilePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_EQ(folder.ownerId(), ::getuid());
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());

    for (const QString& socket : {name, other}) {
        SingleInstance first(socket, socket == name ? lock : QString());
        ASSERT_TRUE(first.listen()) << first.listenError().toStdString();
        QSignalSpy spy(&first, &SingleInstance::argumentsReceived);
        EXPECT_TRUE(SingleInstance::sendToRunning(socket, {"/home/u/a.pdf"}));
        EXPECT_EQ(nextList(spy), QStringList{"/home/u/a.pdf"});
#ifdef Q_OS_LINUX
        // With its data folder there, the socket lies in it.
        if (socket == name) {
            EXPECT_TRUE(QFileInfo(longHome + "/.velmora/it.kelvaro.dranvik.client").exists());
        }
#endif
    }
}
