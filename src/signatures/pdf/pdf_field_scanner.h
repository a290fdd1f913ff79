// The form fields of a PDF as the signature analysis reads them (see PdfSignatureReader): through our own
// object reader (PdfObjectReader), so that the analysis reads a file once for its fields and its revisions,
// and through qpdf where that reader meets anything it does not expect. Both take one walk over the objects
// of the file's latest revision.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "signatures/pdf/pdf_signature_reader.h"

namespace velmora {

struct PdfScannedForm {
    int pageCount = 0;
    std::vector<PdfFormField> fields;
};

class PdfFieldScanner {
public:
    // The pages and form fields of the latest revision of `bytes` through our own reader. None when the
    // file is not one that reader reads.
    static std::optional<PdfScannedForm> scan(const QByteArray& bytes);
    // The same of a revision our own reader reads (a file read with its object table rebuilt, say).
    static std::optional<PdfScannedForm> scan(const PdfRevisionView& revision);
    // The same through qpdf, which reads what it can of a file through its object table (it does not rebuild
    // one it cannot follow); a field whose entries cannot be read is listed with what could be. Throws
    // SignatureException "PDF.PASSWORD" when the file needs a password to open, "PDF.READ" with qpdf's
    // reason when it cannot be read otherwise. `needsPassword` tells whether the file needs a password where
    // qpdf cannot open it (by default PdfRevisions::needsPassword of the bytes).
    static PdfScannedForm scanWithQpdf(const QByteArray& bytes,
                                       const std::function<bool()>& needsPassword = {});
    // A text string's bytes as text: UTF-16BE or UTF-8 after their byte order marks, else PDFDocEncoding.
    static QString text(const QByteArray& bytes);
};

}  // namespace velmora
