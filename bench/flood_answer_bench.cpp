// Benchmark of what an endless answer costs the remote clients' transport: a server that writes an answer
// without end, as fast as the connection takes it (without a length, or in chunks), against the 1 MB and
// the 64 MB answer caps. Each call runs in a fresh process of its own (this program started again as a
// client), so its peak is its own: our side is the transport's call, refused with "ANSWER.TOO.LARGE"; the
// reference is a bare Qt socket doing the same refusal the plainest way Qt offers: it sends the same
// request, its own read buffer limited to the cap (and a byte), reads nothing out, and aborts once that
// buffer holds more than the cap. The rows give the growth of the client's peak resident memory over its
// size before the call, and the time from the call to the refusal.
// The server runs on a thread of this process: to the client it is another process.
// Run by scripts/bench (arguments "--runs N", "--warmups N"); the two sides alternate.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "bench_support.h"
#include "clients/transport/rest_api_client.h"
#include "support/flooding_http_server.h"

using namespace velmora;
using namespace std::chrono_literals;
using Framing = test::FloodingHttpServer::Framing;

namespace {

// The bare reference: the same request on a plain socket whose read buffer holds at most the cap and a
// byte; what arrives stays in it until it passes the cap.
bool bareRefusal(quint16 port, qint64 cap) {
    QTcpSocket socket;
    socket.setReadBufferSize(cap + 1);
    bool refused = false;
    QObject::connect(&socket, &QTcpSocket::connected, [&] {
        socket.write(
            "POST /flood HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        if (socket.bytesAvailable() > cap) {
            refused = true;
            socket.abort();
            QCoreApplication::quit();
        }
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, [] { QCoreApplication::quit(); });
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    QCoreApplication::exec();
    return refused;
}

bool transportRefusal(quint16 port, qint64 cap) {
    RestApiClient client(QStringLiteral("http://127.0.0.1:%1").arg(port));
    auto call = [&]() -> QCoro::Task<bool> {
        try {
            auto post = client.post(QStringLiteral("/flood"), "{}", 60s, cap);
            co_await std::move(post);
        } catch (const RestAnswerTooLargeError&) {
            co_return true;
        } catch (const std::exception&) {
        }
        co_return false;
    };
    return QCoro::waitFor(call());
}

// The client process: one call, then "<peak growth in bytes> <milliseconds>" on the standard output.
int runClient(bool ours, qint64 cap, quint16 port) {
    // Writing 5 to clear_refs restarts the peak from the present size.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) return 3;
    clear.close();
    const qint64 before = bench::memoryField("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    const bool refused = ours ? transportRefusal(port, cap) : bareRefusal(port, cap);
    const qint64 elapsedNs = clock.nsecsElapsed();
    if (!refused) return 2;
    std::printf("%lld %lld\n", static_cast<long long>(bench::memoryField("VmHWM:") - before),
                static_cast<long long>(elapsedNs));
    return 0;
}

struct Sample {
    double peakMiB = 0;
    double ms = 0;
};

Sample runChild(bool ours, qint64 cap, quint16 port) {
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--client"), ours ? QStringLiteral("ours") : QStringLiteral("bare"),
                 QString::number(cap), QString::number(port)});
    if (!child.waitForFinished(bench::options().limitMs(60000)) || child.exitCode() != 0)
        bench::fail(QStringLiteral("the %1 client did not refuse the answer (status %2): %3")
                        .arg(ours ? "transport" : "bare")
                        .arg(child.exitCode())
                        .arg(QString::fromLocal8Bit(child.readAllStandardError())));
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 2) bench::fail(QStringLiteral("a client printed no figures"));
    return {fields[0].toDouble() / 1048576.0, fields[1].toDouble() / 1e6};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--client") == 0)
        return runClient(std::strcmp(argv[2], "ours") == 0, QByteArray(argv[3]).toLongLong(),
                         quint16(QByteArray(argv[4]).toUInt()));
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();

    struct Case {
        const char* name;
        Framing framing;
        qint64 cap;
    };
    const Case cases[] = {
        {"no length", Framing::closeDelimited, AnswerLimits::kSmall},
        {"no length", Framing::closeDelimited, AnswerLimits::kDocument},
        {"endless chunks", Framing::chunked, AnswerLimits::kSmall},
        {"endless chunks", Framing::chunked, AnswerLimits::kDocument},
    };
    for (const Case& c : cases) {
        test::FloodingHttpServer server(c.framing);
        if (!server.listening()) bench::fail(QStringLiteral("the flooding server does not listen"));
        const quint16 port = quint16(server.base().section(QLatin1Char(':'), -1).toUInt());
        std::vector<double> oursPeak, barePeak, oursMs, bareMs;
        for (int i = 0; i < options.warmups + options.runs; ++i) {
            // The two sides alternate which goes first.
            Sample ours, bare;
            if (i % 2 == 0) {
                ours = runChild(true, c.cap, port);
                bare = runChild(false, c.cap, port);
            } else {
                bare = runChild(false, c.cap, port);
                ours = runChild(true, c.cap, port);
            }
            if (i < options.warmups) continue;
            oursPeak.push_back(ours.peakMiB);
            barePeak.push_back(bare.peakMiB);
            oursMs.push_back(ours.ms);
            bareMs.push_back(bare.ms);
        }
        const QString caseName =
            QStringLiteral("endless answer, %1, cap %2 MiB").arg(QLatin1String(c.name)).arg(c.cap >> 20);
        bench::Row memory(QStringLiteral("flood answer"), caseName + QStringLiteral(": peak memory growth"),
                          QStringLiteral("transport call refused"),
                          QStringLiteral("QTcpSocket, read buffer of the cap"), options.runs,
                          {bench::statsOf(oursPeak), bench::statsOf(barePeak)});
        memory.unit = QStringLiteral("MiB");
        bench::printRow(memory);
        bench::Row time(QStringLiteral("flood answer"), caseName + QStringLiteral(": time to refusal"),
                        QStringLiteral("transport call refused"),
                        QStringLiteral("QTcpSocket, read buffer of the cap"), options.runs,
                        {bench::statsOf(oursMs), bench::statsOf(bareMs)});
        bench::printRow(time);
    }
    return 0;
}
