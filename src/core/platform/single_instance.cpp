// The single-instance socket: hand-over by a second start, reception by the first.
#include "core/platform/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QMutex>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <map>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

#include "core/logging/logger.h"
#include "core/storage/data_folder.h"
#include "core/utils/clock.h"

namespace velmora {
namespace {

const Logger kLogger(QStringLiteral("SingleInstance"));

// The socket's file: a bare name is a socket in the temporary folder (where Qt puts it).
QString socketFile(const QString& serverName) {
    return QDir::isAbsolutePath(serverName) ? serverName : QDir::tempPath() + QLatin1Char('/') + serverName;
}

#ifndef Q_OS_WIN
bool fitsSocket(const QString& path) {
    return QFile::encodeName(path).size() < SingleInstance::kMaxSocketPathBytes;
}
#endif

#ifdef Q_OS_LINUX
// A descriptor of `folder` kept open for the life of the process (-1 when it cannot be opened): the system
// reaches the folder through "/proc/self/fd/<descriptor>" by a short path, however long its own.
int keptFolderDescriptor(const QString& folder) {
    static QMutex mutex;
    static std::map<QString, int> kept;
    QMutexLocker locker(&mutex);
    if (const auto it = kept.find(folder); it != kept.end()) return it->second;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) kept.emplace(folder, fd);
    return fd;
}
#endif

}  // namespace

// A connection being read: what arrived so far and its read time-out.
struct SingleInstance::Pending {
    QByteArray buffer;
    bool rejected = false;
    std::unique_ptr<ClockTimer> timer;
};

SingleInstance::SingleInstance(QString serverName, QString lockPath, QObject* parent)
    : QObject(parent),
      _serverName(std::move(serverName)),
      _lockPath(lockPath.isEmpty() ? lockPathFor(_serverName) : std::move(lockPath)) {
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

SingleInstance::~SingleInstance() {
    _server.close();
}

QString SingleInstance::defaultServerName() {
    const QString name = QString::fromLatin1(kServerName);
#ifdef Q_OS_WIN
    return name;
#else
    const QString dataFolder = dataFolderOfHome();
    const QString inDataFolder = dataFolder + QLatin1Char('/') + name;
    // A read-only data folder holds no socket: every start sees it so, and all meet in the runtime folder.
    const bool writable = QFileInfo(dataFolder).isWritable();
    if (writable && fitsSocket(inDataFolder)) return inDataFolder;
#ifdef Q_OS_LINUX
    // A socket path must stay short. For a long home folder: the same socket in the data folder, reached
    // through a descriptor of that folder, so every start still meets at one socket beside its lock.
    if (const int fd = writable ? keptFolderDescriptor(dataFolder) : -1; fd >= 0) {
        const QString viaDescriptor = QStringLiteral("/proc/self/fd/%1/").arg(fd) + name;
        if (fitsSocket(viaDescriptor)) return viaDescriptor;
    }
#endif
    // Else a short name made from the data folder (so each data folder still has its own), in the user's
    // runtime folder, which only its user may enter (the platform makes it so, or answers none). Never a
    // bare name in the shared temporary folder, where another user could take it first.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) {
        const QByteArray digest = QCryptographicHash::hash(dataFolder.toUtf8(), QCryptographicHash::Sha256);
        const QString inRuntime =
            runtime + QStringLiteral("/velmora-") + QString::fromLatin1(digest.toHex().left(16));
        if (fitsSocket(inRuntime)) return inRuntime;
    }
    // No place fits: listening fails, and says why.
    return inDataFolder;
#endif
}

QString SingleInstance::defaultLockPath() {
    return dataFolderOfHome() + QLatin1Char('/') + QString::fromLatin1(kServerName) + QStringLiteral(".lock");
}

QString SingleInstance::lockPathFor(const QString& serverName) {
#ifdef Q_OS_WIN
    return dataFolderOfHome() + QLatin1Char('/') + serverName + QStringLiteral(".lock");
#else
    return socketFile(serverName) + QStringLiteral(".lock");
#endif
}

QStringList SingleInstance::absoluteArguments(const QStringList& arguments, const QString& workingFolder) {
    QStringList absolute;
    const QDir folder(workingFolder);
    for (const QString& argument : arguments) {
        const bool relative = !argument.isEmpty() && QDir::isRelativePath(argument);
        const bool file = relative && QFileInfo(folder.absoluteFilePath(argument)).isFile();
        absolute << (relative && (file || !argument.contains(QLatin1Char('=')))
                         ? QDir::cleanPath(folder.absoluteFilePath(argument))
                         : argument);
    }
    return absolute;
}

SingleInstance::Claim SingleInstance::claim() {
    _lockError.clear();
    if (_lock.held()) return Claim::instance;
    using Outcome = platform::InstanceLock::Outcome;
    const auto claimed = [this](Outcome outcome) {
        return outcome == Outcome::acquired        ? Claim::instance
               : outcome == Outcome::heldElsewhere ? Claim::taken
                                                   : Claim::unguarded;
    };
    QString fileError;
    const Claim onFile = claimed(_lock.tryAcquire(_lockPath, &fileError));
    if (onFile != Claim::unguarded) return onFile;
    // No lock file, and none can be made (a read-only data folder): every start then locks the folder
    // that would hold it, so that they still meet at one lock.
    if (lockFolderStandsIn()) {
        const QString folder = QFileInfo(_lockPath).absolutePath();
        QString folderError;
        const Claim onFolder = claimed(_lock.tryAcquire(folder, &folderError));
        if (onFolder != Claim::unguarded) return onFolder;
        _lockError = folder + QStringLiteral(": ") + folderError;
        return Claim::unguarded;
    }
    _lockError = _lockPath + QStringLiteral(": ") + fileError;
    return Claim::unguarded;
}

bool SingleInstance::lockFolderStandsIn() const {
    const QFileInfo file(_lockPath);
    return !file.exists() && !file.isSymLink() && QFileInfo(file.absolutePath()).isDir();
}

bool SingleInstance::lockHeldElsewhere() const {
    if (platform::InstanceLock::isHeld(_lockPath)) return true;
    return lockFolderStandsIn() && platform::InstanceLock::isHeld(QFileInfo(_lockPath).absolutePath());
}

void SingleInstance::markTurnForTests() {
    const QString barrier = qEnvironmentVariable("VELMORA_TEST_START_BARRIER");
    if (barrier.isEmpty() || _markedForTests) return;
    _markedForTests = true;
    QFile mark(barrier + QStringLiteral("/start-") + QString::number(QCoreApplication::applicationPid()));
    if (!mark.open(QIODevice::WriteOnly)) consoleLine(QStringLiteral("Single instance: no test mark"));
}

void SingleInstance::holdUntilAllStartsMarkedForTests() const {
    const QString barrier = qEnvironmentVariable("VELMORA_TEST_START_BARRIER");
    if (barrier.isEmpty()) return;
    QFile count(barrier + QStringLiteral("/starts"));
    const int starts = count.open(QIODevice::ReadOnly) ? count.readAll().trimmed().toInt() : 0;
    QElapsedTimer waited;
    waited.start();
    // Bounded, so that a test whose other starts never came still ends.
    while (QDir(barrier).entryList({QStringLiteral("start-*")}, QDir::Files).size() < starts &&
           waited.elapsed() < 60000)
        QThread::msleep(10);
}

SingleInstance::HandOver SingleInstance::handOver(const QStringList& arguments, int patienceMs) const {
    QElapsedTimer waited;
    waited.start();
    for (int attempt = 0;; ++attempt) {
        if (sendToRunning(_serverName, arguments, attempt == 0 ? 2000 : 500)) return HandOver::handed;
        // No lock held: nothing runs (a socket left behind answers nothing).
        if (!lockHeldElsewhere()) return HandOver::noInstance;
        // A running instance that does not answer now (not listening yet, busy, or stopped): asked again
        // for a while.
        if (waited.elapsed() >= patienceMs) return HandOver::notAnswering;
        QThread::msleep(250);
    }
}

SingleInstance::Turn SingleInstance::takeTurn(const QStringList& arguments, int patienceMs) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // Each case marks the moment this start knows whether it is the instance (the test seam).
        switch (claim()) {
            case Claim::instance:
                markTurnForTests();
                holdUntilAllStartsMarkedForTests();
                return Turn::instance;
            case Claim::unguarded: {
                // Nothing can tell whether another instance runs: one that answers gets the arguments,
                // else this start ends rather than run beside one that may start at the same instant.
                const bool handed = sendToRunning(_serverName, arguments, 500);
                markTurnForTests();
                return handed ? Turn::handed : Turn::noLock;
            }
            case Claim::taken:
                markTurnForTests();
                break;
        }
        const int left = std::max(0, patienceMs - int(waited.elapsed()));
        switch (handOver(arguments, left)) {
            case HandOver::handed:
                return Turn::handed;
            case HandOver::notAnswering:
                return Turn::notAnswering;
            case HandOver::noInstance:
                // The instance ended meanwhile: this start claims the lock again.
                if (waited.elapsed() >= patienceMs) return Turn::notAnswering;
                break;
        }
    }
}

QByteArray SingleInstance::encodeMessage(const QStringList& arguments) {
    return QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
}

std::optional<QStringList> SingleInstance::decodeMessage(const QByteArray& bytes) {
    if (bytes.size() > kMaxMessageBytes) return std::nullopt;
    const qsizetype zero = bytes.indexOf('\0');
    const QByteArray text = zero < 0 ? bytes : bytes.left(zero);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QStringList arguments;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString()) return std::nullopt;
        arguments << value.toString();
    }
    return arguments;
}

bool SingleInstance::sendToRunning(const QString& serverName, const QStringList& arguments, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(serverName, QIODevice::WriteOnly);
    if (!socket.waitForConnected(timeoutMs)) return false;
    const QByteArray message = encodeMessage(arguments);
    if (message.size() > kMaxMessageBytes) {
        consoleLine(QStringLiteral("Single instance: argument list too long to hand over"));
        socket.abort();
        // A first instance runs; the list is not handed over, but this start must still end.
        return true;
    }
    socket.write(message);
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return written;
}

bool SingleInstance::listen() {
    _listenError.clear();
    if (_server.isListening()) return true;
    switch (claim()) {
        case Claim::instance:
            break;
        case Claim::taken:
            // Another instance runs, answering or not: its socket stays.
            return false;
        case Claim::unguarded: {
            // No lock can be had here (its folder cannot hold one): a live first instance answers a
            // connection. Listening would replace its socket (a user-only socket is created aside and
            // renamed into place), so it is asked first.
            QLocalSocket probe;
            probe.connectToServer(_serverName);
            if (probe.waitForConnected(500)) {
                probe.abort();
                return false;
            }
            break;
        }
    }
        // Whatever is left under the name belongs to no running instance (one that ended left it behind).
#ifdef Q_OS_WIN
    const bool stale = false;  // a pipe goes with its process
#else
    const QFileInfo left(socketFile(_serverName));
    const bool stale = left.exists() || left.isSymLink();
#endif
    QLocalServer::removeServer(_serverName);
    if (_server.listen(_serverName)) {
        if (stale) VLOG_FINE(kLogger, QStringLiteral("Recovered a stale single-instance socket"));
        return true;
    }
    _listenError = _serverName + QStringLiteral(": ") + _server.errorString();
    return false;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = _server.nextPendingConnection()) {
        auto& pending = _pending[socket];
        pending = std::make_unique<Pending>();
        pending->timer = Clock::instance().createTimer();
        pending->timer->onTimeout = [socket] { socket->abort(); };
        pending->timer->start(kReadTimeoutMs, false);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { finish(socket); });
        // Data may already be there, or the peer may already be gone.
        readFrom(socket);
        if (socket->state() == QLocalSocket::UnconnectedState) finish(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket) {
    const auto it = _pending.find(socket);
    if (it == _pending.end() || it->second->rejected) return;
    Pending& pending = *it->second;
    pending.buffer += socket->readAll();
    if (pending.buffer.size() > kMaxMessageBytes) {
        consoleLine(QStringLiteral("Single instance: message over 16384 bytes dropped"));
        pending.rejected = true;
        pending.buffer.clear();
        socket->abort();
        return;
    }
    // A zero byte ends the message before the peer disconnects.
    if (pending.buffer.contains('\0')) socket->disconnectFromServer();
}

void SingleInstance::finish(QLocalSocket* socket) {
    const auto it = _pending.find(socket);
    if (it == _pending.end()) return;
    readFrom(socket);
    const bool rejected = it->second->rejected;
    const QByteArray message = std::move(it->second->buffer);
    // The timer may be the caller (a read time-out); both clock timers allow that.
    _pending.erase(it);
    socket->disconnect(this);
    socket->deleteLater();
    if (rejected) return;
    const std::optional<QStringList> arguments = decodeMessage(message);
    if (!arguments) {
        consoleLine(QStringLiteral("Single instance: unreadable hand-over dropped"));
        return;
    }
    Q_EMIT argumentsReceived(*arguments);
}

}  // namespace velmora
