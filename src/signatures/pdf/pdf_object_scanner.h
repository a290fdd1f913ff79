// Finds where the values of a PDF object's text lie, as written: a dictionary's entries and an array's
// items with the bytes each one spans, so that an object can be written again with every token it had
// (reals with all their digits, strings and names as escaped, keys in their order) and only what changes
// put in. It reads the syntax of one object, never a whole file, and accepts nothing it does not know.
#pragma once

#include <QByteArrayView>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

// Bytes [begin, end) of the scanned text.
struct PdfTextSpan {
    qsizetype begin = 0;
    qsizetype end = 0;

    qsizetype size() const { return end - begin; }
};

// One value of the text, with the top level of its content when it is a dictionary or an array.
struct PdfTextValue {
    enum class Kind { dictionary, array, other };

    Kind kind = Kind::other;
    PdfTextSpan span;
    // A dictionary's entries in the order written: the key (the name with its slash) and its value.
    std::vector<std::pair<PdfTextSpan, PdfTextSpan>> entries;
    // An array's items in order.
    std::vector<PdfTextSpan> items;
    // Where a dictionary's ">>" or an array's "]" lies.
    qsizetype close = 0;
};

class PdfObjectScanner {
public:
    // The text must outlive the scanner.
    explicit PdfObjectScanner(QByteArrayView text) : _text(text) {}

    // The value that begins at `at` or after the blanks and comments there; none when the text there is
    // not one complete value (a reference "n g R" counts as one value).
    std::optional<PdfTextValue> value(qsizetype at) const;
    // The first offset from `at` on that is neither blank nor in a comment.
    qsizetype skipBlanks(qsizetype at) const;
    // The unsigned integer written at `at` (no blanks before it; at most 12 digits), -1 when there is
    // none; `at` moves past its digits.
    long long unsignedNumber(qsizetype& at) const;
    // Whether the keyword `word` (a run of regular characters) stands at `at`.
    bool keywordAt(qsizetype at, QByteArrayView word) const;

private:
    // The end of the value at `at` (no blanks before it), -1 when there is none; fills `into` with the top
    // level of a dictionary or an array when given.
    qsizetype valueEnd(qsizetype at, int depth, PdfTextValue* into) const;
    qsizetype regularRunEnd(qsizetype at) const;
    // The end of "n g R" when a reference begins at `at`, else -1.
    qsizetype referenceEnd(qsizetype at) const;

    QByteArrayView _text;
};

}  // namespace velmora
