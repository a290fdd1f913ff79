// The HTTP/1.1 answer reader: framings, interim answers, malformed heads and chunks, and the cap, each
// fed whole and one byte at a time (a connection may split an answer anywhere).
#include "clients/transport/http_answer_reader.h"

#include <gtest/gtest.h>

#include <random>

using namespace velmora;
using Status = HttpAnswerReader::Status;

TEST(HttpAnswerReader, ReadsEveryFramingAndRefusesWhatItMust) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool closed;  // the connection ends after the bytes
        qint64 cap;
        Status status;
        int code;
        QByteArray body;
    };
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const std::vector<Case> cases = {
        {"declared length", ok + "Content-Length: 5\r\n\r\nhello", false, 10, Status::complete, 200, "hello"},
        {"bytes after the answer are ignored", ok + "Content-Length: 2\r\n\r\nhiXYZ", false, 10,
         Status::complete, 200, "hi"},
        {"until the connection closes", ok + "\r\nhello", true, 10, Status::complete, 200, "hello"},
        {"chunks with an extension and a trailer",
         ok + "Transfer-Encoding: Chunked\r\n\r\n3;x=y\r\nhel\r\n2\r\nlo\r\n0\r\nX-T: 1\r\n\r\n", false, 10,
         Status::complete, 200, "hello"},
        {"bare line feeds", "HTTP/1.0 201 Created\nContent-Length: 2\n\nhi", false, 10, Status::complete, 201,
         "hi"},
        {"interim answer, then the answer",
         "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 1\r\n\r\nx", false, 10, Status::complete,
         200, "x"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, 10, Status::complete, 204, ""},
        {"no reason phrase", "HTTP/1.1 500\r\nContent-Length: 0\r\n\r\n", false, 10, Status::complete, 500,
         ""},
        {"declared over the cap", ok + "Content-Length: 11\r\n\r\n", false, 10, Status::tooLarge, 200, ""},
        {"a chunk over the cap", ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n", false, 10,
         Status::tooLarge, 200, ""},
        {"a huge chunk size", ok + "Transfer-Encoding: chunked\r\n\r\nfffffffffffffff\r\n", false, 10,
         Status::tooLarge, 200, ""},
        {"unframed body over the cap", ok + "\r\n" + QByteArray(11, 'x'), false, 10, Status::tooLarge, 200,
         ""},
        {"cap exactly met", ok + "\r\n" + QByteArray(10, 'x'), true, 10, Status::complete, 200,
         QByteArray(10, 'x')},
        {"declared body cut short", ok + "Content-Length: 5\r\n\r\nhel", true, 10, Status::cutShort, 200, ""},
        {"chunks cut short", ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhel", true, 10, Status::cutShort,
         200, ""},
        {"head cut short", "HTTP/1.1 200 OK\r\nContent-", true, 10, Status::cutShort, 0, ""},
        {"nothing at all", "", true, 10, Status::cutShort, 0, ""},
        {"not HTTP", "SSH-2.0-x\r\n\r\n", false, 10, Status::malformed, 0, ""},
        {"HTTP/2 status line", "HTTP/2 200\r\n\r\n", false, 10, Status::malformed, 0, ""},
        {"header without a colon", ok + "Content-Length 5\r\n\r\n", false, 10, Status::malformed, 0, ""},
        {"lengths that disagree", ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n", false, 10,
         Status::malformed, 200, ""},
        {"negative length", ok + "Content-Length: -1\r\n\r\n", false, 10, Status::malformed, 200, ""},
        {"unsupported transfer coding", ok + "Transfer-Encoding: gzip, chunked\r\n\r\n", false, 10,
         Status::malformed, 200, ""},
        {"chunk size not hexadecimal", ok + "Transfer-Encoding: chunked\r\n\r\n0x5\r\n", false, 10,
         Status::malformed, 200, ""},
        {"chunk longer than it said", ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nhello\r\n", false, 10,
         Status::malformed, 200, ""},
        {"endless head", ok + "X: " + QByteArray(HttpAnswerReader::kMaxHeadBytes, 'a'), false, 10,
         Status::malformed, 0, ""},
        {"endless chunk line",
         ok + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray(HttpAnswerReader::kMaxLineBytes + 1, '0'),
         false, 10, Status::malformed, 200, ""},
        {"switching protocols", "HTTP/1.1 101 Switching Protocols\r\n\r\n", false, 10, Status::malformed, 0,
         ""},
        // No body follows a 204 or a 304, whatever the head says: the answer is complete at its head.
        {"no content, said to be chunked", "HTTP/1.1 204 No Content\r\nTransfer-Encoding: chunked\r\n\r\n",
         false, 10, Status::complete, 204, ""},
        {"not modified, said to be chunked",
         "HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n", false, 10, Status::complete, 304,
         ""},
        {"unknown minor version", "HTTP/1.X 200 OK\r\nContent-Length: 2\r\n\r\n{}", false, 10,
         Status::malformed, 0, ""},
        {"space before a field's colon", ok + "Content-Length : 2\r\n\r\n{}", false, 10, Status::malformed, 0,
         ""},
        {"NUL in the reason phrase", QByteArrayLiteral("HTTP/1.1 200 O\0K\r\nContent-Length: 2\r\n\r\n{}"),
         false, 10, Status::malformed, 0, ""},
    };
    // Each case is read again with its body going to a sink: the same verdicts, the cap counting what the
    // sink took, and the body the sink's.
    struct CollectingSink final : AnswerBodySink {
        QByteArray body;
        qint64 declared = -2;
        void begin(qint64 declaredBytes) override {
            body.clear();
            declared = declaredBytes;
        }
        void take(const char* data, qint64 size) override { body.append(data, size); }
        QByteArray heldBody() override { return body; }
    };
    for (const auto& c : cases) {
        for (const int way : {0, 1, 2}) {
            const bool byteByByte = way == 1;
            SCOPED_TRACE(std::string(c.name) + (byteByByte ? ", one byte at a time" : ", whole") +
                         (way == 2 ? ", to a sink" : ""));
            HttpAnswerReader reader(c.cap);
            CollectingSink sink;
            if (way == 2) reader.setBodySink(&sink);
            if (byteByByte) {
                for (qsizetype i = 0; i < c.bytes.size() && reader.status() == Status::reading; ++i)
                    reader.feed(c.bytes.constData() + i, 1);
            } else {
                reader.feed(c.bytes.constData(), c.bytes.size());
            }
            if (c.closed) reader.endOfStream();
            EXPECT_EQ(reader.status(), c.status);
            EXPECT_EQ(reader.statusCode(), c.code);
            if (c.status == Status::complete && way == 2) {
                EXPECT_EQ(sink.body, c.body);
                EXPECT_TRUE(reader.takeBody().isEmpty());
                const qsizetype length = c.bytes.indexOf("Content-Length: ");
                const qint64 declared =
                    length < 0 ? -1 : c.bytes.mid(length + 16).split('\n')[0].trimmed().toLongLong();
                EXPECT_EQ(sink.declared, c.code == 204 || c.code == 304 ? 0 : declared);
            } else if (c.status == Status::complete) {
                EXPECT_EQ(reader.takeBody(), c.body);
            } else {
                // A refused or failed answer holds nothing.
                EXPECT_EQ(reader.bodyBytes(), 0);
            }
        }
    }
}

// Reads a body of unknown size that stops exactly at the cap and keeps its buffer within the cap.
TEST(HttpAnswerReader, AGrowingBodyNeverReservesPastTheCap) {
    constexpr qint64 kCap = 3 * 1024 * 1024 + 17;
    HttpAnswerReader reader(kCap);
    reader.feed("HTTP/1.1 200 OK\r\n\r\n", 19);
    const QByteArray piece(4096, 'x');
    for (qint64 fed = 0; fed < kCap;) {
        const qint64 count = std::min<qint64>(piece.size(), kCap - fed);
        ASSERT_EQ(reader.feed(piece.constData(), count), Status::reading);
        fed += count;
    }
    EXPECT_EQ(reader.endOfStream(), Status::complete);
    const QByteArray body = reader.takeBody();
    EXPECT_EQ(body.size(), kCap);
    EXPECT_LE(body.capacity(), kCap);
}

// Mangled answers (bytes flipped, cut, repeated) in random pieces: the reader never holds more body than
// its cap and ends in one verdict.
TEST(HttpAnswerReader, MangledAnswersStayWithinTheCap) {
    const std::vector<QByteArray> seeds = {
        "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nhello, world",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n7\r\n, world\r\n0\r\n\r\n",
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 500 Oops\r\n\r\nbody until the end",
    };
    std::mt19937 random(38);
    constexpr qint64 kCap = 16;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = seeds[round % seeds.size()];
        for (int edits = 1 + int(random() % 4); edits > 0; --edits) {
            const qsizetype at = qsizetype(random() % bytes.size());
            switch (random() % 3) {
                case 0:
                    bytes[at] = char(random());
                    break;
                case 1:
                    bytes.remove(at, 1 + qsizetype(random() % 8));
                    break;
                default:
                    bytes.insert(at,
                                 bytes.mid(at, 1 + qsizetype(random() % 8)).repeated(1 + int(random() % 4)));
            }
            if (bytes.isEmpty()) bytes = "H";
        }
        HttpAnswerReader reader(kCap);
        for (qsizetype at = 0; at < bytes.size() && reader.status() == Status::reading;) {
            const qsizetype piece = std::min<qsizetype>(bytes.size() - at, 1 + qsizetype(random() % 7));
            reader.feed(bytes.constData() + at, piece);
            at += piece;
            ASSERT_LE(reader.bodyBytes(), kCap) << bytes.toStdString();
        }
        reader.endOfStream();
        EXPECT_NE(reader.status(), Status::reading) << bytes.toStdString();
        if (reader.status() != Status::complete) {
            EXPECT_EQ(reader.bodyBytes(), 0) << bytes.toStdString();
        }
    }
}
