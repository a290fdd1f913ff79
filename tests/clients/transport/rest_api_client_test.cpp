// The shared HTTP transport: results and failures, one request per call, kept-alive connections,
// deadlines on the program clock, answer size caps with bounded memory, redirects, address rules, path
// encoding, the bearer token refresh, the nesting limit of the JSON readers, and the masking helper.
#include "clients/transport/rest_api_client.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "clients/transport/http_answer_reader.h"
#include "clients/transport/http_connection_pool.h"
#include "clients/transport/secret_masking.h"
#include "core/utils/json_fields.h"
#include "core/utils/pauses.h"
#include "core/utils/thread_handoff.h"
#include "model/wire/wire_json.h"
#include "support/fake_clock.h"
#include "support/flooding_http_server.h"
#include "support/pool_held.h"
#include "support/raw_http_server.h"
#include "support/run_task.h"
#include "support/stepped_body.h"
#include "support/test_env.h"

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// Runs a call to its end and hands back the result or the exception it raised.
template <typename F>
std::exception_ptr failureOf(F&& call) {
    try {
        call();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Runs the event loop until `done` holds, for at most `ms` milliseconds.
bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        test::runToEnd([]() -> QCoro::Task<> {
            auto pause = QCoro::sleepFor(10ms);
            co_await std::move(pause);
        }());
    return done();
}

// Under a sanitizer the sanitizer's own allocator stands in for the C library's and keeps freed memory
// back on purpose, so the allocated bytes of a call say nothing about the answer's bound there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizer = true;
#else
constexpr bool kSanitizer = false;
#endif
#else
constexpr bool kSanitizer = false;
#endif

// The bytes the C library's allocator has handed out to every thread and not had back; -1 where it does
// not say.
qint64 allocatedBytes() {
#if defined(__GLIBC__)
#if __GLIBC_PREREQ(2, 33)
    if (kSanitizer) return -1;
    const struct mallinfo2 info = mallinfo2();
    return static_cast<qint64>(info.uordblks + info.hblkhd);
#endif
#endif
    return -1;
}

// How far the allocated bytes rose above their level at the start, sampled on a thread of its own while
// a call runs. Allocated bytes, not the resident peak: how much freed memory the allocator keeps resident
// depends on what the process did before (its thresholds move with the largest blocks it has seen), so
// the resident peak of a call would count blocks the call had already given back.
class AllocationRise {
public:
    AllocationRise() : _start(allocatedBytes()), _highest(_start) {
        if (_start < 0) return;
        _sampler = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                _highest = std::max(_highest.load(), allocatedBytes());
                std::this_thread::sleep_for(200us);
            }
        });
    }
    // -1 where the allocated bytes cannot be read.
    qint64 rise() {
        if (_start < 0) return -1;
        _sampler.request_stop();
        if (_sampler.joinable()) _sampler.join();
        return std::max(_highest.load(), allocatedBytes()) - _start;
    }

private:
    const qint64 _start;
    std::atomic<qint64> _highest;
    std::jthread _sampler;
};

TEST(RestApiClient, PostsJsonOverHttp11AndReturnsTheAnswer) {
    test::RawHttpServer server;
    server.handler = [](const test::RawRequest&) {
        return test::RawReply::json(200, "OK", R"({"success":true,"value":"x"})");
    };
    RestApiClient client(server.base() + "/");
    const auto segment = RestApiClient::encodePathSegment("a/b?c#d %");
    ASSERT_TRUE(segment);
    const RestResult result = test::runToEnd(client.post("/v1/item/" + *segment, R"({"k":"v"})", 5s));
    EXPECT_EQ(result.statusCode, 200);
    EXPECT_EQ(result.jsonObject()["value"], "x");
    ASSERT_EQ(server.received.size(), 1);
    const auto& request = server.received[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/item/a%2Fb%3Fc%23d%20%25");
    EXPECT_EQ(request.body, R"({"k":"v"})");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_TRUE(request.header("Authorization").isEmpty());
    EXPECT_FALSE(result.toString().contains("value"));  // traces never show the body
}

TEST(RestApiClient, FailedCallsCarryTheReasonPhraseOrNoResponse) {
    struct Case {
        const char* name;
        test::RawReply reply;
        bool hasResponse;
        QString message;
    };
    test::RawReply redirect;
    redirect.raw =
        "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    test::RawReply dropped;
    dropped.drop = true;
    test::RawReply cut;
    cut.raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"success\":";
    const std::vector<Case> cases = {
        {"server error", test::RawReply::json(500, "Internal Server Error", "{}"), true,
         "Internal Server Error"},
        {"unauthorized without token", test::RawReply::json(401, "Unauthorized", "{}"), true, "Unauthorized"},
        {"redirect is not followed", redirect, true, "Found"},
        {"dropped connection", dropped, false, "NO.RESPONSE"},
        {"answer cut short", cut, false, "NO.RESPONSE"},
    };
    for (const auto& c : cases) {
        test::RawHttpServer server;
        server.handler = [&](const test::RawRequest&) { return c.reply; };
        RestApiClient client(server.base());
        const auto error = failureOf([&] { test::runToEnd(client.post("/p", "{}", 5s)); });
        ASSERT_TRUE(error) << c.name;
        try {
            std::rethrow_exception(error);
        } catch (const RestTransportError& e) {
            EXPECT_EQ(e.hasResponse(), c.hasResponse) << c.name;
            EXPECT_EQ(e.message(), c.message) << c.name;
        } catch (...) {
            passOnCancellation();
            ADD_FAILURE() << c.name << ": not a transport error";
        }
        // Nothing repeated, no redirect followed; a connection dropped before the answer is not
        // answered by sending the request again.
        EXPECT_EQ(server.received.size(), 1) << c.name;
        EXPECT_EQ(server.connections, 1) << c.name;
    }

    // A port nobody listens on.
    quint16 closedPort;
    {
        test::RawHttpServer gone;
        closedPort = gone.port();
    }
    RestApiClient client(QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    try {
        test::runToEnd(client.post("/p", "{}", 5s));
        ADD_FAILURE() << "a closed port answered";
    } catch (const RestTransportError& e) {
        EXPECT_FALSE(e.hasResponse());
        EXPECT_EQ(e.message(), "NO.RESPONSE");
    }
}

TEST(RestApiClient, TimeOutIsMeasuredOnTheProgramClockAndDropsTheLateAnswer) {
    test::FakeClock clock;
    clock.install();
    test::RawHttpServer server;
    // Five fake seconds pass once the request has arrived; the answer would come 3 real seconds later.
    server.handler = [&clock](const test::RawRequest&) {
        clock.advance(5000);
        auto reply = test::RawReply::json(200, "OK", "{}");
        reply.delayMs = 3000;
        return reply;
    };
    RestApiClient client(server.base());
    try {
        test::runToEnd(client.post("/slow", "{}", 5s));
        ADD_FAILURE() << "no time-out";
    } catch (const RestTimeoutError& e) {
        EXPECT_EQ(e.timeoutMs(), 5000);
    }
    // The request was aborted at the deadline: the server finds the connection closed.
    EXPECT_TRUE(waitUntil([&] { return server.closedByClient == 1; }));
    EXPECT_EQ(server.received.size(), 1);
}

// An answer with a length on a connection the server keeps open.
test::RawReply keptAlive(const QByteArray& body = "{}") {
    test::RawReply reply;
    reply.raw = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    reply.keepOpen = true;
    return reply;
}

// Calls in a row to one server share one connection while each answer leaves it fit for the next
// request; any other way the first call ends, the second opens a new connection, and both succeed.
TEST(RestApiClient, ACallUsesTheConnectionTheLastLeftOnlyWhenItsAnswerLeftItFit) {
    struct Case {
        const char* name;
        QByteArray first;  // the first answer (the second is a kept-alive 200)
        bool serverCloses = false;
        bool firstFails = false;
        qint64 idleMs = 0;  // program time between the calls
        bool timesOut = false;
        bool reused = false;
    };
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const std::vector<Case> cases = {
        {"a length", ok + "Content-Length: 2\r\n\r\n{}", false, false, 0, false, true},
        {"chunks", ok + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", false, false, 0, false,
         true},
        {"an error status with a length", "HTTP/1.1 500 Oops\r\nContent-Length: 2\r\n\r\n{}", false, true, 0,
         false, true},
        {"HTTP/1.0 kept alive", "HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 2\r\n\r\n{}",
         false, false, 0, false, true},
        {"idle within the server's keep-alive time",
         ok + "Keep-Alive: timeout=5, max=100\r\nContent-Length: 2\r\n\r\n{}", false, false, 3000, false,
         true},
        {"until the connection closes", ok + "\r\n{}", true, false, 0, false, false},
        {"Connection: close", ok + "Connection: close\r\nContent-Length: 2\r\n\r\n{}", false, false, 0, false,
         false},
        {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n{}", false, false, 0, false, false},
        {"a keep-alive time too short to use", ok + "Keep-Alive: timeout=1\r\nContent-Length: 2\r\n\r\n{}",
         false, false, 0, false, false},
        {"idle past the server's keep-alive time",
         ok + "Keep-Alive: timeout=3\r\nContent-Length: 2\r\n\r\n{}", false, false, 2000, false, false},
        {"idle past the limit", ok + "Content-Length: 2\r\n\r\n{}", false, false,
         HttpConnectionPool::kIdleLimitMs, false, false},
        {"bytes after the answer", ok + "Content-Length: 2\r\n\r\n{}HTTP/1.1 200 OK\r\n", false, false, 0,
         false, false},
        {"refused at the cap", ok + "Content-Length: 2000000\r\n\r\n{", false, true, 0, false, false},
        {"timed out", QByteArray(), false, true, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        clock.install();
        test::RawHttpServer server;
        server.handler = [&](const test::RawRequest&) {
            if (server.received.size() > 1) return keptAlive();
            if (c.timesOut) {
                clock.advance(5000);
                test::RawReply late = keptAlive();
                late.delayMs = 3000;
                return late;
            }
            test::RawReply first;
            first.raw = c.first;
            first.keepOpen = !c.serverCloses;
            return first;
        };
        RestApiClient client(server.base());
        const auto firstFailure = failureOf([&] { test::runToEnd(client.post("/first", "{}", 5s)); });
        EXPECT_EQ(firstFailure != nullptr, c.firstFails);
        clock.advance(c.idleMs);
        const RestResult second = test::runToEnd(client.post("/second", "{}", 5s));
        EXPECT_EQ(second.statusCode, 200);
        EXPECT_EQ(server.received.size(), 2);
        EXPECT_EQ(server.connections, c.reused ? 1 : 2);
        // A kept-alive request does not ask for its connection to end.
        EXPECT_TRUE(server.received[0].header("Connection").isEmpty());
    }
}

// A kept-alive connection the server ended while it was idle, or wrote on unasked, is found out before a
// request goes on it, even when the event loop has not yet seen it: the call goes over a new connection
// (and never takes the stray bytes for its answer).
TEST(RestApiClient, AnIdleConnectionTheServerEndedOrWroteOnIsNotUsed) {
    enum class Idle { closed, reset, wroteOn };
    for (const Idle idle : {Idle::closed, Idle::reset, Idle::wroteOn}) {
        SCOPED_TRACE(idle == Idle::closed ? "closed" : idle == Idle::reset ? "reset" : "wrote on");
        test::RawHttpServer server;
        server.handler = [](const test::RawRequest&) { return keptAlive(R"({"call":"this"})"); };
        RestApiClient client(server.base());
        test::runToEnd(client.post("/first", "{}", 5s));
        if (idle == Idle::wroteOn)
            server.writeToConnections("HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n{\"call\":\"stray\"}");
        else
            server.endConnections(idle == Idle::reset);
        const RestResult result = test::runToEnd(client.post("/second", "{}", 5s));
        EXPECT_EQ(result.statusCode, 200);
        EXPECT_EQ(result.jsonObject()["call"], "this");
        EXPECT_EQ(server.received.size(), 2);
        EXPECT_EQ(server.connections, 2);
    }
}

// A kept-alive connection that ends after the request went out fails the call as any dropped connection
// does: the request is not sent again, on that connection or another.
TEST(RestApiClient, AKeptAliveConnectionDroppedAfterTheRequestFailsTheCallWithoutARepeat) {
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        test::RawHttpServer server;
        server.handler = [&](const test::RawRequest&) {
            if (server.received.size() == 1) return keptAlive();
            test::RawReply nothing;
            nothing.drop = !reset;
            nothing.resetAfterMs = reset ? 0 : -1;
            return nothing;
        };
        RestApiClient client(server.base());
        test::runToEnd(client.post("/first", "{}", 5s));
        try {
            test::runToEnd(client.post("/second", R"({"sign":1})", 5s));
            ADD_FAILURE() << "no failure";
        } catch (const RestTransportError& e) {
            EXPECT_FALSE(e.hasResponse());
            EXPECT_EQ(e.message(), "NO.RESPONSE");
        }
        ASSERT_EQ(server.received.size(), 2);
        EXPECT_EQ(server.received[1].body, R"({"sign":1})");
        EXPECT_EQ(server.connections, 1);
        // The next call opens a new connection.
        server.handler = [](const test::RawRequest&) { return keptAlive(); };
        EXPECT_EQ(test::runToEnd(client.post("/third", "{}", 5s)).statusCode, 200);
        EXPECT_EQ(server.connections, 2);
    }
}

// Connections belong to the thread that made them: a thread's kept-alive connections close as it ends.
TEST(RestApiClient, AThreadsKeptAliveConnectionsCloseWhenItEnds) {
    test::RawHttpServer server;
    server.handler = [](const test::RawRequest&) { return keptAlive(); };
    const QString base = server.base();
    std::atomic<int> answered = 0;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        RestApiClient client(base);
        for (int i = 0; i < 2; ++i)
            if (test::runToEnd(client.post("/p", "{}", 5s)).statusCode == 200) ++answered;
    }));
    thread->start();
    EXPECT_TRUE(waitUntil([&] { return thread->isFinished(); }));
    thread->wait();
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(server.connections, 1);
    EXPECT_TRUE(waitUntil([&] { return server.closedByClient == 1; }));
}

// An answer without a length ends with its connection, and the socket reports a reset as a close: such
// an answer is taken only when its JSON text is whole, however the connection ended.
TEST(RestApiClient, AnAnswerWithoutLengthIsTakenOnlyWhenItsJsonIsWhole) {
    struct Case {
        const char* name;
        QByteArray body;
        bool reset;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"whole, closed", R"({"ok":1})", false, true},
        {"whole, reset", R"({"ok":1})", true, true},
        {"cut, reset", R"({"ok":)", true, false},
        {"cut, closed", R"({"ok":[1,)", false, false},
        // Not JSON at all is no cut: the caller's reading of it fails.
        {"not JSON, reset", "hello", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RawHttpServer server;
        server.handler = [&](const test::RawRequest&) {
            test::RawReply reply;
            reply.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n" + c.body;
            if (c.reset) reply.resetAfterMs = 200;
            return reply;
        };
        RestApiClient client(server.base());
        try {
            const RestResult result = test::runToEnd(client.post("/p", "{}", 5s));
            EXPECT_TRUE(c.taken);
            EXPECT_EQ(result.body, c.body);
        } catch (const RestTransportError& e) {
            EXPECT_FALSE(c.taken);
            EXPECT_FALSE(e.hasResponse());
            EXPECT_EQ(e.message(), "NO.RESPONSE");
        }
    }
}

// The server answers every request with a body without end, a little every 10 ms.
void answerForeverSlowly(test::RawHttpServer& server) {
    server.handler = [](const test::RawRequest&) {
        auto reply = test::RawReply::stream(-1, false);
        reply.trickleMs = 10;
        return reply;
    };
}

TEST(RestApiClient, SlowAnswerEndsAtTheDeadlineAndIsAborted) {
    test::FakeClock clock;
    clock.install();
    test::RawHttpServer server;
    answerForeverSlowly(server);
    RestApiClient client(server.base());
    // The body has begun to trickle when the deadline passes.
    QTimer::singleShot(300, [&] { clock.advance(10000); });
    EXPECT_THROW(test::runToEnd(client.post("/slow", "{}", 10s)), RestTimeoutError);
    EXPECT_TRUE(waitUntil([&] { return server.closedByClient == 1; }));
}

// Runs a call and notes the program time at which it ended, whichever way it ended.
QCoro::Task<RestResult> notingEnd(QCoro::Task<RestResult> call, qint64* endedAt) {
    const auto note = qScopeGuard([endedAt] { *endedAt = Clock::instance().nowMs(); });
    RestResult result = co_await std::move(call);
    co_return result;
}

// A call whose answer may be large (its cap past the small answers') goes on while bytes of its answer
// keep arriving, a time-out after the last of them at most, and never past its ceiling: the time its bytes
// take at the slowest rate served, from its cap, or from its declared length once its head gave one. A
// call whose request and answer are small has its time-out for the whole call.
TEST(RestApiClient, ACallWithALargeBodyGoesOnWhileItsAnswerKeepsMoving) {
    constexpr qint64 kTimeoutMs = 5000;
    constexpr qint64 kStepMs = 4000;  // between two bytes of the answer: within the time-out
    const qint64 capCeilingMs =
        RestApiClient::ceilingFor(std::chrono::milliseconds(kTimeoutMs), 2, AnswerLimits::kAccount).count();
    struct Case {
        const char* name;
        qint64 declared;  // the answer's Content-Length; -1: chunked, a byte a chunk
        qint64 sent;      // the bytes that go out (the first with the head); -1: without end
        qint64 cap;
        qint64 endsAtMs;  // after the call began
        bool taken;
        bool slowLink;  // a time-out that says the link was slow (bytes moved until the ceiling)
    };
    const std::vector<Case> cases = {
        {"a finite answer that keeps moving is read whole", -1, 6, AnswerLimits::kAccount, 5 * kStepMs, true,
         false},
        {"with a small cap the same answer ends at the time-out", -1, 6, AnswerLimits::kSmall, kTimeoutMs,
         false, false},
        {"an answer that stops moving ends a time-out after its last byte", -1, 3, AnswerLimits::kAccount,
         2 * kStepMs + kTimeoutMs, false, false},
        {"an answer without end ends at the ceiling of its cap", -1, -1, AnswerLimits::kAccount, capCeilingMs,
         false, true},
        // 100 bytes in 400 s: far below the slowest rate, its ceiling a millisecond past the time-out.
        {"an answer slower than its declared length allows ends at that length's ceiling", 100, 100,
         AnswerLimits::kAccount, kTimeoutMs + 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        clock.install();
        test::RawHttpServer server;
        const bool chunked = c.declared < 0;
        server.handler = [&](const test::RawRequest&) {
            test::RawReply reply;
            reply.raw = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
            reply.raw += chunked ? QByteArray("Transfer-Encoding: chunked\r\n\r\n1\r\n \r\n")
                                 : "Content-Length: " + QByteArray::number(c.declared) + "\r\n\r\n ";
            reply.keepOpen = true;
            return reply;
        };
        // A chunked answer that is read whole ends with its last chunk.
        test::SteppedBody body(clock, server, c.sent < 0 ? -1 : c.sent - 1, kStepMs,
                               chunked ? "1\r\n \r\n" : " ", chunked && c.taken ? "0\r\n\r\n" : "");
        RestApiClient client(server.base());
        const qint64 began = clock.nowMs();
        qint64 endedAt = -1;
        try {
            const RestResult result = test::runToEnd(notingEnd(
                client.post("/settings", "{}", std::chrono::milliseconds(kTimeoutMs), c.cap,
                            RestApiClient::Bearer::WhenHeld, RestApiClient::Parse::OnArrival, &body),
                &endedAt));
            EXPECT_TRUE(c.taken);
            EXPECT_EQ(result.body, QByteArray(c.sent, ' '));
        } catch (const RestTimeoutError& e) {
            EXPECT_FALSE(c.taken);
            EXPECT_EQ(e.timeoutMs(), kTimeoutMs);
            EXPECT_EQ(e.slowLink(), c.slowLink);
        }
        EXPECT_EQ(endedAt - began, c.endsAtMs);
        EXPECT_TRUE(waitUntil([&] { return server.closedByClient == 1; }));
        EXPECT_EQ(server.received.size(), 1);
    }
}

// Which calls wait while their bytes move: those whose request or answer may be large.
TEST(RestApiClient, OnlyCallsWithALargeBodyWaitWhileTheirBytesMove) {
    struct Case {
        qint64 request;
        qint64 cap;
        bool waits;
    };
    const std::vector<Case> cases = {
        {2, AnswerLimits::kSmall, false},
        {RestApiClient::kLargeRequestBytes, AnswerLimits::kSmall, false},
        {RestApiClient::kLargeRequestBytes + 1, AnswerLimits::kSmall, true},
        {2, AnswerLimits::kAccount, true},
        {2, AnswerLimits::kDocument, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RestApiClient::waitsWhileBytesMove(c.request, c.cap), c.waits) << c.request << ' ' << c.cap;
    EXPECT_EQ(RestApiClient::ceilingFor(std::chrono::seconds(25), 6 << 20, 1 << 20),
              std::chrono::milliseconds(25000 + 56000));
}

// A step that another thread has the main thread run, and waits for. The request goes as an event through
// Qt's queue, whose lock ThreadSanitizer does not see: the event is handed off (core/utils/thread_handoff.h)
// and taken over before the step runs, and the end is awaited on a lock the sanitizer sees. (A functor
// sent with Qt::BlockingQueuedConnection is made on the other thread and read on the main thread with
// nothing the sanitizer sees in between.)
class MainThreadStep final : public QObject {
public:
    explicit MainThreadStep(std::function<void()> step) : _step(std::move(step)) {}

    // On another thread: runs the step on the main thread and returns once it has run, or once ended.
    void run() {
        auto* const request = new QEvent(kRequest);
        handOff(request);
        QCoreApplication::postEvent(this, request);
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] { return _ran || _ended; });
        _ran = false;
    }

    // On the main thread: a thread waiting for a step goes on, now and from now on.
    void end() {
        const std::lock_guard lock(_mutex);
        _ended = true;
        _changed.notify_all();
    }

    bool event(QEvent* event) override {
        // Before anything of the event is read (an event of another kind was handed off by no one).
        takeOver(event);
        if (event->type() != kRequest) return QObject::event(event);
        _step();
        const std::lock_guard lock(_mutex);
        _ran = true;
        _changed.notify_all();
        return true;
    }

private:
    static constexpr QEvent::Type kRequest = QEvent::Type(QEvent::User + 1);
    const std::function<void()> _step;
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _ran = false;
    bool _ended = false;
};

// The same for what the program sends: a server that takes a large request slowly, a piece a step of the
// call's clock, through a small receive window. The request counts as the link takes it, not as it is
// handed to the system, which takes hundreds of KB at once and holds them: at 128 KiB/s a request of 2 MB
// goes on past its time-out and is answered; at 10 KiB/s one of 400 KB, held whole by the system from the
// start, goes on while the link takes it and ends at its ceiling as a slow link, not at the time-out.
TEST(RestApiClient, ALargeRequestCountsAsTheLinkTakesIt) {
    struct Case {
        const char* name;
        qint64 body;
        qint64 piece;   // read a step
        qint64 stepMs;  // of the call's clock
        bool answered;
    };
    const std::vector<Case> cases = {
        {"2 MB at 128 KiB/s is answered", 2 * 1024 * 1024, 16 * 1024, 125, true},
        {"400 KB at 10 KiB/s ends at its ceiling", 400 * 1024, 1024, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        clock.install();
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int window = 32 * 1024;
        ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        std::atomic<bool> stop = false;
        // What the server received of the body by the connection's end (-1 until then), and whether the
        // program reset the connection.
        std::atomic<qint64> received = -1;
        std::atomic<bool> reset = false;
        MainThreadStep advanceClock([&clock, &c] { clock.advance(c.stepMs); });
        std::thread server([&] {
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0) return;
            std::string head;
            std::vector<char> piece(size_t(c.piece));
            qint64 body = -1;
            const auto ended = qScopeGuard([&body, &received] { received = std::max<qint64>(body, 0); });
            while (!stop) {
                const ssize_t n = ::recv(connection, piece.data(), piece.size(), 0);
                if (n < 0 && errno == ECONNRESET) reset = true;
                if (n <= 0) break;
                if (body < 0) {
                    head.append(piece.data(), size_t(n));
                    if (const auto end = head.find("\r\n\r\n"); end != std::string::npos)
                        body = qint64(head.size() - end - 4);
                } else {
                    body += n;
                }
                if (body >= c.body) {
                    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";
                    ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
                    break;
                }
                // The step's time passes on the call's clock once the call has seen what the system did.
                advanceClock.run();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            ::close(connection);
        });
        const auto ending = qScopeGuard([&] {
            stop = true;
            advanceClock.end();
            ::shutdown(listener, SHUT_RDWR);
            server.join();
            ::close(listener);
        });
        RestApiClient client(QStringLiteral("http://127.0.0.1:%1").arg(ntohs(address.sin_port)));
        const QByteArray request = '"' + QByteArray(c.body - 2, 'a') + '"';
        const qint64 began = clock.nowMs();
        qint64 endedAt = -1;
        TransferWatch watch;
        try {
            const RestResult result = test::runToEnd(notingEnd(
                client.post("/settings", request, 5s, AnswerLimits::kSmall, RestApiClient::Bearer::WhenHeld,
                            RestApiClient::Parse::OnArrival, nullptr, &watch),
                &endedAt));
            EXPECT_TRUE(c.answered);
            EXPECT_EQ(result.body, "{}");
            EXPECT_GT(endedAt - began, 10000);
            EXPECT_FALSE(watch.requestDropped);
        } catch (const RestTimeoutError& e) {
            EXPECT_FALSE(c.answered);
            EXPECT_TRUE(e.slowLink());
            EXPECT_EQ(endedAt - began, RestApiClient::ceilingFor(5s, c.body, AnswerLimits::kSmall).count());
            // What this machine still held of the request was dropped with the connection, reset: the server
            // never receives the rest (its system would have sent it on at the link's pace), and the caller
            // knows the request cannot arrive whole.
            EXPECT_TRUE(watch.requestDropped);
            ASSERT_TRUE(QTest::qWaitFor([&] { return received >= 0; }, 10000));
            EXPECT_TRUE(reset);
            EXPECT_LT(received, c.body);
        }
    }
}

// Once a call's whole request is with the system, a hop on the way (a buffering proxy, a VPN client) may
// still hold it and forward it late: the silence until the answer begins may last the time-out and the
// request's time at the slowest rate served (here 5 s more for 640 KiB), and the watch says the request
// went out whole. A silence past that ends the call as a silence, not as a slow link.
TEST(RestApiClient, AfterItsWholeRequestACallWaitsForWhatAHopMayStillForward) {
    constexpr qint64 kBody = 640 * 1024;  // 5 s at 128 KiB/s
    struct Case {
        const char* name;
        qint64 silenceMs;  // after the request went out whole
        bool answered;
    };
    const std::vector<Case> cases = {
        {"an answer after the time-out but within the hop's time is taken", 9500, true},
        {"a silence past the hop's time ends the call", 10500, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        clock.install();
        test::RawHttpServer server;
        // The request is read whole at once; the answer comes when the test writes it.
        server.handler = [](const test::RawRequest&) {
            test::RawReply reply;
            reply.keepOpen = true;
            return reply;
        };
        RestApiClient client(server.base());
        TransferWatch watch;
        const QByteArray request = '"' + QByteArray(kBody - 2, 'a') + '"';
        // Steps on the event loop while the call waits: once the request went out whole, the silence
        // passes on the call's clock, then the answer comes.
        QTimer steps;
        int step = 0;
        QObject::connect(&steps, &QTimer::timeout, [&] {
            if (step == 0 && watch.requestSent() && server.received.size() == 1) {
                step = 1;
                clock.advance(c.silenceMs);
            } else if (step == 1) {
                step = 2;
                server.writeToConnections("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
            }
        });
        steps.start(20);
        try {
            const RestResult result = test::runToEnd(
                client.post("/settings", request, 5s, AnswerLimits::kSmall, RestApiClient::Bearer::WhenHeld,
                            RestApiClient::Parse::OnArrival, nullptr, &watch));
            EXPECT_TRUE(c.answered);
            EXPECT_EQ(result.body, "{}");
            EXPECT_GT(watch.answerBytes, 0);
        } catch (const RestTimeoutError& e) {
            EXPECT_FALSE(c.answered);
            EXPECT_FALSE(e.slowLink());
        }
        EXPECT_TRUE(watch.requestSent());
        EXPECT_GT(watch.requestBytes, kBody);
    }
}

// A call for an owner ends where it waits once the owner's scope is cancelled (a login the person gave up):
// TaskCancelled, its connection closed, the request not sent again.
TEST(RestApiClient, ACallForAnOwnerEndsWhenTheOwnerIsCancelled) {
    test::RawHttpServer server;
    answerForeverSlowly(server);
    RestApiClient client(server.base());
    TaskScope owner;
    QTimer::singleShot(300, [&] { owner.cancel(); });
    EXPECT_THROW(
        test::runToEnd(client.post("/slow", "{}", 10s, AnswerLimits::kSmall, RestApiClient::Bearer::WhenHeld,
                                   RestApiClient::Parse::OnArrival, nullptr, nullptr, owner.token())),
        TaskCancelled);
    EXPECT_TRUE(waitUntil([&] { return server.closedByClient == 1; }));
    EXPECT_EQ(server.received.size(), 1);
}

// As the program ends, a call still waiting for its answer ends there (TaskCancelled, not a timeout or a
// transport failure), its connection is closed and the request is not sent again.
TEST(RestApiClient, CallWaitingAsTheProgramEndsEndsWithoutAnAnswer) {
    test::RawHttpServer server;
    answerForeverSlowly(server);
    RestApiClient client(server.base());
    QTimer::singleShot(300, [] { cancelPauses(); });
    EXPECT_THROW(test::runToEnd(client.post("/slow", "{}", 10s)), TaskCancelled);
    EXPECT_TRUE(waitUntil([&] { return server.closedByClient == 1; }));
    EXPECT_EQ(server.received.size(), 1);
    EXPECT_EQ(pausesWaiting(), 0);
}

// An answer past its operation's cap ends the call with a coded failure well before the deadline, and the
// program holds at most about the cap meanwhile.
TEST(RestApiClient, AnswersPastTheirCapFailCodedWithBoundedMemory) {
    struct Case {
        const char* name;
        test::RawReply reply;
        qint64 cap;
    };
    const std::vector<Case> cases = {
        {"endless answer, small cap", test::RawReply::stream(-1, false), AnswerLimits::kSmall},
        {"endless answer, document cap", test::RawReply::stream(-1, false), AnswerLimits::kDocument},
        {"100 MB declared, document cap", test::RawReply::stream(100 << 20, true), AnswerLimits::kDocument},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RawHttpServer server;
        server.handler = [&](const test::RawRequest&) { return c.reply; };
        RestApiClient client(server.base());
        AllocationRise allocation;
        try {
            test::runToEnd(client.post("/big", "{}", 120s, c.cap));
            ADD_FAILURE() << "the answer was taken";
        } catch (const RestAnswerTooLargeError& e) {
            EXPECT_EQ(e.message(), "ANSWER.TOO.LARGE");
            EXPECT_EQ(e.limit(), c.cap);
        }
        if (const qint64 grown = allocation.rise(); grown >= 0) {
            EXPECT_LT(grown, qint64(100) << 20) << grown;
        }
        EXPECT_TRUE(waitUntil([&] { return server.closedByClient == 1; }));
    }
}

// A server on a thread of its own writes the answer as fast as the connection takes it (or drips it). A
// call past its cap fails coded, the memory the program has allocated rises by no more than the cap plus a
// small constant, and the server gets rid of no more than the cap plus what the connection itself buffers
// (the client stops reading when it refuses); an answer under the cap arrives whole.
TEST(RestApiClient, FloodingServerIsHeldToTheCapWhateverTheFraming) {
    using Framing = test::FloodingHttpServer::Framing;
    struct Case {
        const char* name;
        Framing framing;
        qint64 declared;
        qint64 cap;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"no length, ends when closed, small cap", Framing::closeDelimited, 0, AnswerLimits::kSmall, false},
        {"no length, ends when closed, document cap", Framing::closeDelimited, 0, AnswerLimits::kDocument,
         false},
        {"endless chunks, small cap", Framing::chunked, 0, AnswerLimits::kSmall, false},
        {"endless chunks, document cap", Framing::chunked, 0, AnswerLimits::kDocument, false},
        {"endless one-byte chunks, small cap", Framing::tinyChunks, 0, AnswerLimits::kSmall, false},
        {"slow drip without length, small cap", Framing::drip, 0, AnswerLimits::kSmall, false},
        {"1 GB declared, small cap", Framing::declaredLength, qint64(1) << 30, AnswerLimits::kSmall, false},
        {"1 GB declared, document cap", Framing::declaredLength, qint64(1) << 30, AnswerLimits::kDocument,
         false},
        {"3 MB declared, document cap", Framing::declaredLength, qint64(3) << 20, AnswerLimits::kDocument,
         true},
    };
    // Past the cap: the socket's read buffer, the reader's piece, the server thread's queued block and
    // the allocator's rounding, with room to spare.
    constexpr qint64 kMemorySlack = qint64(8) << 20;
    // What a loopback connection may hold between the two ends (both system buffers, grown to their
    // largest), with room to spare.
    constexpr qint64 kConnectionSlack = qint64(32) << 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FloodingHttpServer server(c.framing, c.declared);
        ASSERT_TRUE(server.listening());
        RestApiClient client(server.base());
        AllocationRise allocation;
        QElapsedTimer clock;
        clock.start();
        try {
            const RestResult result = test::runToEnd(client.post("/flood", "{}", 30s, c.cap));
            EXPECT_TRUE(c.taken);
            EXPECT_EQ(result.body.size(), c.declared);
        } catch (const RestAnswerTooLargeError& e) {
            EXPECT_FALSE(c.taken);
            EXPECT_EQ(e.limit(), c.cap);
        } catch (const RestTimeoutError&) {
            ADD_FAILURE() << "neither taken nor refused; the server wrote " << server.written() << " bytes";
        }
        const qint64 elapsedMs = clock.elapsed();
        if (const qint64 grown = allocation.rise(); grown >= 0) {
            EXPECT_LT(grown, std::min(c.cap, c.declared > 0 ? c.declared : c.cap) + kMemorySlack) << grown;
            std::printf("[ flood    ] %-45s cap %3lld MiB: allocation rose %6.1f MiB, ended after %lld ms\n",
                        c.name, static_cast<long long>(c.cap >> 20), grown / 1048576.0,
                        static_cast<long long>(elapsedMs));
        }
        // A refused answer's connection is closed; a taken one's is kept for the next call.
        if (!c.taken) {
            EXPECT_TRUE(waitUntil([&] { return server.ended() == 1; }));
        }
        EXPECT_LT(server.written(), c.cap + kConnectionSlack) << server.written();
    }
}

TEST(RestApiClient, LargeAnswersAreReadWhole) {
    QByteArray big = R"({"content":")" + QByteArray(3 << 20, 'A') + R"("})";
    struct Case {
        const char* name;
        QByteArray body;
        bool json;
    };
    const std::vector<Case> cases = {
        {"JSON object", big, true},
        {"not JSON", QByteArray(3 << 20, '['), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RawHttpServer server;
        server.handler = [&](const test::RawRequest&) { return test::RawReply::json(200, "OK", c.body); };
        RestApiClient client(server.base());
        const RestResult result = test::runToEnd(client.post("/doc", "{}", 30s, AnswerLimits::kDocument));
        EXPECT_EQ(result.body, c.body);
        if (c.json) {
            EXPECT_EQ(result.jsonObject()["content"].get<std::string>().size(), size_t(3 << 20));
        } else {
            EXPECT_THROW(result.jsonObject(), wire::WireFormatError);
        }
    }
}

// Giving a large answer's memory back pauses the thread that does it: the last result holding it hands its
// bytes and parsed value to a pool thread, which frees them there. A small answer is freed where it is.
TEST(RestApiClient, LargeResultsAreFreedOnAPoolThread) {
    for (const qsizetype size : {qsizetype(AnswerLimits::kParseOnWorker) + 1, qsizetype(100)}) {
        const bool large = size > AnswerLimits::kParseOnWorker;
        SCOPED_TRACE(large ? "large" : "small");
        // Every pool thread waits until the result is gone: what it was handed stays held until then. (The
        // pool is held, not narrowed to one thread and waited for: that way its idle threads could be left
        // with queued work and the wait never end.)
        std::optional<test::PoolHeld> held(std::in_place);
        QByteArray bytes;
        std::weak_ptr<const RestResult::Parsed> parsed;
        {
            RestResult result;
            result.body = QByteArray(size, ' ');
            result.parsed = std::make_shared<const RestResult::Parsed>();
            bytes = result.body;
            parsed = result.parsed;
            // A result moved from has nothing left to hand over; the one it moved into does.
            RestResult moved = std::move(result);
        }
        EXPECT_EQ(bytes.isDetached(), !large);
        EXPECT_EQ(parsed.expired(), !large);
        held.reset();
        EXPECT_TRUE(QTest::qWaitFor([&] { return bytes.isDetached() && parsed.expired(); }, 10000));
    }
}

// A TLS server on the test's event loop: it answers every request with a small JSON 200.
class TlsJsonServer : public QTcpServer {
public:
    TlsJsonServer(QSslKey key, QSslCertificate certificate)
        : _key(std::move(key)), _certificate(std::move(certificate)) {
        listen(QHostAddress::LocalHost, 0);
    }
    int requests = 0;
    int connections = 0;
    QByteArray lastHead;
    // Answers without a length and resets the connection inside the body.
    bool cutByReset = false;
    // Keeps the connection open after an answer.
    bool keepAlive = false;

protected:
    void incomingConnection(qintptr descriptor) override {
        ++connections;
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setPrivateKey(_key);
        socket->setLocalCertificate(_certificate);
        auto seen = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, seen] {
            *seen += socket->readAll();
            const qsizetype end = seen->indexOf("\r\n\r\n");
            if (end < 0 || seen->size() < end + 4 + 2) return;  // the body is "{}"
            ++requests;
            lastHead = seen->left(end);
            seen->clear();
            if (cutByReset) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"secure\":");
                QTimer::singleShot(200, socket, [socket] { test::resetConnection(socket); });
                return;
            }
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 15\r\n\r\n"
                "{\"secure\":true}");
            if (!keepAlive) socket->disconnectFromHost();
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    QSslKey _key;
    QSslCertificate _certificate;
};

// An HTTP proxy that answers every CONNECT with a tunnel to one server, whatever the destination asked.
class TunnelProxy : public QTcpServer {
public:
    explicit TunnelProxy(quint16 target) : _target(target) { listen(QHostAddress::LocalHost, 0); }
    QList<QByteArray> tunnels;  // the destinations asked for, one per CONNECT

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* client = new QTcpSocket(this);
        client->setSocketDescriptor(descriptor);
        auto* server = new QTcpSocket(this);
        auto head = std::make_shared<QByteArray>();
        connect(client, &QTcpSocket::readyRead, client, [this, client, server, head] {
            if (server->state() == QAbstractSocket::ConnectedState) {
                server->write(client->readAll());
                return;
            }
            *head += client->readAll();
            if (!head->contains("\r\n\r\n")) return;
            tunnels.append(head->split(' ').value(1));
            connect(server, &QTcpSocket::connected, client,
                    [client] { client->write("HTTP/1.1 200 Connection established\r\n\r\n"); });
            server->connectToHost(QHostAddress::LocalHost, _target);
        });
        connect(server, &QTcpSocket::readyRead, client,
                [client, server] { client->write(server->readAll()); });
        connect(server, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        connect(client, &QTcpSocket::disconnected, server, [server] { server->disconnectFromHost(); });
    }

private:
    quint16 _target;
};

// Over https the answer comes through TLS from a server whose certificate the program trusts; a server it
// does not trust gets no request and the call ends with no response (validation is never turned off). A
// kept-alive TLS connection is used again only for the host name it was verified for (and a proxy's
// tunnel only for its destination).
TEST(RestApiClient, HttpsAnswersOnlyFromATrustedServer) {
    QTemporaryDir dir;
    const QString keyPath = dir.filePath("key.pem");
    const QString certificatePath = dir.filePath("certificate.pem");
    QProcess openssl;
    openssl.start(
        "openssl",
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost", "-addext",
         "subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:sign.example.com,DNS:other.example.com", "-keyout",
         keyPath, "-out", certificatePath});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    QFile keyFile(keyPath);
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QSslKey key(&keyFile, QSsl::Rsa);
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificatePath);
    ASSERT_EQ(certificates.size(), 1);
    TlsJsonServer server(key, certificates.front());
    ASSERT_TRUE(server.isListening());
    RestApiClient client(QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort()));

    try {
        test::runToEnd(client.post("/secure", "{}", 10s));
        ADD_FAILURE() << "an untrusted server answered";
    } catch (const RestTransportError& e) {
        EXPECT_FALSE(e.hasResponse());
        EXPECT_EQ(e.message(), "NO.RESPONSE");
    }
    EXPECT_EQ(server.requests, 0);

    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(trusting);
    const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(saved); });
    const RestResult result = test::runToEnd(client.post("/secure", "{}", 10s));
    EXPECT_EQ(result.statusCode, 200);
    EXPECT_EQ(result.jsonObject()["secure"], true);
    EXPECT_EQ(server.requests, 1);
    EXPECT_TRUE(server.lastHead.startsWith("POST /secure HTTP/1.1\r\n")) << server.lastHead.toStdString();
    EXPECT_TRUE(server.lastHead.contains(
        QStringLiteral("\r\nHost: 127.0.0.1:%1\r\n").arg(server.serverPort()).toLatin1()));

    // A kept-alive TLS connection carries the next call without a new handshake, to the host name it was
    // verified for only.
    server.keepAlive = true;
    const int connectionsBefore = server.connections;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(test::runToEnd(client.post("/secure", "{}", 10s)).statusCode, 200);
    EXPECT_EQ(server.connections, connectionsBefore + 1);
    RestApiClient byName(QStringLiteral("https://localhost:%1").arg(server.serverPort()));
    EXPECT_EQ(test::runToEnd(byName.post("/secure", "{}", 10s)).statusCode, 200);
    EXPECT_EQ(server.connections, connectionsBefore + 2);
    EXPECT_EQ(server.requests, 4);

    // Through a proxy, a tunnel leads to one destination: it carries the next call there, never one to
    // another host.
    TunnelProxy proxy(server.serverPort());
    const QByteArray savedProxy = qgetenv("https_proxy");
    qputenv("https_proxy", QStringLiteral("http://127.0.0.1:%1").arg(proxy.serverPort()).toLatin1());
    const auto restoreProxy = qScopeGuard([&] {
        if (savedProxy.isNull())
            qunsetenv("https_proxy");
        else
            qputenv("https_proxy", savedProxy);
    });
    RestApiClient remote(QStringLiteral("https://sign.example.com"));
    RestApiClient other(QStringLiteral("https://other.example.com"));
    for (RestApiClient* tunnelled : {&remote, &remote, &other})
        EXPECT_EQ(test::runToEnd(tunnelled->post("/secure", "{}", 10s)).statusCode, 200);
    EXPECT_EQ(proxy.tunnels, QList<QByteArray>({"sign.example.com:443", "other.example.com:443"}));
    EXPECT_EQ(server.connections, connectionsBefore + 4);
    EXPECT_EQ(server.requests, 7);
    server.keepAlive = false;

    // Over TLS too, an answer without a length cut by a reset is no answer.
    server.cutByReset = true;
    try {
        test::runToEnd(client.post("/secure", "{}", 10s));
        ADD_FAILURE() << "a cut answer was taken";
    } catch (const RestTransportError& e) {
        EXPECT_FALSE(e.hasResponse()) << e.what();
        EXPECT_EQ(e.message(), "NO.RESPONSE");
    }
    EXPECT_EQ(server.requests, 8);
}

// Any host but a loopback one is reached through the system's proxy. A proxy that asks for credentials
// gets those the system holds for it; without any, its 407 ends the call as that status.
TEST(RestApiClient, TheSystemProxyIsUsedWithTheCredentialsTheSystemHolds) {
    test::RawHttpServer proxy;
    proxy.handler = [](const test::RawRequest& request) {
        test::RawReply reply;
        if (request.header("Proxy-Authorization").isEmpty()) {
            reply.raw =
                "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"office\"\r\n"
                "Content-Length: 0\r\n\r\n";
            reply.keepOpen = true;
        } else {
            reply.raw = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
        }
        return reply;
    };
    const QByteArray saved = qgetenv("https_proxy");
    const auto restore = qScopeGuard([&] {
        if (saved.isNull())
            qunsetenv("https_proxy");
        else
            qputenv("https_proxy", saved);
    });
    const auto callThroughProxy = [&](const QString& proxyAddress) -> QString {
        qputenv("https_proxy", proxyAddress.toLatin1());
        RestApiClient client(QStringLiteral("https://sign.example.com"));
        try {
            test::runToEnd(client.post("/p", "{}", 10s));
        } catch (const RestTransportError& e) {
            EXPECT_EQ(e.hasResponse(), e.statusCode() != 0);
            return e.message();
        }
        return QStringLiteral("answered");
    };

    EXPECT_EQ(callThroughProxy(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port())),
              "Proxy Authentication Required");
    ASSERT_GE(proxy.received.size(), 1);
    EXPECT_EQ(proxy.received[0].method, "CONNECT");
    EXPECT_EQ(proxy.received[0].target, "sign.example.com:443");
    EXPECT_TRUE(proxy.received.last().header("Proxy-Authorization").isEmpty());

    proxy.received.clear();
    EXPECT_NE(callThroughProxy(QStringLiteral("http://office-user:office-pw@127.0.0.1:%1").arg(proxy.port())),
              "answered");
    ASSERT_GE(proxy.received.size(), 2);
    EXPECT_EQ(proxy.received.last().header("Proxy-Authorization"),
              "Basic " + QByteArray("office-user:office-pw").toBase64());
}

TEST(RestApiClient, ConcurrentCallsDoNotWaitForEachOther) {
    test::RawHttpServer server;
    // The server answers only once both requests have arrived: serialised calls would never finish.
    server.handler = [&](const test::RawRequest&) {
        auto reply = test::RawReply::json(200, "OK", "{}");
        reply.delayMs = server.received.size() < 2 ? 400 : 10;
        return reply;
    };
    RestApiClient client(server.base());
    auto both = [&]() -> QCoro::Task<int> {
        auto a = client.post("/a", "{}", 5s);
        auto b = client.post("/b", "{}", 5s);
        const auto ra = co_await std::move(a);
        const auto rb = co_await std::move(b);
        co_return ra.statusCode + rb.statusCode;
    };
    EXPECT_EQ(test::runToEnd(both()), 400);
    EXPECT_EQ(server.received.size(), 2);
}

TEST(RestApiClient, RefusedBearerTokenIsRefreshedOnceAndTheCallRepeated) {
    test::RawHttpServer server;
    server.handler = [](const test::RawRequest& r) {
        if (r.target == "/api/auth/refresh-token")
            return test::RawReply::json(200, "OK", R"({"accessToken":"new-a","refreshToken":"new-r"})");
        if (r.header("Authorization") == "Bearer new-a")
            return test::RawReply::json(200, "OK", R"({"ok":1})");
        return test::RawReply::json(401, "Unauthorized", "{}");
    };
    RestApiClient client(server.base());
    client.setTokens({"old-a", "old-r"});
    BearerTokens seen;
    client.onTokensRefreshed = [&](const BearerTokens& t) { seen = t; };
    const auto result = test::runToEnd(client.post("/api/v2/x", "{}", 5s));
    EXPECT_EQ(result.jsonObject()["ok"], 1);
    ASSERT_EQ(server.received.size(), 3);
    EXPECT_EQ(server.received[0].header("Authorization"), "Bearer old-a");
    EXPECT_EQ(server.received[1].target, "/api/auth/refresh-token");
    EXPECT_EQ(server.received[1].header("Authorization"), "Bearer old-a");
    EXPECT_EQ(server.received[1].body, R"({"accessToken":"old-a","refreshToken":"old-r"})");
    EXPECT_EQ(seen.accessToken, "new-a");
    EXPECT_EQ(seen.refreshToken, "new-r");

    // A refresh that fails: the original 401 stands, nothing more is sent.
    server.received.clear();
    server.handler = [](const test::RawRequest&) { return test::RawReply::json(401, "Unauthorized", "{}"); };
    client.setTokens({"stale", "stale-r"});
    try {
        test::runToEnd(client.post("/api/v2/x", "{}", 5s));
        ADD_FAILURE() << "no failure";
    } catch (const RestTransportError& e) {
        EXPECT_EQ(e.statusCode(), 401);
    }
    EXPECT_EQ(server.received.size(), 2);

    // Without a refresh token nothing is asked: the 401 stands.
    server.received.clear();
    client.setTokens({"stale", ""});
    EXPECT_THROW(test::runToEnd(client.post("/api/v2/x", "{}", 5s)), RestTransportError);
    EXPECT_EQ(server.received.size(), 1);
    // A call that goes without the token carries none.
    EXPECT_THROW(test::runToEnd(
                     client.post("/api/v2/x", "{}", 5s, AnswerLimits::kSmall, RestApiClient::Bearer::Never)),
                 RestTransportError);
    EXPECT_TRUE(server.received.last().header("Authorization").isEmpty());
}

TEST(RestApiClient, OnlyHttpsOrLoopbackServiceAddressesAreAccepted) {
    const std::vector<std::pair<QString, bool>> cases = {
        {"https://sign.example.com", true},
        {"https://sign.example.com:8443/base/", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.9.9.9", true},
        {"http://localhost:1", true},
        {"http://[::1]:9000", true},
        {"http://sign.example.com", false},
        {"http://10.0.0.1", false},
        {"ftp://sign.example.com", false},
        {"sign.example.com", false},
        {"https://", false},
        {"", false},
        {"https://user:pw@sign.example.com", false},
        {"https://sign.example.com/?x=1", false},
    };
    for (const auto& [address, allowed] : cases) {
        EXPECT_EQ(RestApiClient::isAllowedServiceAddress(address), allowed) << address.toStdString();
        EXPECT_EQ(failureOf([&] { RestApiClient c(address); }) == nullptr, allowed) << address.toStdString();
    }
    for (const char* bad : {"", ".", ".."}) EXPECT_FALSE(RestApiClient::encodePathSegment(bad)) << bad;

    // A refused address is shown without its user:password part.
    const std::vector<std::pair<QString, QString>> shown = {
        {"https://user:pw@sign.example.com/base", "https://sign.example.com/base"},
        {"http://a@b:pw@sign.example.com?x=@", "http://sign.example.com?x=@"},
        {"user:pw@sign.example.com", "sign.example.com"},
        {"https://sign.example.com/a@b", "https://sign.example.com/a@b"},
    };
    for (const auto& [address, expected] : shown)
        EXPECT_EQ(RestApiClient::withoutUserInfo(address), expected);
    try {
        RestApiClient refused(QStringLiteral("https://user:secret-pw@sign.example.com"));
        ADD_FAILURE() << "accepted";
    } catch (const RestAddressError& e) {
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains("secret-pw")) << e.what();
    }
}

TEST(SecretMasking, MasksSecretKeysAtAnyDepthAndCutsLongTextsOnRequest) {
    const auto body = nlohmann::ordered_json::parse(R"({
        "AccountCredentials": {"userid": "u1", "password": "pw", "signaturePassword": "123456"},
        "list": [{"otp": "1", "code": {"nested": true}}, {"message": "m", "accessToken": "a"}],
        "signatureToken": "t", "access_token": "a", "refresh_token": "r", "refreshToken": "r",
        "sessionId": "s", "content": "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})");
    const QString text = maskedJsonText(body);
    EXPECT_EQ(
        text,
        R"({"AccountCredentials":{"userid":"u1","password":"********","signaturePassword":"********"},)"
        R"("list":[{"otp":"********","code":"********"},{"message":"********","accessToken":"********"}],)"
        R"("signatureToken":"********","access_token":"********","refresh_token":"********",)"
        R"("refreshToken":"********","sessionId":"********",)"
        R"("content":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})");
    MaskOptions cut;
    cut.cutStringsLongerThan = 40;
    EXPECT_TRUE(
        maskedJsonText(body, cut).contains(R"x("content":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA...(56 chars)")x"));
    EXPECT_EQ(maskedBodyText("password=secret"), "<15 bytes, not JSON>");
}

// Contact data is shown as every log line shows it, at any depth: phone numbers and the address a code
// goes to partly hidden (an e-mail address by its local part), never whole.
TEST(SecretMasking, MasksContactDataAsTheLogLinesDo) {
    const auto body = nlohmann::ordered_json::parse(R"({
        "sender": "Kelvaro", "recipient": "+391234567890",
        "account": {"mobileNumber": "3331234567"},
        "recipients": {"signers": [{"profile": {"phoneNumber": "+39 333 1234567"}}]},
        "to": [{"recipient": "anna@example.test"}, {"recipient": 391234567890}, {"phoneNumber": null}]})");
    EXPECT_EQ(maskedJsonText(body),
              R"({"sender":"Kelvaro","recipient":"+3912*****90",)"
              R"("account":{"mobileNumber":"33312*****67"},)"
              R"("recipients":{"signers":[{"profile":{"phoneNumber":"+39 3*****67"}}]},)"
              R"("to":[{"recipient":"an**@example.test"},{"recipient":"********"},{"phoneNumber":null}]})");
}

// Every JSON reader takes 64 levels of arrays and objects and refuses one more as broken input; brackets
// inside texts are no nesting.
TEST(JsonNesting, DeeperThan64LevelsIsBrokenInput) {
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    const QByteArray object64 = "{\"a\":" + nested(63) + "}";
    const QByteArray object65 = "{\"a\":" + nested(64) + "}";
    EXPECT_FALSE(json::nestsTooDeep(nested(64)));
    EXPECT_TRUE(json::nestsTooDeep(nested(65)));
    EXPECT_FALSE(json::nestsTooDeep("{\"a\":\"" + QByteArray(100, '[') + "\\\"[[\"}"));
    EXPECT_NO_THROW(wire::parseObject(object64));
    EXPECT_THROW(wire::parseObject(object65), wire::WireFormatError);
    const QByteArray deep = "{\"password\":\"pw\",\"a\":" + nested(200000) + "}";
    EXPECT_EQ(maskedBodyText(deep), QStringLiteral("<%1 bytes, not JSON>").arg(deep.size()));
    EXPECT_TRUE(json::parseBounded(deep).is_discarded());
}

TEST(WireJson, NullIsAbsentWrongTypesFailAndDecodersAreStrict) {
    const auto object = nlohmann::ordered_json::parse(R"({"a":null,"b":"x","c":1,"d":1.5,"e":true})");
    EXPECT_FALSE(wire::optText(object, "a"));
    EXPECT_FALSE(wire::optText(object, "missing"));
    EXPECT_EQ(*wire::optText(object, "b"), "x");
    EXPECT_THROW(wire::optText(object, "c"), wire::WireFormatError);
    EXPECT_EQ(*wire::optInt(object, "c"), 1);
    EXPECT_THROW(wire::optInt(object, "d"), wire::WireFormatError);
    EXPECT_THROW(wire::optBool(object, "b"), wire::WireFormatError);
    EXPECT_THROW(wire::parseObject("[1]"), wire::WireFormatError);
    EXPECT_THROW(wire::parseObject("not json"), wire::WireFormatError);
    EXPECT_EQ(wire::decodeBase64Strict("aGVsbG8="), "hello");
    EXPECT_THROW(wire::decodeBase64Strict("aGVs*bG8="), wire::WireFormatError);
    EXPECT_THROW(wire::decodeUtf8Strict(QByteArray("\xC3\x28", 2)), wire::WireFormatError);
    EXPECT_EQ(wire::parseWholeInt("-12"), -12);
    for (const char* bad : {"", "12,5", "1e3", " 3", "3 ", "-", "99999999999999999999"})
        EXPECT_FALSE(wire::parseWholeInt(bad)) << bad;
}

// The wire readers are the core member readers reporting in their own form; the texts reach failed
// answers' error messages, so each reader keeps its own wording.
TEST(WireJson, WrongTypesAreReportedInTheWireWording) {
    const auto object =
        nlohmann::ordered_json::parse(R"({"n":1,"t":"x","big":18446744073709551615,"l":[1],"o":{}})");
    const auto messageOf = [](const std::function<void()>& read) -> QString {
        try {
            read();
        } catch (const wire::WireFormatError& e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("no error");
    };
    const std::vector<std::pair<std::function<void()>, QString>> cases = {
        {[&] { (void)wire::optText(object, "n"); }, "type error: 'n' must be a text"},
        {[&] { (void)wire::optBool(object, "t"); }, "type error: 't' must be a boolean"},
        {[&] { (void)wire::optInt(object, "t"); }, "type error: 't' must be an integer"},
        {[&] { (void)wire::optInt(object, "big"); }, "type error: 'big' is out of range"},
        {[&] { (void)wire::optObject(object, "l"); }, "type error: 'l' must be an object"},
        {[&] { (void)wire::optArray(object, "o"); }, "type error: 'o' must be an array"},
        {[&] { (void)wire::optText(nlohmann::ordered_json::array(), "n"); },
         "type error: expected a JSON object"},
        {[&] { (void)wire::requiredText(object, "missing"); }, "missing 'missing'"},
        {[&] { (void)wire::textValue(object["n"], QStringLiteral("certificates")); },
         "type error: 'certificates' must be a text"},
    };
    for (const auto& [read, expected] : cases) EXPECT_EQ(messageOf(read), expected);
    // The core readers keep their own error and wording for the settings documents.
    try {
        (void)json::optString(object, "n");
        ADD_FAILURE() << "no error";
    } catch (const JsonTypeError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("\"n\": expected text, found number"));
    }
}

}  // namespace
