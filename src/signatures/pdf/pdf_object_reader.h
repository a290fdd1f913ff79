// A small reader of a PDF file's objects as each revision sees them. Each cross-reference section (a
// classic table or a cross-reference stream) is read once; a revision's object table is the table of the
// revision its section links to (/Prev) with the section's own entries over it, so a file of many
// revisions is not read again for each one. Objects are parsed once per place in the file (or in an
// object stream) and their references resolve through the table of the revision that asks.
//
// The reader is strict: anything it does not expect (a damaged or odd cross-reference section, an
// encrypted file, an object that is not where its entry says, syntax it does not know, deep nesting)
// throws `PdfReaderUnexpected`, and the caller reads the file with a full PDF library instead. It never
// guesses.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "signatures/pdf/pdf_shared_map.h"

namespace velmora {

// Thrown when the reader meets anything it does not expect.
class PdfReaderUnexpected : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown where a value's syntax is one the reader refuses (a dictionary key that is no name, a stray
// delimiter, an unknown token, a string, array or dictionary that does not end, an odd name escape or
// reference, a key written twice with another value, a stream whose data holds the endstream keyword):
// viewers read such syntax each their own way, so what it writes cannot be told beyond doubt. (Of a key
// written twice, some take the first value and others the last.)
class PdfSyntaxUnexpected : public PdfReaderUnexpected {
public:
    using PdfReaderUnexpected::PdfReaderUnexpected;
};

// An object number and generation. The accessor names are those of the full library's identifiers, so
// that one set of rules over objects serves both readers.
struct PdfObjectId {
    int number = 0;
    int generation = 0;

    int getObj() const { return number; }
    int getGen() const { return generation; }
    bool operator==(const PdfObjectId& other) const {
        return number == other.number && generation == other.generation;
    }
    bool operator!=(const PdfObjectId& other) const { return !(*this == other); }
    bool operator<(const PdfObjectId& other) const {
        return number != other.number ? number < other.number : generation < other.generation;
    }
};

inline std::uint32_t priorityOf(const PdfObjectId& id) {
    return priorityOf((static_cast<std::uint64_t>(static_cast<std::uint32_t>(id.number)) << 20) ^
                      static_cast<std::uint64_t>(static_cast<std::uint32_t>(id.generation)));
}

// Where a revision's table says an object lies: uncompressed at `offset` (type 1) or at `index` of
// object stream `stream` (type 2).
struct PdfTableEntry {
    int type = 1;
    qint64 offset = 0;
    int stream = 0;
    int index = 0;

    bool operator==(const PdfTableEntry& other) const {
        return type == other.type &&
               (type == 1 ? offset == other.offset : stream == other.stream && index == other.index);
    }
};

// A revision's object table: a copy shares the table it was made from.
using PdfTable = PdfSharedMap<PdfObjectId, PdfTableEntry>;

// An object that a revision's cross-reference data gives two different entries, so that readers may take
// either version of it.
struct PdfAmbiguousEntry {
    int number = 0;
    int generation = 0;
    std::string what;
};

// How a viewer fares that follows the cross-reference chain from the file's last "startxref", passing
// over blanks and comments before each section as viewers do.
enum class PdfChainReading {
    // Every section of the chain reads.
    reads,
    // An offset of the chain names no cross-reference section (nor anything a reader may take for one):
    // viewers rebuild the object table from the objects the file holds.
    fails,
    // A section this reader cannot read, or a chain that loops: viewers may read it either way.
    unknown,
    // A section written with syntax this reader refuses (see PdfSyntaxUnexpected): viewers read it each their
    // own way.
    refused,
};

// A linearized file's parameters, as its first object (a dictionary with /Linearized) writes them: the file
// length /L for which viewers take it as linearized, the first page's object /O, and where the section after
// that first object begins (the first-page cross-reference section viewers of a linearized file read).
struct PdfLinearization {
    qint64 length = 0;
    int firstPage = 0;
    qint64 firstSection = 0;
};

class PdfObjectReader;
class PdfRevisionView;
struct PdfNode;
struct PdfObjectStreamMembers;

// One value of a revision: a direct value, or a reference resolved (when first asked) through the
// revision's table; a reference to an object the table does not hold is null, and so is one whose row places
// it in an object stream at a slot that holds another number or that the stream does not have (viewers take
// a compressed object only from the slot its row names). The accessor names are those of the full library's
// object handles (see PdfObjectId). Handles stay valid while their reader lives.
class PdfObject {
public:
    enum class Type : unsigned char { null, boolean, integer, real, string, name, array, dictionary, stream };

    PdfObject() = default;
    static PdfObject newNull() { return {}; }

    bool isIndirect() const { return _indirect; }
    // A reference to an object the revision does not hold, or not where its row says (it reads as null).
    bool isMissing() const { return _indirect && !node(); }
    // The object referred to; (0, 0) for a direct value.
    PdfObjectId getObjGen() const { return _id; }

    Type getTypeCode() const;
    bool isNull() const { return getTypeCode() == Type::null; }
    bool isBool() const { return getTypeCode() == Type::boolean; }
    bool isInteger() const { return getTypeCode() == Type::integer; }
    bool isNumber() const { return isInteger() || getTypeCode() == Type::real; }
    bool isName() const { return getTypeCode() == Type::name; }
    bool isString() const { return getTypeCode() == Type::string; }
    bool isArray() const { return getTypeCode() == Type::array; }
    bool isDictionary() const { return getTypeCode() == Type::dictionary; }
    bool isStream() const { return getTypeCode() == Type::stream; }

    bool getBoolValue() const;
    long long getIntValue() const;
    double getNumericValue() const;
    // A name with its slash, escapes decoded.
    std::string getName() const;
    // A string's bytes, escapes decoded; at most `limit` of them.
    std::string getStringValue(std::size_t limit = std::string::npos) const;
    // A literal string written with a carriage return, a backslash before an end of line or an escape
    // other than the usual ones: PDF readers differ on what those read as.
    bool hasAmbiguousWriting() const;

    int getArrayNItems() const;
    PdfObject getArrayItem(int index) const;
    std::vector<PdfObject> getArrayAsVector() const;

    // A dictionary's keys whose values are not null; none for anything else.
    std::set<std::string> getKeys() const;
    // A dictionary's entries in the order written, a reference not yet resolved (so possibly to an object
    // the revision does not hold) and null values included; none for anything else.
    std::vector<std::pair<std::string_view, PdfObject>> getEntries() const;
    PdfObject getKey(const std::string& key) const;
    bool hasKey(const std::string& key) const { return !getKey(key).isNull(); }
    // Whether a dictionary writes the key at all, whatever its value (null included).
    bool hasEntry(const std::string& key) const;

    // A stream's dictionary, and its bytes as written (not decoded).
    PdfObject getDict() const;
    QByteArrayView rawStreamData() const;

private:
    friend class PdfRevisionView;
    friend class PdfLooseValue;
    PdfObject(const PdfRevisionView* view, const PdfNode* node) : _view(view), _node(node) {}
    PdfObject(const PdfRevisionView* view, PdfObjectId id) : _view(view), _id(id), _indirect(true) {}

    // The value itself, a reference resolved.
    const PdfNode* node() const;

    const PdfRevisionView* _view = nullptr;
    mutable const PdfNode* _node = nullptr;
    PdfObjectId _id;
    bool _indirect = false;
    mutable bool _resolved = false;
};

// One way a reader may take an object through a revision's table (see PdfRevisionView::takings).
struct PdfTaking {
    enum class Kind : unsigned char {
        // The object, found at `where`.
        found,
        // No object: the table does not hold it, its object stream is not there, or the reader drops it.
        missing,
        // Its row names a place that holds no header of it: the reader rebuilds the object table.
        rebuilds,
    };
    Kind kind = Kind::missing;
    // The object found (a reference of the revision that resolves to it, or its value in an object stream).
    PdfObject object;
    // Where the value taken is written: its offset in the file (second -1), or its object stream's offset in
    // the file and its own offset in the stream's data. Two takings of one place read alike.
    std::pair<qint64, qint64> where{-1, -1};
    // Which readers take it so ("" for every reader).
    const char* readers = "";
    // Found, but its value cannot be read (garbage where an object stream's header points): readers take it
    // each their own way.
    bool unreadable = false;
};

// The document as one revision sees it: the objects of the first `length` bytes through its table.
class PdfRevisionView {
public:
    const PdfTable& table() const { return _table; }
    PdfObject trailer() const;
    PdfObject object(PdfObjectId id) const { return PdfObject(this, id); }
    qint64 length() const { return _length; }
    // The objects object stream `container` holds, with their numbers, slot by slot as its own bytes write
    // them, whatever the table says of those numbers (a number written twice, twice); none when the table
    // holds no such stream.
    std::vector<std::pair<int, PdfObject>> objectStreamMembers(PdfObjectId container) const;
    // Whether the table holds object stream `container` as one the strictest reader reads as written (see
    // `takings`).
    bool readsObjectStreamStrictly(PdfObjectId container) const;

    // Each way readers may take object `id` through this table, one per place (most often one): its row
    // checked as the strictest reader checks it (an uncompressed object's header where the row says, else a
    // reader rebuilds the object table, or drops an object whose row names another object's header; a
    // compressed object's stream in use in the table), and an object stream read as the strictest reader
    // reads it (a stream of /Type /ObjStm whose /N pairs of number and offset read before /First, offsets
    // ascending, each number once, the object taken from the slot its row names and only when that slot
    // holds its number; else the whole stream is rejected) and as lenient readers read it (the slot its row
    // names, or the first or last copy of its number). A row that names no header of its object makes
    // viewers rebuild the table, and where the chain's newest section is a cross-reference stream some drop
    // the object instead. Throws PdfReaderUnexpected where the reader cannot tell.
    std::vector<PdfTaking> takings(PdfObjectId id) const;
    // Whether every reader takes object `id` through this table one way, where its row says (a compressed
    // object's value read too): the regular case of `takings`, told without building them.
    bool takenOneWay(PdfObjectId id) const;

private:
    friend class PdfObjectReader;
    friend class PdfObject;
    friend class PdfLooseValue;
    const PdfNode* resolve(PdfObjectId id) const;
    // The ways readers take object `id` where the table lists its number under another generation only.
    std::vector<PdfTaking> otherGeneration(PdfObjectId id) const;
    const PdfNode* member(PdfObjectStreamMembers& stream, qint64 offset) const;

    PdfObjectReader* _reader = nullptr;
    qint64 _length = 0;
    // The newest section of the chain this table was read through is a cross-reference stream: then some
    // viewers drop an object whose row names no header of it, rather than rebuild the table.
    bool _newestIsStream = false;
    const PdfNode* _trailer = nullptr;
    PdfTable _table;
    // How deep resolutions nest at the moment (see `resolve`).
    mutable int _resolving = 0;
};

class PdfObjectReader {
public:
    // The file's bytes, which must outlive the reader.
    explicit PdfObjectReader(const QByteArray& bytes);
    ~PdfObjectReader();
    PdfObjectReader(const PdfObjectReader&) = delete;
    PdfObjectReader& operator=(const PdfObjectReader&) = delete;

    // The revision of the first `length` bytes whose newest cross-reference section is at `startxref`.
    // Its table is built from the revision whose section that one's /Prev names (when `previous` is that
    // revision's section offset and it was asked before), else read through the whole /Prev chain.
    const PdfRevisionView& revision(qint64 startxref, qint64 length);
    // The revision that ends the file: the section its last "startxref N %%EOF" names, only blank bytes
    // after it.
    const PdfRevisionView& latest();

    // The first object the cross-reference section at `offset` gives two different entries: one it lists
    // twice, or (a table with a cross-reference stream beside it, /XRefStm) one the table lists in use and
    // the stream otherwise; then the same for the sections its /Prev chain names at `lowest` or beyond.
    // None when there is none, or a section cannot be read.
    std::optional<PdfAmbiguousEntry> ambiguousEntry(qint64 offset, qint64 lowest);

    // What a viewer makes of the chain from the file's last startxref.
    PdfChainReading chainFromLastStartxref();
    // What a viewer of the first `length` bytes makes of the chain whose newest section is at `offset`.
    PdfChainReading chainFrom(qint64 offset, qint64 length);

    // The revision of the first `length` bytes read through `table`, an object table rebuilt from the objects
    // the bytes hold (as viewers rebuild a damaged file's), under the trailer dictionary written in
    // `trailer`.
    const PdfRevisionView& rebuiltRevision(qint64 length, PdfTable table, QByteArray trailer);

    // The tables viewers may build of the chain whose newest section is at `offset`, as revisions of the
    // first `length` bytes, each with the readers that build it: one when every viewer builds the same; more
    // where a section lists a number twice (the first row, or the last) or a table has a cross-reference
    // stream beside it (the table alone, as older readers read it; the stream's rows over the table's; the
    // table's rows in use over the stream's). Call it on a chain a viewer can follow (see chainFrom), or
    // with `anyType` on one only viewers that take a stream of another /Type for a cross-reference stream can
    // follow (it throws PdfReaderUnexpected where they cannot either).
    std::vector<std::pair<const PdfRevisionView*, std::string>> chainTables(qint64 offset, qint64 length,
                                                                            bool anyType = false);

    // Whether the first `length` bytes hold object `id`'s header at `offset` (blanks and comments before it),
    // as the strictest viewer checks where a row places an object.
    bool holdsHeader(qint64 offset, PdfObjectId id, qint64 length);

    // The file's linearization parameters, when its first object is a linearization dictionary (within the
    // first kilobyte, as viewers look for it); none otherwise.
    std::optional<PdfLinearization> linearization();
    // The length of the whole file.
    qint64 fileLength() const;

    // The offset written after "startxref" just before `eof` (the position of a "%%EOF" marker); -1 when
    // there is none.
    static qint64 startxrefBefore(const QByteArray& bytes, qsizetype eof);

    // The syntax this reader refuses (see PdfSyntaxUnexpected) in the value written at `at` of `data` (after
    // the object header written there when `header`: an uncompressed object); none when it reads, or is not
    // read for another reason.
    static std::optional<std::string> refusedSyntax(QByteArrayView data, qint64 at, bool header);

private:
    friend class PdfRevisionView;
    friend class PdfObject;
    friend class PdfLooseValue;
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// A value written in the file at an offset, read apart from any table (another definition of an object,
// which some reader may take instead of the one the table names), its references resolving through a
// revision. Throws `PdfReaderUnexpected` where the reader does not expect what is written there. Valid while
// the holder and the revision's reader live.
class PdfLooseValue {
public:
    PdfLooseValue(const PdfRevisionView& view, qint64 at);
    ~PdfLooseValue();
    PdfLooseValue(const PdfLooseValue&) = delete;
    PdfLooseValue& operator=(const PdfLooseValue&) = delete;

    PdfObject object() const;

private:
    const PdfRevisionView* _view;
    std::unique_ptr<PdfNode> _node;
};

}  // namespace velmora
