// Reads one HTTP/1.1 answer from the bytes of a connection as they arrive: the status line, the header
// fields and the body, framed by its Content-Length, by chunks, or by the end of the connection. The body
// is held up to a cap and no further: an answer that declares or brings more is refused as soon as that is
// known, so what the reader holds never passes the cap plus the bounded head. It touches no socket, so it
// can be fed anything.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace velmora {

// Takes an answer's body as it arrives, in place of the reader holding it, so that a caller can turn a
// large body into what it needs piece by piece (a document's text into its bytes) without ever holding
// the body whole. The cap still counts every byte of the body.
class AnswerBodySink {
public:
    virtual ~AnswerBodySink() = default;
    // A body begins (after an answer's head): `declaredBytes` is its Content-Length, -1 when the answer
    // gives none. What an earlier body left (an answer repeated after a token refresh) is dropped.
    virtual void begin(qint64 declaredBytes) = 0;
    // The next bytes of the body.
    virtual void take(const char* data, qint64 size) = 0;
    // What the answer's body is taken to be once read whole: the sink's own account of it.
    virtual QByteArray heldBody() = 0;
};

class HttpAnswerReader {
public:
    // The longest head (status line and header fields) and the longest chunk-size or trailer line.
    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;
    static constexpr qsizetype kMaxLineBytes = 8 * 1024;

    enum class Status {
        reading,    // more bytes are needed
        complete,   // the whole answer was read
        tooLarge,   // the body declared or brought more than the cap
        malformed,  // not an HTTP/1.x answer this reader accepts
        cutShort,   // the connection ended before the answer did
    };

    explicit HttpAnswerReader(qint64 maxBodyBytes) : _limit(maxBodyBytes) {}

    // The body goes to `sink` (not owned; it outlives the reading) instead of being held here.
    void setBodySink(AnswerBodySink* sink) { _sink = sink; }

    // Takes the next bytes of the connection; returns the status after them. Bytes after the end of the
    // answer are ignored.
    Status feed(const char* data, qint64 size);
    // The connection ended: an answer whose body runs to the end of the connection is complete, any other
    // unfinished one is cut short.
    Status endOfStream();

    Status status() const { return _status; }
    // 0 until a final (non-1xx) status line has been read.
    int statusCode() const { return _statusCode; }
    const QByteArray& reasonPhrase() const { return _reason; }
    // The header field `name` (case-insensitive), empty when absent.
    QByteArray header(const QByteArray& name) const;
    // What went wrong, for logs ("malformed" and "cut short" only).
    const QByteArray& problem() const { return _problem; }
    // The body's bytes held (none of those given to a sink).
    qint64 bodyBytes() const { return _body.size(); }
    // The body's Content-Length once the head was read; -1 before, or for a body framed by chunks or by
    // the connection's end.
    qint64 declaredBodyBytes() const { return _declared; }
    // Whether the body runs to the end of the connection (no length, no chunks). Such an answer cut by
    // a reset cannot be told from a whole one by its framing: the socket reports a reset as a close.
    bool framedByClose() const { return _framedByClose; }
    // The body held (empty when a sink took it).
    QByteArray takeBody() { return std::move(_body); }
    // Whether the connection may carry another request after this answer: the answer was read whole to
    // an end its framing gave (a length or the last chunk, never the connection's end), nothing came
    // after it, and it keeps the connection open (HTTP/1.1 unless it says "Connection: close"; HTTP/1.0
    // only when it says "Connection: keep-alive").
    bool leavesConnectionOpen() const;

private:
    enum class Stage { head, bodyLength, chunkSize, chunkData, chunkEnd, trailer, untilClose, done };

    // Adds bytes up to the next line end to the line being read; -1 when the line or head grows too long.
    qint64 readLine(const char* data, qint64 size);
    bool headLine(QByteArray line);
    bool startBody();
    bool chunkSizeLine(const QByteArray& line);
    bool appendBody(const char* data, qint64 size);
    Status fail(Status status, const char* problem);

    qint64 _limit;
    Status _status = Status::reading;
    Stage _stage = Stage::head;
    QByteArray _line;
    qsizetype _headBytes = 0;
    bool _statusLineRead = false;
    int _statusCode = 0;
    int _seenCode = 0;      // the code of the status line being read (also 1xx)
    int _minorVersion = 0;  // of the status line being read: HTTP/1.x
    bool _overran = false;  // bytes came after the end of the answer
    QByteArray _reason;
    QList<QPair<QByteArray, QByteArray>> _headers;
    bool _framedByClose = false;
    qint64 _left = 0;  // bytes left of the declared body or of the current chunk
    qint64 _declared = -1;
    QByteArray _body;
    qint64 _received = 0;  // the body's bytes read, also those given to a sink
    AnswerBodySink* _sink = nullptr;
    QByteArray _problem;
};

}  // namespace velmora
