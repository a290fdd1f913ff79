// Reading the revisions of a PDF: the end markers of its revisions, the /Contents span of a signature
// dictionary, the objects each revision changed (through our own reader here; qpdf's states are kept by
// pdf_revisions.cpp), and the reading of a file whose chain is broken, as viewers rebuild it.
#include <QRegularExpression>
#include <algorithm>

#include "signatures/pdf/pdf_bytes.h"
#include "signatures/pdf/pdf_revisions_parts.h"

namespace velmora::pdf_revisions {

namespace {

// True when `offset` of the first `length` bytes starts a cross-reference table ("xref") or an indirect
// object (a cross-reference stream).
bool namesCrossReference(const QByteArray& bytes, qint64 offset, qint64 length) {
    if (offset < 0 || offset >= length) return false;
    const QByteArrayView view = QByteArrayView(bytes).sliced(offset, std::min<qint64>(length - offset, 40));
    if (view.startsWith("xref")) return true;
    static const QRegularExpression object(QStringLiteral("^\\d+\\s+\\d+\\s+obj"));
    return object.match(QString::fromLatin1(view)).hasMatch();
}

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
            if (close < 0) return false;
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

}  // namespace

std::vector<Marker> findMarkers(const QByteArray& bytes) {
    std::vector<Marker> markers;
    for (qsizetype at = bytes.indexOf("%%EOF"); at >= 0; at = bytes.indexOf("%%EOF", at + 5)) {
        Marker marker;
        marker.end = at + 5;
        if (marker.end < bytes.size() && bytes.at(marker.end) == '\r') ++marker.end;
        if (marker.end < bytes.size() && bytes.at(marker.end) == '\n') ++marker.end;
        marker.startxref = PdfObjectReader::startxrefBefore(bytes, at);
        if (marker.startxref < 0) continue;
        marker.usable = namesCrossReference(bytes, marker.startxref, at);
        markers.push_back(marker);
    }
    return markers;
}

std::optional<std::pair<qint64, qint64>> scannedContentsSpan(const QByteArray& bytes, qint64 at,
                                                             const PdfDictionaryLocation& location) {
    ContentsScanner scanner(bytes, at);
    return scanner.find(location.number, location.generation, location.underValue);
}

bool sameEntry(const QPDFXRefEntry& a, const QPDFXRefEntry& b) {
    if (a.getType() != b.getType()) return false;
    if (a.getType() == 1) return a.getOffset() == b.getOffset();
    if (a.getType() == 2)
        return a.getObjStreamNumber() == b.getObjStreamNumber() &&
               a.getObjStreamIndex() == b.getObjStreamIndex();
    return true;
}

const PdfRevisionView& ReaderRevisions::view(int index, bool later) {
    if (index < 0) throw PdfReaderUnexpected("bytes after the last revision");
    const Marker& marker = _markers[std::size_t(index)];
    if (!marker.usable) throw PdfReaderUnexpected("a revision without a section");
    const PdfRevisionView& view = _reader.revision(marker.startxref, marker.end);
    if (later && index > 0) {
        const Marker& previous = _markers[std::size_t(index) - 1];
        const PdfObject prev = view.trailer().getKey("/Prev");
        if (!prev.isInteger() || prev.getIntValue() != previous.startxref || marker.startxref < previous.end)
            throw PdfReaderUnexpected("a revision that does not link to the one before it");
    }
    return view;
}

const std::vector<ReaderRevisions::Changed>& ReaderRevisions::changedBy(int index, int previous,
                                                                        bool previousSigned) {
    const PdfRevisionView& before = view(previous, !previousSigned);
    const PdfRevisionView& after = view(index, true);
    const auto key = std::make_pair(index, &before);
    auto known = _changes.find(key);
    if (known != _changes.end()) return known->second;
    std::vector<Changed> list = changesBetween<PdfObject>(
        before.table(), after.table(), [&](PdfObjectId id) { return before.object(id); },
        [&](PdfObjectId id) { return after.object(id); },
        [](const PdfTableEntry& a, const PdfTableEntry& b) { return a == b; },
        [](const PdfTableEntry& entry) { return entry.type == 2 ? entry.stream : 0; },
        [&](PdfObjectId container) {
            std::vector<std::pair<PdfObjectId, PdfObject>> held;
            const PdfObject stream = after.object(container);
            if (!stream.isStream() || !isNamed(stream.getDict(), "/Type", "/ObjStm")) return held;
            for (const auto& [number, member] : after.objectStreamMembers(container))
                held.emplace_back(PdfObjectId{number, 0}, member);
            return held;
        });
    const PdfObject oldRoot = before.trailer().getKey("/Root");
    const PdfObject newRoot = after.trailer().getKey("/Root");
    if (!oldRoot.isIndirect() || !newRoot.isIndirect()) throw PdfReaderUnexpected("a /Root given directly");
    if (oldRoot.getObjGen() != newRoot.getObjGen()) list.push_back({oldRoot.getObjGen(), oldRoot, newRoot});
    // Document information of its own is judged as the information it replaces.
    const PdfObject oldInfo = before.trailer().getKey("/Info");
    const PdfObject newInfo = after.trailer().getKey("/Info");
    if (oldInfo.isIndirect() && oldInfo.getObjGen() != newInfo.getObjGen())
        list.push_back({oldInfo.getObjGen(), oldInfo, newInfo});
    return _changes.emplace(key, std::move(list)).first->second;
}

// The objects an object stream of `pdf` holds, by number, parsed from the stream's own bytes whatever
// the table says of those numbers; references resolve through `pdf`.
std::vector<std::pair<QPDFObjGen, Handle>> objectStreamMembers(QPDF& pdf, QPDFObjGen container) {
    Handle stream = pdf.getObjectByObjGen(container);
    if (!stream.isStream() || !isNamed(stream.getDict(), "/Type", "/ObjStm")) return {};
    Handle count = stream.getDict().getKey("/N");
    Handle first = stream.getDict().getKey("/First");
    if (!count.isInteger() || !first.isInteger()) throw std::runtime_error("odd /N or /First");
    const std::shared_ptr<Buffer> buffer = stream.getStreamData(qpdf_dl_generalized);
    const std::string data(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    const long long start = first.getIntValue();
    if (start < 0 || start > static_cast<long long>(data.size())) throw std::runtime_error("odd /First");
    // The header: pairs of object number and offset after /First.
    std::vector<std::pair<long long, long long>> header;
    std::size_t at = 0;
    const auto number = [&]() {
        while (at < std::size_t(start) && isPdfWhitespace(data[at])) ++at;
        const std::size_t from = at;
        while (at < std::size_t(start) && isPdfDigit(data[at])) ++at;
        if (at == from || at - from > 12) throw std::runtime_error("an odd object stream header");
        return std::stoll(data.substr(from, at - from));
    };
    for (long long i = 0; i < count.getIntValue(); ++i) {
        const long long object = number();
        const long long offset = number();
        if (object <= 0 || object > INT32_MAX || start + offset >= static_cast<long long>(data.size()))
            throw std::runtime_error("an odd object stream header");
        header.emplace_back(object, start + offset);
    }
    std::vector<long long> ends;
    for (const auto& [object, offset] : header) ends.push_back(offset);
    ends.push_back(static_cast<long long>(data.size()));
    std::sort(ends.begin(), ends.end());
    std::vector<std::pair<QPDFObjGen, Handle>> members;
    std::set<long long> seen;
    for (const auto& [object, offset] : header) {
        if (!seen.insert(object).second) throw std::runtime_error("an object twice in one object stream");
        const long long end = *std::upper_bound(ends.begin(), ends.end(), offset);
        members.emplace_back(
            QPDFObjGen(int(object), 0),
            Handle::parse(&pdf, data.substr(std::size_t(offset), std::size_t(end - offset))));
    }
    return members;
}

// ----- A file whose chain is broken, as viewers rebuild it -----

namespace {

// A run of digits at `at` (at most 10); none when there is none.
std::optional<long long> digitsAt(const QByteArray& bytes, qint64 length, qint64& at) {
    const qint64 start = at;
    while (at < length && isPdfDigit(bytes.at(at)) && at - start < 10) ++at;
    if (at == start || (at < length && isPdfDigit(bytes.at(at)))) return std::nullopt;
    return bytes.mid(start, at - start).toLongLong();
}

qint64 skipPdfBlanks(const QByteArray& bytes, qint64 length, qint64 at) {
    while (at < length && isPdfWhitespace(bytes.at(at))) ++at;
    return at;
}

bool wordAt(const QByteArray& bytes, qint64 length, qint64 at, QByteArrayView word) {
    if (length - at < word.size() || QByteArrayView(bytes).sliced(at, word.size()) != word) return false;
    const qint64 after = at + word.size();
    return after >= length || isPdfWhitespace(bytes.at(after)) || isPdfDelimiter(bytes.at(after));
}

}  // namespace

WrittenObjects scanWrittenObjects(const QByteArray& bytes, qint64 length) {
    WrittenObjects found;
    for (qint64 line = 0; line < length;) {
        qint64 at = line;
        while (at < length && (bytes.at(at) == ' ' || bytes.at(at) == '\t' || bytes.at(at) == '\f')) ++at;
        if (wordAt(bytes, length, at, "trailer")) {
            const qint64 start = skipPdfBlanks(bytes, length, at + 7);
            if (const std::optional<qint64> end = ContentsScanner::valueEnd(bytes, start);
                end && *end <= length)
                found.trailers.emplace_back(start, *end);
        } else if (at < length && isPdfDigit(bytes.at(at))) {
            qint64 cursor = at;
            const std::optional<long long> number = digitsAt(bytes, length, cursor);
            cursor = skipPdfBlanks(bytes, length, cursor);
            const std::optional<long long> generation = digitsAt(bytes, length, cursor);
            cursor = skipPdfBlanks(bytes, length, cursor);
            if (number && generation && *number > 0 && *number < INT32_MAX && *generation <= 65535 &&
                wordAt(bytes, length, cursor, "obj")) {
                found.latest[int(*number)] = {at, int(*generation)};
                // A stream's dictionary may be a cross-reference stream's (a trailer) or an object stream's.
                const qint64 start = skipPdfBlanks(bytes, length, cursor + 3);
                if (start + 1 < length && bytes.at(start) == '<' && bytes.at(start + 1) == '<') {
                    const std::optional<qint64> end = ContentsScanner::valueEnd(bytes, start);
                    if (end && *end <= length &&
                        wordAt(bytes, length, skipPdfBlanks(bytes, length, *end), "stream")) {
                        const QByteArrayView dictionary = QByteArrayView(bytes).sliced(start, *end - start);
                        if (dictionary.contains("/XRef")) found.trailers.emplace_back(start, *end);
                        if (dictionary.contains("/ObjStm")) found.containers.emplace_back(int(*number), at);
                    }
                }
            }
        }
        // The next line.
        while (at < length && bytes.at(at) != '\n' && bytes.at(at) != '\r') ++at;
        line = at + 1;
    }
    return found;
}

// The entries of the last of `trailers` that names a /Root, as text for a trailer of our own: /Root,
// /Info, /ID and /Encrypt. Empty when none names a /Root.
std::string lastTrailerEntries(const QByteArray& bytes,
                               const std::vector<std::pair<qint64, qint64>>& trailers) {
    QPDF context;
    context.setSuppressWarnings(true);
    context.emptyPDF();
    for (auto it = trailers.rbegin(); it != trailers.rend(); ++it) {
        try {
            Handle dictionary = Handle::parse(
                &context, std::string(bytes.constData() + it->first, std::size_t(it->second - it->first)),
                "trailer");
            if (!dictionary.isDictionary() || !dictionary.getKey("/Root").isIndirect()) continue;
            std::string entries;
            for (const char* key : {"/Root", "/Info", "/ID", "/Encrypt"}) {
                // A reference is kept as written: the context of the parse does not hold its object.
                Handle value = dictionary.getKey(key);
                if (value.isIndirect() || !value.isNull())
                    entries += std::string(" ") + key + ' ' + value.unparse();
            }
            return entries;
        } catch (const std::exception&) {
        }
    }
    return {};
}

// The first `length` bytes followed by a cross-reference stream of `latest` under a trailer of `entries`:
// a file a reader opens through that table alone.
QByteArray withObjectTable(const QByteArray& bytes, qint64 length,
                           const std::map<int, WrittenObjects::Definition>& latest,
                           const std::string& entries) {
    QByteArray out = bytes.left(length);
    out.append('\n');
    const int own = (latest.empty() ? 0 : latest.rbegin()->first) + 1;
    const qint64 ownAt = out.size();
    // Rows of 13 bytes (type, field of 8 bytes, field of 4), for object 0, each object and the stream itself.
    QByteArray rows;
    QByteArray index;
    const auto row = [&](int number, int type, qint64 first, qint64 second) {
        rows.append(char(type));
        for (int shift = 56; shift >= 0; shift -= 8) rows.append(char((first >> shift) & 0xff));
        for (int shift = 24; shift >= 0; shift -= 8) rows.append(char((second >> shift) & 0xff));
        index += QByteArray::number(number) + " 1 ";
    };
    row(0, 0, 0, 65535);
    for (const auto& [number, definition] : latest) {
        if (definition.stream > 0)
            row(number, 2, definition.stream, definition.index);
        else
            row(number, 1, definition.at, definition.generation);
    }
    row(own, 1, ownAt, 0);
    out.append(QByteArray::number(own) + " 0 obj\n<< /Type /XRef /Size " + QByteArray::number(own + 1) +
               " /W [1 8 4] /Index [" + index.trimmed() + "]" + QByteArray::fromStdString(entries) +
               " /Length " + QByteArray::number(rows.size()) + " >>\nstream\n");
    out.append(rows);
    out.append("\nendstream\nendobj\nstartxref\n" + QByteArray::number(ownAt) + "\n%%EOF\n");
    return out;
}

}  // namespace velmora::pdf_revisions
