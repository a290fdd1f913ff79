// The readings viewers may take of one revision of a PDF file (see the header).
#include "signatures/pdf/pdf_readings.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <set>
#include <string_view>

#include "core/utils/work_stop.h"
#include "signatures/pdf/pdf_revisions_parts.h"

namespace velmora::pdf_revisions {

const std::array<ReaderVariation, 13> kReaderVariations = {{
    {ReaderVariationPoint::generationLookup,
     "a reference whose number a later row lists under another generation",
     {"the object by its number", "the older row of its number and generation"},
     {0, 0, 0},
     "a row of a number replaces its older rows whatever their generation; a row of another generation "
     "than 0 makes the readings compared, a reference to another generation read both ways"},
    {ReaderVariationPoint::generationHeader,
     "a reference whose object's row and header carry another generation",
     {"the object its row names", "nothing (the generations disagree)"},
     {1, 0, 0},
     "as a reference to another generation: found by number, and missing"},
    {ReaderVariationPoint::numberTwiceInTable,
     "a number a classic table lists twice (in two subsections)",
     {"the first row", "the last row"},
     {0, 0, 0},
     "a table of each row (chainTables)"},
    {ReaderVariationPoint::numberTwiceInIndex,
     "a number a cross-reference stream's /Index lists twice",
     {"the first row", "the last row"},
     {0, 0, 0},
     "a table of each row (chainTables)"},
    {ReaderVariationPoint::numberTwiceInObjectStream,
     "a number an object stream holds twice, its row naming the first slot",
     {"the slot its row names (the first copy)", "the last copy"},
     {0, 0, 0},
     "each slot a reader may take (PdfRevisionView::takings)"},
    {ReaderVariationPoint::keyTwice,
     "a dictionary key written twice with different values",
     {"the first value", "the last value"},
     {1, 1, 0},
     "both values compared: where they read alike (written alike, or one number spelled two ways) every "
     "reader takes the same; otherwise syntax the reader refuses: the document is refused, a later revision "
     "that writes it read changed"},
    {ReaderVariationPoint::lengthShort,
     "a stream's /Length that ends before its endstream keyword",
     {"the data /Length gives", "the data up to the endstream keyword"},
     {1, 1, 1},
     "none: every renderer reads it one way, and so does the reader (up to the keyword)"},
    {ReaderVariationPoint::endstreamInside,
     "a content stream whose data holds the endstream keyword",
     {"the data /Length gives", "the data up to the endstream keyword"},
     {0, 1, 1},
     "syntax the reader refuses"},
    {ReaderVariationPoint::linearizedFirstPage,
     "a linearized file (its /L the file's length) whose /O names another page than the page tree's first",
     {"page 1 from the page tree", "page 1 from /O"},
     {1, 0, 0},
     "page 1 compared both ways where /L is the revision's length, or the file's as it stands or with blanks "
     "appended"},
    {ReaderVariationPoint::linearizedFirstSection,
     "a linearized file (its /L the file's length) with later updates",
     {"the chain from the last startxref", "the chain from the first-page section"},
     {1, 0, 0},
     "the first-page section's chain is one more reading, where /L is as above"},
    {ReaderVariationPoint::bytesBeforeHeader,
     "bytes before %PDF-",
     {"the file as written", "nothing (the file is not opened)"},
     {0, 0, 1},
     "the reader reads no file that does not begin with %PDF- (the full library's reading, the analysis "
     "judging it as the whole)"},
    {ReaderVariationPoint::hybridTable,
     "a classic table and the cross-reference stream beside it (/XRefStm) listing one number otherwise",
     {"the table's row", "the stream's row"},
     {0, 0, 0},
     "a table alone, the stream's rows over the table's, the table's rows in use over the stream's "
     "(chainTables)"},
    {ReaderVariationPoint::objectStreamStrict,
     "an object stream without /Type /ObjStm",
     {"its objects", "nothing (the file is not opened)"},
     {0, 0, 1},
     "the stream read strictly (rejected) and leniently (PdfRevisionView::takings)"},
}};

namespace {

using Kind = PdfTaking::Kind;

// The readers of a hybrid section that read its table without the stream beside it (see
// PdfObjectReader::chainTables).
constexpr std::string_view kTableAloneReaders = "readers that read a table without the stream beside it";

// The differences kept of one revision: enough to tell the new ones from those of the revision before.
constexpr std::size_t kMaxDifferences = 64;

constexpr const char* kLinearizedReaders = "readers that read a linearized file from its first-page section";

// The first page of the page tree `catalog` names, following each node's first kid; none when there is none.
std::optional<PdfObjectId> firstPageOf(const PdfObject& catalog) {
    PdfObject node = catalog.getKey("/Pages");
    for (int depth = 0; depth < kMaxDepth && node.isIndirect() && node.isDictionary(); ++depth) {
        const PdfObject type = node.getKey("/Type");
        if (type.isName() && type.getName() == "/Page") return node.getObjGen();
        const PdfObject kids = node.getKey("/Kids");
        if (!kids.isArray() || kids.getArrayNItems() == 0) return std::nullopt;
        node = kids.getArrayItem(0);
    }
    return std::nullopt;
}

std::uint64_t keyOf(PdfObjectId id) {
    return (std::uint64_t(std::uint32_t(id.number)) << 20) ^ std::uint64_t(std::uint32_t(id.generation));
}

// Keys whose values no viewer draws or acts on when it opens the file: the structure tree and what ties
// pages, annotations and content to it, metadata, outlines and page labels. Readings that differ there
// alone show the same document; a revision that changes them is judged as any other change.
bool notDrawn(std::string_view key) {
    static constexpr std::string_view keys[] = {"/StructTreeRoot", "/StructParents", "/StructParent",
                                                "/Metadata",       "/MarkInfo",      "/Outlines",
                                                "/PageLabels"};
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// The objects `value` names, inside its dictionaries and arrays (a stream's dictionary included), bar those
// named only under keys no viewer draws.
void namedBy(const PdfObject& value, std::vector<PdfObjectId>& out, int depth) {
    if (depth > kMaxDepth) throw PdfReaderUnexpected("values nested too deep to be walked");
    if (value.isStream()) return namedBy(value.getDict(), out, depth + 1);
    if (value.isDictionary()) {
        for (const auto& [key, item] : value.getEntries()) {
            if (notDrawn(key)) continue;
            if (item.isIndirect())
                out.push_back(item.getObjGen());
            else
                namedBy(item, out, depth + 1);
        }
    } else if (value.isArray()) {
        for (const PdfObject& item : value.getArrayAsVector()) {
            if (item.isIndirect())
                out.push_back(item.getObjGen());
            else
                namedBy(item, out, depth + 1);
        }
    }
}

bool sameDrawn(const PdfObject& a, const PdfObject& b, int depth);

bool sameDrawnItem(const PdfObject& a, const PdfObject& b, int depth) {
    if (a.isIndirect() || b.isIndirect())
        return a.isIndirect() && b.isIndirect() && a.getObjGen() == b.getObjGen();
    return sameDrawn(a, b, depth + 1);
}

bool sameDrawnDictionary(const PdfObject& a, const PdfObject& b, int depth, std::string_view ignored = {}) {
    std::set<std::string> keys = a.getKeys();
    const std::set<std::string> other = b.getKeys();
    keys.insert(other.begin(), other.end());
    for (const std::string& key : keys) {
        if (key == ignored || notDrawn(key)) continue;
        if (!sameDrawnItem(a.getKey(key), b.getKey(key), depth)) return false;
    }
    return true;
}

// Two values as sameValue compares them, bar the keys no viewer draws, at any depth.
bool sameDrawn(const PdfObject& a, const PdfObject& b, int depth) {
    if (depth > kMaxDepth) return false;
    if (a.isDictionary() && b.isDictionary()) return sameDrawnDictionary(a, b, depth);
    if (a.isStream() && b.isStream())
        return sameDrawnDictionary(a.getDict(), b.getDict(), depth, "/Length") && sameRawData(a, b);
    if (a.isArray() && b.isArray()) {
        const int size = a.getArrayNItems();
        if (size != b.getArrayNItems()) return false;
        for (int i = 0; i < size; ++i)
            if (!sameDrawnItem(a.getArrayItem(i), b.getArrayItem(i), depth)) return false;
        return true;
    }
    return sameValue(a, b, depth);
}

// Whether two takings of one object read alike: the same place, both nothing (an object whose value is null
// reads as nothing), or the same value.
bool alike(const PdfTaking& a, const PdfTaking& b) {
    if (a.unreadable || b.unreadable) return a.where == b.where && a.where.first >= 0;
    if (a.kind == Kind::missing || b.kind == Kind::missing) {
        const PdfTaking& other = a.kind == Kind::missing ? b : a;
        return other.kind == Kind::missing || other.object.isNull();
    }
    if (a.where == b.where && a.where.first >= 0) return true;
    return sameDrawn(a.object, b.object, 0);
}

}  // namespace

Readings::Readings(PdfObjectReader& reader, qint64 startxref, qint64 length, PdfChainReading chain,
                   std::function<const PdfRevisionView*()> rebuilt)
    : _reader(reader),
      _startxref(startxref),
      _length(length),
      _chain(chain),
      _rebuiltOf(std::move(rebuilt)) {}

void Readings::scan() {
    if (_scanned) return;
    _scanned = true;
    if (_chain == PdfChainReading::fails) {
        // A chain that names a stream of another /Type where a section should be: strict viewers rebuild the
        // table, others follow the chain through it. Both are readings then.
        try {
            for (auto& [view, readers] : _reader.chainTables(_startxref, _length, true))
                _bases.push_back(Base{view,
                                      "readers that take a stream of another /Type for a cross-reference "
                                      "section" +
                                          (readers.empty() ? std::string() : ", " + readers)});
            _streamOfAnotherType = true;
            _irregular = true;
        } catch (const PdfReaderUnexpected&) {
            _bases.clear();
        }
        return;
    }
    if (_chain != PdfChainReading::reads) return;
    try {
        for (auto& [view, readers] : _reader.chainTables(_startxref, _length))
            _bases.push_back(Base{view, std::move(readers)});
        _irregular = _bases.size() > 1;
        // A linearized file whose /L is this revision's length (or, for the file as it stands, one it reaches
        // once blanks are appended): some viewers read it from the cross-reference section after its first
        // object, and take page 1 from /O.
        const std::optional<PdfLinearization> linearized = _reader.linearization();
        if (linearized && (linearized->length == _length ||
                           (_length == _reader.fileLength() && linearized->length > _length))) {
            _irregular = true;
            _linearizedFirstPage = linearized->firstPage;
            if (linearized->firstSection != _startxref) {
                try {
                    for (auto& [view, readers] : _reader.chainTables(linearized->firstSection, _length))
                        _bases.push_back(Base{view, std::string(kLinearizedReaders) +
                                                        (readers.empty() ? std::string() : ", " + readers)});
                } catch (const PdfReaderUnexpected&) {
                    _linearizedUnreadable = true;
                }
            }
        }
        // One pass over each table: a row that every reader takes one way, found, is regular. A row of
        // another generation than 0 is compared too: viewers look objects up by number.
        for (const Base& base : _bases) {
            for (const auto& [id, entry] : base.view->table()) {
                if (id.generation != 0) _irregular = true;
                bool oneWay = false;
                try {
                    oneWay = base.view->takenOneWay(id);
                } catch (const PdfReaderUnexpected&) {
                    // An object stream that cannot be decoded: compared below, where it is reached.
                }
                if (oneWay) continue;
                _irregular = true;
            }
        }
    } catch (const PdfReaderUnexpected& e) {
        _unreadable = true;
        _refused = dynamic_cast<const PdfSyntaxUnexpected*>(&e) != nullptr;
        _irregular = false;
        _bases.clear();
    }
}

bool Readings::refusesSyntax() {
    scan();
    return _chain == PdfChainReading::refused || (_unreadable && _refused);
}

bool Readings::cannotBeTold() {
    scan();
    if (_chain == PdfChainReading::unknown || _chain == PdfChainReading::refused || _unreadable) return true;
    if (!_irregular) return false;
    compare(false);
    return _unknown;
}

bool Readings::irregular() {
    scan();
    return _irregular;
}

bool Readings::rebuilds() {
    if (_chain == PdfChainReading::fails) return true;
    scan();
    if (!_irregular) return false;
    compare(false);
    // A reachable object that cannot be told may be one whose row fails: as viewers that fetch it, rebuild.
    return _triggered || _unknown;
}

std::vector<Readings::Taken> Readings::takingsOf(PdfObjectId id,
                                                 const std::vector<const Base*>& bases) const {
    std::vector<Taken> all;
    for (const Base* base : bases)
        for (PdfTaking& taking : base->view->takings(id)) all.push_back(Taken{std::move(taking), base});
    return all;
}

std::string Readings::readersOf(const Taken& taken) {
    const std::string& base = taken.base->readers;
    if (!*taken.taking.readers)
        return base.empty() ? std::string("readers that follow the cross-reference chain") : base;
    return base.empty() ? std::string(taken.taking.readers) : base + ", " + taken.taking.readers;
}

std::string Readings::differenceText(const Taken& a, const Taken& b) {
    const bool aMissing =
        a.taking.kind == Kind::missing || (!a.taking.unreadable && a.taking.object.isNull());
    const bool bMissing =
        b.taking.kind == Kind::missing || (!b.taking.unreadable && b.taking.object.isNull());
    if (aMissing != bMissing)
        return "missing for " + readersOf(aMissing ? a : b) + " and found by " + readersOf(aMissing ? b : a);
    return "read one way by " + readersOf(a) + " and another by " + readersOf(b);
}

std::vector<const Readings::Base*> Readings::comparedBases() {
    std::vector<const Base*> bases;
    for (const Base& base : _bases) bases.push_back(&base);
    if (_rebuilt) bases.push_back(&*_rebuilt);
    return bases;
}

bool Readings::walk(const std::vector<const Base*>& bases) {
    _differences.clear();
    _moreDifferences = false;
    // The catalogs the readings take.
    std::optional<PdfObjectId> catalog;
    std::deque<PdfObjectId> pending;
    std::unordered_set<std::uint64_t> seen;
    for (const Base* base : bases) {
        const PdfObject root = base->view->trailer().getKey("/Root");
        if (!root.isIndirect()) {
            _differences.push_back({PdfObjectId{}, readersOf(Taken{{}, base}) + " find no catalog"});
            return true;
        }
        if (catalog && *catalog != root.getObjGen()) {
            _differences.push_back({PdfObjectId{}, "the trailers readers take name different catalogs (" +
                                                       readersOf(Taken{{}, base}) + " take object " +
                                                       std::to_string(root.getObjGen().number) + ")"});
            return true;
        }
        catalog = root.getObjGen();
    }
    if (!catalog) return true;
    pending.push_back(*catalog);
    seen.insert(keyOf(*catalog));
    // A linearized file's page 1: the page tree's first page for viewers that follow it, object /O for those
    // that take it from the linearization dictionary.
    // (A difference of the file as a whole: no revision before excuses it.)
    if (_linearizedFirstPage > 0) {
        const PdfObjectId fromO{_linearizedFirstPage, 0};
        for (const Base* base : bases) {
            const PdfObject root = base->view->trailer().getKey("/Root");
            const std::optional<PdfObjectId> first = firstPageOf(root);
            if (first && *first == fromO) continue;
            if (first && sameValue(base->view->object(*first), base->view->object(fromO), 0)) continue;
            _differences.push_back(
                {PdfObjectId{},
                 "page 1 is " + (first ? "object " + std::to_string(first->number) : std::string("no page")) +
                     " for readers that follow the page tree and object " + std::to_string(fromO.number) +
                     " for readers that take it from a linearized file's /O"});
            break;
        }
        if (seen.insert(keyOf(fromO)).second) pending.push_back(fromO);
    }
    bool triggered = false;
    std::vector<PdfObjectId> named;
    while (!pending.empty()) {
        if (seen.size() > kMaxWalked) {
            _unknown = true;
            _unknownWhy = "more objects than can be judged";
            return triggered;
        }
        pollWorkStop();
        const PdfObjectId id = pending.front();
        pending.pop_front();
        const std::vector<Taken> takings = takingsOf(id, bases);
        const Taken* first = nullptr;
        bool differs = false;
        for (const Taken& taken : takings) {
            if (taken.taking.kind == Kind::rebuilds) {
                triggered = true;
                continue;
            }
            // A value that cannot be read, each reader reads its own way.
            if (taken.taking.unreadable && !differs) {
                differs = true;
                if (_differences.size() < kMaxDifferences)
                    _differences.push_back(
                        {id, "unreadable for " + readersOf(taken) + ", which each read it their own way"});
                else
                    _moreDifferences = true;
            }
            if (!first) {
                first = &taken;
            } else if (!differs && !alike(first->taking, taken.taking)) {
                differs = true;
                if (_differences.size() < kMaxDifferences)
                    _differences.push_back({id, differenceText(*first, taken)});
                else
                    _moreDifferences = true;
            }
        }
        for (const Taken& taken : takings) {
            if (taken.taking.kind != Kind::found || taken.taking.unreadable) continue;
            named.clear();
            namedBy(taken.taking.object, named, 0);
            for (const PdfObjectId& next : named)
                if (next.number > 0 && seen.insert(keyOf(next)).second) pending.push_back(next);
        }
    }
    return triggered;
}

void Readings::compare(bool withRebuilt) {
    scan();
    if (_compared && (_comparedWithRebuilt || !withRebuilt)) return;
    _compared = true;
    _comparedWithRebuilt = withRebuilt;
    _unknown = false;
    _rebuilt.reset();
    try {
        if (_unreadable || _bases.empty()) {
            _unknown = true;
            _unknownWhy = "its cross-reference data cannot be read";
            return;
        }
        if (_linearizedUnreadable) {
            _unknown = true;
            _unknownWhy = "the first-page section of a linearized file cannot be read";
            return;
        }
        std::vector<const Base*> bases = comparedBases();
        _triggered = walk(bases) || _streamOfAnotherType;
        if (!_triggered && !withRebuilt) return;
        // Viewers rebuild: their reading is one more, and each object read through the chain before they
        // rebuild stays one way to take it.
        const PdfRevisionView* rebuilt = _rebuiltOf ? _rebuiltOf() : nullptr;
        if (!rebuilt) {
            _differences.insert(_differences.begin(),
                                {PdfObjectId{}, "readers that rebuild the object table find no catalog"});
            return;
        }
        _rebuilt = Base{rebuilt, "readers that rebuild the object table"};
        walk(comparedBases());
    } catch (const PdfReaderUnexpected& e) {
        _unknown = true;
        _unknownWhy = std::string("an object cannot be read (") + e.what() + ")";
    }
}

bool Readings::takesAlike(PdfObjectId id, const std::vector<Taken>& others) {
    scan();
    std::vector<const Base*> bases;
    if (_chain == PdfChainReading::fails && !_streamOfAnotherType) {
        const PdfRevisionView* rebuilt = _rebuiltOf ? _rebuiltOf() : nullptr;
        if (!rebuilt) return false;
        if (!_rebuilt) _rebuilt = Base{rebuilt, "readers that rebuild the object table"};
        bases.push_back(&*_rebuilt);
    } else {
        if (_unreadable || _bases.empty()) return false;
        if (rebuilds()) compare(false);
        bases = comparedBases();
    }
    const std::vector<Taken> own = takingsOf(id, bases);
    const auto covered = [](const std::vector<Taken>& these, const std::vector<Taken>& those) {
        for (const Taken& taken : these) {
            if (taken.taking.kind == Kind::rebuilds) continue;
            const bool found = std::any_of(those.begin(), those.end(), [&](const Taken& other) {
                return other.taking.kind != Kind::rebuilds && alike(taken.taking, other.taking);
            });
            if (!found) return false;
        }
        return true;
    };
    return covered(own, others) && covered(others, own);
}

bool Readings::unseenBesideTable(PdfObjectId id, Readings& previous) {
    std::vector<Taken> tableAlone;
    std::vector<Taken> others;
    for (Taken& taken : takingsOf(id, comparedBases())) {
        if (taken.taking.kind == Kind::rebuilds || taken.taking.unreadable) return false;
        const bool alone = taken.base->readers.find(kTableAloneReaders) != std::string::npos;
        (alone ? tableAlone : others).push_back(std::move(taken));
    }
    if (tableAlone.empty() || others.empty()) return false;
    for (const Taken& taken : others)
        if (!alike(taken.taking, others.front().taking)) return false;
    return previous.takesAlike(id, tableAlone);
}

std::optional<std::vector<PdfObjectId>> Readings::differingBesideTableOnly(Readings& previous) {
    if (refusesSyntax() || _chain != PdfChainReading::reads || _unreadable || !_irregular)
        return std::nullopt;
    compare(false);
    if (_unknown || _moreDifferences || _triggered || _differences.empty()) return std::nullopt;
    std::vector<PdfObjectId> objects;
    try {
        for (const ReadingDifference& difference : _differences) {
            if (difference.object.number <= 0 || !unseenBesideTable(difference.object, previous))
                return std::nullopt;
            objects.push_back(difference.object);
        }
    } catch (const PdfReaderUnexpected&) {
        return std::nullopt;
    }
    return objects;
}

std::optional<ReadingDifference> Readings::newDifference(Readings* previous, bool withRebuilt) {
    // Cross-reference data written with syntax our reader refuses: viewers read it each their own way, so no
    // reading of it can be taken for theirs (unless none of the revision before could be either).
    if (refusesSyntax()) {
        if (previous && previous->cannotBeTold()) return std::nullopt;
        return ReadingDifference{PdfObjectId{},
                                 "its cross-reference data is written with syntax that readers "
                                 "read each their own way"};
    }
    // A revision viewers only rebuild reads one way here (its rebuilders' ways are judged apart), and one
    // whose chain our reader cannot read otherwise is read as the full library reads it.
    if (_chain == PdfChainReading::unknown) return std::nullopt;
    if (_chain == PdfChainReading::fails && !_streamOfAnotherType) return std::nullopt;
    if (_unreadable) return std::nullopt;
    if (!_irregular && !withRebuilt) return std::nullopt;
    compare(withRebuilt);
    const auto unknownBefore = [&] {
        if (!previous) return false;
        previous->scan();
        if (!previous->_irregular) return false;
        previous->compare(false);
        return previous->_unknown;
    };
    if (_unknown) {
        if (unknownBefore()) return std::nullopt;
        return ReadingDifference{
            PdfObjectId{}, "readers may read it more than one way, which cannot be told: " + _unknownWhy};
    }
    try {
        for (const ReadingDifference& difference : _differences) {
            if (previous && difference.object.number > 0 &&
                previous->takesAlike(difference.object, takingsOf(difference.object, comparedBases())))
                continue;
            if (previous && difference.object.number > 0 && unseenBesideTable(difference.object, *previous))
                continue;
            return difference;
        }
    } catch (const PdfReaderUnexpected& e) {
        return ReadingDifference{PdfObjectId{}, std::string("readers may read it more than one way, which "
                                                            "cannot be told: an object cannot be read (") +
                                                    e.what() + ")"};
    }
    if (_moreDifferences)
        return ReadingDifference{PdfObjectId{},
                                 "readers may read it more than one way, in more objects than can be judged"};
    return std::nullopt;
}

}  // namespace velmora::pdf_revisions
