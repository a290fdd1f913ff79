// Reading the revisions of a PDF: the end markers of its revisions, the objects each revision changed
// (through our own reader here; qpdf's states are kept by pdf_revisions.cpp), and the reading of a file
// whose chain is broken, as viewers rebuild it.
#include <QRegularExpression>
#include <algorithm>

#include "signatures/pdf/pdf_bytes.h"
#include "signatures/pdf/pdf_revisions_parts.h"

namespace velmora::pdf_revisions {

bool namesCrossReference(const QByteArray& bytes, qint64 offset, qint64 length) {
    if (offset < 0 || offset >= length) return false;
    const QByteArrayView view = QByteArrayView(bytes).sliced(offset, std::min<qint64>(length - offset, 40));
    if (view.startsWith("xref")) return true;
    static const QRegularExpression object(QStringLiteral("^\\d+\\s+\\d+\\s+obj"));
    return object.match(QString::fromLatin1(view)).hasMatch();
}

std::vector<Marker> findMarkers(const QByteArray& bytes, const BodiesOf& bodiesOf) {
    std::vector<Marker> markers;
    // True when `at` lies in an object's body (the bodies are in order and do not overlap).
    const auto inBody = [&](qint64 at) {
        const std::vector<std::pair<qint64, qint64>>& bodies = bodiesOf();
        const auto after =
            std::upper_bound(bodies.begin(), bodies.end(), at,
                             [](qint64 value, const auto& body) { return value < body.first; });
        return after != bodies.begin() && at < std::prev(after)->second;
    };
    for (qsizetype at = pdfFind(bytes, "%%EOF", 0); at >= 0; at = pdfFind(bytes, "%%EOF", at + 5)) {
        Marker marker;
        marker.end = at + 5;
        if (marker.end < bytes.size() && bytes.at(marker.end) == '\r') ++marker.end;
        if (marker.end < bytes.size() && bytes.at(marker.end) == '\n') ++marker.end;
        marker.startxref = PdfObjectReader::startxrefBefore(bytes, at);
        if (marker.startxref < 0 || inBody(at)) continue;
        // A section inside an object's body (an embedded file's table, say) is content as well.
        marker.usable = namesCrossReference(bytes, marker.startxref, at) && !inBody(marker.startxref);
        markers.push_back(marker);
    }
    return markers;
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
    // A revision whose own chain no viewer can follow (a /Prev or startxref that names no section) is read as
    // viewers read its bytes, with the object table rebuilt, whether it is the signed one or a later one. A
    // later one that a later revision's chain passes over, in a file whose chain reads, is left to the full
    // library, which tells whether it links to the revision before it.
    if (index >= 0 && _rebuilding.ownChainFails && _rebuilding.ownChainFails(index)) {
        if (later && !(_rebuilding.chainFails && _rebuilding.chainFails()))
            throw PdfReaderUnexpected("a revision whose own chain fails in a file whose chain reads");
        if (const PdfRevisionView* rebuilt = rebuiltView(index)) return *rebuilt;
        throw PdfReaderUnexpected("a revision rebuilt without a trailer that names a catalog");
    }
    if (later) {
        // Through its own chain when that links to the revision before it (a chain this reader cannot read
        // is left to the full library).
        if (index >= 0 && _markers[std::size_t(index)].usable) {
            const Marker& marker = _markers[std::size_t(index)];
            const PdfRevisionView& own = _reader.revision(marker.startxref, marker.end);
            if (index == 0) return own;
            const Marker& previous = _markers[std::size_t(index) - 1];
            const PdfObject prev = own.trailer().getKey("/Prev");
            if (prev.isInteger() &&
                pdfSectionStart(_bytes, prev.getIntValue()) == pdfSectionStart(_bytes, previous.startxref) &&
                marker.startxref >= previous.end)
                return own;
        }
        if (_rebuilding.chainFails && _rebuilding.chainFails())
            if (const PdfRevisionView* rebuilt = rebuiltView(index)) return *rebuilt;
        throw PdfReaderUnexpected("a revision that does not link to the one before it");
    }
    if (index < 0) throw PdfReaderUnexpected("bytes after the last revision");
    const Marker& marker = _markers[std::size_t(index)];
    if (!marker.usable) throw PdfReaderUnexpected("a revision without a section");
    return _reader.revision(marker.startxref, marker.end);
}

namespace {

// An object table of `written`'s definitions.
PdfTable tableOf(const WrittenObjects& written) {
    PdfTable table;
    for (const auto& [number, definition] : written.latest) {
        PdfTableEntry entry;
        if (definition.stream > 0) {
            entry.type = 2;
            entry.stream = definition.stream;
            entry.index = definition.index;
            table.set({number, 0}, entry);
        } else {
            entry.offset = definition.at;
            table.set({number, definition.generation}, entry);
        }
    }
    return table;
}

}  // namespace

const PdfRevisionView* rebuiltRevisionOf(PdfObjectReader& reader, const QByteArray& bytes,
                                         const FoundObjects& found, qint64 length, WrittenObjects* read,
                                         std::string* readEntries) {
    WrittenObjects written = scanWrittenObjects(bytes, found, length);
    const std::string entries = lastTrailerEntries(bytes, written.trailers);
    if (entries.empty()) return nullptr;
    const QByteArray trailer = "<<" + QByteArray::fromStdString(entries) + " >>";
    const PdfRevisionView* view = &reader.rebuiltRevision(length, tableOf(written), trailer);
    // The objects of the last object stream of each number, where no later definition of theirs follows it.
    bool held = false;
    for (const auto& [container, at] : written.containers) {
        const WrittenObjects::Definition* definition = written.find(container);
        if (!definition || definition->at != at || definition->stream) continue;
        std::vector<int> numbers;
        for (const auto& [member, value] : objectStreamMembers(*view, {container, definition->generation}))
            numbers.push_back(member.number);
        held = written.addMembers(container, at, numbers) || held;
    }
    if (held) view = &reader.rebuiltRevision(length, tableOf(written), trailer);
    if (read) *read = std::move(written);
    if (readEntries) *readEntries = entries;
    return view;
}

const PdfRevisionView* ReaderRevisions::rebuiltView(int index) {
    const auto known = _rebuilt.find(index);
    if (known != _rebuilt.end()) return known->second;
    const PdfRevisionView* view =
        _rebuilding.view(index < 0 ? _bytes.size() : _markers[std::size_t(index)].end);
    _rebuilt.emplace(index, view);
    return view;
}

const std::vector<ReaderRevisions::Changed>& ReaderRevisions::changedBy(int index, int previous,
                                                                        bool previousSigned) {
    const PdfRevisionView& before = view(previous, !previousSigned);
    const PdfRevisionView& after = view(index, true);
    const auto key = std::make_pair(index, &before);
    auto known = _changes.find(key);
    if (known != _changes.end()) return known->second;
    // An object whose row names no header of it is one nothing reaches (else the revision is read rebuilt):
    // it is read where a viewer that fetched it would find it, in the table it would rebuild.
    const bool readRebuilt = rebuilt(index);
    const auto readAfter = [&](PdfObjectId id) {
        const auto entry = after.table().find(id);
        if (entry != after.table().end() && entry->second.type == 1 && !readRebuilt && !after.takenOneWay(id))
            if (const PdfRevisionView* rebuiltAfter =
                    _rebuilding.view(index < 0 ? _bytes.size() : _markers[std::size_t(index)].end))
                return rebuiltAfter->object(id);
        return after.object(id);
    };
    std::vector<Changed> list = changesBetween<PdfObject>(
        before.table(), after.table(), [&](PdfObjectId id) { return before.object(id); }, readAfter,
        [](const PdfTableEntry& a, const PdfTableEntry& b) { return a == b; },
        [](const PdfTableEntry& entry) { return entry.type == 2 ? entry.stream : 0; },
        [&](PdfObjectId container) { return objectStreamMembers(after, container); });
    const PdfObject oldRoot = before.trailer().getKey("/Root");
    const PdfObject newRoot = after.trailer().getKey("/Root");
    if (!oldRoot.isIndirect() || !newRoot.isIndirect()) throw PdfReaderUnexpected("a /Root given directly");
    if (oldRoot.getObjGen() != newRoot.getObjGen()) list.push_back({oldRoot.getObjGen(), oldRoot, newRoot});
    // Document information of its own is judged as the information it replaces.
    const PdfObject oldInfo = before.trailer().getKey("/Info");
    const PdfObject newInfo = after.trailer().getKey("/Info");
    if (oldInfo.isIndirect() && oldInfo.getObjGen() != newInfo.getObjGen())
        list.push_back({oldInfo.getObjGen(), oldInfo, newInfo});
    // Read as viewers rebuild it, the revision may be read other ways as well.
    if (rebuilt(index))
        _rebuilding.readings(list, before, after, _markers[std::size_t(previous)].end,
                             index < 0 ? _bytes.size() : _markers[std::size_t(index)].end);
    return _changes.emplace(key, std::move(list)).first->second;
}

namespace {

// Object stream `container` of `pdf` decoded, with its header: the number and the offset in the data of the
// object in each slot, in order. None when `container` is no object stream.
std::optional<std::pair<std::string, std::vector<std::pair<long long, long long>>>> objectStreamHeader(
    QPDF& pdf, QPDFObjGen container) {
    Handle stream = pdf.getObjectByObjGen(container);
    if (!stream.isStream() || !isNamed(stream.getDict(), "/Type", "/ObjStm")) return std::nullopt;
    Handle count = stream.getDict().getKey("/N");
    Handle first = stream.getDict().getKey("/First");
    if (!count.isInteger() || !first.isInteger()) throw std::runtime_error("odd /N or /First");
    const std::shared_ptr<Buffer> buffer = stream.getStreamData(qpdf_dl_generalized);
    std::string data(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    const long long start = first.getIntValue();
    if (start < 0 || start > static_cast<long long>(data.size())) throw std::runtime_error("odd /First");
    // Pairs of object number and offset after /First.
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
    return std::make_pair(std::move(data), std::move(header));
}

}  // namespace

// The objects an object stream of `pdf` holds, slot by slot, parsed from the stream's own bytes whatever
// the table says of those numbers; references resolve through `pdf`.
std::vector<std::pair<QPDFObjGen, Handle>> objectStreamMembers(QPDF& pdf, QPDFObjGen container) {
    const auto read = objectStreamHeader(pdf, container);
    if (!read) return {};
    const auto& [data, header] = *read;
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

std::optional<std::string> ObjectStreamSyntax::refused(QPDF& pdf, QPDFObjGen container, int index) {
    auto known = _read.find(container.getObj());
    if (known == _read.end()) {
        std::optional<std::pair<std::string, std::vector<std::pair<long long, long long>>>> read;
        try {
            read = objectStreamHeader(pdf, container);
        } catch (const std::exception&) {
        }
        known = _read.emplace(container.getObj(), std::move(read)).first;
    }
    const auto& read = known->second;
    if (!read || index < 0 || index >= int(read->second.size())) return std::nullopt;
    return PdfObjectReader::refusedSyntax(QByteArrayView(read->first.data(), qsizetype(read->first.size())),
                                          read->second[std::size_t(index)].second, false);
}

std::optional<std::string> objectStreamIrregularity(QPDF& pdf, QPDFObjGen container) {
    std::optional<std::pair<std::string, std::vector<std::pair<long long, long long>>>> read;
    try {
        read = objectStreamHeader(pdf, container);
    } catch (const std::exception& e) {
        return e.what();
    }
    if (!read) return "not an object stream of /Type /ObjStm";
    const std::vector<std::pair<long long, long long>>& header = read->second;
    if (header.empty()) return "no object";
    std::set<long long> numbers;
    for (std::size_t slot = 0; slot < header.size(); ++slot) {
        if (!numbers.insert(header[slot].first).second) return "an object twice";
        if (slot > 0 && header[slot].second <= header[slot - 1].second) return "offsets not ascending";
    }
    return std::nullopt;
}

std::set<QPDFObjGen> dropMisplacedCompressed(QPDF& pdf, const std::map<QPDFObjGen, QPDFXRefEntry>& table) {
    std::set<QPDFObjGen> dropped;
    // The numbers each object stream holds, slot by slot; none for one whose header cannot be read, whose
    // objects stay as qpdf reads them.
    std::map<int, std::optional<std::vector<long long>>> slotsOf;
    const auto drop = [&](QPDFObjGen object) {
        // qpdf reads every object its table places in a stream when it first reads one of them: the stream
        // is read before the object is made null, so that no later reading of it brings the object back.
        try {
            pdf.getObjectByObjGen(object).isNull();
        } catch (const std::exception&) {
        }
        pdf.replaceObject(object, Handle::newNull());
        dropped.insert(object);
    };
    for (const auto& [object, entry] : table) {
        if (entry.getType() != 2) continue;
        // A stream the table does not hold in use (freed, or compressed itself) holds nothing.
        const auto container = table.find(QPDFObjGen(entry.getObjStreamNumber(), 0));
        if (container == table.end() || container->second.getType() != 1) {
            drop(object);
            continue;
        }
        auto known = slotsOf.find(entry.getObjStreamNumber());
        if (known == slotsOf.end()) {
            std::optional<std::vector<long long>> slots;
            try {
                if (const auto read = objectStreamHeader(pdf, QPDFObjGen(entry.getObjStreamNumber(), 0))) {
                    slots.emplace();
                    for (const auto& [number, offset] : read->second) slots->push_back(number);
                }
            } catch (const std::exception&) {
            }
            known = slotsOf.emplace(entry.getObjStreamNumber(), std::move(slots)).first;
        }
        if (!known->second) continue;
        const std::vector<long long>& slots = *known->second;
        const int slot = entry.getObjStreamIndex();
        if (slot >= 0 && slot < int(slots.size()) && slots[std::size_t(slot)] == object.getObj()) continue;
        drop(object);
    }
    return dropped;
}

std::vector<std::pair<PdfObjectId, PdfObject>> objectStreamMembers(const PdfRevisionView& view,
                                                                   PdfObjectId container) {
    std::vector<std::pair<PdfObjectId, PdfObject>> held;
    const PdfObject stream = view.object(container);
    if (!stream.isStream() || !isNamed(stream.getDict(), "/Type", "/ObjStm")) return held;
    for (const auto& [number, member] : view.objectStreamMembers(container))
        held.emplace_back(PdfObjectId{number, 0}, member);
    return held;
}

// ----- A file whose chain is broken, as viewers rebuild it -----

// The entries of the last of `trailers` that names a /Root (a stream's only when it is a cross-reference
// stream), as text for a trailer of our own: /Root, /Info, /ID and /Encrypt. Empty when none names a /Root.
std::string lastTrailerEntries(const QByteArray& bytes, const std::vector<FoundObjects::Trailer>& trailers) {
    QPDF context;
    context.setSuppressWarnings(true);
    context.emptyPDF();
    for (auto it = trailers.rbegin(); it != trailers.rend(); ++it) {
        try {
            Handle dictionary = Handle::parse(
                &context, std::string(bytes.constData() + it->start, std::size_t(it->end - it->start)),
                "trailer");
            if (!dictionary.isDictionary() || !dictionary.getKey("/Root").isIndirect()) continue;
            if (it->stream && !isNamed(dictionary, "/Type", "/XRef")) continue;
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
int objectTableNumber(const std::vector<std::pair<int, WrittenObjects::Definition>>& latest) {
    return (latest.empty() ? 0 : latest.rbegin()->first) + 1;
}

QByteArray withObjectTable(const QByteArray& bytes, qint64 length,
                           const std::vector<std::pair<int, WrittenObjects::Definition>>& latest,
                           const std::string& entries) {
    const int own = objectTableNumber(latest);
    const qint64 ownAt = length + 1;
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
    const QByteArray head = QByteArray::number(own) + " 0 obj\n<< /Type /XRef /Size " +
                            QByteArray::number(own + 1) + " /W [1 8 4] /Index [" + index.trimmed() + "]" +
                            QByteArray::fromStdString(entries) + " /Length " +
                            QByteArray::number(rows.size()) + " >>\nstream\n";
    const QByteArray tail = "\nendstream\nendobj\nstartxref\n" + QByteArray::number(ownAt) + "\n%%EOF\n";
    // One copy of the file's bytes, made at its final size: a file of tens of megabytes copied twice (or
    // grown once) costs more than all that is read of it here.
    QByteArray out;
    out.reserve(length + 1 + head.size() + rows.size() + tail.size());
    out.append(QByteArrayView(bytes).first(length));
    out.append('\n');
    out.append(head);
    out.append(rows);
    out.append(tail);
    return out;
}

}  // namespace velmora::pdf_revisions
