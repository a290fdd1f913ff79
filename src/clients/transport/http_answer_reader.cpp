// Reads one HTTP/1.1 answer from a connection's bytes, holding the body up to its cap.
#include "clients/transport/http_answer_reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace velmora {

namespace {

// The smallest buffer a body of unknown size starts with.
constexpr qint64 kFirstBodyBuffer = 64 * 1024;

// Empty text is refused, so a missing number is an error and does not read as zero.
bool isDigits(const QByteArray& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A field name is a token: no spaces, controls or separators, so "Content-Length :" names no field.
bool isToken(const QByteArray& name) {
    static constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={} \t";
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7f && kSeparators.find(c) == std::string_view::npos;
    });
}

// A reason phrase holds tabs, spaces and visible characters only: no NUL or other control byte.
bool isReasonText(const QByteArray& reason) {
    // An empty reason passes, and so do bytes from 0x80 up, which a name checked by isToken may
    // not hold.
    return std::all_of(reason.begin(), reason.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte != 0x7f);
    });
}

}  // namespace

// Gives the first field of that name; an absent field and an empty one both give an empty value.
// Repeated fields are not joined, so code that must see each of them walks _headers itself.
QByteArray HttpAnswerReader::header(const QByteArray& name) const {
    for (const auto& [key, value] : _headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

// Drops the body held so far, so a failed answer never leaves a partial one behind. Bytes already
// handed to a sink are not taken back.
HttpAnswerReader::Status HttpAnswerReader::fail(Status status, const char* problem) {
    _status = status;
    _problem = problem;
    _body = QByteArray();
    _line = QByteArray();
    return _status;
}

// Adds bytes to _line up to and including the next newline and returns how many it used, or -1
// past a limit. Without a newline it takes everything, and the line goes on with the next feed.
qint64 HttpAnswerReader::readLine(const char* data, qint64 size) {
    const char* end = static_cast<const char*>(std::memchr(data, '\n', static_cast<size_t>(size)));
    const qint64 used = end ? end - data + 1 : size;
    // The head is limited as a whole, over all its lines, but each chunk line on its own. The test
    // comes before the append, so the excess is never stored.
    if (_stage == Stage::head ? _headBytes + used > kMaxHeadBytes : _line.size() + used > kMaxLineBytes)
        return -1;
    if (_stage == Stage::head) _headBytes += used;
    _line.append(data, used);
    return used;
}

// Runs the answer through its stages, each taking what it can, so the bytes may arrive split
// anywhere: "HTTP/1.1 2" and then "00 OK" with its line end are joined in _line before being
// parsed. After the head comes a counted body, a body up to the close, or chunks that cycle
// through size, data and end until a zero size leads to the trailer. Once the status is no longer
// reading, further bytes are not parsed.
HttpAnswerReader::Status HttpAnswerReader::feed(const char* data, qint64 size) {
    qint64 at = 0;
    while (at < size && _status == Status::reading) {
        const char* here = data + at;
        const qint64 available = size - at;
        switch (_stage) {
            case Stage::head:
            case Stage::chunkSize:
            case Stage::chunkEnd:
            case Stage::trailer: {
                const qint64 used = readLine(here, available);
                if (used < 0)
                    return fail(Status::malformed, _stage == Stage::head ? "the answer's head is too long"
                                                                         : "a chunk line is too long");
                at += used;
                // No newline yet means all the bytes were used, so the loop ends and the part line
                // waits in _line.
                if (!_line.endsWith('\n')) break;
                QByteArray line = std::move(_line);
                // The next line is appended to _line, so it must be truly empty and not merely
                // moved from.
                _line = QByteArray();
                // A bare newline ends a line as well as the two-character form.
                line.chop(line.endsWith("\r\n") ? 2 : 1);
                bool fine = true;
                if (_stage == Stage::head) {
                    fine = headLine(std::move(line));
                } else if (_stage == Stage::chunkSize) {
                    fine = chunkSizeLine(line);
                } else if (_stage == Stage::chunkEnd) {
                    // Only an empty line may follow the data. A chunk announced as 3 bytes but
                    // sent as "abcd" leaves "d" here and is refused.
                    if (!line.isEmpty()) return fail(Status::malformed, "a chunk does not end where it said");
                    _stage = Stage::chunkSize;
                } else if (line.isEmpty()) {
                    // Trailer fields are read past without being kept; the empty line after them
                    // ends the answer.
                    _stage = Stage::done;
                    _status = Status::complete;
                }
                // The line parsers return true after calling fail themselves, which keeps their
                // more exact problem text; a plain false gets this general one.
                if (!fine && _status == Status::reading) return fail(Status::malformed, "a malformed answer");
                break;
            }
            case Stage::bodyLength:
            case Stage::chunkData: {
                // Takes no more than the body still lacks, so bytes after it go to the next stage.
                const qint64 count = std::min(available, _left);
                if (!appendBody(here, count)) return _status;
                at += count;
                _left -= count;
                if (_left > 0) break;
                if (_stage == Stage::chunkData) {
                    _stage = Stage::chunkEnd;
                } else {
                    _stage = Stage::done;
                    _status = Status::complete;
                }
                break;
            }
            case Stage::untilClose:
                if (!appendBody(here, available)) return _status;
                at = size;
                break;
            case Stage::done:
                at = size;
                break;
        }
    }
    // Bytes beyond the end rule out reusing the connection. This also catches a later call after
    // completion, where the loop does not run and at stays 0.
    if (_status == Status::complete && at < size) _overran = true;
    return _status;
}

bool HttpAnswerReader::headLine(QByteArray line) {
    if (!_statusLineRead) {
        // "HTTP/1.x NNN reason", x a digit; the reason may be missing.
        if (!line.startsWith("HTTP/1.") || line.size() < 12 || !isDigits(line.mid(7, 1)) || line[8] != ' ')
            return false;
        // In "HTTP/1.1 404 Not Found" the code fills positions 9 to 11, the blank is at 12 and the
        // reason starts at 13. A line of just 12 characters gives an empty reason.
        const QByteArray code = line.mid(9, 3);
        if (!isDigits(code) || (line.size() > 12 && line[12] != ' ')) return false;
        _seenCode = code.toInt();
        _minorVersion = line[7] - '0';
        if (_seenCode < 100) return false;
        _reason = line.mid(13);
        if (!isReasonText(_reason)) return false;
        _statusLineRead = true;
        return true;
    }
    if (!line.isEmpty()) {
        if (line.front() == ' ' || line.front() == '\t') {
            // A folded line continues the field before it.
            if (_headers.isEmpty()) return false;
            _headers.last().second += ' ' + line.trimmed();
            return true;
        }
        const qsizetype colon = line.indexOf(':');
        // A colon at position 0 means an empty name and -1 means no colon; both are refused.
        if (colon <= 0 || !isToken(line.left(colon))) return false;
        _headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        return true;
    }
    // The end of a head. An interim answer (1xx) is followed by the real one.
    if (_seenCode < 200) {
        // After a 101 the connection changes protocol, so no further HTTP answer could be read
        // from it.
        if (_seenCode == 101) return false;
        // The stage stays at head and everything gathered is reset, so interim fields do not mix
        // with the real answer's and do not use up its head limit.
        _statusLineRead = false;
        _headers.clear();
        _reason.clear();
        _headBytes = 0;
        return true;
    }
    _statusCode = _seenCode;
    return startBody();
}

// Chooses how the body is delimited, in order: codes without a body, chunked coding, a declared
// length, and last the end of the connection. It returns false only for a bad or conflicting
// length; other refusals go through fail and return true.
bool HttpAnswerReader::startBody() {
    // No body follows a 204 or a 304, whatever the head says of one.
    if (_statusCode == 204 || _statusCode == 304) {
        if (_sink) _sink->begin(0);
        _stage = Stage::done;
        _status = Status::complete;
        return true;
    }
    const QByteArray coding = header("Transfer-Encoding").trimmed().toLower();
    if (!coding.isEmpty()) {
        if (coding != "chunked") {
            fail(Status::malformed, "an unsupported transfer coding");
        } else {
            // Tells the sink that the size is not known in advance.
            if (_sink) _sink->begin(-1);
            _stage = Stage::chunkSize;
        }
        return true;
    }
    // Every Content-Length field (and every value of a list in one) must say the same.
    qint64 declared = -1;
    for (const auto& [key, value] : _headers) {
        if (key.compare("Content-Length", Qt::CaseInsensitive) != 0) continue;
        for (const QByteArray& part : value.split(',')) {
            const QByteArray digits = part.trimmed();
            // Eighteen digits always fit in a qint64, so the conversion cannot overflow.
            bool ok = isDigits(digits) && digits.size() <= 18;
            const qint64 length = ok ? digits.toLongLong(&ok) : -1;
            // "5, 5" is accepted as 5, while "5, 6" conflicts and "5," has an empty part; both of
            // those are refused.
            if (!ok || (declared >= 0 && declared != length)) return false;
            declared = length;
        }
    }
    // A missing length passes through as -1, meaning unknown; one past the cap begins with 0,
    // since the answer is refused just below.
    if (_sink) _sink->begin(declared <= _limit ? declared : 0);
    _declared = declared;
    if (declared < 0) {
        _framedByClose = true;
        _stage = Stage::untilClose;
        return true;
    }
    // Refused on the declaration alone, before a buffer is reserved or a body byte is read.
    if (declared > _limit) {
        fail(Status::tooLarge, "the declared body passes the cap");
        return true;
    }
    // Must complete here: feed's loop needs at least one more byte to run, and none may follow an
    // empty body.
    if (declared == 0) {
        _stage = Stage::done;
        _status = Status::complete;
        return true;
    }
    if (!_sink) _body.reserve(declared);
    _left = declared;
    _stage = Stage::bodyLength;
    return true;
}

// Reads the hexadecimal size and ignores an extension: "1A;x=1" gives "1A", which is 26 bytes.
bool HttpAnswerReader::chunkSizeLine(const QByteArray& line) {
    const qsizetype extension = line.indexOf(';');
    const QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
    // At most 15 hexadecimal digits: any larger chunk passes every cap anyway.
    if (digits.isEmpty() || digits.size() > 15) return false;
    bool ok = false;
    const qint64 size = digits.toLongLong(&ok, 16);
    // The digit check is needed because toLongLong would also accept a sign or a "0x" prefix.
    if (!ok || size < 0 || !std::all_of(digits.begin(), digits.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        }))
        return false;
    // A zero size marks the last chunk, so no data or chunk end follows, only the trailer.
    if (size == 0) {
        _stage = Stage::trailer;
        return true;
    }
    if (_received + size > _limit) {
        fail(Status::tooLarge, "a chunk passes the cap");
        return true;
    }
    _left = size;
    _stage = Stage::chunkData;
    return true;
}

// Counts the bytes against the cap whether they go to a sink or are held. With a cap of 100 KiB, a
// first piece of 10 KiB asks for a 64 KiB buffer; outgrowing that asks for 100 KiB, as the doubled
// 128 KiB would pass the cap.
bool HttpAnswerReader::appendBody(const char* data, qint64 size) {
    const qint64 needed = _received + size;
    if (needed > _limit) {
        fail(Status::tooLarge, "the body passes the cap");
        return false;
    }
    _received = needed;
    if (_sink) {
        _sink->take(data, size);
        return true;
    }
    // A body of unknown size grows by doubling, never past the cap (large buffers grow by remapping
    // their pages, not by copying them).
    if (needed > _body.capacity())
        _body.reserve(
            std::max(needed, std::min(_limit, std::max<qint64>(_body.capacity() * 2, kFirstBodyBuffer))));
    _body.append(data, size);
    return true;
}

// An answer that is unfinished, delimited by the close or followed by extra bytes rules out reuse.
// Otherwise HTTP/1.1 stays open by default and HTTP/1.0 only with "keep-alive", while a "close" in
// any Connection field wins over both.
bool HttpAnswerReader::leavesConnectionOpen() const {
    if (_status != Status::complete || _framedByClose || _overran) return false;
    bool close = false;
    bool keepAlive = false;
    for (const auto& [key, value] : _headers) {
        if (key.compare("Connection", Qt::CaseInsensitive) != 0) continue;
        for (const QByteArray& option : value.split(',')) {
            const QByteArray name = option.trimmed().toLower();
            close = close || name == "close";
            keepAlive = keepAlive || name == "keep-alive";
        }
    }
    return !close && (_minorVersion >= 1 || keepAlive);
}

// To be called when the peer closes. That is a normal end only for a body read up to the close; at
// any other stage the answer is incomplete and its held body is dropped. An outcome already
// reached is returned unchanged.
HttpAnswerReader::Status HttpAnswerReader::endOfStream() {
    if (_status != Status::reading) return _status;
    if (_stage == Stage::untilClose) {
        _stage = Stage::done;
        _status = Status::complete;
        return _status;
    }
    return fail(Status::cutShort, "the connection ended before the answer did");
}

}  // namespace velmora
