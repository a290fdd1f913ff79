// Form fields and signature dictionaries of a PDF, read by the module of the PDF signature libraries
// (podofo_signature_reader.cpp), which is loaded the first time a document's fields are read. The parts
// that need no PDF library are in pdf_field_scanner.cpp.
#include "signatures/pdf/pdf_signature_reader.h"

#include "signatures/pdf/pdf_signature_library.h"

namespace velmora {

struct PdfSignatureReader::Impl {
    std::unique_ptr<PdfSignatureLibrary::Reader> reader;
};

PdfSignatureReader::PdfSignatureReader(QByteArray bytes) : _impl(std::make_unique<Impl>()) {
    _impl->reader = PdfSignatureLibrary::module().reader(std::move(bytes));
}

PdfSignatureReader::~PdfSignatureReader() = default;

int PdfSignatureReader::pageCount() const {
    return _impl->reader->pageCount();
}

std::vector<PdfFormField> PdfSignatureReader::formFields() const {
    return _impl->reader->formFields();
}

}  // namespace velmora
