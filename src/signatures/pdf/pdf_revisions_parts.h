// The parts of `PdfRevisions` and what they share, for its own files only: reading the revisions
// (pdf_revisions_reading.cpp), what the file's bytes hold as a scan finds it (pdf_revisions_scanning.cpp),
// walking the roles of a revision's objects (pdf_revisions_roles.cpp) and judging what a later revision
// changed (pdf_revisions_judging.cpp); pdf_revisions.cpp ties them together.
// Each part works on the object handles of either reader: our own (`PdfObject`) and qpdf's (`Handle`).
#pragma once

#include "signatures/pdf/pdf_object_reader.h"
#include "signatures/pdf/pdf_revisions.h"

#define POINTERHOLDER_TRANSITION 4
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velmora::pdf_revisions {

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
inline bool sameRawData(Handle a, Handle b) {
    const std::shared_ptr<Buffer> left = a.getRawStreamData();
    const std::shared_ptr<Buffer> right = b.getRawStreamData();
    return left->getSize() == right->getSize() &&
           std::memcmp(left->getBuffer(), right->getBuffer(), left->getSize()) == 0;
}

inline bool sameRawData(const PdfObject& a, const PdfObject& b) {
    return a.rawStreamData() == b.rawStreamData();
}

template <typename H>
bool sameValue(H a, H b, int depth);

// Two numbers as renderers draw them: integers exactly (counts, flags, offsets), and otherwise by value to
// the precision of a 32-bit float, which is what renderers draw with, so that one number spelled with more
// or fewer digits ("595.303937007874", "595.3039370079") or as an integer or a real ("1", "1.0") is the
// same number, while 595.3 and 595.4 differ.
template <typename H>
bool sameNumber(H a, H b) {
    if (a.isInteger() && b.isInteger()) return a.getIntValue() == b.getIntValue();
    const double x = a.getNumericValue();
    const double y = b.getNumericValue();
    if (x == y) return true;
    return std::fabs(x - y) <=
           double(std::numeric_limits<float>::epsilon()) * std::max(std::fabs(x), std::fabs(y));
}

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

// Two values compared by content: numbers by value (see sameNumber), strings by their bytes, dictionaries key
// by key (an absent key and a null value are the same), streams by dictionary (bar /Length) and raw data.
template <typename H>
bool sameValue(H a, H b, int depth) {
    if (depth > kMaxDepth) return false;
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    if (a.isNumber() || b.isNumber()) return a.isNumber() && b.isNumber() && sameNumber(a, b);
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

inline bool onlyKeys(const std::set<std::string>& keys, std::initializer_list<const char*> allowed) {
    for (const std::string& key : keys) {
        bool found = false;
        for (const char* name : allowed) found = found || key == name;
        if (!found) return false;
    }
    return true;
}

inline std::string joined(const std::set<std::string>& keys) {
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
inline std::vector<std::pair<std::string_view, PdfObject>> entriesOf(const PdfObject& dictionary) {
    return dictionary.getEntries();
}

inline std::map<std::string, Handle> entriesOf(Handle dictionary) {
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

template <typename H>
bool isWidget(H annotation) {
    return isNamed(annotation, "/Subtype", "/Widget");
}

// ----- Reading revisions (pdf_revisions_reading.cpp; scanning the bytes, pdf_revisions_scanning.cpp) -----

// One "startxref <offset> %%EOF" marker: where the revision it closes ends and the offset it names.
struct Marker {
    qint64 end = 0;
    qint64 startxref = -1;
    // The offset names a cross-reference table or stream of the bytes before the marker.
    bool usable = false;
};

// What a stream's /Length names, when it is a reference: the lengths the object it names may give, through
// the cross-reference data of the revision the stream is read in (none when it gives none).
using LengthsOf = std::function<std::vector<qint64>(int number, int generation)>;

// True when `offset` of the first `length` bytes starts a cross-reference table ("xref") or an indirect
// object (a cross-reference stream).
bool namesCrossReference(const QByteArray& bytes, qint64 offset, qint64 length);

// Where the bodies of a file's objects lie (see objectBodies), once asked.
using BodiesOf = std::function<const std::vector<std::pair<qint64, qint64>>&()>;

// The markers of a file, in the order written: "%%EOF" outside the objects' bodies (an embedded file's own
// markers are its content), the bodies as `bodiesOf` gives them.
std::vector<Marker> findMarkers(const QByteArray& bytes, const BodiesOf& bodiesOf);

// Where the bodies of a file's objects lie, in the order written: [start, end) from just after each "obj"
// keyword to the end of its value, or of its stream's data, as a reader that walks the file from one object
// to the next finds them.
std::vector<std::pair<qint64, qint64>> objectBodies(const QByteArray& bytes, const LengthsOf& lengthsOf);

// The objects of `bytes` whose value is a plain integer ("N G obj 123 endobj"), by number and generation:
// what a /Length that names one may give where no cross-reference data can be read.
std::map<std::pair<int, int>, std::vector<qint64>> plainIntegers(const QByteArray& bytes);

// The span [start, end) of the /Contents hexadecimal string of the signature dictionary at `location`, read
// from the bytes of its uncompressed object, which start at `at`, without building the object; none when
// those bytes hold anything the reader does not expect (the caller then parses the object in full).
std::optional<std::pair<qint64, qint64>> scannedContentsSpan(const QByteArray& bytes, qint64 at,
                                                             const PdfDictionaryLocation& location);

// Two entries of qpdf's object table that name the same place.
bool sameEntry(const QPDFXRefEntry& a, const QPDFXRefEntry& b);

// What tells a later revision's signature value for one, and where the file's PDF header lies: the
// revisions are read from the header, as readers count the offsets of its sections, while a value's
// /ByteRange counts from the file's first byte, as signature validators count it.
struct GivenValueCheck {
    PdfValueCheck check;
    qint64 header = 0;
};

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
    // A change as such, whatever the object's roles: of the whole document (object 0), or of one object
    // readers may read another way.
    std::string whole = {};
    // Made by the revision: judged only when the revision before it refers to it.
    bool made = false;
};

// Whether `changed` reads otherwise after the revision than before it; so too when either cannot be read,
// which marks it so (syntax our own reader refuses included: viewers read it their own ways). Our own
// reader's other `PdfReaderUnexpected` passes through.
template <typename H>
bool readsOtherwise(ChangedObject<H>& changed) {
    try {
        return !sameValue(changed.before, changed.after, 0);
    } catch (const PdfSyntaxUnexpected&) {
        changed.unreadable = true;
        return true;
    } catch (const PdfReaderUnexpected&) {
        throw;
    } catch (const std::exception&) {
        changed.unreadable = true;
        return true;
    }
}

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
// by each object it holds, against the object of that number before, whatever the tables say of them; and
// each object stored in an object stream it writes anew or frees is read anew through its row.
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
        if (!readsOtherwise(changed)) continue;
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
            if (held && !readsOtherwise(changed)) continue;
            list.push_back(changed);
        }
    }
    // An object whose row is unchanged but whose object stream the revision writes again or frees is read
    // anew through that row, as viewers read it: the stream it names now may hold it elsewhere, or not at
    // all.
    std::set<int> changedContainers;
    for (const int container : containers) {
        const IdOf<H> id{container, 0};
        const auto old = beforeTable.find(id);
        const auto now = afterTable.find(id);
        if (old == beforeTable.end() || now == afterTable.end() || !sameEntry(old->second, now->second))
            changedContainers.insert(container);
    }
    if (!changedContainers.empty()) {
        for (const auto& [object, entry] : afterTable) {
            if (!changedContainers.count(streamOf(entry)) || listed.count(object)) continue;
            const auto old = beforeTable.find(object);
            if (old == beforeTable.end() || !sameEntry(old->second, entry)) continue;
            ChangedObject<H> changed{object, readBefore(object), readAfter(object)};
            if (!readsOtherwise(changed)) continue;
            list.push_back(changed);
            listed.insert(object);
        }
    }
    for (const auto& [object, entry] : beforeTable) {
        if (afterTable.count(object)) continue;
        list.push_back({object, readBefore(object), H::newNull()});
    }
    return list;
}

struct FoundObjects;

// The revisions read by our own reader: each revision's table built from the one before, each object
// parsed once. It throws `PdfReaderUnexpected` on anything the reader does not expect, and on every
// case in which the full library would read a revision another way (a chain that does not link while
// viewers can still follow the file's chain, a file that goes on after its last marker), so that the
// caller's answer is the full library's. A later revision that does not link to the one before it, where no
// viewer can follow the file's chain, is read as viewers rebuild it (see WrittenObjects), and so is any
// revision, signed or later, whose own chain no viewer can follow.
class ReaderRevisions {
public:
    using Changed = ChangedObject<PdfObject>;

    // What reading a revision as viewers rebuild it takes: whether no viewer can follow the file's chain,
    // whether none can follow the own chain of the revision closed by marker `index`, the first `length`
    // bytes so read (null when no trailer there names a catalog; throws `PdfReaderUnexpected` where the
    // reader cannot tell), and the further readings a revision so read is judged by (`start` where its own
    // bytes start, `length` where they end).
    struct Rebuilding {
        std::function<bool()> chainFails;
        std::function<bool(int index)> ownChainFails;
        std::function<const PdfRevisionView*(qint64 length)> view;
        std::function<void(std::vector<Changed>& list, const PdfRevisionView& before,
                           const PdfRevisionView& after, qint64 start, qint64 length)>
            readings;
    };

    // The revisions of `bytes` read by `reader`, which both outlive this.
    ReaderRevisions(const QByteArray& bytes, PdfObjectReader& reader, const std::vector<Marker>& markers,
                    Rebuilding rebuilding)
        : _bytes(bytes), _reader(reader), _markers(markers), _rebuilding(std::move(rebuilding)) {}

    // The revision closed by marker `index`: as viewers rebuild it where none can follow its own chain; else
    // through that chain, a later one (`later`) only when its section links to the revision before it, or
    // as viewers rebuild it where none can follow the file's chain.
    const PdfRevisionView& view(int index, bool later);

    // Whether the later revision closed by marker `index` is read as viewers rebuild it.
    bool rebuilt(int index) const {
        const auto found = _rebuilt.find(index);
        return found != _rebuilt.end() && found->second;
    }

    // The objects the revision closed by marker `index` changed against the one closed by `previous`.
    const std::vector<Changed>& changedBy(int index, int previous, bool previousSigned);

private:
    // The revision closed by marker `index` as viewers rebuild it; null when no trailer names a catalog.
    const PdfRevisionView* rebuiltView(int index);

    const QByteArray& _bytes;
    PdfObjectReader& _reader;
    const std::vector<Marker>& _markers;
    Rebuilding _rebuilding;
    std::map<int, const PdfRevisionView*> _rebuilt;
    std::map<std::pair<int, const PdfRevisionView*>, std::vector<Changed>> _changes;
};

// The objects an object stream of `pdf` holds, slot by slot, parsed from the stream's own bytes whatever
// the table says of those numbers; references resolve through `pdf`.
std::vector<std::pair<QPDFObjGen, Handle>> objectStreamMembers(QPDF& pdf, QPDFObjGen container);
// The same through our own reader's revision `view` (none when `container` is no object stream).
std::vector<std::pair<PdfObjectId, PdfObject>> objectStreamMembers(const PdfRevisionView& view,
                                                                   PdfObjectId container);

// Why object stream `container` of `pdf` is not read by the strictest reader as written (see
// PdfRevisionView::takings); none when it is.
std::optional<std::string> objectStreamIrregularity(QPDF& pdf, QPDFObjGen container);
// The syntax our own reader refuses (see PdfSyntaxUnexpected) in objects that object streams of one qpdf
// document hold, each stream decoded once.
class ObjectStreamSyntax {
public:
    // The syntax refused in the object at `index` of object stream `container` of `pdf`; none when it reads,
    // or the stream cannot be read.
    std::optional<std::string> refused(QPDF& pdf, QPDFObjGen container, int index);

private:
    std::map<int, std::optional<std::pair<std::string, std::vector<std::pair<long long, long long>>>>> _read;
};
// Makes every object of `pdf` that `table` (its cross-reference table) places in an object stream at a slot
// that does not hold its number, or in a stream the table does not hold in use, read as missing (null), as
// viewers read it and as our own reader does (qpdf finds such an object by its number wherever its stream
// holds it); returns those objects.
std::set<QPDFObjGen> dropMisplacedCompressed(QPDF& pdf, const std::map<QPDFObjGen, QPDFXRefEntry>& table);

// Every object header and trailer a viewer may find in a file when it rebuilds a damaged file's object
// table. Viewers read the file line by line; some read each line in pieces of a bounded length (255 bytes),
// so that a piece may start, or end, anywhere on a long line. So every "obj" keyword (not the end of
// "endobj") is read backwards: the blanks before it (or none, where a piece may end there), the generation's
// digits, blanks again (or none), the number's digits, each read by value, leading zeros and all. A header
// whose number starts its line (spaces aside) within the line's first piece is read from its first digit;
// one elsewhere on a line (after a comment, say) from each of its number's last digits as well, where a
// piece may start. A keyword whose number or generation cannot be read beyond doubt (a number too large for
// any object, one run of digits that a piece's end splits into two numbers, a comment that may hide a part
// of the header from readers that read tokens) is one readers may take another way.
struct FoundObjects {
    // What follows an "obj" keyword: its value from `valueStart` to `end`, or for a stream its dictionary
    // (ending at `dictionaryEnd`) and data up to `end`; `exact` when the stream's /Length gave that end.
    struct Body {
        qint64 valueStart = 0;
        qint64 end = 0;
        bool stream = false;
        qint64 dictionaryEnd = 0;
        bool exact = true;
    };
    // One "obj" keyword with a header before it.
    struct Header {
        // Where "obj" starts, and the digits of the number: [numberStart, numberEnd).
        qint64 keyword = 0;
        qint64 numberStart = 0;
        qint64 numberEnd = 0;
        int generation = 0;
        // Read by every viewer: at the start of a line, number, generation and "obj" apart by spaces on one
        // line, "obj" a keyword of its own, a generation a reference may name.
        bool everyReader = false;
        // Not at the start of a line: read from each of the number's last digits too.
        bool eachDigit = false;
        // Written as a reader of objects reads it at its number: blanks between its parts and "obj" a
        // keyword of its own.
        bool readable = false;
        // Readers may take it for a header whose number or generation cannot be told.
        bool doubtful = false;
    };
    // A dictionary a viewer may take for the trailer: after "trailer", or a stream's that names /XRef (the
    // caller checks that it is a cross-reference stream's). [start, end) of the dictionary; of one that
    // cannot be read (`unreadable`), its "<<".
    struct Trailer {
        qint64 start = 0;
        qint64 end = 0;
        bool lineStart = false;
        bool stream = false;
        bool unreadable = false;
    };
    // In the order written.
    std::vector<Header> headers;
    std::vector<Trailer> trailers;
    // The headers every viewer reads whose value is a stream's dictionary that names /ObjStm, by index.
    std::vector<std::size_t> containers;
    // Where the doubtful headers' keywords lie, in order.
    std::vector<qint64> doubtful;
    // False when the scan stopped at its bound on the bytes read (a hostile file): not everything a viewer
    // may find was found.
    bool complete = true;
};

FoundObjects findObjects(const QByteArray& bytes);

// The number of a header that is not doubtful, read from its first digit (0 when it names none).
int headerNumber(const QByteArray& bytes, const FoundObjects::Header& header);

// Calls `take(number, at)` for each reading of `header`'s number: from its first digit, and from each of its
// last ten digits where a piece may start there (`at` where the digits read start). A number 0 is none.
void forEachReading(const QByteArray& bytes, const FoundObjects::Header& header,
                    const std::function<void(int number, qint64 at)>& take);

// The body whose value starts after `keywordEnd` (just past an "obj" keyword); none when its value cannot be
// read. A stream's data ends where its /Length says (a direct number, or through `lengthsOf`) when
// "endstream" follows there, else at the first "endstream" (not `exact`).
std::optional<FoundObjects::Body> bodyAfter(const QByteArray& bytes, qint64 keywordEnd,
                                            const LengthsOf& lengthsOf);

// Where the "obj" keyword of the header whose number starts at `at` ends; -1 when no header starts there.
qint64 keywordEndOf(const QByteArray& bytes, qint64 at);

// What a viewer that rebuilds a damaged file's object table reads in the first bytes of a file (see
// FoundObjects): every object whose header every viewer reads, the last one of each number winning, and of a
// number no such header defines the last reading some viewers find; the dictionaries at the start of a line
// that may be the trailer; and which objects may be object streams, for the caller to read.
struct WrittenObjects {
    // Where an object's last definition lies: uncompressed at `at`, or (`stream` > 0) at `index` of that
    // object stream, itself written at `at`.
    struct Definition {
        qint64 at = 0;
        int generation = 0;
        int stream = 0;
        int index = 0;
    };
    // By number, in the order of the numbers.
    std::vector<std::pair<int, Definition>> latest;
    std::vector<FoundObjects::Trailer> trailers;
    // The objects whose dictionary names /ObjStm, in the order written: number and where.
    std::vector<std::pair<int, qint64>> containers;

    // The definition of `number`; null when there is none.
    const Definition* find(int number) const;
    // The objects an object stream holds, each `number` at `index` of stream `stream` written at `at`, where
    // no definition of its number comes after that object stream (the one of `stream` aside); false when it
    // adds none.
    bool addMembers(int stream, qint64 at, const std::vector<int>& numbers);
};

// The objects of `found` written in the first `length` bytes of `bytes`, and their trailers.
WrittenObjects scanWrittenObjects(const QByteArray& bytes, const FoundObjects& found, qint64 length);

// The revision of the first `length` bytes as viewers rebuild it (see WrittenObjects), read by `reader`, the
// objects of object streams included; null when no trailer there names a catalog. `read` and `entries` (when
// given) become what was read and its trailer's entries (see lastTrailerEntries). Throws
// `PdfReaderUnexpected` where the reader cannot tell.
const PdfRevisionView* rebuiltRevisionOf(PdfObjectReader& reader, const QByteArray& bytes,
                                         const FoundObjects& found, qint64 length,
                                         WrittenObjects* read = nullptr, std::string* entries = nullptr);

// The entries of the last of `trailers` that names a /Root (a stream's only when it is a cross-reference
// stream), as text for a trailer of our own: /Root, /Info, /ID and /Encrypt. Empty when none names a /Root.
std::string lastTrailerEntries(const QByteArray& bytes, const std::vector<FoundObjects::Trailer>& trailers);

// The first `length` bytes followed by a cross-reference stream of `latest` under a trailer of `entries`:
// a file a reader opens through that table alone.
QByteArray withObjectTable(const QByteArray& bytes, qint64 length,
                           const std::vector<std::pair<int, WrittenObjects::Definition>>& latest,
                           const std::string& entries);
// The number of the cross-reference stream withObjectTable writes for `latest`: one above every number it
// lists.
int objectTableNumber(const std::vector<std::pair<int, WrittenObjects::Definition>>& latest);

// ----- Judging a revision read as viewers rebuild it (pdf_revisions_rebuilt.cpp) -----

// A later revision's first change that the signature judged does not allow: the object (0 0 when the
// change is the revision's as a whole) and what it is. Its revision's number depends on the signature
// that asks.
struct RevisionChange {
    int number = 0;
    int generation = 0;
    QString what;
};

// A catalog or encryption of its own (the trailer `newTrailer` names against `oldTrailer`) is a change of the
// whole document; document information of its own is judged as the information it replaces.
template <typename H>
void addTrailerChanges(std::vector<ChangedObject<H>>& list, H oldTrailer, H newTrailer) {
    if (!sameItem(oldTrailer.getKey("/Encrypt"), newTrailer.getKey("/Encrypt"), 0))
        list.push_back({IdOf<H>(), H(), H(), false, "encryption changed"});
    H oldRoot = oldTrailer.getKey("/Root");
    H newRoot = newTrailer.getKey("/Root");
    if (oldRoot.getObjGen() != newRoot.getObjGen()) list.push_back({oldRoot.getObjGen(), oldRoot, newRoot});
    H oldInfo = oldTrailer.getKey("/Info");
    H newInfo = newTrailer.getKey("/Info");
    if (oldInfo.isIndirect() && oldInfo.getObjGen() != newInfo.getObjGen())
        list.push_back({oldInfo.getObjGen(), oldInfo, newInfo});
}

// What the object table of a revision read as viewers rebuild it takes for one object number: where (the
// object stream's own place for an object it holds, -1 when unknown), under which generation, and in which
// object stream (0: none).
struct Taken {
    qint64 at = 0;
    int generation = 0;
    int stream = 0;
};

// How one reader reads a revision as viewers rebuild it, and the revision before it, for the other readings
// that revision is judged by. A reader of our own throws `PdfReaderUnexpected` where it cannot tell, and
// that passes through.
template <typename H>
struct RebuiltReading {
    std::function<std::optional<Taken>(int number)> takenFor;
    // Whether the value written at [start, end) reads as the revision's object `id`.
    std::function<bool(qint64 start, qint64 end, IdOf<H> id)> sameValueAs;
    // What a stream's /Length names gives, through the revision's table.
    LengthsOf lengthsOf;
    // The objects an object stream of the revision holds, whatever its table says of them (throws when it
    // cannot be read), and an object of the revision.
    std::function<std::vector<std::pair<IdOf<H>, H>>(IdOf<H> container)> membersOf;
    // Why object stream `container` of the revision is not read by the strictest reader as written (another
    // /Type, /N or /First off, a header that does not read, offsets not ascending, a number twice); none when
    // it is. Throws when it cannot be read.
    std::function<std::optional<std::string>(IdOf<H> container)> irregularity;
    std::function<H(IdOf<H>)> objectOf;
    // The dictionary written at [start, end), its references resolving through the revision (throws when it
    // cannot be read).
    std::function<H(qint64 start, qint64 end)> dictionaryAt;
    H beforeTrailer;
    H afterTrailer;
};

// Adds to `list` what the other readings of a revision read as viewers rebuild it make (its bytes ending at
// `length`, its own bytes starting at `start`, the bodies of the file's objects as a reader that walks from
// one object to the next finds them at `bodies`): each other definition of an object some viewer may take, a
// definition taken that such a reader does not see, each object stream of its own that holds an object read
// elsewhere, each other trailer (see the definition).
template <typename H>
void addRebuiltReadings(std::vector<ChangedObject<H>>& list, const RebuiltReading<H>& reading,
                        const QByteArray& bytes, const FoundObjects& objects, qint64 start, qint64 length,
                        const std::vector<std::pair<qint64, qint64>>& bodies);

// The first header after `from` and within the first `length` bytes that readers may read more than one
// way (see FoundObjects), as a change of a revision read as viewers rebuild it.
std::optional<RevisionChange> doubtfulHeader(const FoundObjects& objects, qint64 from, qint64 length);

// ----- Walking roles (pdf_revisions_roles.cpp) -----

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
    // Whether the revision's form asks viewers to draw its fields anew.
    bool redrawsFields = false;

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

// The roles of the objects the revision of `trailer` reaches (for either reader's handles).
template <typename H>
Roles<H> rolesOf(H trailer);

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

// ----- Judging changes (pdf_revisions_judging.cpp) -----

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

// The level at which the signature dictionary `signature` (null when unknown; `id` its object when it is
// one) certifies the document, as the revision of trailer `trailer` reads: its own DocMDP transform's, or
// the strictest when the catalog's /Perms /DocMDP names it without one; 0 when it does not certify.
template <typename H>
int certifyingLevel(H trailer, H signature, std::optional<IdOf<H>> id);

// The certification level the catalog's /Perms /DocMDP names, as the revision of trailer `trailer` reads;
// 0 when it names none.
template <typename H>
int documentLevelOf(H trailer);

// What a signature lets later revisions change: the document's certification (`ownLevel` its level) what
// its level allows; an approval signature what signing adds, with what the document's certification
// (`documentLevel`, 0 when none) allows besides.
Allowance allowanceFrom(int ownLevel, int documentLevel);

// The document's certification: the first signature that certifies, where its signed bytes end, its
// dictionary and its level.
struct Certification {
    qint64 signedLength = 0;
    PdfDictionaryLocation dictionary;
    int level = 0;
};

// The verdicts of later revisions, each judged once against the revision before it for each allowance
// that asks: by revision (its marker and where it starts), the reading of the revision before it (a view
// or state: a revision read as a signed one, through its own chain whatever links it to the one before,
// is most often the very reading it has as a later one) and the allowance.
using VerdictKey = std::tuple<int, qint64, const void*, unsigned>;
using Verdicts = std::map<VerdictKey, std::optional<RevisionChange>>;

// The first change the revisions after the signed one (closed by marker `signedIndex`; `later` the
// revisions after it, in order) make beyond what `allowance` allows. Each revision is judged against the
// one before it, and its verdict is kept in `verdicts` for every signature that asks with the same
// allowance. `readingOf(index, asSigned)` gives the reading of a revision (as a key), `rolesOf(index,
// asSigned)` the roles of its objects (null when it cannot be read), `holds(index, asSigned, object)`
// whether it holds an object, `ambiguityOf(index, span)` an object a later revision's cross-reference
// data gives two entries, `doubtfulIn(index, from)` a header after `from` that readers may read more than
// one way where the revision is read as viewers rebuild it, `changedBy(index, previous, previousSigned)`
// what a revision changed against the one before it, and `differenceIn(index, span)` an object the readings
// viewers may take of a later revision take differently where those of the revision before did not (judged
// after what it changed).
template <typename H>
std::optional<PdfLaterChange> firstLaterChange(
    Verdicts& verdicts, const std::vector<LaterRevision>& later, int signedIndex, const Allowance& allowance,
    const QByteArray& bytes, const GivenValueCheck& check,
    const std::function<const void*(int, bool)>& readingOf,
    const std::function<const Roles<H>*(int, bool)>& rolesOf,
    const std::function<bool(int, bool, IdOf<H>)>& holds,
    const std::function<std::optional<PdfAmbiguousEntry>(int, const RevisionSpan&)>& ambiguityOf,
    const std::function<std::optional<RevisionChange>(int, qint64)>& doubtfulIn,
    const std::function<const std::vector<ChangedObject<H>>&(int, int, bool)>& changedBy,
    const std::function<std::optional<PdfAmbiguousEntry>(int, const RevisionSpan&)>& differenceIn);

}  // namespace velmora::pdf_revisions
