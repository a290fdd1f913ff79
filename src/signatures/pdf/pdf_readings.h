// The readings viewers may take of one revision of a PDF file, for the writer, its check and the analysis
// alike. Viewers differ, and change their reading with what they fetch:
//  - they follow the cross-reference chain from the revision's last startxref, each building its table of
//    the chain's sections its own way where a section lists a number twice (the first row, or the last) or a
//    table has a cross-reference stream beside it (the table alone, the stream's rows over the table's, the
//    table's rows in use over the stream's);
//  - each object they fetch is checked where its row says, as the strictest viewer checks it: an object
//    whose row names a place that holds no header of it makes a viewer rebuild the object table from the
//    objects the file holds (the reading pdf_revisions_scanning.cpp finds), and one whose row names another
//    object's header makes some drop the object and others rebuild; a viewer that never fetches such an
//    object never rebuilds for it;
//  - an object stream is read as the strictest viewer reads it (rejected whole unless it is of /Type /ObjStm,
//    its /N pairs of number and offset read before /First, its offsets ascend, each number stands once; the
//    object taken only from the slot its row names, when that slot holds its number) and as lenient viewers
//    read it (the slot its row names, or the first or last copy of the number); a stream the table does not
//    hold in use holds nothing for any;
//  - they look an object up by its number: a reference whose generation its number's row does not carry is
//    found by some and missing for others;
//  - a linearized file whose /L is the revision's length (or, for the file as it stands, a length blanks
//    appended would reach) is read by some from the section after its first object, page 1 taken from /O.
// The catalogue below (kReaderVariations) lists each point, with the way each renderer at hand takes.
// A revision whose cross-reference data is written with syntax our reader refuses (see PdfSyntaxUnexpected)
// has readings that cannot be told: unless the revision before had them too, that is a difference.
// A revision whose tables, rows and object streams are all regular has one reading and costs one pass over
// its table. Otherwise its readings are compared, object by object, over what they reach from the catalog:
// two readings that take one object differently (by value, references by the object they name) make the
// revision read more than one way. Where viewers rebuild the object table, the other ways viewers that
// rebuild it read it are judged apart (addRebuiltReadings, doubtfulHeader).
#pragma once

#include <QtGlobal>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "signatures/pdf/pdf_object_reader.h"

namespace velmora::pdf_revisions {

// Where PDF readers part ways below the structure, the two ways each point may be read, and which way each
// renderer at hand takes (Poppler, MuPDF, Ghostscript; measured on a file that shows the point, by
// tests/signing/readings/reader_catalogue_test.cpp, which fails when one changes its way). `readings` says
// how the readings below enumerate the point: only where the file shows it, so that a regular file costs
// nothing more.
enum class ReaderVariationPoint {
    generationLookup,
    generationHeader,
    numberTwiceInTable,
    numberTwiceInIndex,
    numberTwiceInObjectStream,
    keyTwice,
    lengthShort,
    endstreamInside,
    linearizedFirstPage,
    linearizedFirstSection,
    bytesBeforeHeader,
    hybridTable,
    objectStreamStrict,
};

struct ReaderVariation {
    ReaderVariationPoint point;
    const char* what;
    std::array<const char*, 2> ways;
    // The way Poppler, MuPDF and Ghostscript take: an index into `ways`.
    std::array<int, 3> taken;
    const char* readings;
};

extern const std::array<ReaderVariation, 13> kReaderVariations;

// An object reachable from the catalog that two readings take differently (object 0 when the readings
// differ as a whole: another catalog, or none), and which readers take it which way.
struct ReadingDifference {
    PdfObjectId object;
    std::string what;
};

class Readings {
public:
    // The revision of the first `length` bytes whose chain's newest section is at `startxref`, as a viewer
    // fares that follows it (`chain`, see PdfObjectReader::chainFrom); `rebuilt` gives the revision as
    // viewers rebuild its object table (null when no trailer there names a catalog; it throws
    // PdfReaderUnexpected where our reader cannot tell). `reader` outlives this.
    Readings(PdfObjectReader& reader, qint64 startxref, qint64 length, PdfChainReading chain,
             std::function<const PdfRevisionView*()> rebuilt);

    // More than one reading may be taken: the chain's tables differ, or a row or an object stream is
    // irregular. False for a revision that viewers only rebuild (its rebuilders' readings are judged apart),
    // and where the chain cannot be read by our reader.
    bool irregular();
    // Viewers rebuild the object table: the chain fails, or an object reachable from the catalog through it
    // (or one that cannot be told) is not where its row says.
    bool rebuilds();
    // The first object reachable from the catalog that two readings take differently, and that `previous`
    // (the revision before this one; null when none) does not take the same ways; none when all readings
    // agree. `withRebuilt` counts the rebuilt reading among them even where no viewer needs it (a writer that
    // reads it). Where the readings cannot be told (our reader cannot read an object they reach, or more
    // objects than can be judged), that is a difference unless `previous` could not be told either.
    std::optional<ReadingDifference> newDifference(Readings* previous, bool withRebuilt = false);
    // Where every object on which the readings differ is one that unseenBesideTable lets through against
    // `previous` (the revision before this one): each is read one way by every reader of the stream beside a
    // hybrid table and as `previous` read it by every reader of the table alone. Those objects then; none
    // where the readings differ otherwise (another catalog, a linearized page 1, a difference that cannot be
    // told or more than are kept), agree, or viewers rebuild the object table.
    std::optional<std::vector<PdfObjectId>> differingBesideTableOnly(Readings& previous);
    // The readings cannot be told: our reader cannot read the chain, or an object the readings reach.
    bool cannotBeTold();
    // The chain's cross-reference data is written with syntax our reader refuses (see PdfSyntaxUnexpected).
    bool refusesSyntax();

private:
    struct Base {
        const PdfRevisionView* view = nullptr;
        std::string readers;
    };
    struct Taken {
        PdfTaking taking;
        const Base* base = nullptr;
    };

    void scan();
    // Compares the readings over what they reach from the catalog, the rebuilt one among them when viewers
    // rebuild (or `withRebuilt`).
    void compare(bool withRebuilt);
    bool walk(const std::vector<const Base*>& bases);
    std::vector<Taken> takingsOf(PdfObjectId id, const std::vector<const Base*>& bases) const;
    std::vector<const Base*> comparedBases();
    // Whether this revision takes object `id` the ways `others` are (the same values, each way).
    bool takesAlike(PdfObjectId id, const std::vector<Taken>& others);
    // Object `id` is read one way by every reader that reads the stream beside a hybrid table, and as
    // `previous` read it by those that read the table alone: for them the update's stream never happened,
    // and what the others read is the revision the analysis judges (a hybrid update adding a signature whose
    // field, page and catalog only its stream lists).
    bool unseenBesideTable(PdfObjectId id, Readings& previous);
    static std::string readersOf(const Taken& taken);
    // What two takings of one object that differ are, for the text of a difference.
    static std::string differenceText(const Taken& a, const Taken& b);

    PdfObjectReader& _reader;
    qint64 _startxref;
    qint64 _length;
    PdfChainReading _chain;
    std::function<const PdfRevisionView*()> _rebuiltOf;

    bool _scanned = false;
    // Our reader cannot read the chain's tables or what a row names: no readings are told; `_refused` when
    // for syntax it refuses.
    bool _unreadable = false;
    bool _refused = false;
    bool _irregular = false;
    // The chain fails only for viewers that take nothing but a stream of /Type /XRef for a cross-reference
    // stream: the chain read through such a stream is one reading, the rebuilt table another.
    bool _streamOfAnotherType = false;
    std::vector<Base> _bases;
    std::optional<Base> _rebuilt;
    // A linearized file read as linearized: page 1 as /O names it (0: not so read), and whether the
    // first-page section cannot be read.
    int _linearizedFirstPage = 0;
    bool _linearizedUnreadable = false;

    bool _compared = false;
    bool _comparedWithRebuilt = false;
    // A reachable object's row makes viewers rebuild.
    bool _triggered = false;
    // The readings cannot be told (see newDifference).
    bool _unknown = false;
    std::string _unknownWhy;
    std::vector<ReadingDifference> _differences;
    // More differences than are kept.
    bool _moreDifferences = false;
};

}  // namespace velmora::pdf_revisions
