// The form fields of a PDF as the signature analysis needs them: name, kind, page and rectangle of each
// field, and for a signed signature field the entries of its signature dictionary. Our own object reader
// reads the file, or qpdf where that reader gives up (see PdfFieldScanner); nothing of either shows through
// this interface.
//
// Reading is lenient per field: a field whose entries cannot be read is still listed, with what could be
// read, so one damaged field never hides the others. Whether a field is usable is the caller's decision.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "signatures/pdf/pdf_revisions.h"

namespace velmora {

// A rectangle on the page as the page is shown: PDF points, origin at the top-left corner of the page's
// crop box, y growing downwards, with the page's /Rotate applied.
struct PdfFieldBox {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// The entries of a signature dictionary (a field's /V). Each is none when absent or of another type.
struct PdfSignatureValue {
    // /ByteRange: none unless an array of integers.
    std::optional<std::vector<qint64>> byteRange;
    // /Contents: the string's bytes (a hexadecimal string decoded).
    std::optional<QByteArray> contents;
    // /M: none when absent or not a readable PDF date.
    std::optional<QDateTime> signingDate;
    std::optional<QString> name;
    std::optional<QString> reason;
    // /Type (Sig, DocTimeStamp) and /SubFilter (adbe.pkcs7.detached, ETSI.RFC3161...), as names without
    // their slash; none when absent.
    std::optional<QString> type;
    std::optional<QString> subFilter;
    // Where the dictionary sits in the file; none when neither it nor the field holding it is an object of
    // its own.
    std::optional<PdfDictionaryLocation> location;
};

struct PdfFormField {
    // /T of the field ("" when absent).
    QString name;
    // /FT, inherited from the parent fields ("" when none).
    QString kind;
    // 1-based page of the field's first widget; 0 when its page is not found.
    int page = 0;
    // The rectangle of that widget; none when the widget has no readable /Rect.
    std::optional<PdfFieldBox> box;
    // The signature dictionary of a signature field that was signed; none otherwise.
    std::optional<PdfSignatureValue> value;

    bool isSignature() const { return kind == QLatin1String("Sig"); }
};

class PdfSignatureReader {
public:
    // Opens the PDF held in `bytes`. Throws SignatureException "PDF.PASSWORD" when the file needs a password
    // to open, "PDF.READ" with the reason when it cannot be read otherwise (not a PDF, no trailer).
    explicit PdfSignatureReader(QByteArray bytes);
    // The same of the file `revisions` holds, which tells whether it needs a password through the scan of
    // its objects it keeps (the bytes are those given to `revisions`).
    PdfSignatureReader(QByteArray bytes, PdfRevisions& revisions);
    // The file `revisions` holds as viewers rebuild its object table, read by our own reader over its bytes
    // as they stand (PdfRevisions::rebuiltView); null where that reader cannot read it (then read
    // PdfRevisions::withRebuiltTable).
    static std::unique_ptr<PdfSignatureReader> rebuilt(PdfRevisions& revisions);
    ~PdfSignatureReader();
    PdfSignatureReader(const PdfSignatureReader&) = delete;
    PdfSignatureReader& operator=(const PdfSignatureReader&) = delete;

    int pageCount() const;
    // The terminal fields of the form (/AcroForm /Fields, depth first, in the stored order), each with
    // its first widget. Empty when the document has no form.
    std::vector<PdfFormField> formFields() const;

    // A widget's /Rect (llx, lly, urx, ury) on a page of crop box `crop` (the same order) and /Rotate
    // `rotate` (0 when none), in the coordinates of the page as shown (see PdfFieldBox).
    static PdfFieldBox shownBox(const std::array<double, 4>& rect, const std::array<double, 4>& crop,
                                long long rotate);

    // A PDF date ("D:YYYYMMDDHHmmSSOHH'mm'", every part after the year optional); none when unreadable.
    static std::optional<QDateTime> parsePdfDate(const QByteArray& text);

private:
    PdfSignatureReader(QByteArray bytes, PdfRevisions* revisions);
    PdfSignatureReader();

    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace velmora
