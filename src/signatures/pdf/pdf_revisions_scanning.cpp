// What a reader finds by reading a PDF's bytes as they are written rather than through its cross-reference
// data: where a signature dictionary's /Contents string lies, the bytes each object holds (so that an end
// marker inside them, an embedded file's own "%%EOF" say, is not taken for the end of a revision), and every
// object definition and trailer a viewer may find when it rebuilds a damaged file's object table.
#include <QList>
#include <algorithm>
#include <iterator>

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

// The blanks a line may start with, and that every viewer passes over between the parts of a header.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\f';
}

// What some viewer passes over between the parts of a header: PDF white space, and the vertical tab that C's
// isspace counts.
bool isHeaderBlank(char c) {
    return isPdfWhitespace(c) || c == '\v';
}

// The longest piece of a line viewers that read lines in pieces read at once: a header whose number ends
// within the first piece of its line is read from its first digit only.
constexpr qint64 kLinePiece = 255;

// Where the line that holds `at` starts, when only spaces come before `at` on it; -1 otherwise.
qint64 lineStartBefore(const QByteArray& bytes, qint64 at) {
    while (at > 0 && isSpace(bytes.at(at - 1))) --at;
    return at == 0 || isLineEnd(bytes.at(at - 1)) ? at : -1;
}

// True when the blanks [from, to) hold a line end after a line that may end in a comment: readers that read
// tokens pass over the comment, so that what comes before it may be part of the header. (Each line is
// looked at for one keyword at most: a keyword lies between any two blank runs before keywords.)
bool crossesComment(const QByteArray& bytes, qint64 from, qint64 to) {
    qint64 at = from;
    while (at < to && !isLineEnd(bytes.at(at))) ++at;
    if (at == to) return false;
    for (at = from - 1; at >= 0 && !isLineEnd(bytes.at(at)); --at)
        if (bytes.at(at) == '%') return true;
    return false;
}

// The value of the digits [from, to), leading zeros and all; none above `limit`.
std::optional<long long> valueOf(const QByteArray& bytes, qint64 from, qint64 to, long long limit) {
    long long value = 0;
    for (qint64 at = from; at < to; ++at) {
        value = value * 10 + (bytes.at(at) - '0');
        if (value > limit) return std::nullopt;
    }
    return value;
}

// The header before the "obj" keyword at `keyword` (see FoundObjects); none when no reader takes the keyword
// for an object's.
std::optional<FoundObjects::Header> readHeader(const QByteArray& bytes, qint64 keyword) {
    qint64 at = keyword;
    const auto runBefore = [&](bool (*part)(char)) {
        const qint64 end = at;
        while (at > 0 && part(bytes.at(at - 1))) --at;
        return end;
    };
    FoundObjects::Header header;
    header.keyword = keyword;
    // Only a piece's end may come between parts without blanks: then a reader that reads tokens does not
    // read the header, nor does any where the line is not cut there.
    runBefore(isHeaderBlank);
    const qint64 generationEnd = at;
    bool doubtful = crossesComment(bytes, generationEnd, keyword);
    runBefore(isPdfDigit);
    const qint64 generationStart = at;
    const auto doubt = [&](qint64 start, qint64 end) {
        header.numberStart = start;
        header.numberEnd = end;
        header.doubtful = true;
        return header;
    };
    if (generationStart == generationEnd) {
        if (doubtful) return doubt(keyword, keyword);
        return std::nullopt;
    }
    runBefore(isHeaderBlank);
    const qint64 numberEnd = at;
    doubtful = doubtful || crossesComment(bytes, numberEnd, generationStart);
    runBefore(isPdfDigit);
    const qint64 numberStart = at;
    if (numberStart == numberEnd) {
        // One run of digits: a piece of a line that ends inside it splits it into a number and a generation,
        // where the piece started at the run or at the spaces before it (a piece runs 255 bytes).
        qint64 spaces = generationStart;
        while (spaces > 0 && isSpace(bytes.at(spaces - 1))) --spaces;
        const bool split = generationEnd - generationStart > 1 && generationEnd - spaces > kLinePiece;
        if (doubtful || split) return doubt(generationStart, generationEnd);
        return std::nullopt;
    }
    const qint64 line = lineStartBefore(bytes, numberStart);
    header.numberStart = numberStart;
    header.numberEnd = numberEnd;
    header.eachDigit = line < 0 || numberEnd - line > kLinePiece;
    const std::optional<long long> generation = valueOf(bytes, generationStart, generationEnd, INT32_MAX);
    const std::optional<long long> number = valueOf(bytes, numberStart, numberEnd, INT32_MAX - 1);
    if (doubtful || !generation || !number) return doubt(numberStart, numberEnd);
    header.generation = int(*generation);
    const auto blanks = [&](qint64 from, qint64 to, bool (*blank)(char)) {
        if (from == to) return false;
        for (qint64 i = from; i < to; ++i)
            if (!blank(bytes.at(i))) return false;
        return true;
    };
    header.readable = wordAt(bytes, keyword, "obj") && blanks(numberEnd, generationStart, isPdfWhitespace) &&
                      blanks(generationEnd, keyword, isPdfWhitespace) && numberEnd - numberStart <= 18 &&
                      generationEnd - generationStart <= 18;
    header.everyReader = header.readable && !header.eachDigit && *number > 0 && *generation <= 65535 &&
                         blanks(numberEnd, generationStart, isSpace) &&
                         blanks(generationEnd, keyword, isSpace);
    return header;
}

// The bytes a scan of a whole file may read in its values, comments and streams, over all of them: a hostile
// file whose values each run to its end (an unclosed string after every "obj") would otherwise cost the
// square of its size. A scan that spends it stops there.
class ScanBudget {
public:
    explicit ScanBudget(qint64 size) : _left(16 * size + (qint64(1) << 20)) {}

    // Counts the bytes read from `from` to `to`.
    void spend(qint64 from, qint64 to) { _left -= std::max<qint64>(0, to - from); }
    // Stops the scan: another bound of it was passed.
    void exhaust() { _left = -1; }
    bool spent() const { return _left < 0; }

private:
    qint64 _left;
};

// What follows an object's "obj" keyword: its value and, for a stream, its data. Streams are passed over
// by their /Length (a direct number, or what the object it names gives through `lengthsOf`, checked by the
// "endstream" that must follow), else up to the first "endstream".
class BodyReader {
public:
    BodyReader(const QByteArray& bytes, ScanBudget& budget, const LengthsOf& lengthsOf)
        : _bytes(bytes), _budget(budget), _lengthsOf(lengthsOf) {}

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

    // The lengths the /Length of the dictionary at `dictionary` may give: a direct number, or what the
    // object it names gives.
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
        if (tokens.size() != 3 || tokens[2] != "R" || !_lengthsOf) return {};
        const int number = tokens[0].toInt(&ok);
        if (!ok) return {};
        const int generation = tokens[1].toInt(&ok);
        if (!ok) return {};
        return _lengthsOf(number, generation);
    }

    const QByteArray& _bytes;
    ScanBudget& _budget;
    const LengthsOf& _lengthsOf;
};

// Each "obj" keyword of `bytes` that is not the end of "endobj", in order, while `more()`.
template <typename Each, typename More>
void forEachKeyword(const QByteArray& bytes, Each&& each, More&& more) {
    const QByteArrayView view(bytes);
    for (qsizetype keyword = pdfFind(bytes, "obj", 0); keyword >= 0 && more();
         keyword = pdfFind(bytes, "obj", keyword + 3)) {
        if (keyword >= 3 && view.sliced(keyword - 3, 3) == "end") continue;
        each(keyword);
    }
}

}  // namespace

std::optional<std::pair<qint64, qint64>> scannedContentsSpan(const QByteArray& bytes, qint64 at,
                                                             const PdfDictionaryLocation& location) {
    ContentsScanner scanner(bytes, at);
    return scanner.find(location.number, location.generation, location.underValue);
}

std::vector<std::pair<qint64, qint64>> objectBodies(const QByteArray& bytes, const LengthsOf& lengthsOf) {
    std::vector<std::pair<qint64, qint64>> bodies;
    ScanBudget budget(bytes.size());
    BodyReader reader(bytes, budget, lengthsOf);
    qint64 from = 0;
    forEachKeyword(
        bytes,
        [&](qint64 keyword) {
            if (keyword < from) return;
            // An object header: a number and a generation that stand alone before the keyword, which ends
            // there.
            const std::optional<FoundObjects::Header> header = readHeader(bytes, keyword);
            if (!header || !header->readable || header->generation > 65535 ||
                (header->numberStart > 0 && !isPdfWhitespace(bytes.at(header->numberStart - 1)) &&
                 !isPdfDelimiter(bytes.at(header->numberStart - 1))))
                return;
            const std::optional<FoundObjects::Body> body = reader.bodyAt(keyword + 3);
            if (!body) return;
            bodies.emplace_back(keyword + 3, body->end);
            from = body->end;
        },
        [&] { return !budget.spent(); });
    return bodies;
}

std::map<std::pair<int, int>, std::vector<qint64>> plainIntegers(const QByteArray& bytes) {
    std::map<std::pair<int, int>, std::vector<qint64>> integers;
    forEachKeyword(
        bytes,
        [&](qint64 keyword) {
            const std::optional<FoundObjects::Header> header = readHeader(bytes, keyword);
            if (!header || !header->readable || header->eachDigit) return;
            const std::optional<long long> number =
                valueOf(bytes, header->numberStart, header->numberEnd, INT32_MAX - 1);
            if (!number || *number == 0) return;
            qint64 at = skipPdfBlanks(bytes, keyword + 3);
            const qint64 start = at;
            while (at < bytes.size() && isPdfDigit(bytes.at(at)) && at - start < 18) ++at;
            if (at == start || !wordAt(bytes, skipPdfBlanks(bytes, at), "endobj")) return;
            integers[{int(*number), header->generation}].push_back(bytes.mid(start, at - start).toLongLong());
        },
        [] { return true; });
    return integers;
}

int headerNumber(const QByteArray& bytes, const FoundObjects::Header& header) {
    return int(valueOf(bytes, header.numberStart, header.numberEnd, INT32_MAX - 1).value_or(0));
}

void forEachReading(const QByteArray& bytes, const FoundObjects::Header& header,
                    const std::function<void(int number, qint64 at)>& take) {
    if (header.doubtful) return;
    const auto readFrom = [&](qint64 at) {
        const std::optional<long long> number = valueOf(bytes, at, header.numberEnd, INT32_MAX - 1);
        if (number && *number > 0) take(int(*number), at);
    };
    readFrom(header.numberStart);
    if (header.eachDigit)
        for (qint64 at = std::max(header.numberStart + 1, header.numberEnd - 10); at < header.numberEnd; ++at)
            readFrom(at);
}

std::optional<FoundObjects::Body> bodyAfter(const QByteArray& bytes, qint64 keywordEnd,
                                            const LengthsOf& lengthsOf) {
    ScanBudget budget(bytes.size());
    BodyReader reader(bytes, budget, lengthsOf);
    return reader.bodyAt(keywordEnd);
}

qint64 keywordEndOf(const QByteArray& bytes, qint64 at) {
    const auto digits = [&] {
        const qint64 from = at;
        while (at < bytes.size() && isPdfDigit(bytes.at(at))) ++at;
        return at > from;
    };
    const auto blanks = [&] {
        while (at < bytes.size() && isHeaderBlank(bytes.at(at))) ++at;
    };
    if (!digits()) return -1;
    blanks();
    if (!digits()) return -1;
    blanks();
    return QByteArrayView(bytes).sliced(at).startsWith("obj") ? at + 3 : -1;
}

FoundObjects findObjects(const QByteArray& bytes) {
    FoundObjects found;
    ScanBudget budget(bytes.size());
    // What is kept of the headers is bounded too, so that the memory the scan takes is a small multiple of
    // the file's size: a header at every few bytes, or a header at the start of no line read from each of its
    // digits, is no file a writer writes.
    const qint64 maxHeaders = bytes.size() / 8 + 65536;
    qint64 readingsLeft = bytes.size() / 16 + 65536;
    // Room for every keyword at once: a file of millions of headers is not copied each time the list grows.
    qint64 keywords = 0;
    for (qsizetype at = pdfFind(bytes, "obj", 0); at >= 0 && keywords < maxHeaders;
         at = pdfFind(bytes, "obj", at + 3))
        ++keywords;
    found.headers.reserve(std::size_t(keywords));
    forEachKeyword(
        bytes,
        [&](qint64 keyword) {
            const std::optional<FoundObjects::Header> header = readHeader(bytes, keyword);
            if (!header) return;
            if (qint64(found.headers.size()) >= maxHeaders) return budget.exhaust();
            if (!header->everyReader && header->readable)
                forEachReading(bytes, *header, [&](int, qint64) { --readingsLeft; });
            if (readingsLeft < 0) return budget.exhaust();
            if (header->doubtful) {
                found.doubtful.push_back(keyword);
                found.headers.push_back(*header);
                return;
            }
            // A stream's dictionary may be a cross-reference stream's (a trailer) or an object stream's.
            qint64 reached = keyword + 3;
            const auto value = ContentsScanner::valueSpan(bytes, keyword + 3, &reached);
            budget.spend(keyword + 3, reached);
            if (value && QByteArrayView(bytes).sliced(value->first).startsWith("<<") &&
                wordAt(bytes, ContentsScanner::tokenStart(bytes, value->second), "stream")) {
                const QByteArrayView dictionary =
                    QByteArrayView(bytes).sliced(value->first, value->second - value->first);
                if (dictionary.contains("/XRef"))
                    found.trailers.push_back({value->first, value->second, header->everyReader, true, false});
                if (header->everyReader && dictionary.contains("/ObjStm"))
                    found.containers.push_back(found.headers.size());
            }
            found.headers.push_back(*header);
        },
        [&] { return !budget.spent(); });
    found.complete = !budget.spent();
    // The trailers are looked for whatever the headers cost: the reading of the file needs its last one.
    ScanBudget trailerBudget(bytes.size());
    const std::size_t maxTrailers = std::size_t(bytes.size() / 64 + 1024);
    for (qsizetype at = pdfFind(bytes, "trailer", 0); at >= 0 && !trailerBudget.spent();
         at = pdfFind(bytes, "trailer", at + 7)) {
        if (!wordAt(bytes, at, "trailer")) continue;
        if (found.trailers.size() >= maxTrailers) trailerBudget.exhaust();
        const qint64 start = ContentsScanner::tokenStart(bytes, at + 7);
        trailerBudget.spend(at, start);
        if (!QByteArrayView(bytes).sliced(start).startsWith("<<")) continue;
        // A dictionary this scanner cannot read viewers may still read their own way.
        qint64 reached = start;
        const auto dictionary = ContentsScanner::valueSpan(bytes, start, &reached);
        trailerBudget.spend(start, reached);
        found.trailers.push_back({start, dictionary ? dictionary->second : start + 2,
                                  lineStartBefore(bytes, at) >= 0, false, !dictionary});
    }
    found.complete = found.complete && !trailerBudget.spent();
    std::sort(
        found.trailers.begin(), found.trailers.end(),
        [](const FoundObjects::Trailer& a, const FoundObjects::Trailer& b) { return a.start < b.start; });
    return found;
}

const WrittenObjects::Definition* WrittenObjects::find(int number) const {
    const auto found = std::lower_bound(latest.begin(), latest.end(), number,
                                        [](const auto& entry, int wanted) { return entry.first < wanted; });
    return found != latest.end() && found->first == number ? &found->second : nullptr;
}

bool WrittenObjects::addMembers(int stream, qint64 at, const std::vector<int>& numbers) {
    std::vector<std::pair<int, Definition>> added;
    bool changed = false;
    for (std::size_t index = 0; index < numbers.size(); ++index) {
        const int number = numbers[index];
        const auto earlier =
            std::lower_bound(latest.begin(), latest.end(), number,
                             [](const auto& entry, int wanted) { return entry.first < wanted; });
        const bool defined = earlier != latest.end() && earlier->first == number;
        if (number == stream || (defined && earlier->second.at > at)) continue;
        const Definition member{at, 0, stream, int(index)};
        changed = true;
        if (defined)
            earlier->second = member;
        else
            added.emplace_back(number, member);
    }
    if (added.empty()) return changed;
    latest.insert(latest.end(), added.begin(), added.end());
    std::stable_sort(latest.begin(), latest.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // A number an object stream lists twice keeps its first place.
    latest.erase(std::unique(latest.begin(), latest.end(),
                             [](const auto& a, const auto& b) { return a.first == b.first; }),
                 latest.end());
    return true;
}

WrittenObjects scanWrittenObjects(const QByteArray& bytes, const FoundObjects& found, qint64 length) {
    WrittenObjects written;
    // Every header every viewer reads, then (for a number none defines) every reading some viewers find,
    // each in the order written: the last of each number wins.
    std::vector<std::pair<int, WrittenObjects::Definition>> everyViewer;
    std::vector<std::pair<int, WrittenObjects::Definition>> someViewers;
    for (const FoundObjects::Header& header : found.headers) {
        if (header.keyword + 3 > length) break;
        if (header.everyReader) {
            everyViewer.emplace_back(headerNumber(bytes, header),
                                     WrittenObjects::Definition{header.numberStart, header.generation});
        } else if (header.readable && found.complete) {
            // (Past the scan's bound the revision is a change as it stands, and only what every viewer reads
            // is read.)
            forEachReading(bytes, header, [&](int number, qint64 at) {
                someViewers.emplace_back(number, WrittenObjects::Definition{at, header.generation});
            });
        }
    }
    const auto lastOfEach = [](std::vector<std::pair<int, WrittenObjects::Definition>>& all) {
        std::stable_sort(all.begin(), all.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<int, WrittenObjects::Definition>> last;
        for (const auto& each : all) {
            if (!last.empty() && last.back().first == each.first)
                last.back() = each;
            else
                last.push_back(each);
        }
        return last;
    };
    const std::vector<std::pair<int, WrittenObjects::Definition>> defined = lastOfEach(everyViewer);
    const std::vector<std::pair<int, WrittenObjects::Definition>> elsewhere = lastOfEach(someViewers);
    std::merge(defined.begin(), defined.end(), elsewhere.begin(), elsewhere.end(),
               std::back_inserter(written.latest),
               [](const auto& a, const auto& b) { return a.first < b.first; });
    // A number both give keeps the definition every viewer reads (the merge puts it first).
    written.latest.erase(std::unique(written.latest.begin(), written.latest.end(),
                                     [](const auto& a, const auto& b) { return a.first == b.first; }),
                         written.latest.end());
    for (const std::size_t index : found.containers) {
        const FoundObjects::Header& header = found.headers[index];
        if (header.keyword + 3 > length) break;
        written.containers.emplace_back(headerNumber(bytes, header), header.numberStart);
    }
    for (const FoundObjects::Trailer& trailer : found.trailers)
        if (trailer.lineStart && !trailer.unreadable && trailer.end <= length)
            written.trailers.push_back(trailer);
    return written;
}

}  // namespace velmora::pdf_revisions
