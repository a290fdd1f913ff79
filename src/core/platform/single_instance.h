// One running instance per user: a second start hands its argument list to the first over a local
// socket and ends; the first receives each list on the application thread.
//
// The socket is reachable by the current user only. On Windows it is the named pipe of that name; elsewhere
// a socket of that name in the user's data folder, so each user (and each HOME) has its own; when that
// path would be too long for a socket, a short name made from the data folder in the user's own runtime
// folder. A message is the
// argument list as a JSON array of texts in UTF-8, at most 16384 bytes; anything else is dropped and the next
// connection is read normally.
//
// The first instance holds a lock beside its socket ("<socket>.lock"; in the data folder on Windows) for
// its whole life; the system drops it when the process ends, however it ends. While the lock is held an
// instance runs, even one that does not answer (busy, or stopped): its socket is never removed, and a
// second start retries its hand-over for a few seconds, then ends saying that a copy runs and does not
// answer. A socket left behind by an instance that ended (the lock free) is removed and taken over.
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

    explicit SingleInstance(QString serverName = defaultServerName(), QObject* parent = nullptr);

    // The program's socket: the pipe name on Windows, the data folder's socket file elsewhere.
    static QString defaultServerName();
    ~SingleInstance() override;

    // The lock a first instance holds for the socket `serverName`.
    static QString lockPathFor(const QString& serverName);

    // Hands `arguments` to a running first instance. True when one took them; false when none runs
    // (also when only a stale socket is left).
    static bool sendToRunning(const QString& serverName, const QStringList& arguments, int timeoutMs = 2000);

    enum class HandOver { handed, noInstance, notAnswering };
    // A second start's hand-over: `handed` when a running instance took the arguments; `noInstance` when
    // none runs (its lock is free); `notAnswering` when one runs (its lock is held) and has not taken them
    // within `patienceMs`, tried again and again meanwhile.
    static HandOver handOver(const QString& serverName, const QStringList& arguments,
                             int patienceMs = kHandOverPatienceMs);

    // The arguments of a second start as they are handed over: a relative path made absolute in
    // `workingFolder` (the first instance runs in a folder of its own); a launch parameter
    // ("key=value") that names no file is left as it is.
    static QStringList absoluteArguments(const QStringList& arguments, const QString& workingFolder);

    // Becomes the receiving first instance: takes the lock, then listens on the name, recovering a stale
    // socket. False when another instance holds the lock (its socket is left alone, whether it answers or
    // not), when a live instance answers where no lock can be had, or when the socket cannot be created
    // (the caller then runs without receiving hand-overs).
    bool listen();
    bool isListening() const { return _server.isListening(); }
    const QString& serverName() const { return _serverName; }

    // The argument list of one message, or nothing when the message is not a JSON array of texts
    // (the text is taken up to its first zero byte).
    static std::optional<QStringList> decodeMessage(const QByteArray& bytes);
    static QByteArray encodeMessage(const QStringList& arguments);

Q_SIGNALS:
    // One valid hand-over, delivered on the application thread.
    void argumentsReceived(const QStringList& arguments);

private:
    void acceptConnections();
    void readFrom(QLocalSocket* socket);
    void finish(QLocalSocket* socket);

    struct Pending;
    QString _serverName;
    platform::InstanceLock _lock;
    QLocalServer _server;
    std::unordered_map<QLocalSocket*, std::unique_ptr<Pending>> _pending;
};

}  // namespace velmora
