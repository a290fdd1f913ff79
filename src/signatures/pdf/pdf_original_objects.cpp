/*
 * Maps an object's number and generation to the bytes of its value as they stand in the file.
 * text() loads the cross-reference table once, finds the object's row and takes one of two routes:
 * a file offset goes through textAt(), which has the object's header checked, while a slot of an
 * object stream goes through decode(), whose result is kept for the stream's other objects. Both
 * end in valueAt(), where the scanner measures the value and its bytes are copied out. An object
 * that cannot be taken comes back as an empty optional.
 */
#include "signatures/pdf/pdf_original_objects.h"

// qpdf without its PointerHolder transition warnings: only std::shared_ptr is used here.
#define POINTERHOLDER_TRANSITION 4
#include <map>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>
#include <string>
#include <vector>

#include "signatures/pdf/pdf_object_scanner.h"

namespace velmora {

namespace {

// The value of the object that `text` holds at `at`: "n g obj", when `header`, then one value, then, when
// `header`, "endobj" (a "stream" there makes it a stream, which is not taken).
std::optional<QByteArray> valueAt(QByteArrayView text, qsizetype at, int number, int generation,
                                  bool header) {
    const PdfObjectScanner scanner(text);
    if (header) {
        at = scanner.skipBlanks(at);
        // unsignedNumber() moves `at` past the digits, so each step starts where the last one
        // ended. A header naming another object means the offset is wrong for the one asked for.
        if (scanner.unsignedNumber(at) != number) return std::nullopt;
        at = scanner.skipBlanks(at);
        if (scanner.unsignedNumber(at) != generation) return std::nullopt;
        at = scanner.skipBlanks(at);
        if (!scanner.keywordAt(at, "obj")) return std::nullopt;
        at += 3;
    }
    const std::optional<PdfTextValue> value = scanner.value(at);
    if (!value) return std::nullopt;
    // Requiring "endobj" also refuses a value followed by stray tokens.
    if (header && !scanner.keywordAt(scanner.skipBlanks(value->span.end), "endobj")) return std::nullopt;
    return text.sliced(value->span.begin, value->span.size()).toByteArray();
}

}  // namespace

struct PdfOriginalObjects::Impl {
    // The decoded bytes of an object stream and where each of its objects begins, in stored order.
    struct Container {
        std::string data;
        std::vector<std::pair<long long, long long>> members;
    };

    // Reads the pairs "number offset" before /First and turns each offset into a position in the
    // decoded data: with /First 9 and "7 0 9 15 ", object 7 begins at 9 and object 9 at 24. One
    // bad pair refuses the whole container.
    std::optional<Container> decode(int number) {
        // Object streams have generation 0 by the PDF standard.
        QPDFObjectHandle stream = pdf->getObjectByID(number, 0);
        if (!stream.isStream()) return std::nullopt;
        QPDFObjectHandle count = stream.getDict().getKey("/N");
        QPDFObjectHandle first = stream.getDict().getKey("/First");
        if (!count.isInteger() || !first.isInteger()) return std::nullopt;
        Container container;
        // qpdf throws when it cannot decode the stream's filters; text() catches that.
        const std::shared_ptr<Buffer> buffer = stream.getStreamData(qpdf_dl_generalized);
        container.data.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
        const QByteArrayView data(container.data.data(), qsizetype(container.data.size()));
        const long long start = first.getIntValue();
        if (start < 0 || start > data.size()) return std::nullopt;
        // The scanner sees only the bytes before /First, so an /N larger than the pairs present
        // ends in -1 instead of reading object data as numbers.
        const PdfObjectScanner scanner(data.first(start));
        qsizetype at = 0;
        for (long long i = 0; i < count.getIntValue(); ++i) {
            at = scanner.skipBlanks(at);
            const long long object = scanner.unsignedNumber(at);
            at = scanner.skipBlanks(at);
            const long long offset = scanner.unsignedNumber(at);
            if (object < 0 || offset < 0 || start + offset >= data.size()) return std::nullopt;
            container.members.emplace_back(object, start + offset);
        }
        return container;
    }

    QByteArrayView bytes;
    // The document read, owned here or given.
    std::unique_ptr<QPDF> owned;
    // Null until the first text() call when no document was given; otherwise the caller's
    // document, which is not owned.
    QPDF* pdf = nullptr;
    bool tableRead = false;
    std::map<QPDFObjGen, QPDFXRefEntry> table;
    // An empty optional records a stream that decode() refused, so it is not tried again.
    std::map<int, std::optional<Container>> containers;
};

PdfOriginalObjects::PdfOriginalObjects(QByteArrayView pdf) : _impl(std::make_unique<Impl>()) {
    _impl->bytes = pdf;
}

PdfOriginalObjects::PdfOriginalObjects(QByteArrayView pdf, QPDF& document) : _impl(std::make_unique<Impl>()) {
    _impl->bytes = pdf;
    _impl->pdf = &document;
}

PdfOriginalObjects::~PdfOriginalObjects() = default;

std::optional<QByteArray> PdfOriginalObjects::textAt(QByteArrayView pdf, qint64 offset, int number,
                                                     int generation) {
    // Checked before scanning, since the scanner expects an offset that is not negative.
    if (offset < 0 || offset >= pdf.size()) return std::nullopt;
    return valueAt(pdf, offset, number, generation, true);
}

std::optional<QByteArray> PdfOriginalObjects::text(int number, int generation) {
    // The cross-reference data is read at the first object asked for.
    if (!_impl->tableRead) {
        // Set before the attempt: a file that fails to load is not parsed again, and the empty
        // table makes later calls return none.
        _impl->tableRead = true;
        try {
            if (!_impl->pdf) {
                _impl->owned = std::make_unique<QPDF>();
                _impl->owned->setSuppressWarnings(true);
                // qpdf reads from this buffer without copying it, so the bytes must stay valid as
                // long as `owned` does.
                _impl->owned->processMemoryFile("document", _impl->bytes.data(),
                                                static_cast<size_t>(_impl->bytes.size()));
                _impl->pdf = _impl->owned.get();
            }
            _impl->table = _impl->pdf->getXRefTable();
        } catch (const std::exception&) {
            _impl->table.clear();
        }
    }
    // The generation must match as well: asking for 12 1 when the table holds 12 0 finds nothing.
    const auto entry = _impl->table.find(QPDFObjGen(number, generation));
    if (entry == _impl->table.end()) return std::nullopt;
    try {
        // Type 1 is an object at a file offset and type 2 one inside an object stream; others,
        // such as free rows, hold no text.
        if (entry->second.getType() == 1)
            return textAt(_impl->bytes, entry->second.getOffset(), number, generation);
        if (entry->second.getType() != 2) return std::nullopt;
        const int container = entry->second.getObjStreamNumber();
        auto known = _impl->containers.find(container);
        if (known == _impl->containers.end())
            known = _impl->containers.emplace(container, _impl->decode(container)).first;
        if (!known->second) return std::nullopt;
        const auto& members = known->second->members;
        // The index selects a pair in stored order, and its number must be the one asked for; on a
        // mismatch the other slots are not searched.
        const int index = entry->second.getObjStreamIndex();
        if (index < 0 || index >= int(members.size()) || members[size_t(index)].first != number)
            return std::nullopt;
        const QByteArrayView data(known->second->data.data(), qsizetype(known->second->data.size()));
        // Objects in a stream are stored without "n g obj" and "endobj", hence no header check.
        return valueAt(data, members[size_t(index)].second, number, generation, false);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace velmora
