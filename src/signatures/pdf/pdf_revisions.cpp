// The revisions of a PDF and the changes after a signed one, read with our own reader and with qpdf, from
// the first call that asks. The file holds three jobs, each in its own part below: reading the revisions
// (markers, sections, the objects each revision changed, the readings of a file whose chain is broken),
// walking the roles of a revision's objects, and judging what a later revision changed; the object
// comparisons they share come first, and `PdfRevisions::Impl` with the interface's methods ties them
// together at the end.
#include "signatures/pdf/pdf_revisions.h"

#include "signatures/pdf/pdf_bytes.h"
#include "signatures/pdf/pdf_object_reader.h"

#define POINTERHOLDER_TRANSITION 4
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFXRefEntry.hh>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace velmora {

namespace {

using Handle = QPDFObjectHandle;

// Bounds of the walks over a file's objects: deep or cyclic structures end the walk, not the program.
constexpr int kMaxDepth = 64;
constexpr std::size_t kMaxWalked = 200000;

// ----- Comparing objects (shared by the three parts) -----

// The identifier type of an object handle of either reader.
template <typename H>
using IdOf = decltype(std::declval<H>().getObjGen());

// A hash of an object identifier of either reader.
template <typename H>
struct IdHash {
    std::size_t operator()(const IdOf<H>& id) const {
        return std::hash<std::uint64_t>()((std::uint64_t(std::uint32_t(id.getObj())) << 20) ^
                                          std::uint64_t(std::uint32_t(id.getGen())));
    }
};

// Two streams' bytes as written.
bool sameRawData(Handle a, Handle b) {
    const std::shared_ptr<Buffer> left = a.getRawStreamData();
    const std::shared_ptr<Buffer> right = b.getRawStreamData();
    return left->getSize() == right->getSize() &&
           std::memcmp(left->getBuffer(), right->getBuffer(), left->getSize()) == 0;
}

bool sameRawData(const PdfObject& a, const PdfObject& b) {
    return a.rawStreamData() == b.rawStreamData();
}

template <typename H>
bool sameValue(H a, H b, int depth);

// Two members of a dictionary or array: references are equal when they name the same object.
template <typename H>
bool sameItem(H a, H b, int depth) {
    if (a.isIndirect() || b.isIndirect())
        return a.isIndirect() && b.isIndirect() && a.getObjGen() == b.getObjGen();
    return sameValue(a, b, depth + 1);
}

template <typename H>
bool sameDictionary(H a, H b, int depth, const char* ignored = nullptr) {
    std::set<std::string> keys = a.getKeys();
    const std::set<std::string> other = b.getKeys();
    keys.insert(other.begin(), other.end());
    for (const std::string& key : keys) {
        if (ignored != nullptr && key == ignored) continue;
        if (!sameItem(a.getKey(key), b.getKey(key), depth)) return false;
    }
    return true;
}

// Two values compared by content: numbers by value, strings by their bytes, dictionaries key by key (an
// absent key and a null value are the same), streams by dictionary (bar /Length) and raw data.
template <typename H>
bool sameValue(H a, H b, int depth) {
    if (depth > kMaxDepth) return false;
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    if (a.isNumber() || b.isNumber())
        return a.isNumber() && b.isNumber() && a.getNumericValue() == b.getNumericValue();
    if (a.getTypeCode() != b.getTypeCode()) return false;
    if (a.isBool()) return a.getBoolValue() == b.getBoolValue();
    if (a.isName()) return a.getName() == b.getName();
    if (a.isString()) return a.getStringValue() == b.getStringValue();
    if (a.isArray()) {
        const int size = a.getArrayNItems();
        if (size != b.getArrayNItems()) return false;
        for (int i = 0; i < size; ++i)
            if (!sameItem(a.getArrayItem(i), b.getArrayItem(i), depth)) return false;
        return true;
    }
    if (a.isDictionary()) return sameDictionary(a, b, depth);
    if (a.isStream()) {
        if (!sameDictionary(a.getDict(), b.getDict(), depth, "/Length")) return false;
        return sameRawData(a, b);
    }
    return false;
}

// The keys whose values differ between two dictionaries.
template <typename H>
std::set<std::string> differingKeys(H a, H b) {
    std::set<std::string> keys = a.isDictionary() ? a.getKeys() : std::set<std::string>();
    if (b.isDictionary()) {
        const std::set<std::string> other = b.getKeys();
        keys.insert(other.begin(), other.end());
    }
    std::set<std::string> differing;
    for (const std::string& key : keys)
        if (!sameItem(a.isDictionary() ? a.getKey(key) : H::newNull(),
                      b.isDictionary() ? b.getKey(key) : H::newNull(), 0))
            differing.insert(key);
    return differing;
}

bool onlyKeys(const std::set<std::string>& keys, std::initializer_list<const char*> allowed) {
    for (const std::string& key : keys) {
        bool found = false;
        for (const char* name : allowed) found = found || key == name;
        if (!found) return false;
    }
    return true;
}

std::string joined(const std::set<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) text += (text.empty() ? "" : " ") + key;
    return text;
}

template <typename H>
bool isNamed(H object, const char* key, const char* name) {
    if (!object.isDictionary()) return false;
    H value = object.getKey(key);
    return value.isName() && value.getName() == name;
}

// A field that is a signature field, by its own /FT or its parent's.
template <typename H>
bool isSignatureField(H field) {
    for (int hop = 0; hop < kMaxDepth && field.isDictionary(); ++hop) {
        H type = field.getKey("/FT");
        if (type.isName()) return type.getName() == "/Sig";
        field = field.getKey("/Parent");
    }
    return false;
}

// The entries of a dictionary, read in one pass; a value may be null, or a reference to an object the
// revision does not hold.
std::vector<std::pair<std::string_view, PdfObject>> entriesOf(const PdfObject& dictionary) {
    return dictionary.getEntries();
}

std::map<std::string, Handle> entriesOf(Handle dictionary) {
    return dictionary.getDictAsMap();
}

// The members of an array as references (or direct values), for the grown-by rules.
template <typename H>
std::vector<H> members(H array) {
    return array.isArray() ? array.getArrayAsVector() : std::vector<H>();
}

// The members of an array, references by the object they name, for membership tests.
template <typename H>
class Members {
public:
    explicit Members(H array) : _all(members(array)) {
        for (H member : _all)
            if (member.isIndirect()) _references.insert(member.getObjGen());
    }
    const std::vector<H>& all() const { return _all; }
    bool contains(H item) const {
        if (item.isIndirect()) return _references.count(item.getObjGen()) > 0;
        for (H member : _all)
            if (!member.isIndirect() && sameValue(member, item, 1)) return true;
        return false;
    }

private:
    std::vector<H> _all;
    std::set<IdOf<H>> _references;
};

// True when two members of an array are the same: the same object, or equal direct values.
template <typename H>
bool sameMember(H a, H b) {
    if (a.isIndirect() || b.isIndirect())
        return a.isIndirect() && b.isIndirect() && a.getObjGen() == b.getObjGen();
    return sameValue(a, b, 1);
}

// ----- Reading revisions -----

// One "startxref <offset> %%EOF" marker: where the revision it closes ends and the offset it names.
struct Marker {
    qint64 end = 0;
    qint64 startxref = -1;
    // The offset names a cross-reference table or stream of the bytes before the marker.
    bool usable = false;
};

// True when `offset` of the first `length` bytes starts a cross-reference table ("xref") or an indirect
// object (a cross-reference stream).
bool namesCrossReference(const QByteArray& bytes, qint64 offset, qint64 length) {
    if (offset < 0 || offset >= length) return false;
    const QByteArrayView view = QByteArrayView(bytes).sliced(offset, std::min<qint64>(length - offset, 40));
    if (view.startsWith("xref")) return true;
    static const QRegularExpression object(QStringLiteral("^\\d+\\s+\\d+\\s+obj"));
    return object.match(QString::fromLatin1(view)).hasMatch();
}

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

bool sameEntry(const QPDFXRefEntry& a, const QPDFXRefEntry& b) {
    if (a.getType() != b.getType()) return false;
    if (a.getType() == 1) return a.getOffset() == b.getOffset();
    if (a.getType() == 2)
        return a.getObjStreamNumber() == b.getObjStreamNumber() &&
               a.getObjStreamIndex() == b.getObjStreamIndex();
    return true;
}

// Where a later revision lies in the file: from the end of the one before it to its own end.
struct RevisionSpan {
    qint64 start = 0;
    qint64 end = 0;
};

// A later revision as the judge walks them: the marker that closes it (-1: the bytes after the last
// marker) and where it lies.
struct LaterRevision {
    int index = 0;
    RevisionSpan span;
};

// One object a revision changed: its value before and after (null after when it was removed, null before
// when the revision made it).
template <typename H>
struct ChangedObject {
    IdOf<H> object;
    H before;
    H after;
    bool unreadable = false;
    // A change of the whole document rather than of one object.
    std::string whole = {};
    // Made by the revision: judged only when the revision before it refers to it.
    bool made = false;
};

// The object streams a revision's table stores objects in, by number.
template <typename Table, typename StreamOf>
std::set<int> containersOf(const Table& table, StreamOf&& streamOf) {
    std::set<int> containers;
    for (const auto& [object, entry] : table)
        if (const int stream = streamOf(entry); stream > 0) containers.insert(stream);
    return containers;
}

// The changes one revision makes against the one before it, from the objects whose table entries differ
// or that it makes. An object stream it writes anew (one that either table stores objects in) is judged
// by each object it holds, against the object of that number before, whatever the tables say of them.
// `readBefore` and `readAfter` read an object of either revision, `sameEntry` compares table entries,
// `streamOf` gives the object stream an entry names (0: none) and `membersOf` the objects a stream of the
// later revision holds.
template <typename H, typename Table, typename ReadBefore, typename ReadAfter, typename SameEntry,
          typename StreamOf, typename MembersOf>
std::vector<ChangedObject<H>> changesBetween(const Table& beforeTable, const Table& afterTable,
                                             ReadBefore&& readBefore, ReadAfter&& readAfter,
                                             SameEntry&& sameEntry, StreamOf&& streamOf,
                                             MembersOf&& membersOf) {
    std::vector<ChangedObject<H>> list;
    std::set<int> containers = containersOf(beforeTable, streamOf);
    const std::set<int> later = containersOf(afterTable, streamOf);
    containers.insert(later.begin(), later.end());
    std::set<IdOf<H>> listed;
    std::vector<IdOf<H>> rewritten;
    for (const auto& [object, entry] : afterTable) {
        const auto old = beforeTable.find(object);
        if (old != beforeTable.end() && sameEntry(old->second, entry)) continue;
        if (containers.count(object.getObj())) rewritten.push_back(object);
        if (old == beforeTable.end()) {
            list.push_back({object, H::newNull(), readAfter(object), false, {}, true});
            listed.insert(object);
            continue;
        }
        ChangedObject<H> changed{object, readBefore(object), readAfter(object)};
        try {
            if (sameValue(changed.before, changed.after, 0)) continue;
        } catch (const PdfReaderUnexpected&) {
            throw;
        } catch (const std::exception&) {
            changed.unreadable = true;
        }
        list.push_back(changed);
        listed.insert(object);
    }
    for (const IdOf<H>& container : rewritten) {
        for (const auto& [id, member] : membersOf(container)) {
            const bool held = beforeTable.count(id) > 0;
            const auto entry = afterTable.find(id);
            // An object the table finds in this stream was compared above already.
            if (listed.count(id) && entry != afterTable.end() &&
                streamOf(entry->second) == container.getObj())
                continue;
            ChangedObject<H> changed{id, held ? readBefore(id) : H::newNull(), member, false, {}, !held};
            try {
                if (held && sameValue(changed.before, changed.after, 0)) continue;
            } catch (const PdfReaderUnexpected&) {
                throw;
            } catch (const std::exception&) {
                changed.unreadable = true;
            }
            list.push_back(changed);
        }
    }
    for (const auto& [object, entry] : beforeTable) {
        if (afterTable.count(object)) continue;
        list.push_back({object, readBefore(object), H::newNull()});
    }
    return list;
}

// The revisions read by our own reader: each revision's table built from the one before, each object
// parsed once. It throws `PdfReaderUnexpected` on anything the reader does not expect, and on every
// case in which the full library would read a revision another way (a broken chain, a file that goes on
// after its last marker), so that the caller's answer is the full library's.
class ReaderRevisions {
public:
    using Changed = ChangedObject<PdfObject>;

    ReaderRevisions(const QByteArray& bytes, const std::vector<Marker>& markers)
        : _reader(bytes), _markers(markers) {}

    // The revision closed by marker `index`; a later one (`later`) only when its section links to the
    // revision before it, as the full library's reading requires.
    const PdfRevisionView& view(int index, bool later) {
        if (index < 0) throw PdfReaderUnexpected("bytes after the last revision");
        const Marker& marker = _markers[std::size_t(index)];
        if (!marker.usable) throw PdfReaderUnexpected("a revision without a section");
        const PdfRevisionView& view = _reader.revision(marker.startxref, marker.end);
        if (later && index > 0) {
            const Marker& previous = _markers[std::size_t(index) - 1];
            const PdfObject prev = view.trailer().getKey("/Prev");
            if (!prev.isInteger() || prev.getIntValue() != previous.startxref ||
                marker.startxref < previous.end)
                throw PdfReaderUnexpected("a revision that does not link to the one before it");
        }
        return view;
    }

    const std::vector<Changed>& changedBy(int index, int previous, bool previousSigned) {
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
        if (!oldRoot.isIndirect() || !newRoot.isIndirect())
            throw PdfReaderUnexpected("a /Root given directly");
        if (oldRoot.getObjGen() != newRoot.getObjGen())
            list.push_back({oldRoot.getObjGen(), oldRoot, newRoot});
        // Document information of its own is judged as the information it replaces.
        const PdfObject oldInfo = before.trailer().getKey("/Info");
        const PdfObject newInfo = after.trailer().getKey("/Info");
        if (oldInfo.isIndirect() && oldInfo.getObjGen() != newInfo.getObjGen())
            list.push_back({oldInfo.getObjGen(), oldInfo, newInfo});
        return _changes.emplace(key, std::move(list)).first->second;
    }

private:
    PdfObjectReader _reader;
    const std::vector<Marker>& _markers;
    std::map<std::pair<int, const PdfRevisionView*>, std::vector<Changed>> _changes;
};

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

// Cleared by tests that read revisions with qpdf alone.
std::atomic<bool> ownReaderUsed{true};

// ----- Reading revisions: a file whose chain is broken, as viewers rebuild it -----

// What a reader that rebuilds a damaged file's object table finds in the first bytes of a file, as viewers
// do: every object written at the start of a line ("N G obj"), the last one of each number winning; and
// where the trailer dictionaries lie (after "trailer", or a cross-reference stream's dictionary) and
// which objects may be object streams, for the caller to read.
struct WrittenObjects {
    // Where an object's last definition lies: uncompressed at `at`, or (`stream` > 0) at `index` of that
    // object stream, itself written at `at`.
    struct Definition {
        qint64 at = 0;
        int generation = 0;
        int stream = 0;
        int index = 0;
    };
    std::map<int, Definition> latest;
    // The dictionaries a trailer may be, in the order written: [start, end) of each.
    std::vector<std::pair<qint64, qint64>> trailers;
    // The objects whose dictionary names /ObjStm, in the order written: number and where.
    std::vector<std::pair<int, qint64>> containers;
};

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

// ----- Walking roles -----

// The parts an object of a revision plays there, from every place the revision reaches it: a
// change must suit each of them. The free parts (information, metadata, validation data) count only for
// an object that plays no other.
enum RoleBit : unsigned {
    kCatalog = 1u << 0,
    kForm = 1u << 1,       // the /AcroForm dictionary
    kFieldList = 1u << 2,  // its /Fields array
    kPage = 1u << 3,
    kAnnotList = 1u << 4,        // a page's /Annots array
    kOpenSignature = 1u << 5,    // a signature field without a value, or its widget
    kField = 1u << 6,            // any other field or widget of the form
    kAnnotation = 1u << 7,       // an annotation that is not a widget
    kAnnotationPart = 1u << 8,   // what an annotation refers to: its appearance, its pop-up
    kFieldAppearance = 1u << 9,  // the value and appearance of a field that is not a signature field
    // Anything else the document shows or uses: content, resources, page tree nodes, signature values.
    kShown = 1u << 10,
    kInfo = 1u << 11,        // the document information dictionary and what only it holds
    kMetadata = 1u << 12,    // the catalog's XMP metadata stream
    kValidation = 1u << 13,  // /DSS and what only it holds
};
constexpr unsigned kStructural =
    kCatalog | kForm | kFieldList | kPage | kAnnotList | kOpenSignature | kField | kAnnotation;
constexpr unsigned kAnyRole = ~0u;

// The roles of the objects a revision reaches from its trailer, by object; a reference counts
// whether or not the revision holds its target.
template <typename H>
struct Roles {
    std::unordered_map<IdOf<H>, unsigned, IdHash<H>> of;
    // The generations reached of each number, in the order reached.
    std::unordered_map<int, std::vector<int>> generations;
    // The signature fields that held a value.
    std::unordered_set<IdOf<H>, IdHash<H>> signedFields;
    // False when the walk stopped at its bound: then every object a later revision makes is judged.
    bool complete = true;

    // Adds `role` to `object`; false when it had it already.
    bool add(IdOf<H> object, unsigned role) {
        const auto [found, added] = of.try_emplace(object, 0u);
        if (added) generations[object.getObj()].push_back(object.getGen());
        if (found->second & role) return false;
        found->second |= role;
        return true;
    }

    // The roles of `object`; none when the revision does not reach it.
    std::optional<unsigned> at(IdOf<H> object) const {
        const auto found = of.find(object);
        if (found == of.end()) return std::nullopt;
        return found->second;
    }

    // The object of number `number` the revision reaches, under its lowest generation but `except`, with
    // its roles; none when it reaches none.
    std::optional<std::pair<IdOf<H>, unsigned>> withNumber(int number, int except = -1) const {
        const auto found = generations.find(number);
        if (found == generations.end()) return std::nullopt;
        std::optional<int> lowest;
        for (const int generation : found->second)
            if (generation != except && (!lowest || generation < *lowest)) lowest = generation;
        if (!lowest) return std::nullopt;
        const IdOf<H> object{number, *lowest};
        return std::make_pair(object, of.at(object));
    }
    bool reachesNumber(int number) const { return generations.count(number) > 0; }
};

template <typename H>
bool isWidget(H annotation) {
    return isNamed(annotation, "/Subtype", "/Widget");
}

// The walk over a revision that gives each object it reaches its roles. The structure (form, page
// tree, pages, annotations) is walked first; then what those refer to, each in the role its holder
// gives; then the free parts, which stop at anything already reached in another role.
template <typename H>
class RoleWalk {
public:
    Roles<H> walk(H trailer) {
        H catalog = trailer.getKey("/Root");
        mark(catalog, kCatalog);
        if (!catalog.isDictionary()) {
            spread(trailer.getKey("/Info"), kInfo, kAnyRole);
            return std::move(_roles);
        }
        H form = catalog.getKey("/AcroForm");
        if (form.isDictionary()) {
            mark(form, kForm);
            H fields = form.getKey("/Fields");
            mark(fields, kFieldList);
            for (H field : members(fields)) walkField(field, 0);
            deferOthers(form, {"/Fields"}, kShown);
        }
        walkPages(catalog.getKey("/Pages"), 0);
        deferOthers(catalog, {"/Pages", "/AcroForm", "/Metadata", "/DSS"}, kShown);
        for (const auto& [object, role] : _deferred) spread(object, role, 0);
        _deferred.clear();
        spread(catalog.getKey("/Metadata"), kMetadata, kAnyRole);
        spread(catalog.getKey("/DSS"), kValidation, kAnyRole);
        spread(trailer.getKey("/Info"), kInfo, kAnyRole);
        return std::move(_roles);
    }

private:
    bool bounded() {
        if (++_steps <= kMaxWalked) return true;
        _roles.complete = false;
        return false;
    }

    // Adds `role` to an indirect object; false when it had it already.
    bool mark(H object, unsigned role) {
        if (!object.isIndirect()) return true;
        return _roles.add(object.getObjGen(), role);
    }

    // Every value of a dictionary (a stream's) but `skipped`, walked later in `role`; a direct value that
    // holds no other (a name, a number, a string) reaches nothing and is passed over.
    void deferOthers(H holder, std::initializer_list<const char*> skipped, unsigned role) {
        H dictionary = holder.isStream() ? holder.getDict() : holder;
        if (!dictionary.isDictionary()) return;
        for (auto& [key, value] : entriesOf(dictionary)) {
            bool skip = false;
            for (const char* name : skipped) skip = skip || key == name;
            if (skip) continue;
            // A reference counts when the revision holds its target, as the dictionary's keys count it.
            if (value.isIndirect() ? !value.isNull() : value.isArray() || value.isDictionary())
                _deferred.emplace_back(value, role);
        }
    }

    // `role` given to `start` and everything under it, stopping at objects of the structure and at
    // objects that play any role of `stopAt`.
    void spread(H start, unsigned role, unsigned stopAt) {
        std::vector<H> pending{start};
        const auto push = [&](H item) {
            if (item.isIndirect() || item.isArray() || item.isDictionary() || item.isStream())
                pending.push_back(item);
        };
        while (!pending.empty() && bounded()) {
            H object = pending.back();
            pending.pop_back();
            if (object.isIndirect()) {
                const auto known = _roles.at(object.getObjGen());
                if (known && (*known & (kStructural | stopAt))) continue;
                if (!mark(object, role)) continue;
            }
            if (object.isArray()) {
                for (H item : object.getArrayAsVector()) push(item);
            } else if (object.isDictionary() || object.isStream()) {
                H dictionary = object.isStream() ? object.getDict() : object;
                for (const std::string& key : dictionary.getKeys()) push(dictionary.getKey(key));
            }
        }
    }

    void walkField(H node, int depth) {
        if (depth > kMaxDepth) _roles.complete = false;
        if (depth > kMaxDepth || !bounded()) return;
        // A field the revision names but does not hold (or that is no dictionary) counts as shown.
        if (!node.isDictionary()) {
            mark(node, kShown);
            return;
        }
        if (node.isIndirect() && _fields.count(node.getObjGen())) return;
        if (node.isIndirect()) _fields.insert(node.getObjGen());
        // What a field inherits comes from its /Parent: one not reached as a field counts as shown.
        _deferred.emplace_back(node.getKey("/Parent"), kShown);
        const bool signature = isSignatureField(node);
        std::vector<H> widgets;
        bool hasChildFields = false;
        for (H kid : members(node.getKey("/Kids"))) {
            if (kid.isDictionary() && kid.hasKey("/T")) {
                hasChildFields = true;
                walkField(kid, depth + 1);
            } else {
                widgets.push_back(kid);
            }
        }
        // A signature value is only named: a signature dictionary's /Contents is long, and nothing of
        // it shows.
        H value = node.getKey("/V");
        const bool open = signature && !hasChildFields && !value.isIndirect() && value.isNull();
        const unsigned role = open ? kOpenSignature : kField;
        mark(node, role);
        if (signature && !hasChildFields && !open && node.isIndirect())
            _roles.signedFields.insert(node.getObjGen());
        if (signature) mark(value, kShown);
        // What fills in a field that is not a signature field: its value and its widgets' appearances.
        const unsigned appearance = signature ? kShown : kFieldAppearance;
        deferOthers(node, {"/Kids", "/Parent", "/P", "/V", "/AP"}, kShown);
        if (!signature) _deferred.emplace_back(value, kFieldAppearance);
        _deferred.emplace_back(node.getKey("/AP"), appearance);
        for (H widget : widgets) {
            if (!widget.isDictionary()) {
                mark(widget, kShown);
                continue;
            }
            mark(widget, role);
            deferOthers(widget, {"/Parent", "/P", "/AP"}, kShown);
            _deferred.emplace_back(widget.getKey("/AP"), appearance);
        }
    }

    void walkPages(H node, int depth) {
        if (depth > kMaxDepth) _roles.complete = false;
        if (depth > kMaxDepth || !bounded()) return;
        // A kid the revision names but does not hold (or that is no dictionary) counts as shown: filled in
        // later, it would be a page.
        if (!node.isDictionary()) {
            mark(node, kShown);
            return;
        }
        if (node.isIndirect() && !_pages.insert(node.getObjGen()).second) return;
        // A page inherits its resources, boxes and rotation through /Parent: a parent that is not the node
        // it was reached from counts as shown, whether the revision holds it or not.
        _deferred.emplace_back(node.getKey("/Parent"), kShown);
        H kids = node.getKey("/Kids");
        if (!isNamed(node, "/Type", "/Page") && kids.isArray()) {
            mark(node, kShown);
            deferOthers(node, {"/Kids", "/Parent"}, kShown);
            for (H kid : kids.getArrayAsVector()) walkPages(kid, depth + 1);
            return;
        }
        mark(node, kPage);
        deferOthers(node, {"/Parent", "/Annots"}, kShown);
        H annotations = node.getKey("/Annots");
        mark(annotations, kAnnotList);
        for (H annotation : members(annotations)) {
            if (!annotation.isDictionary()) {
                mark(annotation, kShown);
                continue;
            }
            if (isWidget(annotation)) {
                // A widget of the form has its roles from there; any other is shown as it is.
                if (!annotation.isIndirect() || !_fields.count(annotation.getObjGen())) {
                    const auto known =
                        annotation.isIndirect() ? _roles.at(annotation.getObjGen()) : std::nullopt;
                    if (!known || !(*known & (kField | kOpenSignature))) {
                        mark(annotation, kShown);
                        deferOthers(annotation, {"/Parent", "/P"}, kShown);
                    }
                }
                continue;
            }
            mark(annotation, kAnnotation);
            deferOthers(annotation, {"/P", "/Parent", "/IRT"}, kAnnotationPart);
        }
    }

    Roles<H> _roles;
    std::unordered_set<IdOf<H>, IdHash<H>> _fields;
    std::unordered_set<IdOf<H>, IdHash<H>> _pages;
    std::vector<std::pair<H, unsigned>> _deferred;
    std::size_t _steps = 0;
};

template <typename H>
Roles<H> rolesOf(H trailer) {
    return RoleWalk<H>().walk(trailer);
}

// The roles of the last few revisions walked, by the reading of the revision (its view or state): each
// later revision is judged once for each allowance that asks, so the roles of a revision are seldom asked
// again, and a file of many revisions keeps only a few of them.
template <typename H>
class RolesCache {
public:
    // The roles of the revision read as `reading`, from `walk` when not kept (null: it cannot be read).
    // Valid until a few more revisions are asked for.
    template <typename Walk>
    const Roles<H>* get(const void* reading, Walk&& walk) {
        for (const auto& [kept, roles] : _kept)
            if (kept == reading) return roles.get();
        std::unique_ptr<Roles<H>> roles = walk();
        if (_kept.size() >= kKept) _kept.erase(_kept.begin());
        _kept.emplace_back(reading, std::move(roles));
        return _kept.back().second.get();
    }
    void clear() { _kept.clear(); }

private:
    static constexpr std::size_t kKept = 4;
    std::vector<std::pair<const void*, std::unique_ptr<Roles<H>>>> _kept;
};

// ----- Judging changes -----

// `after` holds every member of `before` but those `mayLose` lets go, in the same order (an array of
// annotations is drawn in its order, so one that covered another must still come after it), each once; the
// members it adds, wherever they stand, must each pass `accept`.
template <typename H, typename Accept, typename MayLose>
std::optional<std::string> grownBy(H before, H after, Accept&& accept, MayLose&& mayLose, const char* what) {
    const Members<H> old(before);
    const Members<H> now(after);
    std::vector<H> kept;
    for (H member : old.all()) {
        if (now.contains(member))
            kept.push_back(member);
        else if (!mayLose(member))
            return std::string(what) + " lost a member";
    }
    std::size_t next = 0;
    for (H member : now.all()) {
        if (next < kept.size() && sameMember(member, kept[next])) {
            ++next;
        } else if (old.contains(member)) {
            return std::string(what) + " changed order";
        } else if (!accept(member)) {
            return std::string(what) + " gained a member that is not allowed";
        }
    }
    return std::nullopt;
}

// What a signature lets later revisions change beyond long-term validation data and document
// time-stamps.
struct Allowance {
    // Signature values given to fields (false: document time-stamps only).
    bool signing = true;
    // The document information and the XMP metadata.
    bool metadata = true;
    bool formFilling = false;
    bool annotations = false;
    // The document is certified by this signature or one before it: a later certification (a signature
    // value with a DocMDP transform) is not one of the signatures it allows.
    bool certified = false;
};

// The permission level (1 to 3) of a signature dictionary's DocMDP transform; 0 when it has none. A
// transform without a readable level has the default 2; a level outside 1 to 3 counts as the strictest.
template <typename H>
int docMdpLevel(H signature) {
    if (!signature.isDictionary()) return 0;
    for (H reference : members(signature.getKey("/Reference"))) {
        if (!isNamed(reference, "/TransformMethod", "/DocMDP")) continue;
        H parameters = reference.getKey("/TransformParams");
        H level = parameters.isDictionary() ? parameters.getKey("/P") : H::newNull();
        if (!level.isInteger()) return 2;
        const long long value = level.getIntValue();
        return value >= 1 && value <= 3 ? int(value) : 1;
    }
    return 0;
}

// The level at which the signature dictionary `signature` (null when unknown; `id` its object when it is
// one) certifies the document, as the revision of trailer `trailer` reads: its own DocMDP transform's, or
// the strictest when the catalog's /Perms /DocMDP names it without one; 0 when it does not certify.
template <typename H>
int certifyingLevel(H trailer, H signature, std::optional<IdOf<H>> id) {
    if (const int own = docMdpLevel(signature); own > 0) return own;
    H root = trailer.getKey("/Root");
    H perms = root.isDictionary() ? root.getKey("/Perms") : H::newNull();
    H named = perms.isDictionary() ? perms.getKey("/DocMDP") : H::newNull();
    return id && named.isIndirect() && named.getObjGen() == *id ? 1 : 0;
}

// The certification level the catalog's /Perms /DocMDP names, as the revision of trailer `trailer` reads;
// 0 when it names none.
template <typename H>
int documentLevelOf(H trailer) {
    H root = trailer.getKey("/Root");
    H perms = root.isDictionary() ? root.getKey("/Perms") : H::newNull();
    H named = perms.isDictionary() ? perms.getKey("/DocMDP") : H::newNull();
    return named.isDictionary() ? std::max(docMdpLevel(named), 1) : 0;
}

// What a signature lets later revisions change: the document's certification (`ownLevel` its level) what
// its level allows; an approval signature what signing adds, with what the document's certification
// (`documentLevel`, 0 when none) allows besides.
Allowance allowanceFrom(int ownLevel, int documentLevel) {
    Allowance allowance;
    allowance.certified = ownLevel > 0 || documentLevel > 0;
    if (ownLevel == 1) {
        allowance.signing = false;
        allowance.metadata = false;
    } else if (ownLevel > 1) {
        allowance.formFilling = true;
        allowance.annotations = ownLevel == 3;
    } else {
        allowance.formFilling = documentLevel >= 2;
        allowance.annotations = documentLevel == 3;
    }
    return allowance;
}

// The allowance as one number, for the verdicts kept by what they allowed.
unsigned allowanceBits(const Allowance& allowance) {
    return (allowance.signing ? 1u : 0u) | (allowance.metadata ? 2u : 0u) |
           (allowance.formFilling ? 4u : 0u) | (allowance.annotations ? 8u : 0u) |
           (allowance.certified ? 16u : 0u);
}

template <typename H>
bool isTimestampValue(H value) {
    return isNamed(value, "/Type", "/DocTimeStamp") || isNamed(value, "/SubFilter", "/ETSI.RFC3161");
}

// What a signature value the revision `revision` of `bytes` gives is: a dictionary made for that revision
// (its /ByteRange two ranges from the file's start whose second ends where the revision ends, blank bytes
// aside, and whose gap ends inside it) that `check` finds to be a signature or a document time-stamp; none
// for anything else (a copy of an earlier signature's value signs an earlier revision, a placeholder
// none, a CMS that does not verify nothing).
template <typename H>
PdfValueKind valueKindOf(H value, const QByteArray& bytes, const RevisionSpan& revision,
                         const PdfValueCheck* check) {
    if (!check || !*check || !value.isDictionary()) return PdfValueKind::none;
    H range = value.getKey("/ByteRange");
    if (!range.isArray() || range.getArrayNItems() != 4) return PdfValueKind::none;
    PdfGivenValue given;
    for (int i = 0; i < 4; ++i) {
        H item = range.getArrayItem(i);
        if (!item.isInteger() || item.getIntValue() < 0) return PdfValueKind::none;
        given.byteRange[std::size_t(i)] = item.getIntValue();
    }
    const auto& r = given.byteRange;
    if (r[0] != 0 || r[2] < r[1] || r[2] <= revision.start || r[3] > bytes.size() - r[2])
        return PdfValueKind::none;
    // The second range ends where the revision ends, give or take the blank bytes after its end marker.
    const qint64 end = r[2] + r[3];
    for (qint64 at = std::min(end, revision.end); at < std::max(end, revision.end); ++at)
        if (!isPdfWhitespace(bytes.at(at))) return PdfValueKind::none;
    H contents = value.getKey("/Contents");
    if (!contents.isString()) return PdfValueKind::none;
    const std::string written = contents.getStringValue();
    given.contents = QByteArray(written.data(), qsizetype(written.size()));
    given.callsItselfTimestamp = isTimestampValue(value);
    return (*check)(given);
}

// The bits of the roles a signature lets later revisions change freely.
unsigned freeRoles(const Allowance& allowance) {
    unsigned free = kValidation;
    if (allowance.metadata) free |= kInfo | kMetadata;
    if (allowance.annotations) free |= kAnnotation | kAnnotationPart;
    if (allowance.formFilling) free |= kFieldAppearance;
    return free;
}

// True when a widget paints nothing: hidden (or not to be viewed), of no area, or with neither an
// appearance nor the colours a viewer would draw one from.
template <typename H>
bool paintsNothing(H widget) {
    H flags = widget.getKey("/F");
    if (flags.isInteger() && (flags.getIntValue() & (2 | 32)) != 0) return true;
    if (!widget.hasKey("/AP") && !widget.hasKey("/MK")) return true;
    H rect = widget.getKey("/Rect");
    if (!rect.isArray() || rect.getArrayNItems() != 4) return false;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        H item = rect.getArrayItem(i);
        if (!item.isNumber()) return false;
        v[i] = item.getNumericValue();
    }
    return v[0] == v[2] || v[1] == v[3];
}

// What one later revision's change is judged with: the roles of the revision before it, what the
// signature allows, the revision itself in the file (a signature value it gives must sign it) and what
// tells a signature value for one.
template <typename H>
struct Judging {
    const Roles<H>& roles;
    Allowance allowance;
    const QByteArray& bytes;
    RevisionSpan revision = {};
    const PdfValueCheck* check = nullptr;

    // A signature value the revision may give: a document time-stamp made for it, or a signature made for
    // it where the signature judged allows signing.
    bool allowedValue(H value) const {
        if (allowance.certified && docMdpLevel(value) > 0) return false;
        const PdfValueKind kind = valueKindOf(value, bytes, revision, check);
        return kind == PdfValueKind::timestamp || (kind == PdfValueKind::signature && allowance.signing);
    }

    // A field's own signature value, of a kind the revision may give.
    bool hasAllowedValue(H field) const { return field.isDictionary() && allowedValue(field.getKey("/V")); }

    // A new signature field: one with a signature value of its own, made for the revision. Where new
    // signatures are allowed, also one whose value is a signature dictionary of its own, not one the
    // revision before reaches, on widgets that paint nothing: it cannot pass for a signature the analysis
    // finds intact, nor show anything.
    bool newSignedField(H field) const {
        if (!isSignatureField(field)) return false;
        if (hasAllowedValue(field)) return true;
        H value = field.getKey("/V");
        if (!allowance.signing || !value.isDictionary()) return false;
        if (value.isIndirect() && roles.reachesNumber(value.getObjGen().getObj())) return false;
        std::vector<H> widgets = members(field.getKey("/Kids"));
        if (widgets.empty()) widgets.push_back(field);
        return std::all_of(widgets.begin(), widgets.end(), [](H widget) { return paintsNothing(widget); });
    }

    // A new annotation of a page: a signature widget of a new signature field (see newSignedField) that
    // was not signed already; or, where annotations are allowed, any annotation that is not a widget.
    bool newAnnotation(H annotation) const {
        if (!annotation.isDictionary()) return false;
        if (!isWidget(annotation)) return allowance.annotations;
        H field = annotation.hasKey("/T") || !annotation.hasKey("/Parent") ? annotation
                                                                           : annotation.getKey("/Parent");
        if (field.isIndirect() && roles.signedFields.count(field.getObjGen())) return false;
        return newSignedField(field);
    }

    bool mayLoseAnnotation(H annotation) const {
        return allowance.annotations && annotation.isDictionary() && !isWidget(annotation);
    }
};

template <typename H>
std::optional<std::string> formChange(H before, H after, const Judging<H>& judging) {
    const std::set<std::string> keys = differingKeys(before, after);
    const bool allowed = judging.allowance.formFilling
                             ? onlyKeys(keys, {"/Fields", "/SigFlags", "/DR", "/DA", "/NeedAppearances"})
                             : onlyKeys(keys, {"/Fields", "/SigFlags", "/DR", "/DA"});
    if (!allowed) return "form changed in " + joined(keys);
    if (keys.count("/Fields"))
        return grownBy(
            before.isDictionary() ? before.getKey("/Fields") : H::newNull(), after.getKey("/Fields"),
            [&](H field) { return judging.newSignedField(field); }, [](H) { return false; },
            "form field list");
    return std::nullopt;
}

template <typename H>
std::optional<std::string> catalogChange(H before, H after, const Judging<H>& judging) {
    const std::set<std::string> keys = differingKeys(before, after);
    const bool allowed = judging.allowance.metadata
                             ? onlyKeys(keys, {"/AcroForm", "/DSS", "/Extensions", "/Metadata"})
                             : onlyKeys(keys, {"/AcroForm", "/DSS", "/Extensions"});
    if (!allowed) return "catalog changed in " + joined(keys);
    if (keys.count("/AcroForm"))
        return formChange(before.getKey("/AcroForm"), after.getKey("/AcroForm"), judging);
    return std::nullopt;
}

template <typename H>
std::optional<std::string> annotationsChange(H before, H after, const Judging<H>& judging) {
    return grownBy(
        before, after, [&](H annotation) { return judging.newAnnotation(annotation); },
        [&](H annotation) { return judging.mayLoseAnnotation(annotation); }, "page annotations");
}

template <typename H>
std::optional<std::string> pageChange(H before, H after, const Judging<H>& judging) {
    const std::set<std::string> keys = differingKeys(before, after);
    if (!onlyKeys(keys, {"/Annots"})) return "page changed in " + joined(keys);
    if (keys.count("/Annots"))
        return annotationsChange(before.isDictionary() ? before.getKey("/Annots") : H::newNull(),
                                 after.getKey("/Annots"), judging);
    return std::nullopt;
}

// A field made read-only, as a signature that locks the form does: /Ff gains the read-only bit and
// nothing else changes.
template <typename H>
bool onlyLocked(H before, H after, const std::set<std::string>& keys) {
    if (keys.empty()) return true;
    if (keys.size() != 1 || !keys.count("/Ff")) return false;
    H old = before.getKey("/Ff");
    H now = after.getKey("/Ff");
    const long long oldFlags = old.isInteger() ? old.getIntValue() : 0;
    return now.isInteger() && now.getIntValue() == (oldFlags | 1);
}

// A signature field without a value (or its widget) being signed: its value, appearance, annotation flags
// and read-only bit change only with a value given now, of a kind the signature allows. A widget's value
// is its field's.
template <typename H>
std::optional<std::string> openSignatureChange(H before, H after, const Judging<H>& judging) {
    if (!before.isDictionary() || !after.isDictionary()) return std::string("signature field changed");
    std::set<std::string> keys = differingKeys(before, after);
    if (!onlyKeys(keys, {"/V", "/AP", "/F", "/Ff"})) return "signature field changed in " + joined(keys);
    if (keys.empty()) return std::nullopt;
    const bool ownField = after.hasKey("/T") || !after.hasKey("/Parent");
    if (ownField ? !keys.count("/V") || !before.getKey("/V").isNull() : keys.count("/V") > 0)
        return "signature field changed in " + joined(keys) + " without a signature value given";
    if (!judging.hasAllowedValue(ownField ? after : after.getKey("/Parent")))
        return "signature field changed in " + joined(keys) + " without a signature value given";
    for (const char* key : {"/V", "/AP", "/F"}) keys.erase(key);
    if (!onlyLocked(before, after, keys)) return std::string("signature field changed in /Ff");
    return std::nullopt;
}

// Any other field or widget: locked, or (where forms may be filled) a field that is not a signature
// field given a value and appearance.
template <typename H>
std::optional<std::string> fieldChange(H before, H after, const Judging<H>& judging) {
    if (!before.isDictionary() || !after.isDictionary()) return std::string("form field changed");
    std::set<std::string> keys = differingKeys(before, after);
    if (judging.allowance.formFilling && !isSignatureField(before) && !isSignatureField(after))
        for (const char* key : {"/V", "/AS", "/AP"}) keys.erase(key);
    if (!onlyLocked(before, after, keys)) return "form field changed in " + joined(keys);
    return std::nullopt;
}

template <typename H>
bool isContainer(H object) {
    return object.isStream() &&
           (isNamed(object.getDict(), "/Type", "/XRef") || isNamed(object.getDict(), "/Type", "/ObjStm"));
}

// What the change of one object, playing `roles` in the revision before (none: held there but not
// reached), makes of it: none when the signature lets later revisions make it.
template <typename H>
std::optional<std::string> judge(std::optional<unsigned> roles, H before, H after,
                                 const Judging<H>& judging) {
    const unsigned free = freeRoles(judging.allowance);
    // A cross-reference or object stream is written again as it stands; one that the revision before also
    // reached as something it shows (its number named as content, say) is judged as what it became.
    if (isContainer(before) && (!roles || (*roles & ~free) == 0)) return std::nullopt;
    if (!roles) return std::string(after.isNull() ? "removed" : "changed");
    const unsigned judged = *roles & ~free;
    if (judged == 0 && *roles != 0) return std::nullopt;
    if (after.isNull()) return std::string("removed");
    if (judged == 0) return std::string("changed");
    for (unsigned bit = 1; bit <= judged; bit <<= 1) {
        if (!(judged & bit)) continue;
        std::optional<std::string> why;
        switch (bit) {
            case kCatalog:
                why = catalogChange(before, after, judging);
                break;
            case kForm:
                why = formChange(before, after, judging);
                break;
            case kFieldList:
                why = grownBy(
                    before, after, [&](H field) { return judging.newSignedField(field); },
                    [](H) { return false; }, "form field list");
                break;
            case kPage:
                why = pageChange(before, after, judging);
                break;
            case kAnnotList:
                why = annotationsChange(before, after, judging);
                break;
            case kOpenSignature:
                why = openSignatureChange(before, after, judging);
                break;
            case kField:
                why = fieldChange(before, after, judging);
                break;
            default:
                why = std::string("changed");
        }
        if (why) return why;
    }
    return std::nullopt;
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// A later revision's first change that the signature judged does not allow: the object (0 0 when the
// change is the revision's as a whole) and what it is. Its revision's number depends on the signature
// that asks.
struct RevisionChange {
    int number = 0;
    int generation = 0;
    QString what;
};

// The verdicts of later revisions, each judged once against the revision before it for each allowance
// that asks: by revision (its marker and where it starts), the reading of the revision before it (a view
// or state: a revision read as a signed one, through its own chain whatever links it to the one before,
// is most often the very reading it has as a later one) and the allowance.
using VerdictKey = std::tuple<int, qint64, const void*, unsigned>;
using Verdicts = std::map<VerdictKey, std::optional<RevisionChange>>;

// The first change of `changes`, the objects a later revision (at `span`) changed against the revision
// before it, beyond what `allowance` allows: `roles` are the roles of that revision's objects, `holds`
// whether it holds an object.
template <typename H, typename Holds>
std::optional<RevisionChange> judgeRevision(const std::vector<ChangedObject<H>>& changes,
                                            const Roles<H>& roles, Holds&& holds, const Allowance& allowance,
                                            const QByteArray& bytes, const RevisionSpan& span,
                                            const PdfValueCheck& check) {
    const Judging<H> judging{roles, allowance, bytes, span, &check};
    const unsigned free = freeRoles(allowance);
    for (const ChangedObject<H>& changed : changes) {
        std::optional<unsigned> role;
        if (changed.object.getObj() != 0) {
            role = roles.at(changed.object);
            // An object written under another generation of a number the revision before reaches: a reader
            // that keeps one entry per number takes it for that object, or loses that object.
            if (const auto reached = roles.withNumber(changed.object.getObj(), changed.object.getGen());
                !role && !H(changed.after).isNull() && reached && (reached->second & ~free) != 0)
                return RevisionChange{changed.object.getObj(), changed.object.getGen(),
                                      QStringLiteral("redefines object %1 %2")
                                          .arg(reached->first.getObj())
                                          .arg(reached->first.getGen())};
            // An object the revision before neither holds nor refers to belongs to what this revision
            // added, judged where the objects of the revision before refer to it.
            if (!role && roles.complete && (changed.made || !holds(changed.object))) continue;
            if (!role && !holds(changed.object)) role = 0u;
        }
        std::optional<std::string> why;
        if (!changed.whole.empty()) {
            why = changed.whole;
        } else if (changed.unreadable) {
            why = "cannot be read";
        } else {
            try {
                why = judge(role, changed.before, changed.after, judging);
            } catch (const PdfReaderUnexpected&) {
                throw;
            } catch (const std::exception& e) {
                why = std::string("cannot be judged: ") + e.what();
            }
        }
        if (why) return RevisionChange{changed.object.getObj(), changed.object.getGen(), text(*why)};
    }
    return std::nullopt;
}

// The first change the revisions after the signed one (closed by marker `signedIndex`; `later` the
// revisions after it, in order) make beyond what `allowance` allows. Each revision is judged against the
// one before it, and its verdict is kept in `verdicts` for every signature that asks with the same
// allowance. `readingOf(index, asSigned)` gives the reading of a revision (as a key), `rolesOf(index,
// asSigned)` the roles of its objects (null when it cannot be read), `holds(index, asSigned, object)`
// whether it holds an object, `ambiguityOf(index, span)` an object a later revision's cross-reference
// data gives two entries, and `changedBy(index, previous, previousSigned)` what a revision changed against
// the one before it.
template <typename H, typename ReadingOf, typename RolesOf, typename Holds, typename AmbiguityOf,
          typename ChangedBy>
std::optional<PdfLaterChange> firstLaterChange(Verdicts& verdicts, const std::vector<LaterRevision>& later,
                                               int signedIndex, const Allowance& allowance,
                                               const QByteArray& bytes, const PdfValueCheck& check,
                                               ReadingOf&& readingOf, RolesOf&& rolesOf, Holds&& holds,
                                               AmbiguityOf&& ambiguityOf, ChangedBy&& changedBy) {
    if (!rolesOf(signedIndex, true))
        return PdfLaterChange{0, 0, signedIndex + 1, QStringLiteral("the signed revision cannot be read")};
    int revision = signedIndex + 1;
    int previous = signedIndex;
    bool previousSigned = true;
    for (const LaterRevision& each : later) {
        ++revision;
        const VerdictKey key{each.index, each.span.start, readingOf(previous, previousSigned),
                             allowanceBits(allowance)};
        auto known = verdicts.find(key);
        if (known == verdicts.end()) {
            std::optional<RevisionChange> found;
            // Cross-reference data that gives an object two entries: readers may take either.
            if (const std::optional<PdfAmbiguousEntry> ambiguous = ambiguityOf(each.index, each.span)) {
                found = RevisionChange{ambiguous->number, ambiguous->generation, text(ambiguous->what)};
            } else if (const Roles<H>* roles = rolesOf(previous, previousSigned)) {
                found = judgeRevision<H>(
                    changedBy(each.index, previous, previousSigned), *roles,
                    [&](IdOf<H> object) { return holds(previous, previousSigned, object); }, allowance, bytes,
                    each.span, check);
            } else {
                found = RevisionChange{0, 0, QStringLiteral("the revision before it cannot be read")};
            }
            known = verdicts.emplace(key, std::move(found)).first;
        }
        if (known->second)
            return PdfLaterChange{known->second->number, known->second->generation, revision,
                                  known->second->what};
        previous = each.index;
        previousSigned = false;
    }
    return std::nullopt;
}

// The signature dictionary at `location` as a revision reads it through `read`, with its object when it is
// one.
template <typename H, typename Read>
std::pair<H, std::optional<IdOf<H>>> signatureAt(const std::optional<PdfDictionaryLocation>& location,
                                                 Read&& read) {
    if (!location) return {H::newNull(), std::nullopt};
    const IdOf<H> id{location->number, location->generation};
    H object = read(id);
    if (location->underValue)
        return {object.isDictionary() ? object.getKey("/V") : H::newNull(), std::nullopt};
    return {object, id};
}

// The document's certification: the first signature that certifies, where its signed bytes end, its
// dictionary and its level.
struct Certification {
    qint64 signedLength = 0;
    PdfDictionaryLocation dictionary;
    int level = 0;
};

}  // namespace

// ----- The revisions of one file: reading, roles and verdicts together -----

struct PdfRevisions::Impl {
    // The state of the document at the end of one revision.
    struct State {
        // A copy of the revision's bytes with a tail that gives qpdf an object table of our own, or makes it
        // rebuild one, when the revision's own cross-reference chain is broken.
        QByteArray rebuiltBytes;
        std::unique_ptr<QPDF> pdf;
        std::map<QPDFObjGen, QPDFXRefEntry> table;
    };
    using Changed = ChangedObject<Handle>;

    QByteArray bytes;
    std::vector<Marker> markers;
    bool markersFound = false;
    // Opened states by marker index (-1: the whole file when it goes on after its last marker) and by
    // whether the revision's chain was checked.
    std::map<std::pair<int, bool>, std::unique_ptr<State>> states;
    // Whether the state read through its own chain (see `state`) links to the revision before it.
    std::map<int, bool> linked;
    // The objects each revision changed, by marker index of its end and the state of the revision before.
    std::map<std::pair<int, const State*>, std::vector<Changed>> changes;
    // What each later revision's cross-reference data leaves ambiguous, by marker index, read with a
    // reader of its own.
    std::map<int, std::optional<PdfAmbiguousEntry>> ambiguities;
    std::unique_ptr<PdfObjectReader> sectionReader;
    // What a viewer makes of the file's chain from its last startxref, once asked.
    std::optional<PdfChainReading> chainReading;
    // Our own reader of the revisions, until it meets anything it does not expect; then qpdf reads them.
    std::unique_ptr<ReaderRevisions> reader;
    bool readerFailed = false;
    std::unique_ptr<State> rebuilt;

    // What the analysis tells: its signatures, and what a later signature value is.
    std::vector<PdfSignatureAt> signatures;
    PdfValueCheck valueCheck;
    // The document's certification among `signatures`, once found (none inside: there is none).
    std::optional<std::optional<Certification>> certification;
    // The roles of the objects of the revisions last judged against, and the verdicts of later revisions,
    // by reader.
    RolesCache<PdfObject> ownRoles;
    RolesCache<Handle> qpdfRoles;
    Verdicts ownVerdicts;
    Verdicts qpdfVerdicts;

    ReaderRevisions* ownReader() {
        if (readerFailed || !ownReaderUsed) return nullptr;
        if (!reader) reader = std::make_unique<ReaderRevisions>(bytes, allMarkers());
        return reader.get();
    }
    void refuseOwnReader() {
        readerFailed = true;
        // What was read through it goes with it.
        ownRoles.clear();
        ownVerdicts.clear();
        reader.reset();
    }

    const std::vector<Marker>& allMarkers() {
        if (!markersFound) {
            markers = findMarkers(bytes);
            markersFound = true;
        }
        return markers;
    }

    PdfObjectReader& sections() {
        if (!sectionReader) sectionReader = std::make_unique<PdfObjectReader>(bytes);
        return *sectionReader;
    }

    std::optional<PdfAmbiguousEntry> ambiguityOf(int index, const RevisionSpan& span) {
        if (index < 0) return std::nullopt;
        auto known = ambiguities.find(index);
        if (known == ambiguities.end()) {
            known =
                ambiguities
                    .emplace(index, sections().ambiguousEntry(
                                        allMarkers()[static_cast<std::size_t>(index)].startxref, span.start))
                    .first;
        }
        return known->second;
    }

    PdfChainReading chainFromLastStartxref() {
        if (!chainReading) chainReading = sections().chainFromLastStartxref();
        return *chainReading;
    }

    bool blank(qint64 from, qint64 to) const {
        for (qint64 at = from; at < to; ++at)
            if (!isPdfWhitespace(bytes.at(at))) return false;
        return true;
    }

    // The marker that closes the file (-1 when the file goes on after its last marker).
    int finalIndex() {
        const std::vector<Marker>& all = allMarkers();
        return !all.empty() && blank(all.back().end, bytes.size()) ? static_cast<int>(all.size()) - 1 : -1;
    }

    // The marker whose revision ends where `length` bytes end; -1 when none does.
    int markerEndingAt(qint64 length) {
        const std::vector<Marker>& all = allMarkers();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].end == length) return static_cast<int>(i);
        return -1;
    }

    // The revisions after the one closed by marker `signedIndex` (its bytes ending at `signedLength`) that
    // hold more than blank bytes, up to the end of the file, with where they lie.
    std::vector<LaterRevision> revisionsAfter(int signedIndex, qint64 signedLength) {
        const std::vector<Marker>& all = allMarkers();
        std::vector<LaterRevision> later;
        qint64 from = signedLength;
        for (int i = signedIndex + 1; i < static_cast<int>(all.size()); ++i) {
            const Marker& marker = all[static_cast<std::size_t>(i)];
            if (!marker.usable) continue;
            if (!blank(from, marker.end)) later.push_back({i, RevisionSpan{from, marker.end}});
            from = marker.end;
        }
        if (!blank(from, bytes.size())) later.push_back({-1, RevisionSpan{from, bytes.size()}});
        return later;
    }

    static std::unique_ptr<State> open(const char* data, qint64 length, bool recover) {
        auto state = std::make_unique<State>();
        state->pdf = std::make_unique<QPDF>();
        state->pdf->setSuppressWarnings(true);
        state->pdf->setAttemptRecovery(recover);
        state->pdf->processMemoryFile("revision", data, static_cast<size_t>(length));
        state->table = state->pdf->getXRefTable();
        return state;
    }

    // The first `length` bytes with their object table rebuilt by qpdf from the objects they hold.
    static std::unique_ptr<State> openRebuilt(const QByteArray& bytes, qint64 length) {
        try {
            QByteArray copy = bytes.left(length);
            // A cross-reference offset that names no table makes qpdf rebuild the table.
            copy.append("\nstartxref\n0\n%%EOF\n");
            std::unique_ptr<State> state = open(copy.constData(), copy.size(), true);
            // The table refers to the copy's bytes, which the state keeps (a moved array keeps its data).
            state->rebuiltBytes = std::move(copy);
            return state;
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    // The first `length` bytes as a viewer that rebuilds the object table reads them (see WrittenObjects):
    // each object number's last definition, those inside object streams included, under the last trailer
    // the bytes write. None when they write no trailer that names a /Root, or qpdf cannot read them so.
    static std::unique_ptr<State> reconstructed(const QByteArray& bytes, qint64 length) {
        try {
            WrittenObjects written = scanWrittenObjects(bytes, length);
            const std::string entries = lastTrailerEntries(bytes, written.trailers);
            if (entries.empty()) return nullptr;
            QByteArray copy = withObjectTable(bytes, length, written.latest, entries);
            std::unique_ptr<State> state = open(copy.constData(), copy.size(), false);
            state->rebuiltBytes = std::move(copy);
            // The objects of the last object stream of each number, where no later definition of theirs
            // follows it.
            bool held = false;
            for (const auto& [container, at] : written.containers) {
                const auto definition = written.latest.find(container);
                if (definition == written.latest.end() || definition->second.at != at ||
                    definition->second.stream)
                    continue;
                std::vector<std::pair<QPDFObjGen, Handle>> members;
                try {
                    members = objectStreamMembers(*state->pdf,
                                                  QPDFObjGen(container, definition->second.generation));
                } catch (const std::exception&) {
                    continue;
                }
                for (std::size_t index = 0; index < members.size(); ++index) {
                    const int number = members[index].first.getObj();
                    const auto earlier = written.latest.find(number);
                    if (number == container || (earlier != written.latest.end() && earlier->second.at > at))
                        continue;
                    written.latest[number] = {at, 0, container, int(index)};
                    held = true;
                }
            }
            if (!held) return state;
            copy = withObjectTable(bytes, length, written.latest, entries);
            state = open(copy.constData(), copy.size(), false);
            state->rebuiltBytes = std::move(copy);
            return state;
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    // The state at the end of marker `index` (-1: the whole file). A later revision (`later`) is read
    // through its own cross-reference chain only when that chain links to the revision before it; a signed
    // revision is read as it is, whatever its earlier structure (linearized, for instance). Otherwise, and
    // when the bytes cannot be read at all, it is read as a viewer rebuilds it.
    State* state(int index, bool later) {
        const std::vector<Marker>& all = allMarkers();
        const qint64 length = index < 0 ? bytes.size() : all[static_cast<std::size_t>(index)].end;
        // Each revision is opened once through its own chain; rebuilt only when needed.
        const auto asIs = std::make_pair(index, false);
        auto known = states.find(asIs);
        if (known == states.end()) {
            std::unique_ptr<State> opened;
            bool chained = false;
            try {
                opened = open(bytes.constData(), length, false);
                const int previous = index < 0 ? static_cast<int>(all.size()) - 1 : index - 1;
                chained = previous < 0 || chainsTo(*opened, all[static_cast<std::size_t>(previous)], index);
            } catch (const std::exception&) {
                opened.reset();
            }
            linked[index] = chained;
            known = states.emplace(asIs, std::move(opened)).first;
        }
        if (known->second && (!later || linked[index])) return known->second.get();
        const auto rebuiltKey = std::make_pair(index, true);
        auto rebuiltState = states.find(rebuiltKey);
        if (rebuiltState == states.end()) {
            std::unique_ptr<State> made = reconstructed(bytes, length);
            if (!made) made = openRebuilt(bytes, length);
            rebuiltState = states.emplace(rebuiltKey, std::move(made)).first;
        }
        return rebuiltState->second.get();
    }

    // The revision closed by marker `index` links its cross-reference section to the one `previous` names,
    // and that section lies in its own bytes.
    bool chainsTo(State& opened, const Marker& previous, int index) {
        Handle prev = opened.pdf->getTrailer().getKey("/Prev");
        if (!prev.isInteger() || prev.getIntValue() != previous.startxref) return false;
        if (index < 0) return true;
        const qint64 own = allMarkers()[static_cast<std::size_t>(index)].startxref;
        return own >= previous.end;
    }

    // The objects the revision closed by marker `index` changed against the revision before it, the one
    // closed by marker `previous`. A revision that does not link to the one before it is, as a whole, a
    // change, unless viewers cannot follow the file's chain at all and so rebuild it as it is read here.
    const std::vector<Changed>& changedBy(int index, int previous, bool previousSigned) {
        State* before = state(previous, !previousSigned);
        State* after = state(index, true);
        const auto key = std::make_pair(index, static_cast<const State*>(before));
        auto known = changes.find(key);
        if (known != changes.end()) return known->second;
        std::vector<Changed> list;
        if (!linked[index] && chainFromLastStartxref() != PdfChainReading::fails) {
            list.push_back(
                {QPDFObjGen(), Handle(), Handle(), false, "does not link to the revision before it"});
        } else if (!before || !after) {
            list.push_back({QPDFObjGen(), Handle(), Handle(), true});
        } else {
            try {
                list = changesBetween<Handle>(
                    before->table, after->table,
                    [&](QPDFObjGen object) { return before->pdf->getObjectByObjGen(object); },
                    [&](QPDFObjGen object) { return after->pdf->getObjectByObjGen(object); }, sameEntry,
                    [](const QPDFXRefEntry& entry) {
                        return entry.getType() == 2 ? entry.getObjStreamNumber() : 0;
                    },
                    [&](QPDFObjGen container) { return objectStreamMembers(*after->pdf, container); });
            } catch (const std::exception&) {
                list.push_back({QPDFObjGen(), Handle(), Handle(), true});
            }
            // A catalog or encryption of its own is a change of the whole document.
            try {
                Handle oldTrailer = before->pdf->getTrailer();
                Handle newTrailer = after->pdf->getTrailer();
                if (!sameItem(oldTrailer.getKey("/Encrypt"), newTrailer.getKey("/Encrypt"), 0))
                    list.push_back({QPDFObjGen(), Handle(), Handle(), false, "encryption changed"});
                Handle oldRoot = oldTrailer.getKey("/Root");
                Handle newRoot = newTrailer.getKey("/Root");
                if (oldRoot.getObjGen() != newRoot.getObjGen())
                    list.push_back({oldRoot.getObjGen(), oldRoot, newRoot});
                // Document information of its own is judged as the information it replaces.
                Handle oldInfo = oldTrailer.getKey("/Info");
                Handle newInfo = newTrailer.getKey("/Info");
                if (oldInfo.isIndirect() && oldInfo.getObjGen() != newInfo.getObjGen())
                    list.push_back({oldInfo.getObjGen(), oldInfo, newInfo});
            } catch (const std::exception&) {
                list.push_back({QPDFObjGen(), Handle(), Handle(), true});
            }
        }
        return changes.emplace(key, std::move(list)).first->second;
    }

    // The roles of the objects of the revision closed by marker `index`, read through qpdf; null when it
    // cannot be read.
    const Roles<Handle>* qpdfRolesOf(int index, bool asSigned) {
        State* read = state(index, !asSigned);
        return qpdfRoles.get(read, [&]() -> std::unique_ptr<Roles<Handle>> {
            try {
                if (read) return std::make_unique<Roles<Handle>>(rolesOf(read->pdf->getTrailer()));
            } catch (const std::exception&) {
            }
            return nullptr;
        });
    }

    // The same through our own reader; throws PdfReaderUnexpected where it cannot tell.
    const Roles<PdfObject>* ownRolesOf(ReaderRevisions& own, int index, bool asSigned) {
        const PdfRevisionView& view = own.view(index, !asSigned);
        return ownRoles.get(&view,
                            [&] { return std::make_unique<Roles<PdfObject>>(rolesOf(view.trailer())); });
    }

    // The document's certification among `signatures`: the first, by where its signed bytes end, that
    // certifies as its own signed revision reads it (`read(index, location)` gives that revision's trailer
    // and the dictionary with its object).
    template <typename H, typename Read>
    std::optional<Certification> firstCertification(Read&& read) {
        std::vector<PdfSignatureAt> ordered = signatures;
        std::stable_sort(
            ordered.begin(), ordered.end(),
            [](const PdfSignatureAt& a, const PdfSignatureAt& b) { return a.signedLength < b.signedLength; });
        for (const PdfSignatureAt& signature : ordered) {
            const int index = markerEndingAt(signature.signedLength);
            if (index < 0) continue;
            const auto [trailer, dictionary, id] = read(index, signature.dictionary);
            if (const int level = certifyingLevel<H>(trailer, dictionary, id); level > 0)
                return Certification{signature.signedLength, signature.dictionary, level};
        }
        return std::nullopt;
    }

    // What the signature whose bytes end at `signedLength` (its dictionary `signature`, as the revision of
    // `trailer` reads it: `dictionary`, `id`) lets later revisions change. `certificationOf` finds the
    // document's certification when the analysis gave its signatures.
    template <typename H, typename CertificationOf>
    Allowance allowanceFor(qint64 signedLength, const std::optional<PdfDictionaryLocation>& signature,
                           H trailer, H dictionary, std::optional<IdOf<H>> id,
                           CertificationOf&& certificationOf) {
        int ownLevel = certifyingLevel(trailer, dictionary, id);
        int documentLevel = documentLevelOf(trailer);
        if (!signatures.empty()) {
            if (!certification) certification = certificationOf();
            const std::optional<Certification>& first = *certification;
            const bool isFirst =
                first && signature && first->signedLength == signedLength && first->dictionary == *signature;
            // A later certification is an approval signature of the certified document.
            if (!isFirst) ownLevel = 0;
            if (first && !isFirst && first->signedLength <= signedLength) documentLevel = first->level;
        }
        return allowanceFrom(ownLevel, documentLevel);
    }
};

QString PdfLaterChange::toString() const {
    QString where;
    if (number > 0) where = QStringLiteral("object %1 %2 ").arg(number).arg(generation);
    return where + QStringLiteral("in revision %1: ").arg(revision) + what;
}

int PdfRevisions::byteRangeCount(const QByteArray& bytes) {
    int count = 0;
    for (qsizetype at = bytes.indexOf("/ByteRange"); at >= 0; at = bytes.indexOf("/ByteRange", at + 10))
        ++count;
    return count;
}

PdfRevisions::PdfRevisions(QByteArray bytes) : _impl(std::make_unique<Impl>()) {
    _impl->bytes = std::move(bytes);
}

PdfRevisions::~PdfRevisions() = default;

void PdfRevisions::useOwnReaderForTests(bool use) {
    ownReaderUsed = use;
}

bool PdfRevisions::needsPassword(const QByteArray& bytes) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("document", bytes.constData(), static_cast<size_t>(bytes.size()));
    } catch (const QPDFExc& e) {
        return e.getErrorCode() == qpdf_e_password;
    } catch (const std::exception&) {
    }
    return false;
}

std::optional<std::pair<qint64, qint64>> PdfRevisions::contentsSpan(const PdfDictionaryLocation& location) {
    // Our own reader's table of the latest revision first; qpdf's when that reader refuses the file, and
    // qpdf's full parse of the object when its bytes hold anything the scanner does not expect.
    if (ReaderRevisions* reader = _impl->ownReader()) {
        try {
            const PdfRevisionView& latest = reader->view(_impl->finalIndex(), true);
            if (!latest.trailer().getKey("/Root").isIndirect()) throw PdfReaderUnexpected("no /Root");
            const auto entry = latest.table().find({location.number, location.generation});
            if (entry == latest.table().end() || entry->second.type != 1) return std::nullopt;
            if (entry->second.offset < _impl->bytes.size()) {
                ContentsScanner scanner(_impl->bytes, entry->second.offset);
                if (auto span = scanner.find(location.number, location.generation, location.underValue))
                    return span;
            }
        } catch (const PdfReaderUnexpected&) {
            _impl->refuseOwnReader();
        }
    }
    try {
        Impl::State* latest = _impl->state(_impl->finalIndex(), true);
        if (!latest) return std::nullopt;
        const QPDFObjGen object(location.number, location.generation);
        const auto entry = latest->table.find(object);
        if (entry == latest->table.end() || entry->second.getType() != 1) return std::nullopt;
        // The object's own bytes read first; a full parse only when they hold anything unexpected.
        const qint64 offset = entry->second.getOffset();
        if (offset >= 0 && offset < _impl->bytes.size()) {
            ContentsScanner scanner(_impl->bytes, offset);
            if (auto span = scanner.find(location.number, location.generation, location.underValue))
                return span;
        }
        Handle dictionary = latest->pdf->getObjectByObjGen(object);
        if (location.underValue) {
            dictionary = dictionary.getKey("/V");
            if (dictionary.isIndirect()) return std::nullopt;
        }
        Handle contents = dictionary.getKey("/Contents");
        if (!contents.isString() || contents.isIndirect()) return std::nullopt;
        const qint64 start = contents.getParsedOffset();
        const QByteArray& bytes = _impl->bytes;
        if (start < 0 || start >= bytes.size() || bytes.at(start) != '<') return std::nullopt;
        const qsizetype close = bytes.indexOf('>', start);
        if (close < 0) return std::nullopt;
        return std::make_pair(start, static_cast<qint64>(close + 1));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void PdfRevisions::setSignatures(std::vector<PdfSignatureAt> signatures) {
    _impl->signatures = std::move(signatures);
    _impl->certification.reset();
    _impl->ownVerdicts.clear();
    _impl->qpdfVerdicts.clear();
}

void PdfRevisions::setValueCheck(PdfValueCheck check) {
    _impl->valueCheck = std::move(check);
    _impl->ownVerdicts.clear();
    _impl->qpdfVerdicts.clear();
}

std::optional<PdfLaterChange> PdfRevisions::firstChangeAfter(
    qint64 signedLength, const std::optional<PdfDictionaryLocation>& signature) {
    Impl& impl = *_impl;
    const QByteArray& bytes = impl.bytes;
    if (signedLength >= bytes.size() || impl.blank(signedLength, bytes.size())) return std::nullopt;
    const int signedIndex = impl.markerEndingAt(signedLength);
    if (signedIndex < 0) {
        int revision = 1;
        for (const Marker& marker : impl.allMarkers()) revision += marker.end < signedLength ? 1 : 0;
        return PdfLaterChange{0, 0, revision, QStringLiteral("the signed bytes end inside the revision")};
    }
    const std::vector<LaterRevision> later = impl.revisionsAfter(signedIndex, signedLength);

    // Our own reader first; on anything it does not expect, qpdf reads the revisions as before.
    if (ReaderRevisions* own = impl.ownReader()) {
        try {
            ReaderRevisions& reader = *own;
            const PdfRevisionView& signedView = reader.view(signedIndex, false);
            const auto [dictionary, id] = signatureAt<PdfObject>(
                signature, [&](PdfObjectId object) { return signedView.object(object); });
            const Allowance allowance =
                impl.allowanceFor(signedLength, signature, signedView.trailer(), dictionary, id, [&] {
                    return impl.firstCertification<PdfObject>(
                        [&](int index, const PdfDictionaryLocation& at) {
                            const PdfRevisionView& view = reader.view(index, false);
                            const auto [found, foundId] = signatureAt<PdfObject>(
                                at, [&](PdfObjectId object) { return view.object(object); });
                            return std::make_tuple(view.trailer(), found, foundId);
                        });
                });
            return firstLaterChange<PdfObject>(
                impl.ownVerdicts, later, signedIndex, allowance, bytes, impl.valueCheck,
                [&](int index, bool asSigned) -> const void* { return &reader.view(index, !asSigned); },
                [&](int index, bool asSigned) { return impl.ownRolesOf(reader, index, asSigned); },
                [&](int index, bool asSigned, PdfObjectId object) {
                    return reader.view(index, !asSigned).table().count(object) > 0;
                },
                [&](int index, const RevisionSpan& span) { return impl.ambiguityOf(index, span); },
                [&](int index, int previous, bool previousSigned) -> const auto& {
                    return reader.changedBy(index, previous, previousSigned);
                });
        } catch (const PdfReaderUnexpected&) {
            impl.refuseOwnReader();
        }
    }

    Allowance allowance;
    try {
        Impl::State* signedState = impl.state(signedIndex, false);
        if (!signedState)
            return PdfLaterChange{0, 0, signedIndex + 1,
                                  QStringLiteral("the signed revision cannot be read")};
        const auto [dictionary, id] = signatureAt<Handle>(
            signature, [&](QPDFObjGen object) { return signedState->pdf->getObjectByObjGen(object); });
        allowance =
            impl.allowanceFor(signedLength, signature, signedState->pdf->getTrailer(), dictionary, id, [&] {
                return impl.firstCertification<Handle>([&](int index, const PdfDictionaryLocation& at) {
                    Impl::State* read = impl.state(index, false);
                    if (!read)
                        return std::make_tuple(Handle::newNull(), Handle::newNull(),
                                               std::optional<QPDFObjGen>());
                    const auto [found, foundId] = signatureAt<Handle>(
                        at, [&](QPDFObjGen object) { return read->pdf->getObjectByObjGen(object); });
                    return std::make_tuple(read->pdf->getTrailer(), found, foundId);
                });
            });
    } catch (const std::exception&) {
        return PdfLaterChange{0, 0, signedIndex + 1, QStringLiteral("the signed revision cannot be read")};
    }
    return firstLaterChange<Handle>(
        impl.qpdfVerdicts, later, signedIndex, allowance, bytes, impl.valueCheck,
        [&](int index, bool asSigned) -> const void* { return impl.state(index, !asSigned); },
        [&](int index, bool asSigned) { return impl.qpdfRolesOf(index, asSigned); },
        [&](int index, bool asSigned, QPDFObjGen object) {
            const Impl::State* read = impl.state(index, !asSigned);
            return read && read->table.count(object) > 0;
        },
        [&](int index, const RevisionSpan& span) { return impl.ambiguityOf(index, span); },
        [&](int index, int previous, bool previousSigned) -> const auto& {
            return impl.changedBy(index, previous, previousSigned);
        });
}

int PdfRevisions::rebuiltSignedFieldCount() {
    if (!_impl->rebuilt) _impl->rebuilt = Impl::openRebuilt(_impl->bytes, _impl->bytes.size());
    if (!_impl->rebuilt) return 0;
    int count = 0;
    try {
        Handle form = _impl->rebuilt->pdf->getRoot().getKey("/AcroForm");
        std::set<QPDFObjGen> seen;
        std::vector<std::pair<Handle, int>> pending;
        for (Handle field : members(form.getKey("/Fields"))) pending.emplace_back(field, 0);
        while (!pending.empty() && seen.size() < kMaxWalked) {
            auto [node, depth] = pending.back();
            pending.pop_back();
            if (!node.isDictionary() || depth > kMaxDepth) continue;
            if (node.isIndirect() && !seen.insert(node.getObjGen()).second) continue;
            bool hasChildFields = false;
            for (Handle kid : members(node.getKey("/Kids"))) {
                if (kid.isDictionary() && kid.hasKey("/T")) {
                    hasChildFields = true;
                    pending.emplace_back(kid, depth + 1);
                }
            }
            if (!hasChildFields && isSignatureField(node) && node.getKey("/V").isDictionary()) ++count;
        }
    } catch (const std::exception&) {
    }
    return count;
}

QByteArray PdfRevisions::withRebuiltTable() {
    if (!_impl->rebuilt) _impl->rebuilt = Impl::openRebuilt(_impl->bytes, _impl->bytes.size());
    if (!_impl->rebuilt) return {};
    try {
        QPDF& pdf = *_impl->rebuilt->pdf;
        const std::map<QPDFObjGen, QPDFXRefEntry>& table = _impl->rebuilt->table;
        int size = 1;
        for (const auto& [object, entry] : table) size = std::max(size, object.getObj() + 1);
        // One classic table of the objects stored uncompressed; the offsets are the file's own.
        std::map<int, std::pair<qint64, int>> rows;
        for (const auto& [object, entry] : table)
            if (entry.getType() == 1) rows[object.getObj()] = {entry.getOffset(), object.getGen()};
        rows.erase(0);
        QByteArray out = _impl->bytes;
        out.append('\n');
        const qint64 tableAt = out.size();
        // Object 0 heads the free list; the others are written in runs of consecutive numbers, so the
        // table grows with the objects the file holds, not with the highest number one of them claims (a
        // damaged file can number an object in the billions).
        out.append("xref\n0 1\n0000000000 65535 f\r\n");
        for (auto run = rows.begin(); run != rows.end();) {
            auto end = run;
            int count = 0;
            while (end != rows.end() && end->first == run->first + count) {
                ++end;
                ++count;
            }
            out.append(QByteArray::number(run->first) + ' ' + QByteArray::number(count) + '\n');
            for (; run != end; ++run)
                out.append(QByteArray::number(run->second.first).rightJustified(10, '0') + ' ' +
                           QByteArray::number(run->second.second).rightJustified(5, '0') + " n\r\n");
        }
        Handle trailer = pdf.getTrailer();
        QByteArray dictionary = "<< /Size " + QByteArray::number(size);
        for (const char* key : {"/Root", "/Info", "/ID", "/Encrypt"}) {
            Handle value = trailer.getKey(key);
            if (value.isNull()) continue;
            dictionary += QByteArray(" ") + key + ' ' + QByteArray::fromStdString(value.unparse());
        }
        dictionary += " >>";
        out.append("trailer\n" + dictionary + "\nstartxref\n" + QByteArray::number(tableAt) + "\n%%EOF\n");
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace velmora
