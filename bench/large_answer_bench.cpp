// Benchmark of how long the window stops responding while a large answer arrives: a 48 MB document
// answer (one JSON object with the document in Base64) is fetched through the remote clients' transport
// from a server on another thread, and read as an operation reads it (jsonObject). Our side is the
// longest pause of the event loop during the whole call, seen by a 1 ms timer on the application thread;
// the reference is the time of parsing the same body on the application thread, the pause a call that
// parses its answer there makes. A ratio far below 1 says the parse happens elsewhere. A second row sets
// the call's longest pause beside the idle loop's over as long a time: on a loaded machine a thread ready
// to run waits for a core, and that wait is no work of the call.
// Run by scripts/bench (arguments "--runs N", "--warmups N"); the two sides alternate.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <chrono>

#include "answer_server.h"
#include "bench_support.h"
#include "clients/transport/rest_api_client.h"
#include "model/wire/wire_json.h"

using namespace velmora;
using namespace std::chrono_literals;

namespace {

constexpr qsizetype kContentBytes = 48 * 1024 * 1024;

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();
    QTemporaryDir logs;
    bench::startProgramLogging(logs.path());

    const QByteArray body = R"({"success":true,"document":{"contentB64":")" +
                            bench::randomBytes(kContentBytes / 4 * 3, 7).toBase64() + R"("}})";
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;

    // The server lives and listens on a thread of its own: only the client's pauses are measured.
    QThread serverThread;
    const quint16 port = bench::startAnswerServer(answer, serverThread);
    if (port == 0) bench::fail(QStringLiteral("the answer server does not listen"));
    RestApiClient client(QStringLiteral("http://127.0.0.1:%1").arg(port));

    // Our side: the longest pause of the event loop while the call runs and its answer is read.
    double longestPauseMs = 0;
    double callMs = 0;
    auto fetch = [&] {
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        qint64 longest = 0;
        QTimer ticks;
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        ticks.start();
        auto read = [&]() -> QCoro::Task<qsizetype> {
            auto call = client.post(QStringLiteral("/document"), "{}", 60s, AnswerLimits::kDocument);
            const RestResult result = co_await std::move(call);
            const auto& json = result.jsonObject();
            co_return static_cast<qsizetype>(
                json["document"]["contentB64"].get_ref<const std::string&>().size());
        };
        const qsizetype size = QCoro::waitFor(read());
        // One more turn, so a pause at the very end is seen too.
        QCoreApplication::processEvents();
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        if (size != kContentBytes) bench::fail(QStringLiteral("the document did not arrive whole"));
        longestPauseMs = longest / 1e6;
        callMs = now / 1e6;
    };
    // The longest pause of the same event loop with nothing to do, for as long as the latest call took:
    // what the machine's load alone costs (a loaded machine leaves a ready thread waiting for a core).
    double idlePauseMs = 0;
    auto idle = [&] {
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        qint64 longest = 0;
        QTimer ticks;
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        ticks.start();
        while (clock.nsecsElapsed() < qint64(callMs * 1e6))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        idlePauseMs = longest / 1e6;
    };
    // The reference: the same body parsed where the call's owner runs.
    double parseMs = 0;
    auto parseHere = [&] {
        QElapsedTimer clock;
        clock.start();
        const auto json = wire::parseObject(body);
        if (!json.contains("document")) bench::fail(QStringLiteral("the body did not parse"));
        parseMs = clock.nsecsElapsed() / 1e6;
    };

    std::vector<double> ours;
    std::vector<double> reference;
    std::vector<double> idling;
    for (int i = 0; i < options.warmups; ++i) {
        fetch();
        parseHere();
    }
    for (int i = 0; i < options.runs; ++i) {
        if (i % 2 == 0) {
            fetch();
            idle();
            parseHere();
        } else {
            parseHere();
            fetch();
            idle();
        }
        ours.push_back(longestPauseMs);
        reference.push_back(parseMs);
        idling.push_back(idlePauseMs);
    }
    bench::Row row(QStringLiteral("large answer"), QStringLiteral("48 MB document answer"),
                   QStringLiteral("longest event-loop pause of the call"),
                   QStringLiteral("parsing it on the event loop"), options.runs,
                   bench::PairTimes{bench::statsOf(ours), bench::statsOf(reference)});
    bench::printInternalRow(row);
    // The goal is no pause over 50 ms; on a loaded machine the idle loop's own pauses show what of the
    // call's is the machine's.
    bench::Row againstIdle(QStringLiteral("large answer"), QStringLiteral("48 MB document answer"),
                           QStringLiteral("longest event-loop pause of the call"),
                           QStringLiteral("longest pause of the idle loop, as long"), options.runs,
                           bench::PairTimes{bench::statsOf(ours), bench::statsOf(idling)});
    bench::printInternalRow(againstIdle);

    serverThread.quit();
    serverThread.wait();
    return 0;
}
