// The revisions of a PDF and the changes after a signed one, read with our own reader and with qpdf, from
// the first call that asks. The three jobs are each in a file of their own (see pdf_revisions_parts.h):
// reading the revisions, walking the roles of a revision's objects, and judging what a later revision
// changed. Here they are tied together: the states qpdf reads of each revision, what is kept of them, and
// the interface's methods.
#include "signatures/pdf/pdf_revisions.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <qpdf/QPDFExc.hh>

#include "core/utils/work_stop.h"
#include "signatures/pdf/pdf_bytes.h"
#include "signatures/pdf/pdf_readings.h"
#include "signatures/pdf/pdf_revisions_parts.h"

namespace velmora {

namespace pdf_revisions {

namespace {

// Cleared by tests that read revisions with qpdf alone.
std::atomic<bool> ownReaderUsed{true};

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

}  // namespace

// ----- The revisions of one file: reading, roles and verdicts together -----
struct FileRevisions {
    // The state of the document at the end of one revision.
    struct State {
        // A copy of the revision's bytes with a tail that gives qpdf an object table of our own, or makes it
        // rebuild one, when the revision's own cross-reference chain is broken.
        QByteArray rebuiltBytes;
        // The number of the cross-reference stream that table of our own is written as (0: none): no object
        // of the file.
        int tableNumber = 0;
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
    // Whether none can follow each revision's own chain, by marker index, once asked.
    std::map<int, bool> ownChainFailures;
    // Our own reader of the revisions, until it meets anything it does not expect; then qpdf reads them.
    std::unique_ptr<ReaderRevisions> reader;
    bool readerFailed = false;
    // The whole file as viewers rebuild its object table, read by qpdf, once asked (see wholeRebuilt).
    std::unique_ptr<State> rebuilt;
    bool rebuiltTried = false;
    bool rebuiltByRules = false;
    std::optional<FoundObjects> found;
    // What a /Length that names an object gives, as the markers are looked for (see lengthsForMarkers).
    std::map<std::pair<int, int>, std::vector<qint64>> markerLengths;
    std::optional<const PdfRevisionView*> markerView;
    // The first bytes of the file as viewers rebuild its object table, read by our own reader, by their
    // length: what was read (the view is null when no trailer names a catalog, or the reader cannot tell).
    struct RebuiltAt {
        const PdfRevisionView* view = nullptr;
        bool unexpected = false;
        WrittenObjects written;
        std::string entries;
    };
    std::map<qint64, RebuiltAt> rebuiltViews;
    std::optional<std::map<std::pair<int, int>, std::vector<qint64>>> integers;
    // Values read apart from any table by our own reader, kept while what was judged through them is.
    std::vector<std::unique_ptr<PdfLooseValue>> looseValues;

    // What the analysis tells: its signatures, and what a later signature value is (with where the file's
    // PDF header lies, from which `bytes` begin).
    std::vector<PdfSignatureAt> signatures;
    GivenValueCheck valueCheck;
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
        if (!reader) {
            ReaderRevisions::Rebuilding rebuilding;
            rebuilding.chainFails = [this] { return viewersRebuild(); };
            rebuilding.ownChainFails = [this](int index) { return ownChainFails(index); };
            rebuilding.view = [this](qint64 length) {
                const RebuiltAt& read = rebuiltAt(length);
                if (read.unexpected) throw PdfReaderUnexpected("a file rebuilt that the reader cannot read");
                return read.view;
            };
            rebuilding.readings = [this](std::vector<ChangedObject<PdfObject>>& list,
                                         const PdfRevisionView& before, const PdfRevisionView& after,
                                         qint64 start, qint64 length) {
                addRebuiltReadings<PdfObject>(list, ownReading(before, after), bytes, foundObjects(), start,
                                              length, objectBodiesOf());
            };
            reader =
                std::make_unique<ReaderRevisions>(bytes, sections(), allMarkers(), std::move(rebuilding));
        }
        return reader.get();
    }
    void refuseOwnReader() {
        readerFailed = true;
        // What was read through it goes with it.
        ownRoles.clear();
        ownVerdicts.clear();
        looseValues.clear();
        reader.reset();
    }

    const std::vector<Marker>& allMarkers() {
        if (!markersFound) {
            markers = findMarkers(
                bytes, [this]() -> const auto& { return objectBodiesOf(); });
            if (documentEnd) addDocumentEnd(*documentEnd);
            markersFound = true;
        }
        return markers;
    }

    // Where the bodies of the file's objects lie, as a reader that walks from one object to the next finds
    // them (see objectBodies), once asked.
    std::optional<std::vector<std::pair<qint64, qint64>>> bodies;
    const std::vector<std::pair<qint64, qint64>>& objectBodiesOf() {
        if (!bodies)
            bodies = objectBodies(
                bytes, [this](int number, int generation) { return lengthsForMarkers(number, generation); });
        return *bodies;
    }

    // Where the document a writer appended an update to ends (see PdfRevisions::firstChangeByUpdate), when
    // no marker ends there: a revision of its own ends there, read through the section the last startxref
    // before it names, or as viewers rebuild it where that names none.
    std::optional<qint64> documentEnd;

    // The marker whose end lies within blank bytes of `length`; -1 when none does.
    int markerNear(qint64 length) {
        const std::vector<Marker>& all = allMarkers();
        for (std::size_t i = all.size(); i-- > 0;)
            if (blank(std::min(all[i].end, length), std::max(all[i].end, length))) return static_cast<int>(i);
        return -1;
    }

    void addDocumentEnd(qint64 length) {
        for (const Marker& marker : markers)
            if (blank(std::min(marker.end, length), std::max(marker.end, length))) return;
        Marker end;
        end.end = length;
        const qsizetype keyword = length >= 9 ? bytes.lastIndexOf("startxref", length - 9) : -1;
        if (keyword >= 0) {
            qint64 at = keyword + 9;
            while (at < length && isPdfWhitespace(bytes.at(at))) ++at;
            const qint64 digits = at;
            while (at < length && at - digits < 18 && isPdfDigit(bytes.at(at))) ++at;
            if (at > digits) end.startxref = bytes.mid(digits, at - digits).toLongLong();
        }
        end.usable = end.startxref >= 0 && namesCrossReference(bytes, end.startxref, length);
        const auto after = std::find_if(markers.begin(), markers.end(),
                                        [length](const Marker& marker) { return marker.end > length; });
        markers.insert(after, end);
    }

    // What a stream's /Length that names an object gives, for finding where the file's objects end before its
    // revisions are known: through the table of the file's last revision, as a reader that follows its chain
    // reads it, or as viewers rebuild it where none can follow the chain; failing both, what the objects that
    // hold a plain integer under that number give.
    std::vector<qint64> lengthsForMarkers(int number, int generation) {
        const auto key = std::make_pair(number, generation);
        const auto known = markerLengths.find(key);
        if (known != markerLengths.end()) return known->second;
        std::vector<qint64> lengths;
        if (!markerView) {
            markerView = nullptr;
            try {
                markerView = &sections().latest();
            } catch (const PdfReaderUnexpected&) {
                if (chainFromLastStartxref() == PdfChainReading::fails)
                    markerView = rebuiltAt(bytes.size()).view;
            }
        }
        if (*markerView) {
            try {
                const PdfObject value = (*markerView)->object({number, generation});
                if (value.isInteger()) lengths.push_back(value.getIntValue());
            } catch (const PdfReaderUnexpected&) {
            }
        }
        if (lengths.empty()) {
            if (!integers) integers = plainIntegers(bytes);
            const auto plain = integers->find(key);
            if (plain != integers->end()) lengths = plain->second;
        }
        return markerLengths.emplace(key, std::move(lengths)).first->second;
    }

    const RebuiltAt& rebuiltAt(qint64 length) {
        auto known = rebuiltViews.find(length);
        if (known == rebuiltViews.end()) {
            known = rebuiltViews.emplace(length, RebuiltAt()).first;
            RebuiltAt& read = known->second;
            try {
                read.view = rebuiltRevisionOf(sections(), bytes, foundObjects(), length, &read.written,
                                              &read.entries);
            } catch (const PdfReaderUnexpected&) {
                read.view = nullptr;
                read.unexpected = true;
            }
        }
        return known->second;
    }

    // How our own reader reads a revision read as viewers rebuild it (`after`), for the other readings it is
    // judged by.
    RebuiltReading<PdfObject> ownReading(const PdfRevisionView& before, const PdfRevisionView& after) {
        RebuiltReading<PdfObject> reading;
        reading.takenFor = [&after](int number) -> std::optional<Taken> {
            const PdfTable& table = after.table();
            const auto entry = table.lower_bound({number, 0});
            if (entry == table.end() || entry->first.number != number) return std::nullopt;
            if (entry->second.type == 1) return Taken{entry->second.offset, entry->first.generation, 0};
            const auto container = table.lower_bound({entry->second.stream, 0});
            const bool placed = container != table.end() && container->first.number == entry->second.stream &&
                                container->second.type == 1;
            return Taken{placed ? container->second.offset : -1, entry->first.generation,
                         entry->second.stream};
        };
        reading.sameValueAs = [&after](qint64 start, qint64, PdfObjectId id) {
            const PdfLooseValue value(after, start);
            return sameValue(value.object(), after.object(id), 0);
        };
        reading.lengthsOf = [&after](int number, int generation) -> std::vector<qint64> {
            const PdfObject value = after.object({number, generation});
            if (value.isInteger()) return {value.getIntValue()};
            return {};
        };
        reading.membersOf = [&after](PdfObjectId container) { return objectStreamMembers(after, container); };
        reading.irregularity = [&after](PdfObjectId container) -> std::optional<std::string> {
            if (after.readsObjectStreamStrictly(container)) return std::nullopt;
            return "the strictest reader rejects it";
        };
        reading.objectOf = [&after](PdfObjectId id) { return after.object(id); };
        reading.dictionaryAt = [this, &after](qint64 start, qint64) {
            looseValues.push_back(std::make_unique<PdfLooseValue>(after, start));
            return looseValues.back()->object();
        };
        reading.beforeTrailer = before.trailer();
        reading.afterTrailer = after.trailer();
        return reading;
    }

    // How qpdf reads a revision read as viewers rebuild it (`after`), for the other readings it is judged by.
    RebuiltReading<Handle> qpdfReading(State& before, State& after) {
        RebuiltReading<Handle> reading;
        reading.takenFor = [&after](int number) -> std::optional<Taken> {
            if (number == after.tableNumber) return std::nullopt;
            const auto entry = after.table.lower_bound(QPDFObjGen(number, 0));
            if (entry == after.table.end() || entry->first.getObj() != number) return std::nullopt;
            if (entry->second.getType() == 1)
                return Taken{entry->second.getOffset(), entry->first.getGen(), 0};
            if (entry->second.getType() != 2) return std::nullopt;
            const int stream = entry->second.getObjStreamNumber();
            const auto container = after.table.lower_bound(QPDFObjGen(stream, 0));
            const bool placed = container != after.table.end() && container->first.getObj() == stream &&
                                container->second.getType() == 1;
            return Taken{placed ? container->second.getOffset() : -1, entry->first.getGen(), stream};
        };
        reading.sameValueAs = [this, &after](qint64 start, qint64 end, QPDFObjGen id) {
            try {
                Handle value = Handle::parse(after.pdf.get(),
                                             std::string(bytes.constData() + start, std::size_t(end - start)),
                                             "another definition");
                return sameValue(value, after.pdf->getObjectByObjGen(id), 0);
            } catch (const std::exception&) {
                return false;
            }
        };
        reading.lengthsOf = [&after](int number, int generation) -> std::vector<qint64> {
            try {
                Handle value = after.pdf->getObjectByObjGen(QPDFObjGen(number, generation));
                if (value.isInteger()) return {value.getIntValue()};
            } catch (const std::exception&) {
            }
            return {};
        };
        reading.membersOf = [&after](QPDFObjGen container) {
            return objectStreamMembers(*after.pdf, container);
        };
        reading.irregularity = [&after](QPDFObjGen container) {
            return objectStreamIrregularity(*after.pdf, container);
        };
        reading.objectOf = [&after](QPDFObjGen id) { return after.pdf->getObjectByObjGen(id); };
        reading.dictionaryAt = [this, &after](qint64 start, qint64 end) {
            return Handle::parse(after.pdf.get(),
                                 std::string(bytes.constData() + start, std::size_t(end - start)), "trailer");
        };
        reading.beforeTrailer = before.pdf->getTrailer();
        reading.afterTrailer = after.pdf->getTrailer();
        return reading;
    }

    // Where the revision closed by marker `index` ends (-1: the whole file).
    qint64 endOf(int index) { return index < 0 ? bytes.size() : allMarkers()[std::size_t(index)].end; }

    // Every object definition and trailer of the file a viewer that rebuilds the object table may find.
    const FoundObjects& foundObjects() {
        if (!found) found = findObjects(bytes);
        return *found;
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

    // An object reachable from the catalog that the readings viewers may take of a later revision (closed by
    // marker `index`, its own bytes at `span`) take differently, where those of the revision before it (the
    // one ending where `span` starts) did not.
    std::map<std::pair<int, qint64>, std::optional<PdfAmbiguousEntry>> readingDifferences;
    std::optional<PdfAmbiguousEntry> differenceIn(int index, const RevisionSpan& span) {
        const auto key = std::make_pair(index, span.start);
        auto known = readingDifferences.find(key);
        if (known == readingDifferences.end()) {
            std::optional<PdfAmbiguousEntry> found;
            Readings& now = readingsOfMarker(index);
            if (now.irregular() || now.refusesSyntax()) {
                const int before = markerEndingAt(span.start);
                if (const std::optional<ReadingDifference> difference =
                        now.newDifference(before >= 0 ? &readingsOfMarker(before) : nullptr))
                    found = PdfAmbiguousEntry{difference->object.number, difference->object.generation,
                                              difference->what};
            }
            known = readingDifferences.emplace(key, std::move(found)).first;
        }
        return known->second;
    }

    // The readings viewers may take of the revision closed by marker `index` (-1: the whole file, read from
    // its last startxref), once asked.
    std::map<int, std::unique_ptr<Readings>> readings;
    Readings& readingsOfMarker(int index) {
        auto known = readings.find(index);
        if (known != readings.end()) return *known->second;
        qint64 startxref = -1;
        qint64 length = bytes.size();
        PdfChainReading chain = PdfChainReading::fails;
        if (index >= 0) {
            const Marker& marker = allMarkers()[std::size_t(index)];
            startxref = marker.startxref;
            length = marker.end;
            chain = sections().chainFrom(startxref, length);
        } else {
            chain = chainFromLastStartxref();
            const qsizetype keyword = bytes.lastIndexOf("startxref");
            if (keyword >= 0) {
                qint64 at = keyword + 9;
                while (at < bytes.size() && isPdfWhitespace(bytes.at(at))) ++at;
                const qint64 digits = at;
                while (at < bytes.size() && at - digits < 18 && isPdfDigit(bytes.at(at))) ++at;
                if (at > digits) startxref = bytes.mid(digits, at - digits).toLongLong();
            }
            if (startxref < 0 && chain == PdfChainReading::reads) chain = PdfChainReading::unknown;
        }
        auto made = std::make_unique<Readings>(sections(), startxref, length, chain, [this, length] {
            const RebuiltAt& read = rebuiltAt(length);
            if (read.unexpected) throw PdfReaderUnexpected("a file rebuilt that the reader cannot read");
            return read.view;
        });
        return *readings.emplace(index, std::move(made)).first->second;
    }

    PdfChainReading chainFromLastStartxref() {
        if (!chainReading) chainReading = sections().chainFromLastStartxref();
        return *chainReading;
    }

    // Whether a viewer of the revision closed by marker `index` rebuilds its object table: it cannot follow
    // that revision's own chain (its startxref, or a /Prev on it, names no section), or the chain gives an
    // object it fetches (one reachable from the catalog) a place where it does not begin.
    bool ownChainFails(int index) {
        if (index < 0) return false;
        auto known = ownChainFailures.find(index);
        if (known == ownChainFailures.end()) {
            const Marker& marker = allMarkers()[std::size_t(index)];
            const bool fails = sections().chainFrom(marker.startxref, marker.end) == PdfChainReading::fails ||
                               (marker.usable && readingsOfMarker(index).rebuilds());
            known = ownChainFailures.emplace(index, fails).first;
        }
        return known->second;
    }

    // Whether viewers rebuild the object table of the whole file (see PdfRevisions::rebuiltByViewers).
    std::optional<bool> wholeFileRebuilt;
    bool viewersRebuild() {
        if (!wholeFileRebuilt) {
            wholeFileRebuilt =
                chainFromLastStartxref() == PdfChainReading::fails || readingsOfMarker(-1).rebuilds();
        }
        return *wholeFileRebuilt;
    }

    // Whether the later revision closed by marker `index` is read as viewers rebuild it: no viewer can follow
    // its own chain, or it does not link to the revision before it where none can follow the file's chain.
    bool readRebuilt(int index) {
        state(index, true);
        return ownChainFails(index) || (!linked[index] && viewersRebuild());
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
        if (!blank(from, bytes.size()) || linearizedAsItStands(from))
            later.push_back({-1, RevisionSpan{from, bytes.size()}});
        return later;
    }

    // Blanks after the revision ending at `from` (or blanks yet to be appended) bring the file to its
    // linearization dictionary's /L: viewers that read a linearized file read the file as it stands otherwise
    // than that revision, so the file as it stands is judged as a revision of its own.
    bool linearizedAsItStands(qint64 from) {
        const std::optional<PdfLinearization> linearized = sections().linearization();
        return linearized && linearized->length >= bytes.size() && linearized->length != from;
    }

    static std::unique_ptr<State> open(const char* data, qint64 length, bool recover) {
        auto state = std::make_unique<State>();
        state->pdf = std::make_unique<QPDF>();
        state->pdf->setSuppressWarnings(true);
        state->pdf->setAttemptRecovery(recover);
        state->pdf->processMemoryFile("revision", data, static_cast<size_t>(length));
        state->table = state->pdf->getXRefTable();
        dropMisplacedCompressed(*state->pdf, state->table);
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
    std::unique_ptr<State> reconstructed(qint64 length) {
        try {
            WrittenObjects written = scanWrittenObjects(bytes, foundObjects(), length);
            const std::string entries = lastTrailerEntries(bytes, written.trailers);
            if (entries.empty()) return nullptr;
            QByteArray copy = withObjectTable(bytes, length, written.latest, entries);
            std::unique_ptr<State> state = open(copy.constData(), copy.size(), false);
            state->rebuiltBytes = std::move(copy);
            state->tableNumber = objectTableNumber(written.latest);
            // The objects of the last object stream of each number, where no later definition of theirs
            // follows it.
            bool held = false;
            for (const auto& [container, at] : written.containers) {
                const WrittenObjects::Definition* definition = written.find(container);
                if (!definition || definition->at != at || definition->stream) continue;
                std::vector<int> numbers;
                try {
                    for (const auto& [member, value] :
                         objectStreamMembers(*state->pdf, QPDFObjGen(container, definition->generation)))
                        numbers.push_back(member.getObj());
                } catch (const std::exception&) {
                    continue;
                }
                held = written.addMembers(container, at, numbers) || held;
            }
            if (!held) return state;
            copy = withObjectTable(bytes, length, written.latest, entries);
            state = open(copy.constData(), copy.size(), false);
            state->rebuiltBytes = std::move(copy);
            state->tableNumber = objectTableNumber(written.latest);
            return state;
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    // The whole file as viewers rebuild its object table, read by qpdf: by the rules the revisions are read
    // by (see WrittenObjects; `rebuiltByRules`, and its bytes then carry that table), else as qpdf rebuilds
    // it. Null when neither reads.
    State* wholeRebuilt() {
        if (!rebuiltTried) {
            rebuiltTried = true;
            rebuilt = reconstructed(bytes.size());
            rebuiltByRules = rebuilt != nullptr;
            if (!rebuilt) rebuilt = openRebuilt(bytes, bytes.size());
        }
        return rebuilt.get();
    }

    // The state at the end of marker `index` (-1: the whole file). A later revision (`later`) is read
    // through its own cross-reference chain only when that chain links to the revision before it; a signed
    // revision is read as it is, whatever its earlier structure (linearized, for instance). Otherwise, when
    // no viewer can follow the revision's own chain, and when the bytes cannot be read at all, it is read
    // as a viewer rebuilds it.
    State* state(int index, bool later) {
        pollWorkStop();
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
        if (known->second && (!later || linked[index]) && !ownChainFails(index)) return known->second.get();
        return rebuiltState(index);
    }

    // The state at the end of marker `index` as viewers rebuild its object table.
    State* rebuiltState(int index) {
        const auto rebuiltKey = std::make_pair(index, true);
        auto known = states.find(rebuiltKey);
        if (known == states.end()) {
            std::unique_ptr<State> made = reconstructed(endOf(index));
            if (!made) made = openRebuilt(bytes, endOf(index));
            known = states.emplace(rebuiltKey, std::move(made)).first;
        }
        return known->second.get();
    }

    // The revision closed by marker `index` links its cross-reference section to the one `previous` names,
    // and that section lies in its own bytes.
    bool chainsTo(State& opened, const Marker& previous, int index) {
        Handle prev = opened.pdf->getTrailer().getKey("/Prev");
        // The section the previous revision's startxref leads readers to, past any blank bytes before it.
        if (!prev.isInteger() ||
            pdfSectionStart(bytes, prev.getIntValue()) != pdfSectionStart(bytes, previous.startxref))
            return false;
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
        if (!linked[index] && !viewersRebuild()) {
            list.push_back(
                {QPDFObjGen(), Handle(), Handle(), false, "does not link to the revision before it"});
        } else if (!before || !after) {
            list.push_back({QPDFObjGen(), Handle(), Handle(), true});
        } else {
            try {
                // An object whose row names no header of it is one nothing reaches (else the revision is read
                // rebuilt): it is read where a viewer that fetched it would find it, in the table it would
                // rebuild.
                const auto readAfter = [&](QPDFObjGen object) {
                    const auto entry = after->table.find(object);
                    if (entry != after->table.end() && entry->second.getType() == 1 && !readRebuilt(index) &&
                        !sections().holdsHeader(entry->second.getOffset(), {object.getObj(), object.getGen()},
                                                endOf(index)))
                        if (State* rebuiltAfter = rebuiltState(index))
                            return rebuiltAfter->pdf->getObjectByObjGen(object);
                    return after->pdf->getObjectByObjGen(object);
                };
                list = changesBetween<Handle>(
                    before->table, after->table,
                    [&](QPDFObjGen object) { return before->pdf->getObjectByObjGen(object); }, readAfter,
                    sameEntry,
                    [](const QPDFXRefEntry& entry) {
                        return entry.getType() == 2 ? entry.getObjStreamNumber() : 0;
                    },
                    [&](QPDFObjGen container) { return objectStreamMembers(*after->pdf, container); });
            } catch (const std::exception&) {
                list.push_back({QPDFObjGen(), Handle(), Handle(), true});
            }
            try {
                markRefusedSyntax(list, *before, *after);
            } catch (const std::exception&) {
                list.push_back({QPDFObjGen(), Handle(), Handle(), true});
            }
            try {
                addTrailerChanges(list, before->pdf->getTrailer(), after->pdf->getTrailer());
                // Read as viewers rebuild it, the revision may be read other ways as well.
                if (readRebuilt(index))
                    addRebuiltReadings<Handle>(list, qpdfReading(*before, *after), bytes, foundObjects(),
                                               endOf(previous), endOf(index), objectBodiesOf());
            } catch (const std::exception&) {
                list.push_back({QPDFObjGen(), Handle(), Handle(), true});
            }
        }
        return changes.emplace(key, std::move(list)).first->second;
    }

    // Syntax our own reader refuses in an object the file's catalog reaches (see PdfSyntaxUnexpected), as
    // viewers that follow its chain read it and, where they rebuild its object table (or `withRebuilt`), as
    // those read it; none when there is none, or our reader cannot read the file for another reason.
    std::optional<std::string> refusedSyntaxReached(bool withRebuilt) {
        if (!ownReaderUsed) return std::nullopt;
        const auto walk = [](const PdfRevisionView* view) -> std::optional<std::string> {
            if (!view) return std::nullopt;
            try {
                rolesOf<PdfObject>(view->trailer());
            } catch (const PdfSyntaxUnexpected& e) {
                return std::string(e.what());
            } catch (const PdfReaderUnexpected&) {
            }
            return std::nullopt;
        };
        if (chainFromLastStartxref() == PdfChainReading::reads) {
            try {
                if (std::optional<std::string> refused = walk(&sections().latest())) return refused;
            } catch (const PdfReaderUnexpected&) {
            }
        }
        if (withRebuilt || viewersRebuild()) return walk(rebuiltAt(bytes.size()).view);
        return std::nullopt;
    }

    // Marks as unreadable each object of `list` (the changes of `after` against `before`, read by qpdf) that
    // `after` writes with syntax our own reader refuses, adding those qpdf reads as they were: qpdf reads
    // such syntax one way, viewers each their own.
    void markRefusedSyntax(std::vector<Changed>& list, State& before, State& after) {
        const QByteArrayView written =
            after.rebuiltBytes.isEmpty() ? QByteArrayView(bytes) : after.rebuiltBytes;
        ObjectStreamSyntax streams;
        for (const auto& [object, entry] : after.table) {
            if (object.getObj() == after.tableNumber) continue;
            const auto old = before.table.find(object);
            if (old != before.table.end() && sameEntry(old->second, entry)) continue;
            std::optional<std::string> refused;
            if (entry.getType() == 1)
                refused = PdfObjectReader::refusedSyntax(written, entry.getOffset(), true);
            else if (entry.getType() == 2)
                refused = streams.refused(*after.pdf, QPDFObjGen(entry.getObjStreamNumber(), 0),
                                          entry.getObjStreamIndex());
            if (!refused) continue;
            // A copy: a lambda of the compilers the project supports cannot name a structured binding.
            const QPDFObjGen number = object;
            const auto listed = std::find_if(
                list.begin(), list.end(), [&](const Changed& changed) { return changed.object == number; });
            if (listed != list.end()) {
                listed->unreadable = true;
                continue;
            }
            const bool made = old == before.table.end();
            list.push_back({object,
                            made ? Handle::newNull() : before.pdf->getObjectByObjGen(object),
                            after.pdf->getObjectByObjGen(object),
                            true,
                            {},
                            made});
        }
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

}  // namespace pdf_revisions

struct PdfRevisions::Impl : pdf_revisions::FileRevisions {};

bool callsItselfTimestamp(std::string_view type, std::string_view subFilter) {
    return type == "DocTimeStamp" || subFilter == "ETSI.RFC3161";
}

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
    // Read from the PDF header, as readers count the offsets of the file's sections.
    const qsizetype header = pdfHeaderOffset(bytes);
    _impl->valueCheck.header = header;
    _impl->bytes = header > 0 ? bytes.sliced(header) : std::move(bytes);
}

PdfRevisions::~PdfRevisions() = default;

void PdfRevisions::useOwnReaderForTests(bool use) {
    pdf_revisions::ownReaderUsed = use;
}

namespace pdf_revisions {

namespace {

// Whether the file needs a password to open (see PdfRevisions::needsPassword): `found` gives what a viewer
// that rebuilds its object table finds in it, asked only when the file's own cross-reference data does not
// open.
bool passwordNeeded(const QByteArray& bytes, const std::function<const FoundObjects&()>& found) {
    const auto opens = [&](bool recover) -> std::optional<bool> {
        try {
            QPDF pdf;
            pdf.setSuppressWarnings(true);
            pdf.setAttemptRecovery(recover);
            pdf.processMemoryFile("document", bytes.constData(), static_cast<size_t>(bytes.size()));
            return false;
        } catch (const QPDFExc& e) {
            if (e.getErrorCode() == qpdf_e_password) return true;
        } catch (const std::exception&) {
        }
        return std::nullopt;
    };
    if (const std::optional<bool> known = opens(false)) return *known;
    QPDF context;
    context.setSuppressWarnings(true);
    context.emptyPDF();
    bool encrypted = false;
    for (const FoundObjects::Trailer& trailer : found().trailers) {
        try {
            if (!trailer.unreadable && !Handle::parse(&context,
                                                      std::string(bytes.constData() + trailer.start,
                                                                  std::size_t(trailer.end - trailer.start)),
                                                      "trailer")
                                            .getKey("/Encrypt")
                                            .isNull())
                encrypted = true;
        } catch (const std::exception&) {
        }
    }
    return encrypted && opens(true).value_or(false);
}

}  // namespace

}  // namespace pdf_revisions

// Through the file's own cross-reference data first; qpdf rebuilds a damaged file's table (reading the whole
// file again, line by line) only when a trailer some viewer may find names an encryption dictionary.
bool PdfRevisions::needsPassword(const QByteArray& bytes) {
    using namespace pdf_revisions;
    std::optional<FoundObjects> found;
    return passwordNeeded(bytes, [&]() -> const FoundObjects& {
        if (!found) found = findObjects(bytes);
        return *found;
    });
}

bool PdfRevisions::needsPassword() {
    return pdf_revisions::passwordNeeded(
        _impl->bytes, [this]() -> const pdf_revisions::FoundObjects& { return _impl->foundObjects(); });
}

std::optional<std::pair<qint64, qint64>> PdfRevisions::contentsSpan(const PdfDictionaryLocation& location) {
    // Found from the PDF header, told from the file's first byte.
    const qint64 header = _impl->valueCheck.header;
    std::optional<std::pair<qint64, qint64>> span = contentsSpanFromHeader(location);
    if (span) *span = {span->first + header, span->second + header};
    return span;
}

std::optional<std::pair<qint64, qint64>> PdfRevisions::contentsSpanFromHeader(
    const PdfDictionaryLocation& location) {
    using namespace pdf_revisions;
    // Our own reader's table of the latest revision first; qpdf's when that reader refuses the file, and
    // qpdf's full parse of the object when its bytes hold anything the scanner does not expect.
    if (ReaderRevisions* reader = _impl->ownReader()) {
        try {
            const PdfRevisionView& latest = reader->view(_impl->finalIndex(), true);
            if (!latest.trailer().getKey("/Root").isIndirect()) throw PdfReaderUnexpected("no /Root");
            const auto entry = latest.table().find({location.number, location.generation});
            if (entry == latest.table().end() || entry->second.type != 1) return std::nullopt;
            if (entry->second.offset < _impl->bytes.size()) {
                if (auto span = scannedContentsSpan(_impl->bytes, entry->second.offset, location))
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
            if (auto span = scannedContentsSpan(_impl->bytes, offset, location)) return span;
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
    for (PdfSignatureAt& signature : signatures) signature.signedLength -= _impl->valueCheck.header;
    _impl->signatures = std::move(signatures);
    _impl->certification.reset();
    _impl->ownVerdicts.clear();
    _impl->qpdfVerdicts.clear();
}

void PdfRevisions::setValueCheck(PdfValueCheck check) {
    _impl->valueCheck.check = std::move(check);
    _impl->ownVerdicts.clear();
    _impl->qpdfVerdicts.clear();
}

namespace {

// The first change the revisions after the signed one (closed by marker `signedIndex`, its bytes ending at
// `signedLength`) make beyond what the signature allows: the signature at `signature` (see firstChangeAfter),
// or `fixed` when given.
std::optional<PdfLaterChange> judgeAfter(pdf_revisions::FileRevisions& impl, int signedIndex,
                                         qint64 signedLength,
                                         const std::optional<PdfDictionaryLocation>& signature,
                                         const std::optional<pdf_revisions::Allowance>& fixed) {
    using namespace pdf_revisions;
    using State = FileRevisions::State;
    const QByteArray& bytes = impl.bytes;
    const std::vector<LaterRevision> later = impl.revisionsAfter(signedIndex, signedLength);

    // Our own reader first; on anything it does not expect, qpdf reads the revisions as before.
    if (ReaderRevisions* own = impl.ownReader()) {
        try {
            ReaderRevisions& reader = *own;
            const PdfRevisionView& signedView = reader.view(signedIndex, false);
            const auto [dictionary, id] = signatureAt<PdfObject>(
                signature, [&](PdfObjectId object) { return signedView.object(object); });
            const Allowance allowance =
                fixed ? *fixed
                      : impl.allowanceFor(signedLength, signature, signedView.trailer(), dictionary, id, [&] {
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
                [&](int index, qint64 from) -> std::optional<RevisionChange> {
                    reader.view(index, true);
                    if (!reader.rebuilt(index)) return std::nullopt;
                    return doubtfulHeader(impl.foundObjects(), from, impl.endOf(index));
                },
                [&](int index, int previous, bool previousSigned) -> const auto& {
                    return reader.changedBy(index, previous, previousSigned);
                },
                [&](int index, const RevisionSpan& span) { return impl.differenceIn(index, span); });
        } catch (const PdfReaderUnexpected&) {
            impl.refuseOwnReader();
        }
    }

    Allowance allowance;
    try {
        State* signedState = impl.state(signedIndex, false);
        if (!signedState)
            return PdfLaterChange{0, 0, signedIndex + 1,
                                  QStringLiteral("the signed revision cannot be read")};
        const auto [dictionary, id] = signatureAt<Handle>(
            signature, [&](QPDFObjGen object) { return signedState->pdf->getObjectByObjGen(object); });
        allowance = fixed ? *fixed
                          : impl.allowanceFor(
                                signedLength, signature, signedState->pdf->getTrailer(), dictionary, id, [&] {
                                    return impl.firstCertification<Handle>(
                                        [&](int index, const PdfDictionaryLocation& at) {
                                            State* read = impl.state(index, false);
                                            if (!read)
                                                return std::make_tuple(Handle::newNull(), Handle::newNull(),
                                                                       std::optional<QPDFObjGen>());
                                            const auto [found, foundId] =
                                                signatureAt<Handle>(at, [&](QPDFObjGen object) {
                                                    return read->pdf->getObjectByObjGen(object);
                                                });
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
            const State* read = impl.state(index, !asSigned);
            return read && read->table.count(object) > 0;
        },
        [&](int index, const RevisionSpan& span) { return impl.ambiguityOf(index, span); },
        [&](int index, qint64 from) -> std::optional<RevisionChange> {
            if (!impl.readRebuilt(index)) return std::nullopt;
            return doubtfulHeader(impl.foundObjects(), from, impl.endOf(index));
        },
        [&](int index, int previous, bool previousSigned) -> const auto& {
            return impl.changedBy(index, previous, previousSigned);
        },
        [&](int index, const RevisionSpan& span) { return impl.differenceIn(index, span); });
}

}  // namespace

std::optional<PdfLaterChange> PdfRevisions::firstChangeAfter(
    qint64 signedLength, const std::optional<PdfDictionaryLocation>& signature) {
    using namespace pdf_revisions;
    Impl& impl = *_impl;
    const QByteArray& bytes = impl.bytes;
    signedLength -= impl.valueCheck.header;
    // Nothing after the signed bytes but blanks: nothing changed, unless those blanks (or blanks yet to be
    // appended) make viewers of a linearized file read it otherwise.
    if (signedLength > bytes.size() ||
        ((signedLength == bytes.size() || (signedLength >= 0 && impl.blank(signedLength, bytes.size()))) &&
         !impl.linearizedAsItStands(signedLength)))
        return std::nullopt;
    const int signedIndex = impl.markerEndingAt(signedLength);
    if (signedIndex < 0) {
        int revision = 1;
        for (const Marker& marker : impl.allMarkers()) revision += marker.end < signedLength ? 1 : 0;
        return PdfLaterChange{0, 0, revision, QStringLiteral("the signed bytes end inside the revision")};
    }
    return judgeAfter(impl, signedIndex, signedLength, signature, std::nullopt);
}

std::optional<PdfLaterChange> PdfRevisions::firstChangeByUpdate(qint64 inputLength) {
    using namespace pdf_revisions;
    inputLength = std::max<qint64>(0, inputLength - _impl->valueCheck.header);
    if (_impl->markersFound && _impl->markerNear(inputLength) < 0) {
        // The document's end is a revision of its own: the file is read anew with it.
        auto fresh = std::make_unique<Impl>();
        fresh->bytes = std::move(_impl->bytes);
        fresh->signatures = std::move(_impl->signatures);
        fresh->valueCheck = std::move(_impl->valueCheck);
        _impl = std::move(fresh);
    }
    Impl& impl = *_impl;
    if (inputLength >= impl.bytes.size() || impl.blank(inputLength, impl.bytes.size())) return std::nullopt;
    impl.documentEnd = inputLength;
    const int signedIndex = impl.markerNear(inputLength);
    if (signedIndex < 0) return PdfLaterChange{0, 0, 1, QStringLiteral("the document's end cannot be read")};
    return judgeAfter(impl, signedIndex, impl.allMarkers()[std::size_t(signedIndex)].end, std::nullopt,
                      allowanceFrom(0, 0));
}

namespace {

// The signed signature fields (a signature field with a value) of the form of the document whose catalog is
// `root`.
template <typename H>
int signedFieldsOf(H root) {
    using namespace pdf_revisions;
    int count = 0;
    std::set<IdOf<H>> seen;
    std::vector<std::pair<H, int>> pending;
    for (H field : members(root.getKey("/AcroForm").getKey("/Fields"))) pending.emplace_back(field, 0);
    while (!pending.empty() && seen.size() < kMaxWalked) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node.isDictionary() || depth > kMaxDepth) continue;
        if (node.isIndirect() && !seen.insert(node.getObjGen()).second) continue;
        bool hasChildFields = false;
        for (H kid : members(node.getKey("/Kids"))) {
            if (kid.isDictionary() && kid.hasKey("/T")) {
                hasChildFields = true;
                pending.emplace_back(kid, depth + 1);
            }
        }
        if (!hasChildFields && isSignatureField(node) && node.getKey("/V").isDictionary()) ++count;
    }
    return count;
}

}  // namespace

bool PdfRevisions::rebuiltByViewers() {
    return _impl->viewersRebuild();
}

std::optional<QString> PdfRevisions::readingsDiffer(bool withRebuilt) {
    using namespace pdf_revisions;
    const std::optional<ReadingDifference> difference =
        _impl->readingsOfMarker(-1).newDifference(nullptr, withRebuilt);
    if (!difference) {
        if (const std::optional<std::string> refused = _impl->refusedSyntaxReached(withRebuilt))
            return QStringLiteral(
                       "an object it shows is written with syntax that readers read each their own "
                       "way (%1)")
                .arg(QString::fromStdString(*refused));
        return std::nullopt;
    }
    const QString what = QString::fromStdString(difference->what);
    if (difference->object.number <= 0) return what;
    return QStringLiteral("object %1 %2: ")
               .arg(difference->object.number)
               .arg(difference->object.generation) +
           what;
}

std::optional<PdfUnseenUpdate> PdfRevisions::updateUnseenBesideTable() {
    using namespace pdf_revisions;
    Impl& impl = *_impl;
    const int last = impl.finalIndex();
    if (last < 1 || impl.chainFromLastStartxref() != PdfChainReading::reads || impl.viewersRebuild())
        return std::nullopt;
    const std::optional<std::vector<PdfObjectId>> objects =
        impl.readingsOfMarker(-1).differingBesideTableOnly(impl.readingsOfMarker(last - 1));
    if (!objects) return std::nullopt;
    PdfUnseenUpdate update;
    for (const PdfObjectId& id : *objects) update.objects.emplace_back(id.number, id.generation);
    update.before = impl.allMarkers()[std::size_t(last - 1)].end + impl.valueCheck.header;
    return update;
}

// Our own reading of the file as viewers rebuild it first; qpdf's reading by the same rules where our reader
// cannot read it, and qpdf's own rebuilding of the table where those rules give nothing.
int PdfRevisions::rebuiltSignedFieldCount() {
    using namespace pdf_revisions;
    if (pdf_revisions::ownReaderUsed) {
        try {
            if (const PdfRevisionView* view = _impl->rebuiltAt(_impl->bytes.size()).view)
                return signedFieldsOf(view->trailer().getKey("/Root"));
        } catch (const PdfReaderUnexpected&) {
        }
    }
    Impl::State* whole = _impl->wholeRebuilt();
    if (!whole) return 0;
    try {
        return signedFieldsOf(whole->pdf->getRoot());
    } catch (const std::exception&) {
        return 0;
    }
}

const PdfRevisionView* PdfRevisions::rebuiltView() {
    if (!pdf_revisions::ownReaderUsed) return nullptr;
    return _impl->rebuiltAt(_impl->bytes.size()).view;
}

QByteArray PdfRevisions::withRebuiltTable() {
    using namespace pdf_revisions;
    if (pdf_revisions::ownReaderUsed) {
        const Impl::RebuiltAt& whole = _impl->rebuiltAt(_impl->bytes.size());
        if (whole.view)
            return withObjectTable(_impl->bytes, _impl->bytes.size(), whole.written.latest, whole.entries);
    }
    Impl::State* whole = _impl->wholeRebuilt();
    if (!whole) return {};
    if (_impl->rebuiltByRules) return whole->rebuiltBytes;
    try {
        QPDF& pdf = *whole->pdf;
        const std::map<QPDFObjGen, QPDFXRefEntry>& table = whole->table;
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

namespace {

// What makes a file read as viewers rebuild it read another way: the first of the other readings found.
template <typename H>
std::optional<QString> firstOtherReading(const std::vector<pdf_revisions::ChangedObject<H>>& list) {
    if (list.empty()) return std::nullopt;
    const pdf_revisions::ChangedObject<H>& first = list.front();
    const QString object =
        QStringLiteral("object %1 %2").arg(first.object.getObj()).arg(first.object.getGen());
    if (!first.whole.empty()) {
        const QString what = QString::fromStdString(first.whole);
        return first.object.getObj() > 0 ? object + QStringLiteral(": ") + what : what;
    }
    return QStringLiteral("a trailer that names another ") +
           (first.object.getObj() > 0 ? object : QStringLiteral("document"));
}

}  // namespace

PdfRebuiltDocument PdfRevisions::rebuiltDocument() {
    using namespace pdf_revisions;
    Impl& impl = *_impl;
    const QByteArray& bytes = impl.bytes;
    const qint64 length = bytes.size();
    PdfRebuiltDocument document;
    const FoundObjects& found = impl.foundObjects();
    if (const std::optional<RevisionChange> doubtful = doubtfulHeader(found, 0, length))
        document.ambiguity = doubtful->what;
    // The whole file is read as the bytes of its last revision: every other reading of it is judged.
    if (pdf_revisions::ownReaderUsed) {
        try {
            const Impl::RebuiltAt& whole = impl.rebuiltAt(length);
            if (whole.view) {
                std::vector<ChangedObject<PdfObject>> others;
                if (!document.ambiguity)
                    addRebuiltReadings<PdfObject>(others, impl.ownReading(*whole.view, *whole.view), bytes,
                                                  found, 0, length, impl.objectBodiesOf());
                if (!document.ambiguity) document.ambiguity = firstOtherReading(others);
                document.bytes = withObjectTable(bytes, length, whole.written.latest, whole.entries);
                return document;
            }
            if (!whole.unexpected) return document;
        } catch (const PdfReaderUnexpected&) {
        }
    }
    Impl::State* whole = impl.wholeRebuilt();
    if (!whole || !impl.rebuiltByRules) return document;
    try {
        std::vector<ChangedObject<Handle>> others;
        if (!document.ambiguity)
            addRebuiltReadings<Handle>(others, impl.qpdfReading(*whole, *whole), bytes, found, 0, length,
                                       impl.objectBodiesOf());
        if (!document.ambiguity) document.ambiguity = firstOtherReading(others);
    } catch (const std::exception& e) {
        if (!document.ambiguity)
            document.ambiguity =
                QStringLiteral("the file cannot be read (%1)").arg(QString::fromUtf8(e.what()));
    }
    document.bytes = whole->rebuiltBytes;
    return document;
}

namespace {

// `read` over the trailer of a file's latest revision as viewers read it: our own reader's, else qpdf's;
// `fallback` when neither can read it.
template <typename T, typename Read>
T fromLatestTrailer(pdf_revisions::FileRevisions& impl, Read&& read, T fallback) {
    using namespace pdf_revisions;
    if (ReaderRevisions* own = impl.ownReader()) {
        try {
            return read(own->view(impl.finalIndex(), false).trailer());
        } catch (const PdfReaderUnexpected&) {
            impl.refuseOwnReader();
        }
    }
    try {
        FileRevisions::State* latest = impl.state(impl.finalIndex(), false);
        return latest ? read(latest->pdf->getTrailer()) : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

}  // namespace

bool PdfRevisions::informationOnly() {
    using namespace pdf_revisions;
    return fromLatestTrailer(
        *_impl,
        [](auto trailer) {
            auto info = trailer.getKey("/Info");
            if (!info.isIndirect() || !info.isDictionary()) return false;
            const auto roles = rolesOf(trailer);
            const auto found = roles.at(info.getObjGen());
            return roles.complete && found && *found == kInfo;
        },
        false);
}

int PdfRevisions::certificationLevel() {
    using namespace pdf_revisions;
    return fromLatestTrailer(
        *_impl, [](auto trailer) { return documentLevelOf(trailer); }, 0);
}

}  // namespace velmora
