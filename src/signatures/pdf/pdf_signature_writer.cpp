// The two-phase PDF signature writer over PoDoFo 0.9.8.
//
// PoDoFo writes the incremental update (new and changed objects, xref table, trailer) into our own
// output device, which already holds the input, so the input stays a byte-exact prefix. The objects it
// writes again (page, form, catalog, information dictionary) are then put back as they were written, with
// only what changed put in (PdfUpdateKeeper): PoDoFo's own writing of them would round reals and reorder
// keys, which an earlier signer's validator reports as a change. What PoDoFo leaves wrong is set here:
// /SubFilter (it writes adbe.pkcs7.detached), /Name (it writes none), the widget's print flag and the form's
// /SigFlags; and after an input whose last cross-reference section is a stream, the trailer of its update has
// no /Prev, which is inserted so revision walkers see every revision. The /ByteRange placeholder and the
// reserved /Contents are then located in the update only (exactly once each) and filled by hand.
//
// A run of fields (PdfSignatureRun) keeps one copy of the document: PoDoFo parses it where it lies and
// appends each update to it, the digest state of the document so far is carried from field to field, and
// each appearance image is converted and compressed once.
#include "signatures/pdf/pdf_signature_writer.h"

#include <openssl/evp.h>
#include <podofo/podofo.h>

#include <QRegularExpression>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <istream>
#include <map>
#include <memory>
#include <streambuf>

#include "core/utils/clock.h"
#include "signatures/cms/signature_exception.h"
#include "signatures/pdf/pdf_revisions.h"
#include "signatures/pdf/pdf_update_keeper.h"
#include "signatures/pdf/podofo_lock.h"
#include "signatures/pdf/podofo_logging.h"

namespace velmora {

namespace {

const QString kCode = QStringLiteral("PDF.SIGN");

// PoDoFo's own /ByteRange placeholder (PdfSignatureField::SetSignature).
constexpr char kByteRangePlaceholder[] = "[ 0 1234567890 1234567890 1234567890]";

[[noreturn]] void fail(const QString& message) {
    throw SignatureException(kCode, message);
}

QString podofoText(const PoDoFo::PdfError& e) {
    const char* name = PoDoFo::PdfError::ErrorName(e.GetError());
    return name ? QString::fromLatin1(name) : QStringLiteral("PoDoFo error %1").arg(int(e.GetError()));
}

// An output device over a QByteArray: PoDoFo appends its update to the bytes already there, and can
// never write over the first `protectedSize` bytes (the document it updates).
class ByteArrayOutputDevice : public PoDoFo::PdfOutputDevice {
public:
    ByteArrayOutputDevice(QByteArray& bytes, qsizetype protectedSize)
        : _bytes(bytes), _position(bytes.size()), _protected(static_cast<size_t>(protectedSize)) {
        m_ulLength = static_cast<size_t>(bytes.size());
    }

    size_t GetLength() const override { return static_cast<size_t>(_bytes.size()); }
    size_t Tell() const override { return _position; }
    void Seek(size_t offset) override {
        if (offset > static_cast<size_t>(_bytes.size()))
            PODOFO_RAISE_ERROR(PoDoFo::ePdfError_ValueOutOfRange);
        _position = offset;
    }
    void Flush() override {}

    void Write(const char* buffer, size_t length) override {
        if (_position < _protected) PODOFO_RAISE_ERROR(PoDoFo::ePdfError_InternalLogic);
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
        va_list copy;
        va_copy(copy, args);
        const int length = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        if (length > 0) {
            std::string text(static_cast<size_t>(length) + 1, '\0');
            std::vsnprintf(text.data(), text.size(), format, args);
            Write(text.data(), static_cast<size_t>(length));
        }
        va_end(args);
    }
    void PrintV(const char* format, long bytes, va_list args) override {
        std::string text(static_cast<size_t>(bytes) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, args);
        Write(text.data(), static_cast<size_t>(bytes));
    }

private:
    QByteArray& _bytes;
    size_t _position;
    size_t _protected;
};

// The document as a stream for PoDoFo's parser, read where it lies: only the pieces the parser asks for are
// copied, through a small window, so the document may grow (and move) while PoDoFo still reads it.
class DocumentStreamBuffer : public std::streambuf {
public:
    DocumentStreamBuffer(const QByteArray& bytes, qsizetype length) : _bytes(bytes), _length(length) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        const qsizetype next = position();
        if (next >= _length) return traits_type::eof();
        const qsizetype n = std::min<qsizetype>(sizeof _window, _length - next);
        std::memcpy(_window, _bytes.constData() + next, static_cast<size_t>(n));
        _windowStart = next;
        setg(_window, _window, _window + n);
        return traits_type::to_int_type(*gptr());
    }
    std::streamsize xsgetn(char* out, std::streamsize count) override {
        const qsizetype start = position();
        const qsizetype n = std::max<qsizetype>(0, std::min<qsizetype>(count, _length - start));
        std::memcpy(out, _bytes.constData() + start, static_cast<size_t>(n));
        moveTo(start + n);
        return n;
    }
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode) override {
        const qsizetype base = direction == std::ios_base::beg   ? 0
                               : direction == std::ios_base::cur ? position()
                                                                 : _length;
        const qsizetype target = base + static_cast<qsizetype>(offset);
        if (target < 0 || target > _length) return pos_type(off_type(-1));
        moveTo(target);
        return pos_type(off_type(target));
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override {
        return seekoff(off_type(position), std::ios_base::beg, mode);
    }
    std::streamsize showmanyc() override { return _length - position(); }

private:
    qsizetype position() const { return _windowStart + (gptr() - eback()); }
    void moveTo(qsizetype target) {
        _windowStart = target;
        setg(_window, _window, _window);
    }

    const QByteArray& _bytes;
    const qsizetype _length;
    qsizetype _windowStart = 0;
    char _window[16384];
};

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

// The offset after the last "startxref" of `bytes` (the xref section of the last revision).
qint64 lastStartXref(const QByteArray& bytes) {
    const qsizetype at = bytes.lastIndexOf("startxref");
    if (at < 0) fail(QStringLiteral("The document cannot be read as a PDF (no cross-reference section)"));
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
    if (at < 0 || bytes.indexOf(needle, at + 1) >= 0)
        fail(QStringLiteral("The signature's %1 cannot be located in the update").arg(QLatin1String(what)));
    return at;
}

// Makes the trailer of the update (from `updateStart`) point at the previous revision's xref section.
void linkPreviousRevision(QByteArray& bytes, qsizetype updateStart, qint64 previousXref) {
    const qsizetype trailer = bytes.lastIndexOf("trailer");
    if (trailer < updateStart) fail(QStringLiteral("The update has no trailer"));
    const qsizetype open = bytes.indexOf("<<", trailer);
    if (open < 0) fail(QStringLiteral("The update's trailer cannot be read"));
    const qsizetype close = bytes.indexOf("startxref", open);
    if (close < 0) fail(QStringLiteral("The update's trailer cannot be read"));
    const QByteArray dictionary = bytes.mid(open, close - open);
    static const QRegularExpression prevKey(QStringLiteral("/Prev\\s+(\\d+)"));
    const auto match = prevKey.match(QString::fromLatin1(dictionary));
    if (match.hasMatch()) {
        if (match.captured(1).toLongLong() != previousXref)
            fail(QStringLiteral("The update's trailer points at another revision"));
        return;
    }
    bytes.insert(open + 2, "/Prev " + QByteArray::number(previousXref) + ' ');
}

// Rotation in degrees, clockwise, normalised to 0, 90, 180 or 270.
int normalisedRotation(int rotation) {
    const int r = ((rotation % 360) + 360) % 360;
    if (r % 90 != 0) fail(QStringLiteral("Unsupported page rotation %1").arg(rotation));
    return r;
}

QString number(double value) {
    QString text = QString::number(value, 'f', 4);
    while (text.contains(QLatin1Char('.')) &&
           (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// Flate-compressed bytes, as PoDoFo compresses stream data.
QByteArray flate(const QByteArray& raw) {
    const std::unique_ptr<PoDoFo::PdfFilter> filter(
        PoDoFo::PdfFilterFactory::Create(PoDoFo::ePdfFilter_FlateDecode));
    char* out = nullptr;
    PoDoFo::pdf_long length = 0;
    filter->Encode(raw.constData(), raw.size(), &out, &length);
    QByteArray bytes(out, static_cast<qsizetype>(length));
    PoDoFo::podofo_free(out);
    return bytes;
}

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
    return encoded;
}

namespace {

// One image XObject of already compressed bytes.
std::unique_ptr<PoDoFo::PdfImage> imageObject(PoDoFo::PdfMemDocument& doc, const char* prefix,
                                              PoDoFo::EPdfColorSpace space, int width, int height,
                                              const QByteArray& compressed) {
    auto picture = std::make_unique<PoDoFo::PdfImage>(&doc, prefix);
    picture->SetImageColorSpace(space);
    picture->GetObject()->GetDictionary().AddKey(PoDoFo::PdfName::KeyFilter, PoDoFo::PdfName("FlateDecode"));
    PoDoFo::PdfMemoryInputStream stream(compressed.constData(), compressed.size());
    picture->SetImageDataRaw(width, height, 8, &stream);
    return picture;
}

// The image with its soft mask, if any, added to the document.
PoDoFo::PdfImage* addImage(PoDoFo::PdfMemDocument& doc, const PdfSignatureRun::EncodedImage& image,
                           std::vector<std::unique_ptr<PoDoFo::PdfImage>>& keep) {
    auto picture =
        imageObject(doc, "Im", PoDoFo::ePdfColorSpace_DeviceRGB, image.width, image.height, image.rgb);
    if (!image.alpha.isEmpty()) {
        auto mask =
            imageObject(doc, "Sm", PoDoFo::ePdfColorSpace_DeviceGray, image.width, image.height, image.alpha);
        picture->SetImageSoftmask(mask.get());
        keep.push_back(std::move(mask));
    }
    PoDoFo::PdfImage* result = picture.get();
    keep.push_back(std::move(picture));
    return result;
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
    // Without a default appearance: PoDoFo's default gives an existing form a /DA, a /DR font and a new
    // font object, which the update would then carry.
    PoDoFo::PdfAcroForm* form = doc.GetAcroForm(false, PoDoFo::ePdfAcroFormDefaultAppearance_None);
    if (!form) return names;
    PoDoFo::PdfObject* fields = form->GetObject()->GetIndirectKey(PoDoFo::PdfName("Fields"));
    collectNames(doc.GetObjects(), fields, names);
    return names;
}

// A text string: plain for ASCII, UTF-16BE otherwise.
PoDoFo::PdfString pdfText(const QString& text) {
    bool ascii = true;
    for (QChar c : text) ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (ascii) return PoDoFo::PdfString(text.toLatin1().constData());
    const QByteArray utf8 = text.toUtf8();
    return PoDoFo::PdfString(reinterpret_cast<const PoDoFo::pdf_utf8*>(utf8.constData()));
}

// Why PoDoFo could not load `pdf`, in the user's terms.
[[noreturn]] void failLoading(const PoDoFo::PdfError& e, QByteArrayView pdf) {
    // PoDoFo does not always say so itself (an AES-128 file gives an internal error).
    if (e.GetError() == PoDoFo::ePdfError_InvalidPassword || PdfRevisions::needsPassword(pdf.toByteArray()))
        fail(QStringLiteral("The document is protected by a password and cannot be signed"));
    if (e.GetError() == PoDoFo::ePdfError_CannotEncryptedForUpdate)
        fail(QStringLiteral("The document is encrypted; encrypted documents cannot be signed"));
    fail(QStringLiteral("The document cannot be read as a PDF (%1)").arg(podofoText(e)));
}

// Loads the document that `stream` reads (the bytes `pdf`) for an incremental update (the stream must
// outlive the document).
void loadForUpdate(PoDoFo::PdfMemDocument& doc, std::istream& stream, QByteArrayView pdf) {
    try {
        doc.LoadFromDevice(PoDoFo::PdfRefCountedInputDevice(new PoDoFo::PdfInputDevice(&stream)), true);
    } catch (const PoDoFo::PdfError& e) {
        failLoading(e, pdf);
    }
}

}  // namespace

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
    switchOffPodofoLogging();
    const std::lock_guard<std::mutex> podofo(podofoLock());
    PoDoFo::PdfMemDocument doc;
    try {
        doc.LoadFromBuffer(pdf.constData(), static_cast<long>(pdf.size()), false);
        return topFieldNames(doc);
    } catch (const PoDoFo::PdfError& e) {
        failLoading(e, pdf);
    }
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
    explicit State(int fields) : expectedFields(std::max(1, fields)) {}
    int expectedFields;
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
};

PdfSignatureRun::PdfSignatureRun(QByteArray document, int fields)
    : _state(std::make_unique<State>(fields)), _bytes(std::move(document)) {}

PdfSignatureRun::~PdfSignatureRun() = default;

bool PdfSignatureRun::hasEncoded(const QImage& image) const {
    return _state->images.count(image.cacheKey()) > 0;
}

void PdfSignatureRun::addEncoded(const QImage& image, EncodedImage encoded) {
    _state->images.emplace(image.cacheKey(), std::move(encoded));
}

PreparedPdfSignature PdfSignatureRun::prepare(const PdfSignatureRequest& request) {
    switchOffPodofoLogging();
    if (_bytes.isEmpty()) fail(QStringLiteral("The document is empty"));
    if (_state->pending >= 0) fail(QStringLiteral("The field prepared before was not signed"));
    if (request.reservedSize < 1024) fail(QStringLiteral("Too little space reserved for the signature"));
    if (!(request.w > 0) || !(request.h > 0) || !std::isfinite(request.x) || !std::isfinite(request.y) ||
        !std::isfinite(request.w) || !std::isfinite(request.h))
        fail(QStringLiteral("The signature field has no size"));
    const int rotation = normalisedRotation(request.rotation);
    const qint64 previousXref = lastStartXref(_bytes);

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
    // On any failure the document goes back to what it was before this field.
    struct Restore {
        QByteArray& bytes;
        qsizetype size;
        bool done = false;
        ~Restore() {
            if (!done) bytes.truncate(size);
        }
    } restore{_bytes, prepared.inputSize};

    try {
        // The document is read where it lies; the stream outlives the document, which reads objects on
        // demand until it is destroyed.
        DocumentStreamBuffer buffer(_bytes, prepared.inputSize);
        std::istream stream(&buffer);
        const std::lock_guard<std::mutex> podofo(podofoLock());
        PoDoFo::PdfMemDocument doc;
        loadForUpdate(doc, stream, QByteArrayView(_bytes).first(prepared.inputSize));
        if (doc.GetEncrypted())
            fail(QStringLiteral("The document is encrypted; encrypted documents cannot be signed"));
        // Objects numbered from here on are made for this update.
        const size_t firstNew = doc.GetObjects().GetObjectCount();
        const int pages = doc.GetPageCount();
        if (request.pageIndex < 0 || request.pageIndex >= pages)
            fail(QStringLiteral("Page %1 is outside the document (%2 pages)")
                     .arg(request.pageIndex + 1)
                     .arg(pages));
        PoDoFo::PdfPage* page = doc.GetPage(request.pageIndex);
        if (!page) fail(QStringLiteral("Page %1 cannot be read").arg(request.pageIndex + 1));

        // Field rectangle in the crop box of the unrotated page.
        const PoDoFo::PdfRect box = page->GetCropBox();
        const PdfFieldRect r = PdfSignatureWriter::fieldRect(rotation, box.GetWidth(), box.GetHeight(),
                                                             request.x, request.y, request.w, request.h);
        const PoDoFo::PdfRect rect(box.GetLeft() + r.left,
                                   box.GetBottom() + box.GetHeight() - r.top - r.height, r.width, r.height);

        prepared.fieldName = PdfSignatureWriter::freeFieldName(request.fieldName, topFieldNames(doc));

        // The form, without the default font PoDoFo adds to a new one; signatures exist, append only.
        PoDoFo::PdfAcroForm* form = doc.GetAcroForm(true, PoDoFo::ePdfAcroFormDefaultAppearance_None);
        form->GetObject()->GetDictionary().AddKey(PoDoFo::PdfName("SigFlags"),
                                                  PoDoFo::PdfVariant(static_cast<PoDoFo::pdf_int64>(3)));

        PoDoFo::PdfSignatureField field(page, rect, &doc);
        field.SetFieldName(pdfText(prepared.fieldName));
        field.GetWidgetAnnotation()->SetFlags(PoDoFo::ePdfAnnotationFlags_Print);

        // Appearance: the image turned so that it stands upright on the shown page.
        std::vector<std::unique_ptr<PoDoFo::PdfImage>> images;
        PoDoFo::PdfXObject appearance(PoDoFo::PdfRect(0, 0, r.width, r.height), &doc, "FRM");
        QByteArray content;
        if (image) {
            PoDoFo::PdfImage* picture = addImage(doc, *image, images);
            PoDoFo::PdfDictionary xobjects;
            xobjects.AddKey(PoDoFo::PdfName("Im0"), picture->GetObject()->Reference());
            appearance.GetResources()->GetDictionary().AddKey(PoDoFo::PdfName("XObject"), xobjects);
            const auto m = uprightMatrix(rotation, request.w, request.h);
            content = QStringLiteral("q %1 %2 %3 %4 %5 %6 cm %7 0 0 %8 0 0 cm /Im0 Do Q\n")
                          .arg(number(m[0]), number(m[1]), number(m[2]), number(m[3]), number(m[4]),
                               number(m[5]), number(request.w), number(request.h))
                          .toLatin1();
        }
        appearance.GetContents()->GetStream()->Set(content.constData(), content.size());
        field.SetAppearanceStream(&appearance);

        // The signature dictionary: reserved /Contents and PoDoFo's /ByteRange placeholder.
        const std::string zeros(static_cast<size_t>(request.reservedSize) * 2, '0');
        field.SetSignature(PoDoFo::PdfData(zeros.c_str()));
        PoDoFo::PdfObject* signature = field.GetSignatureObject();
        PoDoFo::PdfDictionary& dictionary = signature->GetDictionary();
        dictionary.AddKey(PoDoFo::PdfName("SubFilter"), PoDoFo::PdfName("ETSI.CAdES.detached"));
        dictionary.AddKey(PoDoFo::PdfName("Name"), pdfText(request.signedName));
        if (!request.reason.isEmpty()) field.SetSignatureReason(pdfText(request.reason));
        // The time asked for, or the clock's when none was asked.
        const QDateTime when = request.signingTime.isValid() ? request.signingTime : Clock::instance().now();
        field.SetSignatureDate(PoDoFo::PdfDate(static_cast<time_t>(when.toSecsSinceEpoch())));

        // Room for the updates of the run (signature dictionary, appearance and its image, xref), made once
        // for the fields to come; this is where the run takes its own copy of the document.
        const qsizetype update =
            qsizetype(zeros.size()) + (image ? image->rgb.size() + image->alpha.size() : 0) + 65536;
        if (!_state->reserved) {
            _bytes.reserve(_bytes.size() + update * _state->expectedFields);
            _state->reserved = true;
        }
        // A revision must begin on a line of its own.
        if (!_bytes.endsWith('\n') && !_bytes.endsWith('\r')) _bytes.append('\n');
        ByteArrayOutputDevice device(_bytes, prepared.inputSize);
        doc.WriteUpdate(&device, false);
        // What PoDoFo wrote again of the document keeps what it was, so earlier signatures stay intact.
        PdfUpdateKeeper::keepOriginals(_bytes, prepared.inputSize, doc.GetObjects(), firstNew);
    } catch (const PoDoFo::PdfError& e) {
        fail(QStringLiteral("The signature cannot be added to the document (%1)").arg(podofoText(e)));
    }

    QByteArray& bytes = _bytes;
    const qsizetype updateStart = prepared.inputSize;
    linkPreviousRevision(bytes, updateStart, previousXref);

    const QByteArray reserved = '<' + QByteArray(qsizetype(request.reservedSize) * 2, '0') + '>';
    prepared.contentsOffset = uniqueIndex(bytes, reserved, updateStart, "/Contents");
    prepared.contentsLength = reserved.size();
    const qsizetype rangeAt = uniqueIndex(bytes, kByteRangePlaceholder, updateStart, "/ByteRange");

    const qint64 afterContents = prepared.contentsOffset + prepared.contentsLength;
    prepared.byteRange = {0, prepared.contentsOffset, afterContents, bytes.size() - afterContents};
    QByteArray range = QStringLiteral("[0 %1 %2 %3")
                           .arg(prepared.byteRange[1])
                           .arg(prepared.byteRange[2])
                           .arg(prepared.byteRange[3])
                           .toLatin1();
    const qsizetype placeholderSize = qsizetype(sizeof kByteRangePlaceholder) - 1;
    if (range.size() + 1 > placeholderSize) fail(QStringLiteral("The document is too large to be signed"));
    range.append(QByteArray(placeholderSize - range.size() - 1, ' ')).append(']');
    bytes.replace(rangeAt, placeholderSize, range);

    // The state goes on over the first range; the second range is added to a copy for this digest only.
    _state->beforePending.copyFrom(_state->hash);
    _state->hashedBeforePending = _state->hashed;
    _state->hash.update(
        QByteArrayView(bytes).sliced(_state->hashed, prepared.contentsOffset - _state->hashed));
    _state->hashed = prepared.contentsOffset;
    prepared.digest =
        _state->hash.digestWith(QByteArrayView(bytes).sliced(afterContents, prepared.byteRange[3]));
    _state->pending = prepared.contentsOffset;
    restore.done = true;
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

void PdfSignatureRun::discard(const PreparedPdfSignature& prepared) {
    if (_state->pending < 0 || prepared.contentsOffset != _state->pending)
        fail(QStringLiteral("The reserved signature space is not where it was prepared"));
    _bytes.truncate(prepared.inputSize);
    _state->hash.copyFrom(_state->beforePending);
    _state->hashed = _state->hashedBeforePending;
    _state->pending = -1;
}

}  // namespace velmora
