// An answer's body that a test lets out one byte at a time, each step moving program time on: for calls
// whose time-out counts from the last bytes that moved.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <utility>

#include "clients/transport/http_answer_reader.h"
#include "support/fake_clock.h"
#include "support/raw_http_server.h"

namespace velmora::test {

// Takes an answer's body as it arrives and lets it out one byte at a time on the connection the server
// keeps open: once the call has taken a byte, program time moves on by `stepMs` and the next byte goes
// out, until `bytes` went out (-1: without end); then `last` goes out (the answer's end), or, without one,
// time moves on by a minute. Each byte goes out as `piece` (a chunk that carries it, for a chunked answer).
class SteppedBody : public AnswerBodySink {
public:
    SteppedBody(FakeClock& clock, RawHttpServer& server, qint64 bytes, qint64 stepMs, QByteArray piece = " ",
                QByteArray last = {})
        : _clock(clock),
          _server(server),
          _left(bytes),
          _stepMs(stepMs),
          _piece(std::move(piece)),
          _last(std::move(last)) {}
    void begin(qint64) override {}
    void take(const char* data, qint64 size) override {
        _held.append(data, size);
        // Later: the exchange is still reading.
        QTimer::singleShot(0, &_context, [this] { next(); });
    }
    QByteArray heldBody() override { return _held; }

private:
    void next() {
        if (_left == 0) {
            // The answer ends: its time does not move on, the call reads its end.
            if (!_last.isEmpty()) return _server.writeToConnections(std::exchange(_last, QByteArray()));
            return _clock.advance(60000);
        }
        if (_left > 0) --_left;
        _clock.advance(_stepMs);
        _server.writeToConnections(_piece);
    }

    FakeClock& _clock;
    RawHttpServer& _server;
    qint64 _left;
    qint64 _stepMs;
    QByteArray _piece;
    QByteArray _last;
    QByteArray _held;
    QObject _context;
};

}  // namespace velmora::test
