// The readings viewers may take of one revision of a PDF file (see the header).
#include "signatures/pdf/pdf_readings.h"

#include <algorithm>
#include <deque>

#include "core/utils/work_stop.h"
#include "signatures/pdf/pdf_revisions_parts.h"

namespace velmora::pdf_revisions {

namespace {

using Kind = PdfTaking::Kind;

// The differences kept of one revision: enough to tell the new ones from those of the revision before.
constexpr std::size_t kMaxDifferences = 64;

std::uint64_t keyOf(PdfObjectId id) {
    return (std::uint64_t(std::uint32_t(id.number)) << 20) ^ std::uint64_t(std::uint32_t(id.generation));
}

// The objects `value` names, inside its dictionaries and arrays (a stream's dictionary included).
void namedBy(const PdfObject& value, std::vector<PdfObjectId>& out, int depth) {
    if (depth > kMaxDepth) throw PdfReaderUnexpected("values nested too deep to be walked");
    if (value.isStream()) return namedBy(value.getDict(), out, depth + 1);
    if (value.isDictionary()) {
        for (const auto& [key, item] : value.getEntries()) {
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

// Whether two takings of one object read alike: the same place, both nothing (an object whose value is null
// reads as nothing), or the same value.
bool alike(const PdfTaking& a, const PdfTaking& b) {
    if (a.unreadable || b.unreadable) return a.where == b.where && a.where.first >= 0;
    if (a.kind == Kind::missing || b.kind == Kind::missing) {
        const PdfTaking& other = a.kind == Kind::missing ? b : a;
        return other.kind == Kind::missing || other.object.isNull();
    }
    if (a.where == b.where && a.where.first >= 0) return true;
    return sameValue(a.object, b.object, 0);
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
        // One pass over each table: a row that every reader takes one way, found, is regular.
        for (const Base& base : _bases) {
            for (const auto& [id, entry] : base.view->table()) {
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
