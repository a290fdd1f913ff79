#include "signatures/pdf/pdf_update_keeper.h"

#include "signatures/pdf/pdf_bytes.h"
#include "signatures/pdf/pdf_object_scanner.h"

namespace velmora {

namespace {

bool isRegularByte(char c) {
    return !isPdfWhitespace(c) && !isPdfDelimiter(c);
}

// The value `text` holds, when it holds exactly one of `kind` (blanks and comments around it allowed).
std::optional<PdfTextValue> onlyValue(QByteArrayView text, PdfTextValue::Kind kind) {
    const PdfObjectScanner scanner(text);
    std::optional<PdfTextValue> value = scanner.value(0);
    if (!value || value->kind != kind || scanner.skipBlanks(value->span.end) != text.size())
        return std::nullopt;
    return value;
}

// Whether `text` is exactly one value, nothing around it (a comment after it would swallow what follows
// it where it is put).
bool isOneValue(QByteArrayView text) {
    const std::optional<PdfTextValue> value = PdfObjectScanner(text).value(0);
    return value && value->span.begin == 0 && value->span.end == text.size();
}

// `inserted` put between `before` and `after` so that it stays a token of its own: a blank where a
// regular character would otherwise run into one of its neighbours (a name "/A" before a number "3"
// would read "/A3").
QByteArray spliced(QByteArrayView before, QByteArrayView inserted, QByteArrayView after) {
    QByteArray out;
    out.reserve(before.size() + inserted.size() + after.size() + 2);
    out.append(before);
    if (!before.isEmpty() && !inserted.isEmpty() && isRegularByte(before.back()) &&
        isRegularByte(inserted.front()))
        out.append(' ');
    out.append(inserted);
    if (!inserted.isEmpty() && !after.isEmpty() && isRegularByte(inserted.back()) &&
        isRegularByte(after.front()))
        out.append(' ');
    out.append(after);
    return out;
}

}  // namespace

std::optional<QByteArray> PdfUpdateKeeper::decodedName(QByteArrayView written) {
    QByteArray name;
    name.reserve(written.size());
    for (qsizetype i = 0; i < written.size(); ++i) {
        if (written[i] != '#') {
            name.append(written[i]);
            continue;
        }
        if (i + 2 >= written.size()) return std::nullopt;
        const int high = pdfHexValue(written[i + 1]);
        const int low = pdfHexValue(written[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        name.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return name;
}

std::optional<QByteArray> PdfUpdateKeeper::withEntryChanged(QByteArrayView text, QByteArrayView key,
                                                            const ValueChange& change) {
    const std::optional<PdfTextValue> dictionary = onlyValue(text, PdfTextValue::Kind::dictionary);
    if (!dictionary) return std::nullopt;
    const std::optional<QByteArray> wanted = decodedName(key);
    if (!wanted || !key.startsWith('/') || !isOneValue(key)) return std::nullopt;
    std::optional<PdfTextSpan> found;
    for (const auto& [written, value] : dictionary->entries) {
        const std::optional<QByteArray> name = decodedName(text.sliced(written.begin, written.size()));
        if (!name) return std::nullopt;
        if (*name != *wanted) continue;
        if (found) return std::nullopt;
        found = value;
    }
    if (found) {
        const std::optional<QByteArray> value = change(text.sliced(found->begin, found->size()));
        if (!value || !isOneValue(*value)) return std::nullopt;
        return spliced(text.first(found->begin), *value, text.sliced(found->end));
    }
    const std::optional<QByteArray> value = change(std::nullopt);
    if (!value || !isOneValue(*value)) return std::nullopt;
    // After the last entry, or just inside "<<" when there is none.
    const qsizetype at =
        dictionary->entries.empty() ? dictionary->span.begin + 2 : dictionary->entries.back().second.end;
    QByteArray entry = key.toByteArray();
    entry += ' ';
    entry += *value;
    return spliced(text.first(at), QByteArray(' ' + entry), text.sliced(at));
}

std::optional<QByteArray> PdfUpdateKeeper::withEntry(QByteArrayView text, QByteArrayView key,
                                                     QByteArrayView value) {
    return withEntryChanged(text, key,
                            [value](std::optional<QByteArrayView>) { return value.toByteArray(); });
}

std::optional<QByteArray> PdfUpdateKeeper::withItem(QByteArrayView text, QByteArrayView item) {
    const std::optional<PdfTextValue> array = onlyValue(text, PdfTextValue::Kind::array);
    if (!array || !isOneValue(item)) return std::nullopt;
    const qsizetype at = array->items.empty() ? array->span.begin + 1 : array->items.back().end;
    return spliced(text.first(at), QByteArray(' ' + item.toByteArray()), text.sliced(at));
}

}  // namespace velmora
