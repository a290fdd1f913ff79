// Writes one visible signature into a PDF in two phases:
//  1. `prepare` appends one incremental update to the input: a signature field with its drawn appearance
//     on a page, and a signature dictionary whose /Contents is reserved (zeros) and whose /ByteRange
//     covers everything but that reserved string; it gives the SHA-256 digest of the covered bytes. The
//     document is read as a viewer reads it, also when a viewer must rebuild its object table.
//  2. `embed` writes a CMS signature over that digest into the reserved /Contents.
// The input bytes are never changed: they stay a byte-exact prefix of the output, so the signatures they
// hold stay valid. Between the phases the caller obtains the CMS (a remote call) and checks it. The
// cross-reference offsets are written as the file's earlier sections count them: from its PDF header (see
// pdfHeaderOffset); the byte ranges, as signature validators count them, from the file's first byte.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <array>
#include <memory>

namespace velmora {

// One visible signature to write. Position and size are given as the page is shown (rotated by
// `rotation` degrees clockwise), in points from the top-left corner of the shown page.
struct PdfSignatureRequest {
    int pageIndex = 0;  // 0 for the first page
    int rotation = 0;   // 0, 90, 180 or 270
    QString fieldName;  // the wished name; a name the document already uses is replaced by a free one
    QImage image;       // the appearance, drawn upright into the field; a null image draws nothing
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    QString signedName;  // /Name
    QString reason;      // /Reason, left out when empty
    QDateTime signingTime;
    // Bytes reserved for the CMS in /Contents (written as twice as many hex digits).
    int reservedSize = 32768;
};

// A field rectangle in unrotated page space: left, top, width, height in points from the top-left
// corner of the page box (the crop box).
struct PdfFieldRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// The update of phase 1, waiting for its CMS.
struct PreparedPdfSignature {
    QByteArray bytes;              // input + update; /Contents holds zeros (empty when a run holds them)
    qsizetype inputSize = 0;       // the input is bytes[0, inputSize)
    qsizetype contentsOffset = 0;  // offset in the bytes of the "<" of the reserved /Contents
    qsizetype contentsLength = 0;  // length of "<" + hex digits + ">"
    std::array<qint64, 4> byteRange{};
    QByteArray digest;  // SHA-256 over the byte ranges
    QString fieldName;  // the name the field got

    // Bytes the CMS may take at most.
    qsizetype capacity() const { return (contentsLength - 2) / 2; }
};

class PdfSignatureWriter {
public:
    // The codes of the writer's refusals: a document that needs a password or is encrypted; one that reads
    // more than one way as viewers rebuild it (viewers may show it differently); a form that asks viewers to
    // draw its fields anew whose fields cannot all be walked (the signature's picture would vanish in those
    // viewers were it left on, see pdf_form_redrawing.h; a field that cannot be drawn from its value is
    // refused with PdfFieldRefusal, "PDF.FIELD"); a page whose object the page tree lists more than once
    // (viewers show it at each place, so the field would show on every one of them); any other ("PDF.SIGN":
    // no PDF, a page outside the document, an object to change that cannot be read).
    static constexpr const char* kProtectedCode = "PDF.PROTECTED";
    static constexpr const char* kDamagedCode = "PDF.DAMAGED";
    static constexpr const char* kRedrawnFieldsCode = "PDF.FIELDS";
    static constexpr const char* kRepeatedPageCode = "PDF.PAGE.REPEATED";
    static constexpr const char* kRefusedCode = "PDF.SIGN";

    // Phase 1. Throws SignatureException with one of the codes above and a clear text when the input cannot
    // be read or updated.
    static PreparedPdfSignature prepare(const QByteArray& input, const PdfSignatureRequest& request);
    // Phase 2: the CMS as hex into the reserved /Contents, the rest padded with zeros. Throws
    // SignatureException "PDF.SIGN" when the CMS is empty or larger than the reserved space; nothing
    // is truncated.
    static QByteArray embed(PreparedPdfSignature prepared, const QByteArray& cms);

    // The checks of embed() and the writing of the CMS as hex into the reserved space of `bytes`.
    static void checkFits(const PreparedPdfSignature& prepared, const QByteArray& bytes,
                          const QByteArray& cms);
    static void writeHex(const PreparedPdfSignature& prepared, QByteArray& bytes, const QByteArray& cms);

    // The field rectangle for a position given on the shown (rotated) page of size W x H before rotation.
    static PdfFieldRect fieldRect(int rotation, double pageWidth, double pageHeight, double x, double y,
                                  double w, double h);
    // The names of the document's form fields at the top of the form (where a new field goes).
    static QStringList fieldNames(const QByteArray& pdf);
    // `wished` when not in `taken`, else the first free name made by counting up its trailing number
    // ("Signature1" gives "Signature2", "Signature" gives "Signature2").
    static QString freeFieldName(const QString& wished, const QStringList& taken);
};

// The fields of one signing run written into one document, one after the other: the two phases of
// PdfSignatureWriter for each field, without copying the document per field. The run holds the document
// once and appends each update to it in place; the digest of the document so far is carried from field to
// field, so each field hashes only the bytes it adds; each appearance image (by QImage::cacheKey) is
// converted and compressed once per run. The output is byte for byte what the two phases give field after
// field.
class PdfSignatureRun {
public:
    // `fields`: how many fields the run expects, to make room for their updates once.
    explicit PdfSignatureRun(QByteArray document, int fields = 1);
    ~PdfSignatureRun();
    PdfSignatureRun(const PdfSignatureRun&) = delete;
    PdfSignatureRun& operator=(const PdfSignatureRun&) = delete;

    // Phase 1 for the next field, on the document as it stands. The result's `bytes` stay empty: the run
    // holds them. Fails as PdfSignatureWriter::prepare, leaving the document as it was; a field must be
    // embedded before the next one is prepared.
    PreparedPdfSignature prepare(const PdfSignatureRequest& request);
    // Phase 2 for the field just prepared; fails as PdfSignatureWriter::embed.
    void embed(const PreparedPdfSignature& prepared, const QByteArray& cms);
    // Drops the field just prepared, not embedded: the document is again what it was before prepare(),
    // and the field may be prepared anew (with more room for its CMS).
    void discard(const PreparedPdfSignature& prepared);
    // Keeps the field just prepared with its reserved /Contents as it is (zeros), so that the next field can
    // be prepared after it: the run's updates as they will be written, to judge before any signature is
    // asked.
    void keepUnsigned(const PreparedPdfSignature& prepared);

    const QByteArray& bytes() const { return _bytes; }
    QByteArray takeBytes() { return std::move(_bytes); }

    // An appearance image as it goes into the document: RGB and, when it has any transparency, an 8-bit
    // soft mask, both compressed. The RGB is compressed without loss (Flate), or, for a photo, where that
    // would take more than twice the bytes, as a JPEG (DCT, quality kPhotoQuality): a photo signed with
    // Flate weighs megabytes in every signature. The mask, which draws the edges of text and strokes, is
    // always without loss.
    struct EncodedImage {
        int width = 0;
        int height = 0;
        QByteArray rgb;
        bool rgbIsJpeg = false;
        QByteArray alpha;  // empty for an opaque image
    };
    static constexpr int kPhotoQuality = 90;
    // `image` converted and compressed as prepare() would; touches nothing of a run, so it may run on
    // another thread while the run waits.
    static EncodedImage encodeImage(const QImage& image);
    // Whether prepare() has `image` (by its cache key) already converted and compressed.
    bool hasEncoded(const QImage& image) const;
    // `encoded` is what encodeImage(image) gave: prepare() uses it instead of encoding `image` again.
    void addEncoded(const QImage& image, EncodedImage encoded);

private:
    struct State;
    std::unique_ptr<State> _state;
    QByteArray _bytes;
};

}  // namespace velmora
