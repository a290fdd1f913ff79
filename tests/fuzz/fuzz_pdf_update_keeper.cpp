// libFuzzer target over the signature writer's reading of an object's text: the object scanner, the keeper
// that puts a signature field into a page, form, catalog or information object as written, and the reading
// of an object's value after its "n g obj" header. The input is the text of one object, from a document
// being signed. Whatever the bytes, what the scanner finds lies within the text and in order, and what the
// keeper gives reads again as the same value with only the change put in: an array keeps every item as
// written and gets the new one last; a dictionary keeps every other entry as written, in order, and holds
// the key once with the new value.
// Build with clang (see tests/CMakeLists.txt) and run, for instance:
//   build-fuzz/tests/fuzz_pdf_update_keeper -max_total_time=300 tests/fuzz/pdf_objects
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "signatures/pdf/pdf_object_scanner.h"
#include "signatures/pdf/pdf_original_objects.h"
#include "signatures/pdf/pdf_update_keeper.h"

using velmora::PdfObjectScanner;
using velmora::PdfOriginalObjects;
using velmora::PdfTextSpan;
using velmora::PdfTextValue;
using velmora::PdfUpdateKeeper;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

QByteArrayView textOf(QByteArrayView text, PdfTextSpan span) {
    return text.sliced(span.begin, span.size());
}

// Every span the scanner gives lies within the value's own, in order.
void checkSpans(const PdfTextValue& value, qsizetype size) {
    require(value.span.begin >= 0 && value.span.begin < value.span.end && value.span.end <= size);
    qsizetype last = value.span.begin;
    for (const auto& [key, entry] : value.entries) {
        require(key.begin >= last && key.begin < key.end && key.end <= entry.begin &&
                entry.begin < entry.end);
        last = entry.end;
    }
    for (const PdfTextSpan& item : value.items) {
        require(item.begin >= last && item.begin < item.end);
        last = item.end;
    }
    require(last <= value.span.end);
}

// The value `text` holds exactly (blanks around it allowed), scanned.
std::optional<PdfTextValue> wholeValue(QByteArrayView text) {
    const PdfObjectScanner scanner(text);
    std::optional<PdfTextValue> value = scanner.value(0);
    if (!value || scanner.skipBlanks(value->span.end) != text.size()) return std::nullopt;
    return value;
}

void checkItemAdded(QByteArrayView text, const PdfTextValue& before) {
    const QByteArrayView item = "7 0 R";
    const std::optional<QByteArray> grown = PdfUpdateKeeper::withItem(text, item);
    if (!grown) return;
    const std::optional<PdfTextValue> after = wholeValue(*grown);
    require(before.kind == PdfTextValue::Kind::array && after && after->kind == PdfTextValue::Kind::array);
    require(after->items.size() == before.items.size() + 1);
    for (size_t i = 0; i < before.items.size(); ++i)
        require(textOf(*grown, after->items[i]) == textOf(text, before.items[i]));
    require(textOf(*grown, after->items.back()) == item);
}

void checkEntrySet(QByteArrayView text, const PdfTextValue& before, QByteArrayView key,
                   QByteArrayView value) {
    const std::optional<QByteArray> changed = PdfUpdateKeeper::withEntry(text, key, value);
    if (!changed) return;
    const std::optional<PdfTextValue> after = wholeValue(*changed);
    require(before.kind == PdfTextValue::Kind::dictionary && after &&
            after->kind == PdfTextValue::Kind::dictionary);
    const auto isKey = [&](QByteArrayView written) { return PdfUpdateKeeper::decodedName(written) == key; };
    std::vector<std::pair<QByteArrayView, QByteArrayView>> others;
    for (const auto& [k, v] : before.entries)
        if (!isKey(textOf(text, k))) others.emplace_back(textOf(text, k), textOf(text, v));
    size_t other = 0;
    int found = 0;
    for (const auto& [k, v] : after->entries) {
        if (isKey(textOf(*changed, k))) {
            ++found;
            require(textOf(*changed, v) == value);
            continue;
        }
        require(other < others.size() && others[other].first == textOf(*changed, k) &&
                others[other].second == textOf(*changed, v));
        ++other;
    }
    require(found == 1 && other == others.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const PdfObjectScanner scanner(text);
    if (const std::optional<PdfTextValue> value = scanner.value(0)) checkSpans(*value, text.size());

    // The value after an object header, as the writer reads an object where the file says it lies.
    if (const std::optional<QByteArray> object = PdfOriginalObjects::textAt(text, 0, 1, 0))
        require(wholeValue(*object).has_value() &&
                QByteArray::fromRawData(text.data(), text.size()).contains(*object));

    const std::optional<PdfTextValue> whole = wholeValue(text);
    if (!whole) {
        require(!PdfUpdateKeeper::withItem(text, "7 0 R") && !PdfUpdateKeeper::withEntry(text, "/K", "1"));
        return 0;
    }
    checkItemAdded(text, *whole);
    checkEntrySet(text, *whole, "/Annots", "[7 0 R]");
    checkEntrySet(text, *whole, "/SigFlags", "3");
    return 0;
}
