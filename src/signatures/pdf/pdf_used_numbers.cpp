#include "signatures/pdf/pdf_used_numbers.h"

#include <algorithm>
#include <optional>

#include "signatures/pdf/pdf_bytes.h"
#include "signatures/pdf/pdf_inflate.h"
#include "signatures/pdf/pdf_object_scanner.h"
#include "signatures/pdf/pdf_update_keeper.h"

namespace velmora {

namespace {

constexpr long long kHighestGeneration = 65535;
// An object stream decodes to at most this many bytes here; a larger one is not counted from.
constexpr qsizetype kLargestObjectStream = 256 * 1024 * 1024;
// How far before "/ObjStm" the header of its object may begin.
constexpr qsizetype kLongestStreamDictionary = 64 * 1024;

// The unsigned integer whose last digit is just before `end`, and where it begins; none when the token there
// is not one (a real, a name, a run of more than twelve digits).
std::optional<std::pair<long long, qsizetype>> integerBefore(QByteArrayView text, qsizetype end) {
    qsizetype at = end;
    while (at > 0 && isPdfDigit(text[at - 1]) && end - at <= 12) --at;
    if (at == end || end - at > 12 || (at > 0 && isPdfRegular(text[at - 1]))) return std::nullopt;
    return std::pair(text.sliced(at, end - at).toByteArray().toLongLong(), at);
}

// Where the blanks that end just before `end` begin; `end` when there are none.
qsizetype blanksBefore(QByteArrayView text, qsizetype end) {
    while (end > 0 && isPdfWhitespace(text[end - 1])) --end;
    return end;
}

// The number of the "n g" before the keyword ("obj" or "R") that begins at `keyword`; -1 when none stands
// there.
long long numberBefore(QByteArrayView text, qsizetype keyword) {
    const qsizetype afterGeneration = blanksBefore(text, keyword);
    if (afterGeneration == keyword) return -1;
    const auto generation = integerBefore(text, afterGeneration);
    if (!generation || generation->first > kHighestGeneration) return -1;
    const qsizetype afterNumber = blanksBefore(text, generation->second);
    if (afterNumber == generation->second) return -1;
    const auto number = integerBefore(text, afterNumber);
    if (!number || number->first > kPdfHighestObjectNumber) return -1;
    return number->first;
}

bool keywordEndsAt(QByteArrayView text, qsizetype end) {
    return end >= text.size() || !isPdfRegular(text[end]);
}

// The highest number of every "n g obj" and "n g R" in `text`.
long long highestInText(QByteArrayView text) {
    long long highest = 0;
    const char* data = text.data();
    const qsizetype size = text.size();
    for (qsizetype i = 1; i < size; ++i) {
        const char c = data[i];
        if (c == 'R') {
            if (isPdfWhitespace(data[i - 1]) && keywordEndsAt(text, i + 1))
                highest = std::max(highest, numberBefore(text, i));
        } else if (c == 'o' && i + 2 < size && data[i + 1] == 'b' && data[i + 2] == 'j') {
            if (isPdfWhitespace(data[i - 1]) && keywordEndsAt(text, i + 3))
                highest = std::max(highest, numberBefore(text, i));
        }
    }
    return highest;
}

// The value a dictionary's key holds, as written; none when it is not written.
std::optional<QByteArrayView> entryOf(QByteArrayView text, const PdfTextValue& dictionary,
                                      QByteArrayView key) {
    for (const auto& [name, value] : dictionary.entries)
        if (PdfUpdateKeeper::decodedName(text.sliced(name.begin, name.size())) == key.toByteArray())
            return text.sliced(value.begin, value.size());
    return std::nullopt;
}

bool isName(std::optional<QByteArrayView> value, QByteArrayView name) {
    return value && PdfUpdateKeeper::decodedName(*value) == name.toByteArray();
}

// The highest number the object stream whose dictionary holds the "/ObjStm" at `at` holds or refers to; 0
// when it is none, or cannot be decoded here.
long long highestInObjectStream(QByteArrayView pdf, qsizetype at) {
    const qsizetype from = std::max<qsizetype>(0, at - kLongestStreamDictionary);
    const qsizetype keyword = QByteArrayView(pdf.sliced(from, at - from)).lastIndexOf("obj");
    if (keyword < 0 || !keywordEndsAt(pdf, from + keyword + 3) || numberBefore(pdf, from + keyword) < 0)
        return 0;
    const PdfObjectScanner scanner(pdf);
    const qsizetype dictionaryAt = scanner.skipBlanks(from + keyword + 3);
    const std::optional<PdfTextValue> dictionary = scanner.value(dictionaryAt);
    if (!dictionary || dictionary->kind != PdfTextValue::Kind::dictionary || dictionary->span.end <= at)
        return 0;
    if (!isName(entryOf(pdf, *dictionary, "/Type"), "/ObjStm")) return 0;
    const std::optional<QByteArrayView> filter = entryOf(pdf, *dictionary, "/Filter");
    const std::optional<QByteArrayView> parameters = entryOf(pdf, *dictionary, "/DecodeParms");
    const bool flate = isName(filter, "/FlateDecode") ||
                       (filter && filter->startsWith('[') && filter->endsWith(']') &&
                        isName(filter->sliced(1, filter->size() - 2).trimmed(), "/FlateDecode"));
    if (filter && !flate) return 0;
    if (parameters && parameters->trimmed() != "null") return 0;
    // The data: from the line after "stream" to its /Length when that is written as a number, else to
    // "endstream".
    qsizetype streamAt = scanner.skipBlanks(dictionary->span.end);
    if (!scanner.keywordAt(streamAt, "stream")) return 0;
    qsizetype dataAt = streamAt + 6;
    if (dataAt < pdf.size() && pdf[dataAt] == '\r') ++dataAt;
    if (dataAt < pdf.size() && pdf[dataAt] == '\n') ++dataAt;
    qsizetype dataEnd = -1;
    if (const auto length = entryOf(pdf, *dictionary, "/Length")) {
        bool ok = false;
        const long long written = length->toByteArray().toLongLong(&ok);
        if (ok && written >= 0 && written <= pdf.size() - dataAt) dataEnd = dataAt + qsizetype(written);
    }
    if (dataEnd < 0) dataEnd = pdf.indexOf("endstream", dataAt);
    if (dataEnd < 0) dataEnd = pdf.size();
    const QByteArrayView raw = pdf.sliced(dataAt, dataEnd - dataAt);
    const std::optional<QByteArray> data =
        flate ? pdfInflated(raw, kLargestObjectStream) : std::optional<QByteArray>(raw.toByteArray());
    if (!data) return 0;
    // Its header: the pairs of an object's number and its offset, before /First.
    long long highest = highestInText(*data);
    qsizetype headerEnd = data->size();
    if (const auto first = entryOf(pdf, *dictionary, "/First")) {
        bool ok = false;
        const long long written = first->toByteArray().toLongLong(&ok);
        if (ok && written >= 0) headerEnd = std::min<qsizetype>(headerEnd, qsizetype(written));
    }
    const PdfObjectScanner header(QByteArrayView(*data).first(headerEnd));
    qsizetype i = header.skipBlanks(0);
    for (bool isNumber = true; i < headerEnd; isNumber = !isNumber) {
        const long long value = header.unsignedNumber(i);
        if (value < 0) break;
        if (isNumber && value <= kPdfHighestObjectNumber) highest = std::max(highest, value);
        i = header.skipBlanks(i);
    }
    return highest;
}

}  // namespace

long long pdfHighestUsedNumber(QByteArrayView pdf) {
    long long highest = highestInText(pdf);
    for (qsizetype at = pdf.indexOf("/ObjStm"); at >= 0; at = pdf.indexOf("/ObjStm", at + 7))
        if (keywordEndsAt(pdf, at + 7)) highest = std::max(highest, highestInObjectStream(pdf, at));
    return highest;
}

}  // namespace velmora
