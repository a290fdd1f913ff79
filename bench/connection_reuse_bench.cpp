// Benchmark of kept-alive connections in the remote clients' transport: a run of ten calls in a row to one
// local server (about what a signing run makes to one service), over TLS and over plain TCP. Our side is
// the transport's exchange as the clients use it, the first call opening a connection and the next ones
// going over it; the reference is the same exchange asking for its connection to end with each answer, so
// every call connects (and, over TLS, makes a handshake) anew. The rows give the time per call. The server
// runs on a thread of its own and closes every connection it holds after each run, so that each run
// starts with no connection, as a signing run after a pause does.
// Run by scripts/bench (arguments "--runs N", "--warmups N"); the two sides alternate.
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include "answer_server.h"
#include "bench_support.h"
#include "clients/transport/http_exchange.h"
#include "clients/transport/rest_api_client.h"

using namespace velmora;

namespace {

constexpr int kCallsPerRun = 10;

// Answers every request with a small JSON 200 on a connection it keeps open, unless the request asks for
// it to end.
class KeptAliveServer : public QTcpServer {
public:
    KeptAliveServer(bool tls, QSslKey key, QSslCertificate certificate)
        : _tls(tls), _key(std::move(key)), _certificate(std::move(certificate)) {}

    // Ends every connection it holds.
    void endConnections() {
        for (QTcpSocket* socket : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) socket->abort();
    }

protected:
    void incomingConnection(qintptr descriptor) override {
        QTcpSocket* socket = nullptr;
        if (_tls) {
            auto* secure = new QSslSocket(this);
            secure->setSocketDescriptor(descriptor);
            secure->setPrivateKey(_key);
            secure->setLocalCertificate(_certificate);
            secure->startServerEncryption();
            socket = secure;
        } else {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        }
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void answer(QTcpSocket* socket) {
        QByteArray& seen = _seen[socket];
        seen += socket->readAll();
        for (;;) {
            const qsizetype size = bench::wholeRequestSize(seen);
            if (size == 0) return;
            const bool lastRequest = seen.left(size).toLower().contains("\r\nconnection: close");
            seen.remove(0, size);
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 16\r\n\r\n"
                "{\"success\":true}");
            if (lastRequest) {
                _seen.remove(socket);
                socket->disconnectFromHost();
                return;
            }
        }
    }

    bool _tls;
    QSslKey _key;
    QSslCertificate _certificate;
    QHash<QTcpSocket*, QByteArray> _seen;
};

// One POST through the transport's exchange, waited for on the event loop.
void exchangeOnce(const QUrl& url, bool reuse) {
    HttpExchange::Request request;
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    request.body = R"({"hash":"n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg="})";
    request.maxBodyBytes = AnswerLimits::kSmall;
    request.reuseConnection = reuse;
    bool ended = false;
    HttpExchange exchange(std::move(request), [&ended] { ended = true; });
    while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (exchange.status() != HttpAnswerReader::Status::complete || exchange.statusCode() != 200)
        bench::fail(QStringLiteral("a call failed: ") + exchange.errorString());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();

    QTemporaryDir dir;
    const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
    const QString certificatePath = dir.filePath(QStringLiteral("certificate.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost",
                   "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", keyPath, "-out", certificatePath});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        bench::fail(QStringLiteral("openssl made no server certificate"));
    QFile keyFile(keyPath);
    if (!keyFile.open(QIODevice::ReadOnly)) bench::fail(QStringLiteral("no server key"));
    const QSslKey key(&keyFile, QSsl::Rsa);
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificatePath);
    if (certificates.size() != 1) bench::fail(QStringLiteral("no server certificate"));
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(trusting);

    for (const bool tls : {true, false}) {
        // The server listens before it moves to its thread, and lives there.
        QThread serverThread;
        auto* server = new KeptAliveServer(tls, key, certificates.front());
        if (!server->listen(QHostAddress::LocalHost, 0))
            bench::fail(QStringLiteral("the server does not listen"));
        const QUrl url(QStringLiteral("%1://127.0.0.1:%2/sign")
                           .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
                           .arg(server->serverPort()));
        server->moveToThread(&serverThread);
        QObject::connect(&serverThread, &QThread::finished, server, &QObject::deleteLater);
        serverThread.start();

        const auto run = [&](bool reuse) {
            for (int call = 0; call < kCallsPerRun; ++call) exchangeOnce(url, reuse);
        };
        const auto endConnections = [&] {
            QMetaObject::invokeMethod(
                server, [server] { server->endConnections(); }, Qt::BlockingQueuedConnection);
        };
        std::vector<double> kept;
        std::vector<double> fresh;
        for (int i = 0; i < options.warmups + options.runs; ++i) {
            double keptMs = 0;
            double freshMs = 0;
            for (const bool reuse : {i % 2 == 0, i % 2 != 0}) {
                QElapsedTimer clock;
                clock.start();
                run(reuse);
                (reuse ? keptMs : freshMs) = clock.nsecsElapsed() / 1e6 / kCallsPerRun;
                endConnections();
            }
            if (i < options.warmups) continue;
            kept.push_back(keptMs);
            fresh.push_back(freshMs);
        }
        bench::Row row(QStringLiteral("connection reuse"),
                       QStringLiteral("%1 calls in a row, %2: time per call")
                           .arg(kCallsPerRun)
                           .arg(tls ? QStringLiteral("TLS") : QStringLiteral("plain TCP")),
                       QStringLiteral("kept-alive connection"), QStringLiteral("a new connection per call"),
                       options.runs, bench::PairTimes{bench::statsOf(kept), bench::statsOf(fresh)});
        bench::printInternalRow(row);
        serverThread.quit();
        serverThread.wait();
    }
    return 0;
}
