// One running instance per data folder: a second start hands its argument list to the first over a local
// socket and ends; the first receives each list on the application thread.
//
// Claim, then look: a start first takes the instance lock ("<name>.lock" in the data folder) without
// waiting. Whoever holds it is the instance, for its whole life (the system drops the lock when the process
// ends, however it ends), and only then listens on the socket; every other start hands its list over to
// it, retrying while the instance is not listening yet or does not answer (busy, or stopped), and ends
// saying so when it never does. The lock taken and the socket looked for never race: two starts at the
// same instant still make one instance. A socket left behind by an instance that ended (the lock free) is
// removed and taken over; one whose lock is held is never touched.
//
// A read-only data folder still holds the lock: a lock file that cannot be written is locked through a
// read-only opening, and where there is none and none can be made, the data folder itself is locked. A
// start that can take no lock at all (no data folder, or a file system that keeps no locks) never becomes
// the instance: it hands its list to one that answers, else its turn is `noLock` and it ends saying why.
//
// The socket is reachable by the current user only. On Windows it is the named pipe of that name; elsewhere
// a socket of that name in the data folder, so each data folder has its own. When that path is too long for
// a socket, the same socket is reached through a descriptor of the data folder this process keeps open (on
// Linux); else, and when the data folder cannot be written, through a short name made from the data folder
// in the user's own runtime folder. A message is the argument list as a JSON array of texts in UTF-8, at
// most 16384 bytes; anything else is dropped and the next connection is read normally.
//
// Test seam: the environment variable VELMORA_TEST_START_BARRIER, set only by tests for the programs they
// start, names a folder where starts meet. Each start leaves a mark there as soon as it knows whether it is
// the instance (after it looked, before it claims the socket); the instance then waits until the number of
// starts written in the folder's file "starts" have left theirs, so that starts a test makes at one instant
// all look before any claims. Unset, nothing waits.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>
#include <unordered_map>

#include "core/platform/file_system.h"

class QLocalSocket;

namespace velmora {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kServerName = "it.kelvaro.dranvik.client";
    static constexpr qsizetype kMaxMessageBytes = 16384;
    // The longest socket path the program uses (the systems' limits are 104 and 108 bytes).
    static constexpr qsizetype kMaxSocketPathBytes = 100;
    // A connection that sends nothing complete within this time is dropped.
    static constexpr qint64 kReadTimeoutMs = 5000;
    // How long a second start tries to hand over to a running instance that does not answer.
    static constexpr int kHandOverPatienceMs = 5000;
    // The exit code of a second start whose running instance does not answer.
    static constexpr int kNotAnsweringExitCode = 3;
    // The exit code of a start that can take no instance lock.
    static constexpr int kNoLockExitCode = 4;

    // The instance of the socket `serverName` and the lock `lockPath` ("": the lock beside the socket).
    explicit SingleInstance(QString serverName = defaultServerName(), QString lockPath = QString(),
                            QObject* parent = nullptr);

    // The program's socket: the pipe name on Windows, the data folder's socket elsewhere (see above).
    static QString defaultServerName();
    // The program's instance lock: "<name>.lock" in the data folder, wherever the socket is.
    static QString defaultLockPath();
    ~SingleInstance() override;

    // The lock beside the socket `serverName` (in the data folder on Windows).
    static QString lockPathFor(const QString& serverName);

    // Hands `arguments` to a running first instance. True when one took them; false when none runs
    // (also when only a stale socket is left).
    static bool sendToRunning(const QString& serverName, const QStringList& arguments, int timeoutMs = 2000);

    enum class Claim { instance, taken, unguarded };
    // Takes the instance lock (the lock file, else its folder: see above) without waiting: `instance` when
    // this object holds it (now or already); `taken` when a running process holds it; `unguarded` when no
    // lock can be had here (lockError() says why).
    Claim claim();
    // Why the last claim() could take no lock ("" when it took one or another holds it).
    const QString& lockError() const { return _lockError; }

    enum class HandOver { handed, noInstance, notAnswering };
    // A second start's hand-over to the holder of the lock: `handed` when it took the arguments;
    // `noInstance` when none runs (the lock is free); `notAnswering` when one runs (the lock is held) and
    // has not taken them within `patienceMs`, tried again and again meanwhile.
    HandOver handOver(const QStringList& arguments, int patienceMs = kHandOverPatienceMs) const;

    enum class Turn { instance, handed, notAnswering, noLock };
    // A start's turn: claims the lock and is the instance when it gets it; else hands `arguments` over to
    // the instance (claiming again if that one ends meanwhile). Where no lock can be had, an instance that
    // answers gets them, else `noLock`: this start never becomes an instance without the lock.
    Turn takeTurn(const QStringList& arguments, int patienceMs = kHandOverPatienceMs);

    // The arguments of a second start as they are handed over: a relative path made absolute in
    // `workingFolder` (the first instance runs in a folder of its own); a launch parameter
    // ("key=value") that names no file is left as it is.
    static QStringList absoluteArguments(const QStringList& arguments, const QString& workingFolder);

    // Becomes the receiving first instance: claims the lock unless it holds it, then listens on the name,
    // recovering a stale socket. False when another instance holds the lock (its socket is left alone,
    // whether it answers or not), when a live instance answers where no lock can be had, or when the socket
    // cannot be created: then listenError() says why (the caller runs without receiving hand-overs).
    bool listen();
    bool isListening() const { return _server.isListening(); }
    // Why the last listen() could not create the socket ("" when it did, or another instance runs).
    const QString& listenError() const { return _listenError; }
    const QString& serverName() const { return _serverName; }
    const QString& lockPath() const { return _lockPath; }

    // The argument list of one message, or nothing when the message is not a JSON array of texts
    // (the text is taken up to its first zero byte).
    static std::optional<QStringList> decodeMessage(const QByteArray& bytes);
    static QByteArray encodeMessage(const QStringList& arguments);

Q_SIGNALS:
    // One valid hand-over, delivered on the application thread.
    void argumentsReceived(const QStringList& arguments);

private:
    // There is no lock file, and the folder that would hold it is there: the folder is the lock.
    bool lockFolderStandsIn() const;
    // The lock is held by a running process, on the lock file or (without one) on its folder.
    bool lockHeldElsewhere() const;
    // The test seam's mark and wait (see above); nothing without the variable.
    void markTurnForTests();
    void holdUntilAllStartsMarkedForTests() const;
    void acceptConnections();
    void readFrom(QLocalSocket* socket);
    void finish(QLocalSocket* socket);

    struct Pending;
    QString _serverName;
    QString _lockPath;
    QString _listenError;
    QString _lockError;
    bool _markedForTests = false;
    platform::InstanceLock _lock;
    QLocalServer _server;
    std::unordered_map<QLocalSocket*, std::unique_ptr<Pending>> _pending;
};

}  // namespace velmora
