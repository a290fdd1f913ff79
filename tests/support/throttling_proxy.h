// A loopback hop between the program and a server, on a thread of its own, as a slow link or a buffering
// hop (a local proxy, a VPN client) would stand there: each connection the program opens is carried to
// the target over a connection of its own.
//
// - Slow: the request goes on at `upBytesPerSecond` and the answer comes back at `downBytesPerSecond`
//   (0: as fast as they come). The hop reads the program's request only as fast as it forwards it, through
//   a small receive window, so the program's own sending is held to the rate.
// - Buffering: the hop takes the whole request at once (the program's upload ends at once), holds it
//   `holdMs` from its first byte, then forwards it at `upBytesPerSecond`.
// What the hop has taken of a request it forwards to its end, also after the program closed its side (as
// a system's send queue or a VPN client's buffer would).
//
// The hop counts the connections the program reset before their whole request reached it (a reset drops
// what the program's system still held to send; a close in order comes once all of it went).
//
// A hop may also lose the first `losses` exchanges: `Lose::answer` forwards the request, and when the
// target's answer begins, ends the program's connection without a byte of it (the target acted, the
// program never hears); `Lose::request` takes the whole request and ends both connections without
// forwarding anything (the target never hears of it).
//
// The thread reads only what it shares with the owner (Shared: the options, set before it starts, and
// atomic counts) or owns itself, as flooding_http_server.h explains.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>

#include <cerrno>
#endif

namespace velmora::test {

class ThrottlingProxy {
public:
    enum class Lose { nothing, answer, request };
    struct Options {
        qint64 upBytesPerSecond = 0;
        qint64 downBytesPerSecond = 0;
        bool buffering = false;
        int holdMs = 0;
        Lose lose = Lose::nothing;
        int losses = 1;
    };

    ThrottlingProxy(quint16 targetPort, Options options)
        : _shared(std::make_shared<Shared>(targetPort, options)) {
        _server = new Listener(_shared);
        _port = _server->listen(QHostAddress::LocalHost, 0) ? _server->serverPort() : 0;
        // A small window on every connection the listener accepts (set before the first one): the
        // program's sending waits for the hop's reading, as it waits for a slow link.
        if (!options.buffering && options.upBytesPerSecond > 0) {
            const int window = int(kWindow);
            ::setsockopt(int(_server->socketDescriptor()), SOL_SOCKET, SO_RCVBUF,
                         reinterpret_cast<const char*>(&window), sizeof window);
        }
        _server->moveToThread(&_thread);
        QObject::connect(&_thread, &QThread::finished, _server, &QObject::deleteLater);
        _thread.start();
    }
    ~ThrottlingProxy() {
        _thread.quit();
        _thread.wait();
    }
    ThrottlingProxy(const ThrottlingProxy&) = delete;
    ThrottlingProxy& operator=(const ThrottlingProxy&) = delete;

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }
    bool listening() const { return _port != 0; }
    // Request bytes taken from the program, and forwarded to the target, over every connection.
    qint64 taken() const { return _shared->taken.load(); }
    qint64 forwarded() const { return _shared->forwarded.load(); }
    // Exchanges the hop lost so far.
    int lost() const { return _shared->lost.load(); }
    // Connections the program reset (rather than closed in order once all it sent had gone) before the hop
    // had taken their whole request: what the program's system still held of it was dropped.
    int resetEarly() const { return _shared->resetEarly.load(); }

private:
    static constexpr int kTickMs = 20;
    // Small, so that the program's system hears the hop take its bytes a few KB at a time, as over a slow
    // link, not in bursts of tens of KB seconds apart.
    static constexpr qint64 kWindow = 8 * 1024;

    // What may build up of a rate in a pause of the hop's thread: a tenth of a second's worth.
    static double creditCap(qint64 bytesPerSecond) { return std::max(bytesPerSecond / 10.0, 16.0 * 1024); }

    struct Shared {
        Shared(quint16 port, Options o) : targetPort(port), options(o) {}
        const quint16 targetPort;
        const Options options;
        std::atomic<qint64> taken{0};
        std::atomic<qint64> forwarded{0};
        std::atomic<int> lost{0};
        std::atomic<int> losesLeft{0};
        std::atomic<int> resetEarly{0};
    };

    // One connection of the program and its own one to the target.
    struct Pair {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> target;
        QByteArray up;        // taken from the program, not yet forwarded
        QByteArray down;      // from the target, not yet given to the program
        QElapsedTimer since;  // the request's first byte
        bool started = false;
        bool targetConnected = false;
        bool loses = false;
        // The request as far as its end is known: head length and Content-Length.
        QByteArray head;
        qint64 requestBytes = -1;
        qint64 requestTaken = 0;
        double upCredit = 0;
        double downCredit = 0;
        // The program reset its side (counted once), or the hop ended it itself.
        bool reset = false;
        bool lostHere = false;
    };

    class Listener : public QTcpServer {
    public:
        explicit Listener(std::shared_ptr<Shared> shared) : _shared(std::move(shared)) {
            _shared->losesLeft = _shared->options.lose == Lose::nothing ? 0 : _shared->options.losses;
        }
        ~Listener() override {
            for (QTcpSocket* socket : findChildren<QTcpSocket*>()) socket->abort();
        }

    protected:
        void incomingConnection(qintptr descriptor) override {
            if (!_tick) {
                _tick = new QTimer(this);
                connect(_tick, &QTimer::timeout, this, [this] { tick(); });
                _tick->start(kTickMs);
            }
            auto pair = std::make_shared<Pair>();
            const Options& options = _shared->options;
            auto* client = new QTcpSocket(this);
            client->setSocketDescriptor(descriptor);
            // A slow hop reads what it forwards, no more: the rest waits in the program's sending.
            if (!options.buffering && options.upBytesPerSecond > 0) client->setReadBufferSize(kWindow);
            auto* target = new QTcpSocket(this);
            pair->client = client;
            pair->target = target;
            if (_shared->losesLeft > 0) {
                --_shared->losesLeft;
                pair->loses = true;
            }
            connect(target, &QTcpSocket::connected, this, [pair] { pair->targetConnected = true; });
            connect(target, &QTcpSocket::readyRead, this, [this, pair] { fromTarget(*pair); });
            connect(target, &QTcpSocket::disconnected, this, [pair] {
                // What the target said reaches the program before its side is closed.
                if (pair->client && pair->down.isEmpty()) pair->client->disconnectFromHost();
            });
            // The socket reads what is left before it tells the end of the program's side.
            connect(client, &QTcpSocket::disconnected, this, [this, pair] { endedEarly(*pair); });
            connect(client, &QTcpSocket::errorOccurred, this, [this, pair] { endedEarly(*pair); });
            connect(client, &QTcpSocket::readyRead, this, [this, pair] {
                if (_shared->options.buffering || _shared->options.upBytesPerSecond == 0) take(*pair, -1);
            });
            target->connectToHost(QHostAddress::LocalHost, _shared->targetPort);
            _pairs.push_back(pair);
        }

    private:
        // Takes up to `most` bytes (-1: all) of the program's request.
        void take(Pair& pair, qint64 most) {
            if (!pair.client) return;
            const QByteArray bytes = most < 0 ? pair.client->readAll() : pair.client->read(most);
            if (bytes.isEmpty()) return;
            if (!pair.started) {
                pair.started = true;
                pair.since.start();
            }
            pair.up += bytes;
            pair.requestTaken += bytes.size();
            _shared->taken += bytes.size();
            if (pair.requestBytes < 0) {
                pair.head += bytes;
                const qsizetype end = pair.head.indexOf("\r\n\r\n");
                if (end >= 0) {
                    qint64 length = 0;
                    for (const QByteArray& line : pair.head.left(end).split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    pair.requestBytes = end + 4 + length;
                    pair.head.clear();
                }
            }
            if (pair.loses && _shared->options.lose == Lose::request && pair.requestBytes >= 0 &&
                pair.requestTaken >= pair.requestBytes) {
                // The whole request reached the hop, and goes no further.
                ++_shared->lost;
                pair.up.clear();
                pair.lostHere = true;
                pair.client->abort();
                pair.target->abort();
            }
        }

        void fromTarget(Pair& pair) {
            if (!pair.target) return;
            const QByteArray bytes = pair.target->readAll();
            if (pair.loses && _shared->options.lose == Lose::answer) {
                // The target answered: the program never hears of it.
                if (pair.client && pair.client->state() == QAbstractSocket::ConnectedState) {
                    ++_shared->lost;
                    pair.lostHere = true;
                    pair.client->abort();
                }
                return;
            }
            pair.down += bytes;
            if (_shared->options.downBytesPerSecond == 0) giveDown(pair, -1);
        }

        void giveDown(Pair& pair, qint64 most) {
            if (!pair.client || pair.client->state() != QAbstractSocket::ConnectedState) {
                pair.down.clear();
                return;
            }
            const qint64 count = most < 0 ? pair.down.size() : std::min<qint64>(most, pair.down.size());
            if (count <= 0) return;
            pair.client->write(pair.down.left(count));
            pair.down.remove(0, count);
            if (pair.down.isEmpty() && pair.target && pair.target->state() != QAbstractSocket::ConnectedState)
                pair.client->disconnectFromHost();
        }

        // Whether the program reset its side of the pair's connection. The system tells it at once, while the
        // socket still holds bytes the hop has not read.
        void lookForReset(Pair& pair) {
            if (!pair.client || pair.reset || pair.lostHere) return;
            const qintptr descriptor = pair.client->socketDescriptor();
            if (descriptor < 0) return;
            int error = 0;
#ifdef Q_OS_WIN
            int length = sizeof error;
            const bool read = ::getsockopt(SOCKET(descriptor), SOL_SOCKET, SO_ERROR,
                                           reinterpret_cast<char*>(&error), &length) == 0;
            const bool reset = read && error == WSAECONNRESET;
#else
            socklen_t length = sizeof error;
            const bool read = ::getsockopt(int(descriptor), SOL_SOCKET, SO_ERROR, &error, &length) == 0;
            const bool reset = read && error == ECONNRESET;
#endif
            if (reset) endedEarly(pair);
        }
        // The program's side ended. A close in order comes after all the program sent, which the hop has
        // then taken or holds; a reset may come before.
        void endedEarly(Pair& pair) {
            if (!pair.client || pair.reset || pair.lostHere) return;
            const qint64 held = pair.requestTaken + pair.client->bytesAvailable();
            if (pair.requestBytes >= 0 && held >= pair.requestBytes) return;
            pair.reset = true;
            ++_shared->resetEarly;
        }

        void tick() {
            const Options& options = _shared->options;
            const double step = kTickMs / 1000.0;
            for (auto it = _pairs.begin(); it != _pairs.end();) {
                Pair& pair = **it;
                lookForReset(pair);
                // Slow: what the program sent is taken at the rate.
                if (!options.buffering && options.upBytesPerSecond > 0) {
                    pair.upCredit = std::min(pair.upCredit + options.upBytesPerSecond * step,
                                             creditCap(options.upBytesPerSecond));
                    const qint64 room = qint64(pair.upCredit) - pair.up.size();
                    if (room > 0) take(pair, room);
                }
                forward(pair, step);
                if (options.downBytesPerSecond > 0) {
                    pair.downCredit = std::min(pair.downCredit + options.downBytesPerSecond * step,
                                               creditCap(options.downBytesPerSecond));
                    const qint64 before = pair.down.size();
                    giveDown(pair, qint64(pair.downCredit));
                    pair.downCredit -= double(before - pair.down.size());
                }
                ++it;
            }
        }

        // Hands what the hop holds of the request on to the target, at the rate, once held long enough.
        void forward(Pair& pair, double step) {
            const Options& options = _shared->options;
            if (!pair.target || !pair.targetConnected || pair.up.isEmpty()) return;
            if (options.buffering && pair.since.elapsed() < options.holdMs) return;
            qint64 count = pair.up.size();
            if (options.upBytesPerSecond > 0) {
                if (options.buffering) {
                    pair.upCredit = std::min(pair.upCredit + options.upBytesPerSecond * step,
                                             creditCap(options.upBytesPerSecond));
                    count = std::min<qint64>(count, qint64(pair.upCredit));
                }
                pair.upCredit -= double(count);
            }
            if (count <= 0) return;
            pair.target->write(pair.up.left(count));
            pair.up.remove(0, count);
            _shared->forwarded += count;
        }

        const std::shared_ptr<Shared> _shared;
        QTimer* _tick = nullptr;
        std::vector<std::shared_ptr<Pair>> _pairs;
    };

    const std::shared_ptr<Shared> _shared;
    QThread _thread;
    Listener* _server = nullptr;
    quint16 _port = 0;
};

}  // namespace velmora::test
