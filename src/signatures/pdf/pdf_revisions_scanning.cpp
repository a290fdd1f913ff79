// What a reader finds by reading a PDF's bytes as they are written rather than through its cross-reference
// data: where a signature dictionary's /Contents string lies, the bytes each object holds (so that an end
// marker inside them, an embedded file's own "%%EOF" say, is not taken for the end of a revision), and every
// object definition and trailer a viewer may find when it rebuilds a damaged file's object table.
#include <QList>
#include <algorithm>

#include "signatures/pdf/pdf_bytes.h"
#include "signatures/pdf/pdf_revisions_parts.h"

namespace velmora::pdf_revisions {

namespace {

// A reader of one uncompressed object's bytes that finds where a dictionary's /Contents hexadecimal string
// lies without building the object: a signature's /Contents runs to tens of kilobytes, which a full parse
// reads character by character for every signature. It reads the object as written and gives up (no
// answer) at anything it does not expect, so that the caller can parse the object in full instead.
class ContentsScanner {
public:
    ContentsScanner(const QByteArray& bytes, qint64 at) : _bytes(bytes), _at(at) {}

    // The span of the /Contents hexadecimal string of the dictionary that object `number generation` is, or
    // of the dictionary that is its direct /V (`underValue`). A key wanted that repeats is left to the full
    // parse.
    std::optional<std::pair<qint64, qint64>> find(int number, int generation, bool underValue) {
        if (!integer(number) || !integer(generation) || !keyword("obj") || !open("<<")) return std::nullopt;
        std::optional<std::pair<qint64, qint64>> found;
        if (!dictionary(underValue ? "/V" : "/Contents", underValue, found, 0)) return std::nullopt;
        return found;
    }

    // Where the value that starts at `at` ends; none when it holds anything the scanner does not expect.
    static std::optional<qint64> valueEnd(const QByteArray& bytes, qint64 at) {
        ContentsScanner scanner(bytes, at);
        if (!scanner.value(0)) return std::nullopt;
        return scanner._at;
    }

    // Where the next token at or after `at` starts, blanks and comments passed over.
    static qint64 tokenStart(const QByteArray& bytes, qint64 at) {
        ContentsScanner scanner(bytes, at);
        scanner.skipBlank();
        return scanner._at;
    }

    // The value that starts at `at` (blanks and comments before it passed over): where it starts and ends.
    // `reached` (when given) becomes where the reading stopped, whether it read a value or not.
    static std::optional<std::pair<qint64, qint64>> valueSpan(const QByteArray& bytes, qint64 at,
                                                              qint64* reached = nullptr) {
        ContentsScanner scanner(bytes, at);
        scanner.skipBlank();
        const qint64 start = scanner._at;
        const bool read = scanner.value(0);
        if (reached) *reached = scanner._at;
        if (!read) return std::nullopt;
        return std::make_pair(start, scanner._at);
    }

    // Where the value of `key` (its slash included) lies at the top level of the dictionary that starts at
    // `at`; none when the dictionary does not write it, writes it twice or holds anything unexpected (a key
    // written with escapes among them).
    static std::optional<std::pair<qint64, qint64>> keyValue(const QByteArray& bytes, qint64 at,
                                                             QByteArrayView key) {
        ContentsScanner scanner(bytes, at);
        if (!scanner.open("<<")) return std::nullopt;
        std::optional<std::pair<qint64, qint64>> found;
        while (true) {
            scanner.skipBlank();
            if (scanner.atEnd()) return std::nullopt;
            if (scanner.open(">>")) return found;
            if (scanner.current() != '/') return std::nullopt;
            ++scanner._at;
            const QByteArrayView name = scanner.regular();
            if (name.contains('#')) return std::nullopt;
            scanner.skipBlank();
            const qint64 start = scanner._at;
            if (!scanner.value(1)) return std::nullopt;
            if (name == key.sliced(1)) {
                if (found) return std::nullopt;
                found = std::make_pair(start, scanner._at);
            }
        }
    }

private:
    static constexpr int kDepth = 32;

    bool atEnd() const { return _at >= _bytes.size(); }
    char current() const { return _bytes.at(_at); }

    void skipBlank() {
        while (!atEnd()) {
            if (isPdfWhitespace(current())) {
                ++_at;
            } else if (current() == '%') {
                while (!atEnd() && current() != '\n' && current() != '\r') ++_at;
            } else {
                return;
            }
        }
    }

    bool open(const char* token) {
        skipBlank();
        const qsizetype length = qsizetype(std::strlen(token));
        if (QByteArrayView(_bytes).sliced(_at).startsWith(QByteArrayView(token, length))) {
            _at += length;
            return true;
        }
        return false;
    }

    // A run of regular characters (a number, a keyword or a name's characters after its slash).
    QByteArrayView regular() {
        const qint64 start = _at;
        while (!atEnd() && !isPdfWhitespace(current()) && !isPdfDelimiter(current())) ++_at;
        return QByteArrayView(_bytes).sliced(start, _at - start);
    }

    bool integer(int expected) {
        skipBlank();
        const QByteArrayView digits = regular();
        bool ok = false;
        const int value = QByteArray(digits.data(), digits.size()).toInt(&ok);
        return ok && value == expected;
    }

    bool keyword(const char* word) {
        skipBlank();
        return regular() == QByteArrayView(word, qsizetype(std::strlen(word)));
    }

    // The dictionary whose "<<" was just read, up to its ">>". Its `key` (at this level; none: nothing
    // wanted) names either the hexadecimal string wanted, or (`intoValue`) the direct dictionary to look
    // into for /Contents.
    bool dictionary(const char* key, bool intoValue, std::optional<std::pair<qint64, qint64>>& found,
                    int depth) {
        if (depth > kDepth) return false;
        bool seen = false;
        while (true) {
            skipBlank();
            if (atEnd()) return false;
            if (open(">>")) return true;
            if (current() != '/') return false;
            ++_at;
            const QByteArrayView name = regular();
            // A name written with escapes could be the key wanted: left to the full parse.
            if (key != nullptr && name.contains('#')) return false;
            const bool wanted =
                key != nullptr && name == QByteArrayView(key + 1, qsizetype(std::strlen(key + 1)));
            if (wanted && std::exchange(seen, true)) return false;
            skipBlank();
            if (atEnd()) return false;
            if (wanted && !intoValue) {
                // Anything but a direct hexadecimal string is no answer.
                found.reset();
                if (current() == '<' && _at + 1 < _bytes.size() && _bytes.at(_at + 1) != '<') {
                    const qsizetype close = _bytes.indexOf('>', _at);
                    if (close < 0) return false;
                    found = std::make_pair(_at, qint64(close + 1));
                    _at = close + 1;
                    continue;
                }
            } else if (wanted) {
                found.reset();
                if (open("<<")) {
                    if (!dictionary("/Contents", false, found, depth + 1)) return false;
                    continue;
                }
            }
            if (!value(depth + 1)) return false;
        }
    }

    // Passes over one value: a dictionary, array, string, name, number, keyword or reference.
    bool value(int depth) {
        if (depth > kDepth) return false;
        skipBlank();
        if (atEnd()) return false;
        const char c = current();
        if (open("<<")) {
            std::optional<std::pair<qint64, qint64>> none;
            return dictionary(nullptr, false, none, depth + 1);
        }
        if (c == '<') {
            const qsizetype close = _bytes.indexOf('>', _at);
            if (close < 0) {
                // Read to the end without finding it.
                _at = _bytes.size();
                return false;
            }
            _at = close + 1;
            return true;
        }
        if (c == '[') {
            ++_at;
            while (true) {
                skipBlank();
                if (atEnd()) return false;
                if (current() == ']') {
                    ++_at;
                    return true;
                }
                if (!value(depth + 1)) return false;
            }
        }
        if (c == '(') return literal();
        if (c == '/') {
            ++_at;
            regular();
            return true;
        }
        if (isPdfDelimiter(c)) return false;
        // A number, a keyword (true, false, null) or a reference (two integers and "R").
        const QByteArrayView token = regular();
        if (token.isEmpty()) return false;
        if (isInteger(token)) {
            const qint64 after = _at;
            skipBlank();
            const QByteArrayView generation = regular();
            skipBlank();
            if (isInteger(generation) && regular() == QByteArrayView("R")) return true;
            _at = after;
        }
        return true;
    }

    static bool isInteger(QByteArrayView token) {
        if (token.isEmpty()) return false;
        for (const char c : token)
            if (!isPdfDigit(c)) return false;
        return true;
    }

    // A literal string: balanced parentheses, a backslash escapes the next character.
    bool literal() {
        int nesting = 0;
        for (; !atEnd(); ++_at) {
            const char c = current();
            if (c == '\\') {
                ++_at;
            } else if (c == '(') {
                ++nesting;
            } else if (c == ')' && --nesting == 0) {
                ++_at;
                return true;
            }
        }
        return false;
    }

    const QByteArray& _bytes;
    qint64 _at;
};

qint64 skipPdfBlanks(const QByteArray& bytes, qint64 at) {
    while (at < bytes.size() && isPdfWhitespace(bytes.at(at))) ++at;
    return at;
}

// A keyword at `at`, ended by white space, a delimiter or the end of the bytes.
bool wordAt(const QByteArray& bytes, qint64 at, QByteArrayView word) {
    if (bytes.size() - at < word.size() || QByteArrayView(bytes).sliced(at, word.size()) != word)
        return false;
    const qint64 after = at + word.size();
    return after >= bytes.size() || isPdfWhitespace(bytes.at(after)) || isPdfDelimiter(bytes.at(after));
}

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// True when `at` starts a line, the blanks a reader passes over at the start of a line aside.
bool startsLine(const QByteArray& bytes, qint64 at) {
    while (at > 0 && (bytes.at(at - 1) == ' ' || bytes.at(at - 1) == '\t' || bytes.at(at - 1) == '\f')) --at;
    return at == 0 || isLineEnd(bytes.at(at - 1));
}

// The number and generation written before an "obj" keyword at `keyword`: the digits of the number run
// from `numberStart` (the whole run, however long) to `numberEnd`.
struct ObjectHeader {
    qint64 numberStart = 0;
    qint64 numberEnd = 0;
    long long generation = 0;
};

std::optional<ObjectHeader> headerBefore(const QByteArray& bytes, qint64 keyword) {
    qint64 at = keyword;
    const auto blanksBefore = [&] {
        const qint64 from = at;
        while (at > 0 && isPdfWhitespace(bytes.at(at - 1))) --at;
        return at < from;
    };
    const auto digitsBefore = [&] {
        const qint64 from = at;
        while (at > 0 && isPdfDigit(bytes.at(at - 1))) --at;
        return at < from;
    };
    if (!blanksBefore()) return std::nullopt;
    const qint64 generationEnd = at;
    if (!digitsBefore() || generationEnd - at > 5) return std::nullopt;
    const long long generation = bytes.mid(at, generationEnd - at).toLongLong();
    if (generation > 65535 || !blanksBefore()) return std::nullopt;
    ObjectHeader header;
    header.numberEnd = at;
    if (!digitsBefore()) return std::nullopt;
    header.numberStart = at;
    header.generation = generation;
    return header;
}

// An object number written in `digits`; none when it is no number an object may have.
std::optional<int> objectNumber(QByteArrayView digits) {
    if (digits.size() > 10) return std::nullopt;
    const long long number = QByteArray(digits.data(), digits.size()).toLongLong();
    if (number <= 0 || number >= INT32_MAX) return std::nullopt;
    return int(number);
}

// The bytes a scan of a whole file may read in its values, comments and streams, over all of them: a hostile
// file whose values each run to its end (an unclosed string after every "obj") would otherwise cost the
// square of its size. A scan that spends it stops there.
class ScanBudget {
public:
    explicit ScanBudget(qint64 size) : _left(16 * size + (qint64(1) << 20)) {}

    // Counts the bytes read from `from` to `to`.
    void spend(qint64 from, qint64 to) { _left -= std::max<qint64>(0, to - from); }
    bool spent() const { return _left < 0; }

private:
    qint64 _left;
};

// What follows an object's "obj" keyword: its value and, for a stream, its data. Streams are passed over
// by their /Length (a direct number, or an object that holds one, checked by the "endstream" that must
// follow), else up to the first "endstream".
class BodyReader {
public:
    BodyReader(const QByteArray& bytes, ScanBudget& budget) : _bytes(bytes), _budget(budget) {}

    // The body whose value starts after `at` (just past "obj"); none when its value cannot be read.
    std::optional<FoundObjects::Body> bodyAt(qint64 at) {
        qint64 reached = at;
        const auto value = ContentsScanner::valueSpan(_bytes, at, &reached);
        _budget.spend(at, reached);
        if (!value) return std::nullopt;
        FoundObjects::Body body;
        body.valueStart = value->first;
        body.end = value->second;
        const qint64 keyword = ContentsScanner::tokenStart(_bytes, value->second);
        if (!QByteArrayView(_bytes).sliced(value->first).startsWith("<<") ||
            !wordAt(_bytes, keyword, "stream"))
            return body;
        body.stream = true;
        body.dictionaryEnd = value->second;
        qint64 data = keyword + 6;
        if (data < _bytes.size() && _bytes.at(data) == '\r') ++data;
        if (data < _bytes.size() && _bytes.at(data) == '\n') ++data;
        for (const qint64 length : lengthsOf(value->first)) {
            if (length < 0 || length > _bytes.size() - data || !endstreamAt(data + length)) continue;
            body.end = data + length;
            body.exact = true;
            return body;
        }
        const qsizetype end = _bytes.indexOf("endstream", data);
        body.end = end < 0 ? _bytes.size() : end;
        body.exact = false;
        _budget.spend(data, body.end);
        return body;
    }

private:
    // "endstream" at `at`, an end of line before it aside.
    bool endstreamAt(qint64 at) const {
        while (at < _bytes.size() && isPdfWhitespace(_bytes.at(at))) ++at;
        return QByteArrayView(_bytes).sliced(at).startsWith("endstream");
    }

    // The lengths the /Length of the dictionary at `dictionary` may give: a direct number, or each number
    // an object of the referenced number and generation holds.
    std::vector<qint64> lengthsOf(qint64 dictionary) {
        const auto value = ContentsScanner::keyValue(_bytes, dictionary, "/Length");
        if (!value) return {};
        const QList<QByteArray> tokens =
            _bytes.mid(value->first, value->second - value->first).simplified().split(' ');
        bool ok = false;
        if (tokens.size() == 1) {
            const qint64 length = tokens[0].toLongLong(&ok);
            return ok ? std::vector<qint64>{length} : std::vector<qint64>{};
        }
        if (tokens.size() != 3 || tokens[2] != "R") return {};
        const int number = tokens[0].toInt(&ok);
        if (!ok) return {};
        const int generation = tokens[1].toInt(&ok);
        if (!ok) return {};
        if (!_integers) findIntegers();
        const auto found = _integers->find({number, generation});
        return found == _integers->end() ? std::vector<qint64>{} : found->second;
    }

    // Every object of the file whose value is a plain integer ("N G obj 123 endobj").
    void findIntegers() {
        _integers.emplace();
        for (qsizetype keyword = _bytes.indexOf("obj"); keyword >= 0;
             keyword = _bytes.indexOf("obj", keyword + 3)) {
            const std::optional<ObjectHeader> header = headerBefore(_bytes, keyword);
            if (!header) continue;
            const std::optional<int> number = objectNumber(
                QByteArrayView(_bytes).sliced(header->numberStart, header->numberEnd - header->numberStart));
            if (!number) continue;
            qint64 at = skipPdfBlanks(_bytes, keyword + 3);
            const qint64 start = at;
            while (at < _bytes.size() && isPdfDigit(_bytes.at(at)) && at - start < 18) ++at;
            if (at == start || !wordAt(_bytes, skipPdfBlanks(_bytes, at), "endobj")) continue;
            (*_integers)[{*number, int(header->generation)}].push_back(
                _bytes.mid(start, at - start).toLongLong());
        }
    }

    const QByteArray& _bytes;
    ScanBudget& _budget;
    std::optional<std::map<std::pair<int, int>, std::vector<qint64>>> _integers;
};

}  // namespace

std::optional<std::pair<qint64, qint64>> scannedContentsSpan(const QByteArray& bytes, qint64 at,
                                                             const PdfDictionaryLocation& location) {
    ContentsScanner scanner(bytes, at);
    return scanner.find(location.number, location.generation, location.underValue);
}

std::vector<std::pair<qint64, qint64>> objectBodies(const QByteArray& bytes) {
    std::vector<std::pair<qint64, qint64>> bodies;
    ScanBudget budget(bytes.size());
    BodyReader reader(bytes, budget);
    qsizetype from = 0;
    for (qsizetype keyword = bytes.indexOf("obj"); keyword >= 0 && !budget.spent();
         keyword = bytes.indexOf("obj", from)) {
        from = keyword + 3;
        // An object header: a number and a generation that stand alone before the keyword, which ends there.
        const std::optional<ObjectHeader> header = headerBefore(bytes, keyword);
        if (!header || header->numberEnd - header->numberStart > 10 ||
            (header->numberStart > 0 && !isPdfWhitespace(bytes.at(header->numberStart - 1)) &&
             !isPdfDelimiter(bytes.at(header->numberStart - 1))) ||
            !wordAt(bytes, keyword, "obj"))
            continue;
        const std::optional<FoundObjects::Body> body = reader.bodyAt(keyword + 3);
        if (!body) continue;
        bodies.emplace_back(keyword + 3, body->end);
        from = std::max<qsizetype>(from, body->end);
    }
    return bodies;
}

FoundObjects findObjects(const QByteArray& bytes) {
    FoundObjects found;
    ScanBudget budget(bytes.size());
    BodyReader reader(bytes, budget);
    for (qsizetype keyword = bytes.indexOf("obj"); keyword >= 0 && !budget.spent();
         keyword = bytes.indexOf("obj", keyword + 3)) {
        const std::optional<ObjectHeader> header = headerBefore(bytes, keyword);
        if (!header) continue;
        const std::optional<FoundObjects::Body> body = reader.bodyAt(keyword + 3);
        const bool delimited = wordAt(bytes, keyword, "obj");
        const bool lineStart = delimited && startsLine(bytes, header->numberStart);
        const auto define = [&](qint64 at, bool atLineStart) {
            const std::optional<int> number =
                objectNumber(QByteArrayView(bytes).sliced(at, header->numberEnd - at));
            if (!number) return;
            FoundObjects::Definition definition;
            definition.number = *number;
            definition.generation = int(header->generation);
            definition.at = at;
            definition.keywordEnd = keyword + 3;
            definition.lineStart = atLineStart;
            definition.body = body;
            found.definitions.push_back(definition);
        };
        define(header->numberStart, lineStart);
        // Where a line does not start, a reader may start a piece of it at any of the number's digits.
        if (header->numberStart > 0 && !isLineEnd(bytes.at(header->numberStart - 1)))
            for (qint64 at = std::max(header->numberStart + 1, header->numberEnd - 10);
                 at < header->numberEnd; ++at)
                define(at, false);
        // A stream's dictionary may be a cross-reference stream's (a trailer) or an object stream's.
        if (body && body->stream) {
            const QByteArrayView dictionary =
                QByteArrayView(bytes).sliced(body->valueStart, body->dictionaryEnd - body->valueStart);
            if (dictionary.contains("/XRef"))
                found.trailers.push_back({body->valueStart, body->dictionaryEnd, lineStart, true, false});
        }
    }
    for (qsizetype at = bytes.indexOf("trailer"); at >= 0 && !budget.spent();
         at = bytes.indexOf("trailer", at + 7)) {
        if (!wordAt(bytes, at, "trailer")) continue;
        const qint64 start = ContentsScanner::tokenStart(bytes, at + 7);
        budget.spend(at, start);
        if (!QByteArrayView(bytes).sliced(start).startsWith("<<")) continue;
        // A dictionary this scanner cannot read viewers may still read their own way.
        qint64 reached = start;
        const auto dictionary = ContentsScanner::valueSpan(bytes, start, &reached);
        budget.spend(start, reached);
        found.trailers.push_back(
            {start, dictionary ? dictionary->second : start + 2, startsLine(bytes, at), false, !dictionary});
    }
    found.complete = !budget.spent();
    std::sort(
        found.trailers.begin(), found.trailers.end(),
        [](const FoundObjects::Trailer& a, const FoundObjects::Trailer& b) { return a.start < b.start; });
    return found;
}

WrittenObjects scanWrittenObjects(const QByteArray& bytes, const FoundObjects& found, qint64 length) {
    WrittenObjects written;
    // A number no line defines is read where some viewers find it, the last place winning.
    std::map<int, WrittenObjects::Definition> elsewhere;
    for (const FoundObjects::Definition& definition : found.definitions) {
        if (definition.keywordEnd > length) break;
        if (!definition.lineStart) {
            elsewhere[definition.number] = {definition.at, definition.generation};
            continue;
        }
        written.latest[definition.number] = {definition.at, definition.generation};
        const std::optional<FoundObjects::Body>& body = definition.body;
        if (body && body->stream && body->dictionaryEnd <= length &&
            QByteArrayView(bytes)
                .sliced(body->valueStart, body->dictionaryEnd - body->valueStart)
                .contains("/ObjStm"))
            written.containers.emplace_back(definition.number, definition.at);
    }
    written.latest.insert(elsewhere.begin(), elsewhere.end());
    for (const FoundObjects::Trailer& trailer : found.trailers)
        if (trailer.lineStart && !trailer.unreadable && trailer.end <= length)
            written.trailers.push_back(trailer);
    return written;
}

}  // namespace velmora::pdf_revisions
