// The two-phase PDF signature writer.
//
// The document is read as a viewer reads it (PdfUpdateSource, over qpdf): its pages, its form's field
// names, and the objects that adding a field changes. The update is written here, after the document's last
// byte, so the input stays a byte-exact prefix: the new objects (the field with its widget, the signature
// dictionary, the appearance and its image), the objects written again (each as it was written, with only
// the field put in), and a cross-reference section for them whose /Prev names the previous revision's
// section. The section is of that section's kind: a classic table and trailer after a table, a
// cross-reference stream (its dictionary carrying the trailer's keys, its own row listed, every object of the
// update written plain, none packed in an object stream) after a stream, since some readers cannot follow a
// table that links to a stream; a document whose last startxref names no section gets a table. The writer
// knows where it writes the signature's /ByteRange and /Contents: they are filled at those places, never
// looked for in the text; the section comes after the signature dictionary, so it moves neither.
//
// A run of fields (PdfSignatureRun) keeps one copy of the document: each update is appended to it, the
// digest state of the document so far is carried from field to field, and each appearance image is
// converted and compressed once.
#include "signatures/pdf/pdf_signature_writer.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "core/utils/clock.h"
#include "signatures/cms/signature_exception.h"
#include "signatures/pdf/pdf_bytes.h"
#include "signatures/pdf/pdf_update_source.h"
#include "signatures/pdf/pdf_used_numbers.h"

namespace velmora {

namespace {

const QString kCode = QString::fromLatin1(PdfSignatureWriter::kRefusedCode);

// The room written for /ByteRange before the ranges are known: "[0 a b c]" with three numbers of up to
// ten digits, padded with blanks.
constexpr qsizetype kByteRangeRoom = 37;

[[noreturn]] void fail(const QString& message) {
    throw SignatureException(kCode, message);
}

// SHA-256 over the document as it grows; the digest of a field's byte ranges is taken from a copy of the
// state, which then goes on over the signed field.
class Sha256 {
public:
    Sha256() : _context(EVP_MD_CTX_new()) {
        if (!_context || EVP_DigestInit_ex(_context, EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is not available");
    }
    ~Sha256() { EVP_MD_CTX_free(_context); }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(QByteArrayView bytes) {
        EVP_DigestUpdate(_context, bytes.data(), static_cast<size_t>(bytes.size()));
    }
    // This state becomes a copy of `other`'s.
    void copyFrom(const Sha256& other) {
        if (EVP_MD_CTX_copy_ex(_context, other._context) != 1) throw std::runtime_error("SHA-256 failed");
    }
    // The digest of everything given so far followed by `rest`; this state is left as it was.
    QByteArray digestWith(QByteArrayView rest) const {
        EVP_MD_CTX* copy = EVP_MD_CTX_new();
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        const bool ok = copy && EVP_MD_CTX_copy_ex(copy, _context) == 1 &&
                        EVP_DigestUpdate(copy, rest.data(), static_cast<size_t>(rest.size())) == 1 &&
                        EVP_DigestFinal_ex(copy, out, &length) == 1;
        EVP_MD_CTX_free(copy);
        if (!ok) throw std::runtime_error("SHA-256 failed");
        return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
    }

private:
    EVP_MD_CTX* _context;
};

// Rotation in degrees, clockwise, normalised to 0, 90, 180 or 270.
int normalisedRotation(int rotation) {
    const int r = ((rotation % 360) + 360) % 360;
    if (r % 90 != 0) fail(QStringLiteral("Unsupported page rotation %1").arg(rotation));
    return r;
}

QByteArray number(double value) {
    QByteArray text = QByteArray::number(value, 'f', 4);
    while (text.contains('.') && (text.endsWith('0') || text.endsWith('.'))) text.chop(1);
    return text == "-0" ? QByteArray("0") : text;
}

// Flate-compressed bytes (a zlib stream, as /FlateDecode reads it).
QByteArray flate(const QByteArray& raw) {
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    QByteArray out(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &length,
                  reinterpret_cast<const Bytef*>(raw.constData()), static_cast<uLong>(raw.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("compression failed");
    out.truncate(static_cast<qsizetype>(length));
    return out;
}

// A text string: literal for printable ASCII, else UTF-16BE with its byte order mark, in hexadecimal.
QByteArray pdfText(const QString& text) {
    bool ascii = true;
    for (QChar c : text) ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (ascii) {
        QByteArray literal = "(";
        for (const char c : text.toLatin1()) {
            if (c == '(' || c == ')' || c == '\\') literal += '\\';
            literal += c;
        }
        return literal + ')';
    }
    QByteArray utf16 = "\xFE\xFF";
    for (QChar c : text) {
        utf16 += static_cast<char>(c.unicode() >> 8);
        utf16 += static_cast<char>(c.unicode() & 0xFF);
    }
    return '<' + utf16.toHex().toUpper() + '>';
}

// A PDF date, "D:YYYYMMDDHHmmSS" and the time's offset from UTC ("Z" or "+HH'mm'").
QByteArray pdfDate(const QDateTime& when) {
    QByteArray date = "D:" + when.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    const int offset = when.offsetFromUtc() / 60;
    if (offset == 0) return date + 'Z';
    const int magnitude = std::abs(offset);
    return date + (offset < 0 ? '-' : '+') + QByteArray::number(magnitude / 60).rightJustified(2, '0') +
           '\'' + QByteArray::number(magnitude % 60).rightJustified(2, '0') + '\'';
}

// The matrix that puts a w x h box, drawn upright for a viewer that shows the page turned by
// `rotation` clockwise, into the field's unrotated box at the origin.
std::array<double, 6> uprightMatrix(int rotation, double w, double h) {
    switch (rotation) {
        case 90:
            return {0, 1, -1, 0, h, 0};
        case 180:
            return {-1, 0, 0, -1, w, h};
        case 270:
            return {0, -1, 1, 0, 0, w};
        default:
            return {1, 0, 0, 1, 0, 0};
    }
}

QByteArray reference(PdfObjectNumber id) {
    return QByteArray::number(id.number) + ' ' + QByteArray::number(id.generation) + " R";
}

// One incremental update as it is written: its objects, where each begins, and the cross-reference section
// after them: a table and its trailer, or a cross-reference stream.
class UpdateText {
public:
    // `start`: the offset where the update begins, as the file counts offsets (from its PDF header).
    explicit UpdateText(qsizetype start) : _start(start) {}

    QByteArray& text() { return _text; }
    // The offset in the file of the next byte written.
    qsizetype offset() const { return _start + _text.size(); }

    void object(PdfObjectNumber id, QByteArrayView value) {
        begin(id);
        _text += value;
        _text += "\nendobj\n";
    }
    void stream(PdfObjectNumber id, QByteArrayView dictionary, QByteArrayView data) {
        begin(id);
        _text += dictionary;
        _text += "\nstream\n";
        _text += data;
        _text += "\nendstream\nendobj\n";
    }
    // Opens object `id` for a value written piece by piece; end() closes it.
    void begin(PdfObjectNumber id) {
        _written[id.number] = {id.generation, offset()};
        _text += QByteArray::number(id.number) + ' ' + QByteArray::number(id.generation) + " obj\n";
    }
    void end() { _text += "\nendobj\n"; }

    // The section that lists the objects written, with `entries`, /Size and /Prev: a classic table and its
    // trailer, or, when `asStream`, a cross-reference stream, numbered `size` (or above the objects written)
    // and listing itself too.
    void finish(int size, const QByteArray& entries, qint64 previous, bool asStream) {
        for (const auto& [number, row] : _written) size = std::max(size, number + 1);
        const qint64 section = offset();
        if (asStream) {
            _written[size] = {0, section};
            writeStream(size, entries, previous);
        } else {
            writeTable(size, entries, previous);
        }
        _text += "startxref\n" + QByteArray::number(section) + "\n%%EOF\n";
    }

private:
    // Calls `each(begin, end, count)` for each run [begin, end) of `count` consecutive numbers written, in
    // order.
    template <typename Each>
    void forEachRun(Each&& each) const {
        for (auto run = _written.begin(); run != _written.end();) {
            auto end = run;
            int count = 0;
            while (end != _written.end() && end->first == run->first + count) {
                ++end;
                ++count;
            }
            each(run, end, count);
            run = end;
        }
    }

    void writeTable(int size, const QByteArray& entries, qint64 previous) {
        _text += "xref\n";
        forEachRun([this](auto run, auto end, int count) {
            _text += QByteArray::number(run->first) + ' ' + QByteArray::number(count) + '\n';
            for (; run != end; ++run)
                _text += QByteArray::number(run->second.second).rightJustified(10, '0') + ' ' +
                         QByteArray::number(run->second.first).rightJustified(5, '0') + " n \n";
        });
        _text += "trailer\n<< /Size " + QByteArray::number(size) + ' ' + entries + " /Prev " +
                 QByteArray::number(previous) + " >>\n";
    }

    // Object `number`, the last written: rows of type 1 (an object at an offset), each field big-endian in
    // as many bytes as its largest value needs, unfiltered.
    void writeStream(int number, const QByteArray& entries, qint64 previous) {
        const auto bytesFor = [](qint64 value) {
            int bytes = 1;
            while (bytes < 8 && (value >> (8 * bytes)) != 0) ++bytes;
            return bytes;
        };
        qint64 highestOffset = 0;
        int highestGeneration = 0;
        for (const auto& [n, row] : _written) {
            highestOffset = std::max(highestOffset, row.second);
            highestGeneration = std::max(highestGeneration, row.first);
        }
        const int offsetBytes = bytesFor(highestOffset);
        const int generationBytes = bytesFor(highestGeneration);
        const auto bigEndian = [](QByteArray& out, qint64 value, int bytes) {
            for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
        };
        QByteArray index;
        QByteArray rows;
        forEachRun([&](auto run, auto end, int count) {
            if (!index.isEmpty()) index += ' ';
            index += QByteArray::number(run->first) + ' ' + QByteArray::number(count);
            for (; run != end; ++run) {
                rows += '\x01';
                bigEndian(rows, run->second.second, offsetBytes);
                bigEndian(rows, run->second.first, generationBytes);
            }
        });
        _text += QByteArray::number(number) + " 0 obj\n<< /Type /XRef /Size " +
                 QByteArray::number(number + 1) + " /W [1 " + QByteArray::number(offsetBytes) + ' ' +
                 QByteArray::number(generationBytes) + "] /Index [" + index + "] " + entries + " /Prev " +
                 QByteArray::number(previous) + " /Length " + QByteArray::number(rows.size()) +
                 " >>\nstream\n" + rows + "\nendstream\nendobj\n";
    }

    qsizetype _start;
    QByteArray _text;
    std::map<int, std::pair<int, qint64>> _written;
};

}  // namespace

PdfSignatureRun::EncodedImage PdfSignatureRun::encodeImage(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    EncodedImage encoded;
    encoded.width = image.width();
    encoded.height = image.height();
    QByteArray rgb;
    QByteArray alpha;
    rgb.resize(qsizetype(encoded.width) * encoded.height * 3);
    alpha.resize(qsizetype(encoded.width) * encoded.height);
    bool translucent = false;
    char* rgbOut = rgb.data();
    char* alphaOut = alpha.data();
    for (int row = 0; row < encoded.height; ++row) {
        const uchar* pixel = image.constScanLine(row);
        for (int column = 0; column < encoded.width; ++column, pixel += 4) {
            *rgbOut++ = static_cast<char>(pixel[0]);
            *rgbOut++ = static_cast<char>(pixel[1]);
            *rgbOut++ = static_cast<char>(pixel[2]);
            *alphaOut++ = static_cast<char>(pixel[3]);
            translucent = translucent || pixel[3] != 0xFF;
        }
    }
    encoded.rgb = flate(rgb);
    if (translucent) encoded.alpha = flate(alpha);
    // A photo: what Flate leaves of it is most of its bytes. Small pictures (a name, text lines) stay
    // without loss whatever the gain.
    constexpr qsizetype kWorthTrying = 64 * 1024;
    if (encoded.rgb.size() > kWorthTrying) {
        const QImage pixels(reinterpret_cast<const uchar*>(rgb.constData()), encoded.width, encoded.height,
                            encoded.width * 3, QImage::Format_RGB888);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (pixels.save(&buffer, "JPEG", kPhotoQuality) && jpeg.size() * 2 < encoded.rgb.size()) {
            encoded.rgb = std::move(jpeg);
            encoded.rgbIsJpeg = true;
        }
    }
    return encoded;
}

PdfFieldRect PdfSignatureWriter::fieldRect(int rotation, double W, double H, double x, double y, double w,
                                           double h) {
    switch (normalisedRotation(rotation)) {
        case 90:
            return {y, H - x - w, h, w};
        case 180:
            return {W - x - w, H - y - h, w, h};
        case 270:
            return {W - y - h, x, h, w};
        default:
            return {x, y, w, h};
    }
}

QString PdfSignatureWriter::freeFieldName(const QString& wished, const QStringList& taken) {
    if (!taken.contains(wished)) return wished;
    static const QRegularExpression trailingNumber(QStringLiteral("^(.*?)(\\d+)$"));
    const auto match = trailingNumber.match(wished);
    const QString stem = match.hasMatch() ? match.captured(1) : wished;
    qint64 counter = match.hasMatch() ? match.captured(2).toLongLong() : 1;
    QString name;
    do {
        name = stem + QString::number(++counter);
    } while (taken.contains(name));
    return name;
}

QStringList PdfSignatureWriter::fieldNames(const QByteArray& pdf) {
    return PdfUpdateSource(QByteArrayView(pdf).sliced(pdfHeaderOffset(pdf))).fieldNames();
}

PreparedPdfSignature PdfSignatureWriter::prepare(const QByteArray& input,
                                                 const PdfSignatureRequest& request) {
    PdfSignatureRun run(input);
    PreparedPdfSignature prepared = run.prepare(request);
    prepared.bytes = run.takeBytes();
    return prepared;
}

QByteArray PdfSignatureWriter::embed(PreparedPdfSignature prepared, const QByteArray& cms) {
    checkFits(prepared, prepared.bytes, cms);
    writeHex(prepared, prepared.bytes, cms);
    return std::move(prepared.bytes);
}

void PdfSignatureWriter::checkFits(const PreparedPdfSignature& prepared, const QByteArray& bytes,
                                   const QByteArray& cms) {
    if (cms.isEmpty()) fail(QStringLiteral("The signature is empty"));
    if (cms.size() > prepared.capacity())
        fail(QStringLiteral("The signature (%1 bytes) does not fit the space reserved for it (%2 bytes)")
                 .arg(cms.size())
                 .arg(prepared.capacity()));
    if (prepared.contentsOffset < prepared.inputSize ||
        prepared.contentsOffset + prepared.contentsLength > bytes.size() ||
        bytes.at(prepared.contentsOffset) != '<')
        fail(QStringLiteral("The reserved signature space is not where it was prepared"));
}

void PdfSignatureWriter::writeHex(const PreparedPdfSignature& prepared, QByteArray& bytes,
                                  const QByteArray& cms) {
    const QByteArray hex = cms.toHex().toUpper();
    std::memcpy(bytes.data() + prepared.contentsOffset + 1, hex.constData(), size_t(hex.size()));
}

struct PdfSignatureRun::State {
    State(int fields, qsizetype headerAt) : expectedFields(std::max(1, fields)), header(headerAt) {}
    int expectedFields;
    // Where the document's PDF header begins: its cross-reference offsets count from there.
    qsizetype header = 0;
    bool reserved = false;
    // The digest state over the first `hashed` bytes of the document.
    Sha256 hash;
    qsizetype hashed = 0;
    // Offset of the reserved /Contents of the field prepared and not yet embedded, -1 when none.
    qsizetype pending = -1;
    // The digest state and its length before that field, to drop it again.
    Sha256 beforePending;
    qsizetype hashedBeforePending = 0;
    // The appearance images of the run, by their cache key.
    std::map<qint64, EncodedImage> images;
    // The highest object number the first `numbersRead` bytes of the document (from its PDF header) write
    // or refer to: each field reads only what the update before it added.
    long long highestUsed = 0;
    qsizetype numbersRead = 0;
};

PdfSignatureRun::PdfSignatureRun(QByteArray document, int fields)
    : _state(std::make_unique<State>(fields, pdfHeaderOffset(document))), _bytes(std::move(document)) {}

PdfSignatureRun::~PdfSignatureRun() = default;

bool PdfSignatureRun::hasEncoded(const QImage& image) const {
    return _state->images.count(image.cacheKey()) > 0;
}

void PdfSignatureRun::addEncoded(const QImage& image, EncodedImage encoded) {
    _state->images.emplace(image.cacheKey(), std::move(encoded));
}

PreparedPdfSignature PdfSignatureRun::prepare(const PdfSignatureRequest& request) {
    if (_bytes.isEmpty()) fail(QStringLiteral("The document is empty"));
    if (_state->pending >= 0) fail(QStringLiteral("The field prepared before was not signed"));
    if (request.reservedSize < 1024) fail(QStringLiteral("Too little space reserved for the signature"));
    if (!(request.w > 0) || !(request.h > 0) || !std::isfinite(request.x) || !std::isfinite(request.y) ||
        !std::isfinite(request.w) || !std::isfinite(request.h))
        fail(QStringLiteral("The signature field has no size"));
    const int rotation = normalisedRotation(request.rotation);

    // Each image of the run is converted and compressed once (the same QImage has the same cache key).
    const EncodedImage* image = nullptr;
    if (!request.image.isNull()) {
        auto known = _state->images.find(request.image.cacheKey());
        if (known == _state->images.end())
            known = _state->images.emplace(request.image.cacheKey(), encodeImage(request.image)).first;
        image = &known->second;
    }

    PreparedPdfSignature prepared;
    prepared.inputSize = _bytes.size();
    // The document as its readers take it: from its PDF header, where every offset counts from.
    const qsizetype header = _state->header;
    const QByteArrayView input = QByteArrayView(_bytes).sliced(header);
    // The time asked for, or the clock's when none was asked.
    const QDateTime when = request.signingTime.isValid() ? request.signingTime : Clock::instance().now();
    const QByteArray date = pdfDate(when);

    // A revision begins on a line of its own.
    UpdateText update(prepared.inputSize - header);
    if (!_bytes.endsWith('\n') && !_bytes.endsWith('\r')) update.text() += '\n';
    qsizetype rangeAt = 0;
    qsizetype contentsAt = 0;
    {
        PdfUpdateSource source(input);
        const int pages = source.pageCount();
        if (request.pageIndex < 0 || request.pageIndex >= pages)
            fail(QStringLiteral("Page %1 is outside the document (%2 pages)")
                     .arg(request.pageIndex + 1)
                     .arg(pages));
        // A page object listed more than once is shown at each place it is listed: a field on it would show
        // on every one of those pages.
        const PdfObjectNumber signedPage = source.page(request.pageIndex);
        for (int other = 0; other < pages; ++other) {
            const PdfObjectNumber page = source.page(other);
            if (other != request.pageIndex && page.number == signedPage.number &&
                page.generation == signedPage.generation)
                throw SignatureException(
                    QString::fromLatin1(PdfSignatureWriter::kRepeatedPageCode),
                    QStringLiteral("Page %1 is the same page object as page %2: a signature on it would "
                                   "show on both")
                        .arg(request.pageIndex + 1)
                        .arg(other + 1));
        }
        // Field rectangle in the crop box of the unrotated page.
        const PdfPageBox box = source.cropBox(request.pageIndex);
        const PdfFieldRect r = PdfSignatureWriter::fieldRect(rotation, box.width, box.height, request.x,
                                                             request.y, request.w, request.h);
        const double left = box.left + r.left;
        const double bottom = box.bottom + box.height - r.top - r.height;
        prepared.fieldName = PdfSignatureWriter::freeFieldName(request.fieldName, source.fieldNames());

        _state->highestUsed =
            std::max(_state->highestUsed,
                     pdfHighestUsedNumber(input.sliced(std::min(_state->numbersRead, input.size()))));
        _state->numbersRead = input.size();
        int next = source.firstFreeNumberAbove(_state->highestUsed);
        const PdfObjectNumber field{next++, 0};
        const PdfObjectNumber signature{next++, 0};
        const PdfObjectNumber appearance{next++, 0};
        const PdfObjectNumber picture{image ? next++ : 0, 0};
        const PdfObjectNumber mask{image && !image->alpha.isEmpty() ? next++ : 0, 0};
        const std::vector<PdfUpdateObject> rewritten =
            source.objectsAddingField(request.pageIndex, field, next, '(' + date + ')');

        // The field, merged with its widget: on the page, printed, drawn by its appearance.
        const qint64 fieldAt = update.offset();
        update.object(field, "<</Type/Annot/Subtype/Widget/FT/Sig/T" + pdfText(prepared.fieldName) +
                                 "/F 4/P " + reference(source.page(request.pageIndex)) + "/Rect[" +
                                 number(left) + ' ' + number(bottom) + ' ' + number(left + r.width) + ' ' +
                                 number(bottom + r.height) + "]/V " + reference(signature) + "/AP<</N " +
                                 reference(appearance) + ">>>>");

        // The signature dictionary, with room for its byte ranges and its CMS, filled where they are.
        update.begin(signature);
        QByteArray& text = update.text();
        text += "<</Type/Sig/Filter/Adobe.PPKLite/SubFilter/ETSI.CAdES.detached/Name" +
                pdfText(request.signedName);
        if (!request.reason.isEmpty()) text += "/Reason" + pdfText(request.reason);
        text += "/M(" + date + ")/ByteRange";
        rangeAt = text.size();
        text += QByteArray(kByteRangeRoom, ' ');
        text += "/Contents";
        contentsAt = text.size();
        text += '<' + QByteArray(qsizetype(request.reservedSize) * 2, '0') + "> >>";
        update.end();

        // The appearance: the image turned so that it stands upright on the shown page.
        QByteArray content;
        QByteArray resources = "<<>>";
        if (image) {
            resources = "<</XObject<</Im0 " + reference(picture) + ">>>>";
            const auto m = uprightMatrix(rotation, request.w, request.h);
            content = "q " + number(m[0]) + ' ' + number(m[1]) + ' ' + number(m[2]) + ' ' + number(m[3]) +
                      ' ' + number(m[4]) + ' ' + number(m[5]) + " cm " + number(request.w) + " 0 0 " +
                      number(request.h) + " 0 0 cm /Im0 Do Q\n";
        }
        update.stream(appearance,
                      "<</Type/XObject/Subtype/Form/BBox[0 0 " + number(r.width) + ' ' + number(r.height) +
                          "]/Resources" + resources + "/Length " + QByteArray::number(content.size()) + ">>",
                      content);
        if (image) {
            const QByteArray size =
                "/Width " + QByteArray::number(image->width) + "/Height " + QByteArray::number(image->height);
            update.stream(
                picture,
                "<</Type/XObject/Subtype/Image" + size + "/ColorSpace/DeviceRGB/BitsPerComponent 8" +
                    (mask.number ? "/SMask " + reference(mask) : QByteArray()) +
                    (image->rgbIsJpeg ? "/Filter/DCTDecode/Length " : "/Filter/FlateDecode/Length ") +
                    QByteArray::number(image->rgb.size()) + ">>",
                image->rgb);
            if (mask.number)
                update.stream(mask,
                              "<</Type/XObject/Subtype/Image" + size +
                                  "/ColorSpace/DeviceGray/BitsPerComponent 8/Filter/FlateDecode/Length " +
                                  QByteArray::number(image->alpha.size()) + ">>",
                              image->alpha);
        }
        for (const PdfUpdateObject& object : rewritten) update.object(object.id, object.text);

        // The file's identifier: its first part stays, the second is this revision's.
        QCryptographicHash identifier(QCryptographicHash::Md5);
        identifier.addData(input.last(std::min<qsizetype>(input.size(), 1024)));
        identifier.addData(QByteArray::number(prepared.inputSize) + date + prepared.fieldName.toUtf8());
        // The update lists only what it writes and links to the section the document's last startxref
        // names. Where viewers rebuild the object table, that names no section (or an object that is not
        // where it says), so they rebuild it again with the update's objects and read every other object as
        // before; a document that writes no offset there gets one that names no section either, its own
        // field's.
        std::optional<qint64> previous = source.previousSection();
        if (!previous && source.rebuilt()) previous = fieldAt;
        if (!previous)
            fail(QStringLiteral("The document cannot be read as a PDF (no cross-reference section)"));
        // The section is of the kind /Prev names: some readers take no table after a stream.
        update.finish(next, source.trailerEntries(identifier.result()), *previous,
                      source.previousSectionIsStream());
    }

    // The byte ranges: everything but the reserved /Contents.
    QByteArray& text = update.text();
    prepared.contentsOffset = prepared.inputSize + contentsAt;
    prepared.contentsLength = qsizetype(request.reservedSize) * 2 + 2;
    const qint64 afterContents = prepared.contentsOffset + prepared.contentsLength;
    const qint64 total = prepared.inputSize + text.size();
    // Signature validators count the byte ranges from the file's first byte, whatever lies before its header.
    prepared.byteRange = {0, prepared.contentsOffset, afterContents, total - afterContents};
    const QByteArray range = "[0 " + QByteArray::number(prepared.byteRange[1]) + ' ' +
                             QByteArray::number(prepared.byteRange[2]) + ' ' +
                             QByteArray::number(prepared.byteRange[3]) + ']';
    if (range.size() > kByteRangeRoom) fail(QStringLiteral("The document is too large to be signed"));
    text.replace(rangeAt, range.size(), range);

    // Room for the updates of the run, made once for the fields to come; this is where the run takes its
    // own copy of the document.
    if (!_state->reserved) {
        _bytes.reserve(_bytes.size() + (text.size() + 4096) * _state->expectedFields);
        _state->reserved = true;
    }
    _bytes += text;
    try {
        // The state goes on over the first range; the second range is added to a copy for this digest only.
        _state->beforePending.copyFrom(_state->hash);
        _state->hashedBeforePending = _state->hashed;
        _state->hash.update(
            QByteArrayView(_bytes).sliced(_state->hashed, prepared.contentsOffset - _state->hashed));
        _state->hashed = prepared.contentsOffset;
        prepared.digest =
            _state->hash.digestWith(QByteArrayView(_bytes).sliced(afterContents, prepared.byteRange[3]));
    } catch (const std::exception&) {
        _bytes.truncate(prepared.inputSize);
        throw;
    }
    _state->pending = prepared.contentsOffset;
    return prepared;
}

void PdfSignatureRun::embed(const PreparedPdfSignature& prepared, const QByteArray& cms) {
    if (_state->pending < 0 || prepared.contentsOffset != _state->pending)
        fail(QStringLiteral("The reserved signature space is not where it was prepared"));
    PdfSignatureWriter::checkFits(prepared, _bytes, cms);
    PdfSignatureWriter::writeHex(prepared, _bytes, cms);
    // The signed field is part of the document the next field signs.
    _state->hash.update(QByteArrayView(_bytes).sliced(_state->hashed));
    _state->hashed = _bytes.size();
    _state->pending = -1;
}

void PdfSignatureRun::keepUnsigned(const PreparedPdfSignature& prepared) {
    if (_state->pending < 0 || prepared.contentsOffset != _state->pending)
        fail(QStringLiteral("The reserved signature space is not where it was prepared"));
    _state->hash.update(QByteArrayView(_bytes).sliced(_state->hashed));
    _state->hashed = _bytes.size();
    _state->pending = -1;
}

void PdfSignatureRun::discard(const PreparedPdfSignature& prepared) {
    if (_state->pending < 0 || prepared.contentsOffset != _state->pending)
        fail(QStringLiteral("The reserved signature space is not where it was prepared"));
    _bytes.truncate(prepared.inputSize);
    _state->hash.copyFrom(_state->beforePending);
    _state->hashed = _state->hashedBeforePending;
    _state->pending = -1;
}

}  // namespace velmora
