// The form fields of a PDF read through our own object reader (PdfObjectReader), so that the analysis
// reads a file once for its fields and its revisions. The walk is the one PdfSignatureReader makes with
// PoDoFo; whenever the reader meets anything it does not expect, there is no answer and the caller reads
// the file with PoDoFo instead.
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
    // The pages and form fields of the latest revision of `bytes`; `textOf` turns a text string's bytes
    // into text. None when the file is not one the reader reads.
    static std::optional<PdfScannedForm> scan(const QByteArray& bytes,
                                              const std::function<QString(const QByteArray&)>& textOf);
    // A text string's bytes as text: UTF-16BE or UTF-8 after their byte order marks, else PDFDocEncoding.
    static QString text(const QByteArray& bytes);
};

}  // namespace velmora
