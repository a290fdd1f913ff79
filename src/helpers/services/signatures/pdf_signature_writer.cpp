// The two-phase PDF signature writer over PoDoFo 0.9.8.
//
// PoDoFo writes the incremental update (new and changed objects, xref table, trailer) into our own
// output device, which already holds the input, so the input stays a byte-exact prefix. What PoDoFo
// leaves wrong is set here: /SubFilter (it writes adbe.pkcs7.detached), /Name (it writes none), the
// widget's print flag and the form's /SigFlags; and after an input whose last cross-reference section is
// a stream, the trailer of its update has no /Prev, which is inserted so revision walkers see every
// revision. The /ByteRange placeholder and the reserved /Contents are then located in the update only
// (exactly once each) and filled by hand.
#include "helpers/services/signatures/pdf_signature_writer.h"

#include <podofo/podofo.h>

#include <QCryptographicHash>
#include <QRegularExpression>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "helpers/models/signature_exception.h"
#include "helpers/services/signatures/podofo_logging.h"
#include "helpers/utils/clock.h"

namespace velmora {

namespace {

// Builds a signed PDF in two steps. `prepare` loads the input, adds a signature field with its
// appearance, appends the update to a copy of the input, then patches the raw bytes and returns
// them with the SHA-256 digest to be signed. `embed` takes that result and the finished CMS and
// writes it as hex into the reserved gap. Between the two calls neither size nor offsets may
// change, because the digest and /ByteRange describe exactly those bytes. Problems found on the
// way, PoDoFo errors included, are reported through `fail` as a SignatureException with this code.
const QString kCode = QStringLiteral("PDF.SIGN");

// PoDoFo's own /ByteRange placeholder (PdfSignatureField::SetSignature).
constexpr char kByteRangePlaceholder[] = "[ 0 1234567890 1234567890 1234567890]";

// Being noreturn, it can end a branch of a function that has to return a value, as in the catch
// block of `fieldNames`.
[[noreturn]] void fail(const QString& message) {
    throw SignatureException(kCode, message);
}

// Falls back to the numeric code when PoDoFo has no name for the error.
QString podofoText(const PoDoFo::PdfError& e) {
    const char* name = PoDoFo::PdfError::ErrorName(e.GetError());
    return name ? QString::fromLatin1(name) : QStringLiteral("PoDoFo error %1").arg(int(e.GetError()));
}

// An output device over a QByteArray: PoDoFo appends its update to the bytes already there.
class ByteArrayOutputDevice : public PoDoFo::PdfOutputDevice {
public:
    // The position starts at the end of the existing bytes, so whatever the array must hold before
    // the update has to be in it before the device is constructed. The array is only referenced
    // and must outlive the device.
    explicit ByteArrayOutputDevice(QByteArray& bytes) : _bytes(bytes), _position(bytes.size()) {
        m_ulLength = static_cast<size_t>(bytes.size());
    }

    size_t GetLength() const override { return static_cast<size_t>(_bytes.size()); }
    size_t Tell() const override { return _position; }
    // An offset equal to the size is allowed and means appending. Refusing larger ones keeps
    // `_position` within the array, which the subtraction in `Read` relies on.
    void Seek(size_t offset) override {
        if (offset > static_cast<size_t>(_bytes.size()))
            PODOFO_RAISE_ERROR(PoDoFo::ePdfError_ValueOutOfRange);
        _position = offset;
    }
    void Flush() override {}

    // Overwrites in place when the position lies inside the array and grows it only by the part
    // that reaches past the end. The base class's length is kept in step.
    void Write(const char* buffer, size_t length) override {
        const auto end = _position + length;
        if (end > static_cast<size_t>(_bytes.size())) _bytes.resize(static_cast<qsizetype>(end));
        std::memcpy(_bytes.data() + _position, buffer, length);
        _position = end;
        m_ulLength = static_cast<size_t>(_bytes.size());
    }
    size_t Read(char* buffer, size_t length) override {
        const size_t available = static_cast<size_t>(_bytes.size()) - _position;
        const size_t n = std::min(length, available);
        std::memcpy(buffer, _bytes.constData() + _position, n);
        _position += n;
        return n;
    }

    void Print(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        // The first vsnprintf only measures and uses up its argument list, so it gets a copy and
        // `args` stays fresh for the second, which formats.
        va_list copy;
        va_copy(copy, args);
        const int length = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        if (length > 0) {
            // One byte more than the text, for the terminator vsnprintf writes; only `length`
            // bytes go to the device, so no NUL lands in the PDF.
            std::string text(static_cast<size_t>(length) + 1, '\0');
            std::vsnprintf(text.data(), text.size(), format, args);
            Write(text.data(), static_cast<size_t>(length));
        }
        va_end(args);
    }
    // Here the caller has already measured: `bytes` is taken as the formatted length without the
    // terminator, and exactly that many bytes are written.
    void PrintV(const char* format, long bytes, va_list args) override {
        std::string text(static_cast<size_t>(bytes) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, args);
        Write(text.data(), static_cast<size_t>(bytes));
    }

private:
    QByteArray& _bytes;
    size_t _position;
};

// The offset after the last "startxref" of `bytes` (the xref section of the last revision).
qint64 lastStartXref(const QByteArray& bytes) {
    const qsizetype at = bytes.lastIndexOf("startxref");
    if (at < 0) fail(QStringLiteral("The document cannot be read as a PDF (no cross-reference section)"));
    // 9 is the length of "startxref". With no digits after the white space the slice is empty,
    // toLongLong reports failure and the document is refused.
    qsizetype i = at + 9;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
    qsizetype start = i;
    while (i < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[i]))) ++i;
    bool ok = false;
    const qint64 value = bytes.mid(start, i - start).toLongLong(&ok);
    if (!ok) fail(QStringLiteral("The document's last cross-reference offset cannot be read"));
    return value;
}

// The only occurrence of `needle` in bytes[from, end); fails when there is none or more than one.
qsizetype uniqueIndex(const QByteArray& bytes, QByteArrayView needle, qsizetype from, const char* what) {
    const qsizetype at = bytes.indexOf(needle, from);
    // The second search starts one byte after the first hit, so overlapping matches count too.
    // Stopping here is better than patching a look-alike, since the bytes are overwritten blindly
    // afterwards.
    if (at < 0 || bytes.indexOf(needle, at + 1) >= 0)
        fail(QStringLiteral("The signature's %1 cannot be located in the update").arg(QLatin1String(what)));
    return at;
}

// Makes the trailer of the update (from `updateStart`) point at the previous revision's xref section.
void linkPreviousRevision(QByteArray& bytes, qsizetype updateStart, qint64 previousXref) {
    const qsizetype trailer = bytes.lastIndexOf("trailer");
    // A last trailer before `updateStart` belongs to the input, whose bytes must not be touched.
    if (trailer < updateStart) fail(QStringLiteral("The update has no trailer"));
    const qsizetype open = bytes.indexOf("<<", trailer);
    if (open < 0) fail(QStringLiteral("The update's trailer cannot be read"));
    const qsizetype close = bytes.indexOf("startxref", open);
    if (close < 0) fail(QStringLiteral("The update's trailer cannot be read"));
    // The slice runs from "<<" to "startxref", so it holds the whole trailer dictionary, nested
    // values included.
    const QByteArray dictionary = bytes.mid(open, close - open);
    static const QRegularExpression prevKey(QStringLiteral("/Prev\\s+(\\d+)"));
    const auto match = prevKey.match(QString::fromLatin1(dictionary));
    if (match.hasMatch()) {
        // A /Prev that is already there is accepted only if it names the input's last
        // cross-reference section; otherwise revisions would be skipped.
        if (match.captured(1).toLongLong() != previousXref)
            fail(QStringLiteral("The update's trailer points at another revision"));
        return;
    }
    // Inserted right after "<<". The update's objects and xref table lie before the trailer, so
    // the offsets recorded for them stay valid, but the file grows; this must therefore happen
    // before /ByteRange is computed.
    bytes.insert(open + 2, "/Prev " + QByteArray::number(previousXref) + ' ');
}

// Rotation in degrees, clockwise, normalised to 0, 90, 180 or 270.
int normalisedRotation(int rotation) {
    // The remainder of a negative number is negative in C++, hence the added turn: -90 gives -90,
    // then 270, and 270 again; 450 gives 90. A value such as 45 is refused.
    const int r = ((rotation % 360) + 360) % 360;
    if (r % 90 != 0) fail(QStringLiteral("Unsupported page rotation %1").arg(rotation));
    return r;
}

// Formats a number for a content stream: at most four decimals and no exponent, which PDF does not
// allow. 12.5 becomes "12.5000" and then "12.5"; 100 becomes "100.0000", then "100." and "100",
// where the loop stops because the point is gone, keeping the integer's own zeros. A tiny negative
// value ends as "-0" and is written as "0".
QString number(double value) {
    QString text = QString::number(value, 'f', 4);
    while (text.contains(QLatin1Char('.')) &&
           (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// The image as an RGB image with, when it has any transparency, an 8-bit soft mask.
PoDoFo::PdfImage* addImage(PoDoFo::PdfMemDocument& doc, const QImage& source,
                           std::vector<std::unique_ptr<PoDoFo::PdfImage>>& keep) {
    // This format fixes the byte order as red, green, blue, alpha on every platform, which the
    // copy loop depends on.
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    const int width = image.width();
    const int height = image.height();
    QByteArray rgb;
    QByteArray alpha;
    // Widening before multiplying keeps large images from overflowing int.
    rgb.resize(qsizetype(width) * height * 3);
    alpha.resize(qsizetype(width) * height);
    bool translucent = false;
    char* rgbOut = rgb.data();
    char* alphaOut = alpha.data();
    for (int row = 0; row < height; ++row) {
        const uchar* pixel = image.constScanLine(row);
        for (int column = 0; column < width; ++column, pixel += 4) {
            *rgbOut++ = static_cast<char>(pixel[0]);
            *rgbOut++ = static_cast<char>(pixel[1]);
            *rgbOut++ = static_cast<char>(pixel[2]);
            *alphaOut++ = static_cast<char>(pixel[3]);
            // One pixel that is not fully opaque is enough to require the mask; a fully opaque
            // image is written without one.
            translucent = translucent || pixel[3] != 0xFF;
        }
    }
    PoDoFo::TVecFilters flate;
    flate.push_back(PoDoFo::ePdfFilter_FlateDecode);

    auto picture = std::make_unique<PoDoFo::PdfImage>(&doc, "Im");
    picture->SetImageColorSpace(PoDoFo::ePdfColorSpace_DeviceRGB);
    PoDoFo::PdfMemoryInputStream rgbStream(rgb.constData(), rgb.size());
    picture->SetImageData(width, height, 8, &rgbStream, flate);
    if (translucent) {
        // PDF keeps transparency apart from the colours, as a grey image of the same size in which
        // 255 is opaque.
        auto mask = std::make_unique<PoDoFo::PdfImage>(&doc, "Sm");
        mask->SetImageColorSpace(PoDoFo::ePdfColorSpace_DeviceGray);
        PoDoFo::PdfMemoryInputStream alphaStream(alpha.constData(), alpha.size());
        mask->SetImageData(width, height, 8, &alphaStream, flate);
        picture->SetImageSoftmask(mask.get());
        keep.push_back(std::move(mask));
    }
    // `keep` owns the PoDoFo wrappers, so the returned pointer is valid only as long as the
    // caller's vector lives.
    PoDoFo::PdfImage* result = picture.get();
    keep.push_back(std::move(picture));
    return result;
}

// The matrix that puts a w x h box, drawn upright for a viewer that shows the page turned by
// `rotation` clockwise, into the field's unrotated box at the origin.
std::array<double, 6> uprightMatrix(int rotation, double w, double h) {
    // A quarter turn swaps the sides. For 90 with w = 200 and h = 50, a point (x, y) goes to (50 -
    // y, x): (0, 0) lands on (50, 0) and (200, 50) on (0, 200), which fills a box 50 wide and 200
    // high, the size `fieldRect` gives for the same rotation.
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

// Collects the /T names of the entries directly in `fields`, without descending into their kids.
// Entries and titles may be direct or references; those that do not resolve to a dictionary with a
// string title are skipped.
void collectNames(PoDoFo::PdfVecObjects& objects, const PoDoFo::PdfObject* fields, QStringList& names) {
    if (!fields || !fields->IsArray()) return;
    for (const PoDoFo::PdfObject& item : fields->GetArray()) {
        const PoDoFo::PdfObject* field = item.IsReference() ? objects.GetObject(item.GetReference()) : &item;
        if (!field || !field->IsDictionary()) continue;
        const PoDoFo::PdfObject* title = field->GetDictionary().GetKey(PoDoFo::PdfName("T"));
        if (title && title->IsReference()) title = objects.GetObject(title->GetReference());
        if (title && title->IsString()) names << QString::fromStdString(title->GetString().GetStringUtf8());
    }
}

QStringList topFieldNames(PoDoFo::PdfMemDocument& doc) {
    QStringList names;
    // Passing false keeps PoDoFo from creating a form, so asking for names does not change the
    // document.
    PoDoFo::PdfAcroForm* form = doc.GetAcroForm(false);
    if (!form) return names;
    PoDoFo::PdfObject* fields = form->GetObject()->GetIndirectKey(PoDoFo::PdfName("Fields"));
    collectNames(doc.GetObjects(), fields, names);
    return names;
}

// A text string: plain for ASCII, UTF-16BE otherwise.
PoDoFo::PdfString pdfText(const QString& text) {
    bool ascii = true;
    // Control characters also take the Unicode route, since only 0x20 to 0x7E counts as plain
    // here.
    for (QChar c : text) ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (ascii) return PoDoFo::PdfString(text.toLatin1().constData());
    const QByteArray utf8 = text.toUtf8();
    return PoDoFo::PdfString(reinterpret_cast<const PoDoFo::pdf_utf8*>(utf8.constData()));
}

void loadForUpdate(PoDoFo::PdfMemDocument& doc, const QByteArray& input) {
    try {
        // The last argument loads the document for an incremental update, which `WriteUpdate` in
        // `prepare` needs; `fieldNames` only reads and passes false.
        doc.LoadFromBuffer(input.constData(), static_cast<long>(input.size()), true);
    } catch (const PoDoFo::PdfError& e) {
        if (e.GetError() == PoDoFo::ePdfError_InvalidPassword ||
            e.GetError() == PoDoFo::ePdfError_CannotEncryptedForUpdate)
            fail(QStringLiteral("The document is encrypted; encrypted documents cannot be signed"));
        fail(QStringLiteral("The document cannot be read as a PDF (%1)").arg(podofoText(e)));
    }
}

}  // namespace

// Takes a box measured from the top left of the page as shown and returns it measured from the top
// left of the unrotated page, whose size is W x H. With rotation 90, W = 600, H = 800 and a box at
// (100, 50) of 200 x 40, the result is left 50, top 800 - 100 - 200 = 500, width 40, height 200.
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

// Returns the wished name if it is free, otherwise counts up from its trailing number. A taken
// "Signature1" splits into "Signature" and 1 and tries "Signature2", "Signature3" and so on; a
// taken "Sign" has no number, counts as 1 and tries "Sign2" first.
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
    switchOffPodofoLogging();
    PoDoFo::PdfMemDocument doc;
    try {
        doc.LoadFromBuffer(pdf.constData(), static_cast<long>(pdf.size()), false);
        return topFieldNames(doc);
    } catch (const PoDoFo::PdfError& e) {
        fail(QStringLiteral("The document cannot be read as a PDF (%1)").arg(podofoText(e)));
    }
}

PreparedPdfSignature PdfSignatureWriter::prepare(const QByteArray& input,
                                                 const PdfSignatureRequest& request) {
    switchOffPodofoLogging();
    if (input.isEmpty()) fail(QStringLiteral("The document is empty"));
    if (request.reservedSize < 1024) fail(QStringLiteral("Too little space reserved for the signature"));
    // Written as !(w > 0) so that NaN is refused together with zero and negative sizes. The
    // position may be negative but must be finite.
    if (!(request.w > 0) || !(request.h > 0) || !std::isfinite(request.x) || !std::isfinite(request.y) ||
        !std::isfinite(request.w) || !std::isfinite(request.h))
        fail(QStringLiteral("The signature field has no size"));
    const int rotation = normalisedRotation(request.rotation);
    // Read from the untouched input, because after the update the last "startxref" is the new one.
    const qint64 previousXref = lastStartXref(input);

    PreparedPdfSignature prepared;
    prepared.inputSize = input.size();
    try {
        PoDoFo::PdfMemDocument doc;
        loadForUpdate(doc, input);
        // Catches encrypted documents that load without raising an error.
        if (doc.GetEncrypted())
            fail(QStringLiteral("The document is encrypted; encrypted documents cannot be signed"));
        const int pages = doc.GetPageCount();
        if (request.pageIndex < 0 || request.pageIndex >= pages)
            fail(QStringLiteral("Page %1 is outside the document (%2 pages)")
                     .arg(request.pageIndex + 1)
                     .arg(pages));
        PoDoFo::PdfPage* page = doc.GetPage(request.pageIndex);
        if (!page) fail(QStringLiteral("Page %1 cannot be read").arg(request.pageIndex + 1));

        // Field rectangle in the crop box of the unrotated page.
        const PoDoFo::PdfRect box = page->GetCropBox();
        const PdfFieldRect r =
            fieldRect(rotation, box.GetWidth(), box.GetHeight(), request.x, request.y, request.w, request.h);
        // PDF coordinates run upwards from the bottom, `fieldRect` downwards from the top. On an
        // 800 high crop box starting at 0, top 500 and height 200 give a lower edge of 800 - 500 -
        // 200 = 100. The box's own origin is added because it need not be (0, 0).
        const PoDoFo::PdfRect rect(box.GetLeft() + r.left,
                                   box.GetBottom() + box.GetHeight() - r.top - r.height, r.width, r.height);

        // Names are collected before the new field is added, so it cannot clash with itself. The
        // result may differ from the requested name and is handed back to the caller.
        prepared.fieldName = freeFieldName(request.fieldName, topFieldNames(doc));

        // The form, without the default font PoDoFo adds to a new one; signatures exist, append only.
        PoDoFo::PdfAcroForm* form = doc.GetAcroForm(true, PoDoFo::ePdfAcroFormDefaultAppearance_None);
        form->GetObject()->GetDictionary().AddKey(PoDoFo::PdfName("SigFlags"),
                                                  PoDoFo::PdfVariant(static_cast<PoDoFo::pdf_int64>(3)));

        PoDoFo::PdfSignatureField field(page, rect, &doc);
        field.SetFieldName(pdfText(prepared.fieldName));
        field.GetWidgetAnnotation()->SetFlags(PoDoFo::ePdfAnnotationFlags_Print);

        // Appearance: the image turned so that it stands upright on the shown page.
        std::vector<std::unique_ptr<PoDoFo::PdfImage>> images;
        // The form's box has the sides of the unrotated field, while the drawing below uses the
        // upright w and h; the matrix joins the two.
        PoDoFo::PdfXObject appearance(PoDoFo::PdfRect(0, 0, r.width, r.height), &doc, "FRM");
        QByteArray content;
        if (!request.image.isNull()) {
            PoDoFo::PdfImage* picture = addImage(doc, request.image, images);
            PoDoFo::PdfDictionary xobjects;
            xobjects.AddKey(PoDoFo::PdfName("Im0"), picture->GetObject()->Reference());
            appearance.GetResources()->GetDictionary().AddKey(PoDoFo::PdfName("XObject"), xobjects);
            const auto m = uprightMatrix(rotation, request.w, request.h);
            // An image is painted into a unit square. The later matrix applies first: it stretches
            // the square to w x h, then the other turns it into the field. For 90 degrees and 200
            // x 50, the corner (1, 1) goes to (200, 50) and then to (0, 200).
            content = QStringLiteral("q %1 %2 %3 %4 %5 %6 cm %7 0 0 %8 0 0 cm /Im0 Do Q\n")
                          .arg(number(m[0]), number(m[1]), number(m[2]), number(m[3]), number(m[4]),
                               number(m[5]), number(request.w), number(request.h))
                          .toLatin1();
        }
        // Without an image the content is empty, and the field still gets an appearance, one that
        // draws nothing.
        appearance.GetContents()->GetStream()->Set(content.constData(), content.size());
        field.SetAppearanceStream(&appearance);

        // The signature dictionary: reserved /Contents and PoDoFo's /ByteRange placeholder.
        const std::string zeros(static_cast<size_t>(request.reservedSize) * 2, '0');
        field.SetSignature(PoDoFo::PdfData(zeros.c_str()));
        PoDoFo::PdfObject* signature = field.GetSignatureObject();
        PoDoFo::PdfDictionary& dictionary = signature->GetDictionary();
        // Set after `SetSignature`, so that this value replaces the one PoDoFo wrote.
        dictionary.AddKey(PoDoFo::PdfName("SubFilter"), PoDoFo::PdfName("ETSI.CAdES.detached"));
        dictionary.AddKey(PoDoFo::PdfName("Name"), pdfText(request.signedName));
        if (!request.reason.isEmpty()) field.SetSignatureReason(pdfText(request.reason));
        const QDateTime when = request.signingTime.isValid() ? request.signingTime : Clock::instance().now();
        field.SetSignatureDate(PoDoFo::PdfDate(static_cast<time_t>(when.toSecsSinceEpoch())));

        // Room for the update (signature dictionary, appearance and its image, xref), so writing it
        // does not move the document again.
        prepared.bytes.reserve(input.size() + qsizetype(zeros.size()) + request.image.sizeInBytes() + 65536);
        prepared.bytes.append(input);
        // A revision must begin on a line of its own.
        if (!input.endsWith('\n') && !input.endsWith('\r')) prepared.bytes.append('\n');
        ByteArrayOutputDevice device(prepared.bytes);
        doc.WriteUpdate(&device, false);
    } catch (const PoDoFo::PdfError& e) {
        fail(QStringLiteral("The signature cannot be added to the document (%1)").arg(podofoText(e)));
    }

    QByteArray& bytes = prepared.bytes;
    const qsizetype updateStart = prepared.inputSize;
    if (!bytes.startsWith(input)) fail(QStringLiteral("The update changed the original bytes"));
    // Comes before anything is located or measured, because a possible insertion changes the file
    // size that goes into /ByteRange.
    linkPreviousRevision(bytes, updateStart, previousXref);

    // The angle brackets are part of the pattern, so the hole left out of the signed ranges covers
    // them as well as the digits. Starting at `updateStart` passes over placeholders that the
    // input itself may contain.
    const QByteArray reserved = '<' + QByteArray(qsizetype(request.reservedSize) * 2, '0') + '>';
    prepared.contentsOffset = uniqueIndex(bytes, reserved, updateStart, "/Contents");
    prepared.contentsLength = reserved.size();
    const qsizetype rangeAt = uniqueIndex(bytes, kByteRangePlaceholder, updateStart, "/ByteRange");

    const qint64 afterContents = prepared.contentsOffset + prepared.contentsLength;
    // Two offset and length pairs that cover the whole file except the hole. With 1024 reserved
    // bytes the hole is 2050 long; at offset 1000 in a file of 3550 bytes this gives 0, 1000,
    // 3050, 500.
    prepared.byteRange = {0, prepared.contentsOffset, afterContents, bytes.size() - afterContents};
    QByteArray range = QStringLiteral("[0 %1 %2 %3")
                           .arg(prepared.byteRange[1])
                           .arg(prepared.byteRange[2])
                           .arg(prepared.byteRange[3])
                           .toLatin1();
    const qsizetype placeholderSize = qsizetype(sizeof kByteRangePlaceholder) - 1;
    if (range.size() + 1 > placeholderSize) fail(QStringLiteral("The document is too large to be signed"));
    // Padded with spaces to the 37 characters of the placeholder, so nothing moves. "[0 1000 3050
    // 500" has 16 characters, gets 20 spaces and then the closing bracket.
    range.append(QByteArray(placeholderSize - range.size() - 1, ' ')).append(']');
    bytes.replace(rangeAt, placeholderSize, range);

    // Hashed only now, because /ByteRange lies inside the signed data and must hold its final
    // values.
    QCryptographicHash sha256(QCryptographicHash::Sha256);
    sha256.addData(QByteArrayView(bytes.constData(), prepared.byteRange[1]));
    sha256.addData(QByteArrayView(bytes.constData() + prepared.byteRange[2], prepared.byteRange[3]));
    prepared.digest = sha256.result();
    return prepared;
}

// Fills the hole of a prepared document. Only bytes outside the signed ranges change, so the
// digest from `prepare` stays valid.
QByteArray PdfSignatureWriter::embed(PreparedPdfSignature prepared, const QByteArray& cms) {
    if (cms.isEmpty()) fail(QStringLiteral("The signature is empty"));
    if (cms.size() > prepared.capacity())
        fail(QStringLiteral("The signature (%1 bytes) does not fit the space reserved for it (%2 bytes)")
                 .arg(cms.size())
                 .arg(prepared.capacity()));
    // Guards the raw copy below: the hole must lie wholly within the update and begin with its
    // bracket.
    if (prepared.contentsOffset < prepared.inputSize ||
        prepared.contentsOffset + prepared.contentsLength > prepared.bytes.size() ||
        prepared.bytes.at(prepared.contentsOffset) != '<')
        fail(QStringLiteral("The reserved signature space is not where it was prepared"));
    const QByteArray hex = cms.toHex().toUpper();
    // Starts after the "<" and leaves unused digits as zeros: 1500 bytes in a space of 4096 fill
    // 3000 of 8192 digits. The file keeps its length.
    std::memcpy(prepared.bytes.data() + prepared.contentsOffset + 1, hex.constData(), size_t(hex.size()));
    // A member of a parameter is not moved implicitly on return; without the move the whole
    // document would be copied.
    return std::move(prepared.bytes);
}

}  // namespace velmora
