// Form fields and signature dictionaries of a PDF: our own object reader reads a well-formed file once for
// its fields and revisions; qpdf reads any other, with the same walk over its objects (PdfFieldScanner).
#include "signatures/pdf/pdf_signature_reader.h"

#include "signatures/cms/signature_exception.h"
#include "signatures/pdf/pdf_bytes.h"
#include "signatures/pdf/pdf_field_scanner.h"

namespace velmora {

struct PdfSignatureReader::Impl {
    PdfScannedForm form;
};

PdfSignatureReader::PdfSignatureReader(QByteArray bytes) : PdfSignatureReader(std::move(bytes), nullptr) {}

PdfSignatureReader::PdfSignatureReader(QByteArray bytes, PdfRevisions& revisions)
    : PdfSignatureReader(std::move(bytes), &revisions) {}

PdfSignatureReader::PdfSignatureReader() : _impl(std::make_unique<Impl>()) {}

std::unique_ptr<PdfSignatureReader> PdfSignatureReader::rebuilt(PdfRevisions& revisions) {
    const PdfRevisionView* view = revisions.rebuiltView();
    if (!view) return nullptr;
    std::optional<PdfScannedForm> scanned = PdfFieldScanner::scan(*view);
    if (!scanned) return nullptr;
    std::unique_ptr<PdfSignatureReader> reader(new PdfSignatureReader());
    reader->_impl->form = std::move(*scanned);
    return reader;
}

PdfSignatureReader::PdfSignatureReader(QByteArray bytes, PdfRevisions* revisions)
    : _impl(std::make_unique<Impl>()) {
    if (bytes.isEmpty())
        throw SignatureException(QStringLiteral("PDF.READ"), QStringLiteral("PDF not readable: empty file"));
    // Read from the PDF header, as readers count the offsets of the file's sections.
    if (const qsizetype header = pdfHeaderOffset(bytes); header > 0) bytes = bytes.sliced(header);
    if (std::optional<PdfScannedForm> scanned = PdfFieldScanner::scan(bytes))
        _impl->form = std::move(*scanned);
    else
        _impl->form = PdfFieldScanner::scanWithQpdf(
            bytes, revisions ? std::function<bool()>([revisions] { return revisions->needsPassword(); })
                             : std::function<bool()>());
}

PdfSignatureReader::~PdfSignatureReader() = default;

int PdfSignatureReader::pageCount() const {
    return _impl->form.pageCount;
}

std::vector<PdfFormField> PdfSignatureReader::formFields() const {
    return _impl->form.fields;
}

}  // namespace velmora
