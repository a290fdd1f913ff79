#include "signatures/pdf/pdf_update_keeper.h"

#include <podofo/podofo.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "signatures/pdf/pdf_bytes.h"
#include "signatures/pdf/pdf_object_scanner.h"
#include "signatures/pdf/pdf_original_objects.h"

namespace velmora {

namespace {

// One entry of the update's cross-reference table.
struct TableEntry {
    int number = 0;
    long long offset = 0;  // the next free object for a free entry
    int generation = 0;
    bool inUse = true;
};

// Where the parts of PoDoFo's update lie: its objects, then "xref" with the table, "trailer" with its
// dictionary, "startxref" with the table's offset.
struct UpdateLayout {
    qsizetype xref = 0;
    qsizetype trailer = 0;
    qsizetype startxref = 0;
    std::vector<TableEntry> entries;
};

std::optional<UpdateLayout> readLayout(const QByteArray& bytes, qsizetype updateStart) {
    UpdateLayout layout;
    layout.startxref = bytes.lastIndexOf("startxref");
    if (layout.startxref < updateStart) return std::nullopt;
    const PdfObjectScanner scanner(bytes);
    qsizetype at = scanner.skipBlanks(layout.startxref + 9);
    const long long xref = scanner.unsignedNumber(at);
    if (xref < updateStart || xref >= layout.startxref || !scanner.keywordAt(xref, "xref"))
        return std::nullopt;
    layout.xref = qsizetype(xref);
    at = layout.xref + 4;
    while (true) {
        at = scanner.skipBlanks(at);
        if (scanner.keywordAt(at, "trailer")) break;
        const long long first = scanner.unsignedNumber(at);
        at = scanner.skipBlanks(at);
        const long long count = scanner.unsignedNumber(at);
        if (first < 0 || count < 0 || first + count > INT32_MAX) return std::nullopt;
        for (long long i = 0; i < count; ++i) {
            TableEntry entry;
            entry.number = int(first + i);
            at = scanner.skipBlanks(at);
            entry.offset = scanner.unsignedNumber(at);
            at = scanner.skipBlanks(at);
            const long long generation = scanner.unsignedNumber(at);
            at = scanner.skipBlanks(at);
            if (entry.offset < 0 || generation < 0 || generation > 65535 || at >= layout.startxref)
                return std::nullopt;
            entry.generation = int(generation);
            if (scanner.keywordAt(at, "n"))
                entry.inUse = true;
            else if (scanner.keywordAt(at, "f"))
                entry.inUse = false;
            else
                return std::nullopt;
            ++at;
            layout.entries.push_back(entry);
        }
    }
    layout.trailer = at;
    return layout;
}

// Whether "number generation obj" begins at `at`.
bool objectHeaderAt(QByteArrayView bytes, qsizetype at, const TableEntry& entry) {
    const PdfObjectScanner scanner(bytes);
    if (scanner.unsignedNumber(at) != entry.number) return false;
    at = scanner.skipBlanks(at);
    if (scanner.unsignedNumber(at) != entry.generation) return false;
    return scanner.keywordAt(scanner.skipBlanks(at), "obj");
}

// A value as PoDoFo writes it into an update.
std::string written(const PoDoFo::PdfVariant& value) {
    std::string text;
    value.ToString(text, PoDoFo::ePdfWriteMode_Compact);
    return text;
}

// `text` read by PoDoFo as one value; none when it cannot.
std::optional<PoDoFo::PdfVariant> parsed(QByteArrayView text) {
    const std::string copy = text.toByteArray().toStdString() + "\n";
    try {
        PoDoFo::PdfTokenizer tokenizer(copy.data(), copy.size());
        PoDoFo::PdfVariant value;
        tokenizer.GetNextVariant(value, nullptr);
        return value;
    } catch (const PoDoFo::PdfError&) {
        return std::nullopt;
    }
}

QByteArray bytesOf(const std::string& text) {
    return QByteArray(text.data(), qsizetype(text.size()));
}

// The text for `now` made from `text[span]`, which reads as `before`: what did not change keeps its text,
// a dictionary keeps its keys in their order and gets its new keys at the end, an array its new items after
// the old ones; anything else that changed is written as PoDoFo writes it.
QByteArray keptText(QByteArrayView text, PdfTextSpan span, const PoDoFo::PdfVariant& before,
                    const PoDoFo::PdfVariant& now) {
    const QByteArrayView original = text.sliced(span.begin, span.size());
    if (written(before) == written(now)) return original.toByteArray();
    const PdfObjectScanner scanner(text);
    if (before.IsDictionary() && now.IsDictionary()) {
        const std::optional<PdfTextValue> value = scanner.value(span.begin);
        if (!value || value->kind != PdfTextValue::Kind::dictionary || value->span.end != span.end)
            return bytesOf(written(now));
        const PoDoFo::PdfDictionary& old = before.GetDictionary();
        const PoDoFo::PdfDictionary& changed = now.GetDictionary();
        QByteArray out;
        qsizetype copied = span.begin;
        std::set<PoDoFo::PdfName> seen;
        for (const auto& [key, entry] : value->entries) {
            const PoDoFo::PdfName name = PoDoFo::PdfName::FromEscaped(
                text.sliced(key.begin + 1, key.size() - 1).toByteArray().toStdString());
            seen.insert(name);
            const PoDoFo::PdfObject* was = old.GetKey(name);
            const PoDoFo::PdfObject* is = changed.GetKey(name);
            if (!is) {
                // Removed: the key and its value go.
                out.append(text.sliced(copied, key.begin - copied));
                copied = entry.end;
            } else if (!was) {
                return bytesOf(written(now));
            } else if (written(*was) != written(*is)) {
                out.append(text.sliced(copied, entry.begin - copied));
                out += keptText(text, entry, *was, *is);
                copied = entry.end;
            }
        }
        const qsizetype lastValue =
            value->entries.empty() ? span.begin + 2 : value->entries.back().second.end;
        out.append(text.sliced(copied, lastValue - copied));
        for (const auto& [name, item] : changed.GetKeys()) {
            if (seen.count(name)) continue;
            out += ' ' + bytesOf(written(PoDoFo::PdfVariant(name))) + ' ' + bytesOf(written(*item));
        }
        out.append(text.sliced(lastValue, span.end - lastValue));
        return out;
    }
    if (before.IsArray() && now.IsArray()) {
        const std::optional<PdfTextValue> value = scanner.value(span.begin);
        const PoDoFo::PdfArray& old = before.GetArray();
        const PoDoFo::PdfArray& changed = now.GetArray();
        if (!value || value->kind != PdfTextValue::Kind::array || value->span.end != span.end ||
            value->items.size() != old.size() || changed.size() < old.size())
            return bytesOf(written(now));
        QByteArray out;
        qsizetype copied = span.begin;
        for (size_t i = 0; i < old.size(); ++i) {
            if (written(old[i]) == written(changed[i])) continue;
            const PdfTextSpan item = value->items[i];
            out.append(text.sliced(copied, item.begin - copied));
            out += keptText(text, item, old[i], changed[i]);
            copied = item.end;
        }
        const qsizetype lastItem = value->items.empty() ? span.begin + 1 : value->items.back().end;
        out.append(text.sliced(copied, lastItem - copied));
        for (size_t i = old.size(); i < changed.size(); ++i) out += ' ' + bytesOf(written(changed[i]));
        out.append(text.sliced(lastItem, span.end - lastItem));
        return out;
    }
    return bytesOf(written(now));
}

// Whether the value at `a`[atA] and the one at `b`[atB] are written with the same tokens, a dictionary's
// entries in any order and blanks aside; so they are the same value. False when unsure (a key written
// twice, a name or a number written two ways), which only costs a closer look.
bool sameTokens(QByteArrayView a, qsizetype atA, QByteArrayView b, qsizetype atB, int depth) {
    const PdfObjectScanner left(a);
    const PdfObjectScanner right(b);
    const std::optional<PdfTextValue> x = left.value(atA);
    const std::optional<PdfTextValue> y = right.value(atB);
    if (!x || !y || x->kind != y->kind || depth > 64) return false;
    const auto text = [](QByteArrayView bytes, PdfTextSpan span) {
        return bytes.sliced(span.begin, span.size());
    };
    if (x->kind == PdfTextValue::Kind::dictionary) {
        if (x->entries.size() != y->entries.size()) return false;
        std::map<QByteArrayView, qsizetype> values;
        for (const auto& [key, value] : y->entries)
            if (!values.emplace(text(b, key), value.begin).second) return false;
        std::set<QByteArrayView> seen;
        for (const auto& [key, value] : x->entries) {
            const auto found = values.find(text(a, key));
            if (found == values.end() || !seen.insert(text(a, key)).second ||
                !sameTokens(a, value.begin, b, found->second, depth + 1))
                return false;
        }
        return true;
    }
    if (x->kind == PdfTextValue::Kind::array) {
        if (x->items.size() != y->items.size()) return false;
        for (size_t i = 0; i < x->items.size(); ++i)
            if (!sameTokens(a, x->items[i].begin, b, y->items[i].begin, depth + 1)) return false;
        return true;
    }
    const QByteArrayView p = text(a, x->span);
    const QByteArrayView q = text(b, y->span);
    if (p.endsWith('R') && q.endsWith('R')) {
        // References: "n g R" with any blanks between.
        const auto parts = [](QByteArrayView reference) {
            QByteArray collapsed;
            for (const char c : reference) {
                const bool blank = isPdfWhitespace(c);
                if (!blank || (!collapsed.isEmpty() && collapsed.back() != ' ')) collapsed += blank ? ' ' : c;
            }
            return collapsed;
        };
        return parts(p) == parts(q);
    }
    return p == q;
}

// One object the update writes and what becomes of it.
struct WrittenObject {
    enum class Fate { keep, leaveOut, replace };

    size_t entry = 0;
    qsizetype begin = 0;
    qsizetype end = 0;
    Fate fate = Fate::keep;
    QByteArray text;  // for `replace`
};

// What becomes of object `entry`, written again by the update: its earlier text is in `input`, found
// where PoDoFo read it or through `originals` (objects numbered from `firstNew` on have none).
void decide(WrittenObject& object, const TableEntry& entry, QByteArrayView input,
            PdfOriginalObjects& originals, PoDoFo::PdfVecObjects& objects, size_t firstNew) {
    const PoDoFo::PdfObject* now = objects.GetObject(PoDoFo::PdfReference(entry.number, entry.generation));
    if (!now || now->HasStream()) return;
    // Where PoDoFo read the object from the file (not from an object stream), its text is there; else the
    // file's cross-reference data tells.
    std::optional<QByteArray> original;
    if (const auto* read = dynamic_cast<const PoDoFo::PdfParserObject*>(now))
        original = PdfOriginalObjects::textAt(input, read->GetOffset(), entry.number, entry.generation);
    if (!original && size_t(entry.number) < firstNew)
        original = originals.text(entry.number, entry.generation);
    if (!original) return;
    const std::string wanted = written(*now);
    // Most objects PoDoFo writes again are unchanged (all it read from an object stream): told apart by
    // their tokens, without reading the original with PoDoFo.
    const QByteArrayView wantedText(wanted.data(), qsizetype(wanted.size()));
    if (sameTokens(*original, 0, wantedText, 0, 0)) {
        object.fate = WrittenObject::Fate::leaveOut;
        return;
    }
    const std::optional<PoDoFo::PdfVariant> before = parsed(*original);
    if (!before) return;
    if (written(*before) == wanted) {
        object.fate = WrittenObject::Fate::leaveOut;
        return;
    }
    const QByteArray text = keptText(*original, {0, original->size()}, *before, *now);
    const std::optional<PoDoFo::PdfVariant> check = parsed(text);
    if (!check || written(*check) != wanted) return;
    object.fate = WrittenObject::Fate::replace;
    object.text = QByteArray::number(entry.number) + ' ' + QByteArray::number(entry.generation) + " obj\n" +
                  text + "\nendobj\n";
}

// The cross-reference table of `entries` (sorted by number), in subsections of consecutive numbers.
QByteArray crossReferenceTable(const std::vector<TableEntry>& entries) {
    QByteArray table = "xref\n";
    for (size_t first = 0; first < entries.size();) {
        size_t last = first;
        while (last + 1 < entries.size() && entries[last + 1].number == entries[last].number + 1) ++last;
        table += QByteArray::number(entries[first].number) + ' ' +
                 QByteArray::number(qint64(last - first + 1)) + '\n';
        for (size_t i = first; i <= last; ++i) {
            table += QByteArray::number(entries[i].offset).rightJustified(10, '0') + ' ' +
                     QByteArray::number(entries[i].generation).rightJustified(5, '0') +
                     (entries[i].inUse ? " n \n" : " f \n");
        }
        first = last + 1;
    }
    return table;
}

}  // namespace

void PdfUpdateKeeper::keepOriginals(QByteArray& bytes, qsizetype updateStart, PoDoFo::PdfVecObjects& objects,
                                    size_t firstNew) {
    std::optional<UpdateLayout> layout = readLayout(bytes, updateStart);
    if (!layout) return;

    // The objects of the update in the order written; each runs up to the next one (or the table).
    std::vector<WrittenObject> update;
    for (size_t i = 0; i < layout->entries.size(); ++i) {
        const TableEntry& entry = layout->entries[i];
        if (entry.inUse && entry.offset >= updateStart)
            update.push_back({i, qsizetype(entry.offset), 0, WrittenObject::Fate::keep, {}});
    }
    if (update.empty()) return;
    std::sort(update.begin(), update.end(),
              [](const WrittenObject& a, const WrittenObject& b) { return a.begin < b.begin; });
    for (size_t i = 0; i < update.size(); ++i) {
        update[i].end = i + 1 < update.size() ? update[i + 1].begin : layout->xref;
        if (update[i].end <= update[i].begin ||
            !objectHeaderAt(bytes, update[i].begin, layout->entries[update[i].entry]))
            return;
    }

    const QByteArrayView input = QByteArrayView(bytes).first(updateStart);
    PdfOriginalObjects originals(input);
    bool changed = false;
    for (WrittenObject& object : update) {
        decide(object, layout->entries[object.entry], input, originals, objects, firstNew);
        changed = changed || object.fate != WrittenObject::Fate::keep;
    }
    if (!changed) return;

    // The objects again, at their new places, then the table for them and the trailer as it was.
    const qsizetype start = update.front().begin;
    QByteArray tail;
    tail.reserve(bytes.size() - start);
    std::vector<TableEntry> entries = layout->entries;
    std::vector<bool> left(entries.size(), false);
    for (const WrittenObject& object : update) {
        if (object.fate == WrittenObject::Fate::leaveOut) {
            left[object.entry] = true;
            continue;
        }
        entries[object.entry].offset = start + tail.size();
        tail += object.fate == WrittenObject::Fate::replace
                    ? object.text
                    : QByteArrayView(bytes).sliced(object.begin, object.end - object.begin).toByteArray();
    }
    std::vector<TableEntry> kept;
    for (size_t i = 0; i < entries.size(); ++i)
        if (!left[i]) kept.push_back(entries[i]);
    std::stable_sort(kept.begin(), kept.end(),
                     [](const TableEntry& a, const TableEntry& b) { return a.number < b.number; });
    const qsizetype xref = start + tail.size();
    tail += crossReferenceTable(kept);
    tail += QByteArrayView(bytes).sliced(layout->trailer, layout->startxref - layout->trailer);
    tail += "startxref\n" + QByteArray::number(qint64(xref)) + "\n%%EOF\n";
    bytes.truncate(start);
    bytes += tail;
}

}  // namespace velmora
