// One running instance per user: a second start hands its argument list to the first over a local
// socket and ends; the first receives each list on the application thread.
//
// The socket is reachable by the current user only. On Windows it is the named pipe of that name; elsewhere
// a socket of that name in the user's data folder, so each user (and each HOME) has its own; when that
// path would be too long for a socket, a short name made from the data folder in the user's own runtime
// folder. A message is the
// argument list as a JSON array of texts in UTF-8, at most 16384 bytes; anything else is dropped and the next
// connection is read normally. A socket left behind by a crashed first instance is removed and taken over.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>
#include <unordered_map>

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

    explicit SingleInstance(QString serverName = defaultServerName(), QObject* parent = nullptr);

    // The program's socket: the pipe name on Windows, the data folder's socket file elsewhere.
    static QString defaultServerName();
    ~SingleInstance() override;

    // Hands `arguments` to a running first instance. True when one took them; false when none runs
    // (also when only a stale socket is left).
    static bool sendToRunning(const QString& serverName, const QStringList& arguments, int timeoutMs = 2000);

    // Becomes the receiving first instance: listens on the name, recovering a stale socket. False when
    // a live instance already listens or the socket cannot be created (the caller then runs without
    // receiving hand-overs).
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
    QLocalServer _server;
    std::unordered_map<QLocalSocket*, std::unique_ptr<Pending>> _pending;
};

}  // namespace velmora
