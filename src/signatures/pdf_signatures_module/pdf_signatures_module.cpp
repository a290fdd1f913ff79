// The module of the PDF signature libraries: the revisions reader over qpdf (revision_changes.cpp) and the
// signature reader and writer over PoDoFo (podofo_signature_reader.cpp, podofo_signature_writer.cpp). It
// is built with its own copies of our PDF object reader and field scanner, and links no other library of
// the program; the program loads it the first time it needs one of them (pdf_revisions.cpp,
// pdf_signature_reader.cpp, pdf_signature_writer.cpp).
#include <QObject>

#include "signatures/pdf/pdf_revisions_library.h"
#include "signatures/pdf/pdf_signature_library.h"
#include "signatures/pdf_signatures_module/revision_changes.h"

namespace velmora {

// Inside the module, the PoDoFo reader and writer ask qpdf directly.
bool PdfRevisions::needsPassword(const QByteArray& bytes) {
    return RevisionChanges::needsPassword(bytes);
}

namespace {

class SignatureReader final : public PdfSignatureLibrary::Reader {
public:
    explicit SignatureReader(QByteArray bytes) : _reader(std::move(bytes)) {}
    int pageCount() const override { return _reader.pageCount(); }
    std::vector<PdfFormField> formFields() const override { return _reader.formFields(); }

private:
    PdfSignatureReader _reader;
};

class SignatureRun final : public PdfSignatureLibrary::Run {
public:
    SignatureRun(QByteArray document, int fields) : _run(std::move(document), fields) {}
    PreparedPdfSignature prepare(const PdfSignatureRequest& request) override {
        return _run.prepare(request);
    }
    void embed(const PreparedPdfSignature& prepared, const QByteArray& cms) override {
        _run.embed(prepared, cms);
    }
    const QByteArray& bytes() const override { return _run.bytes(); }

private:
    PdfSignatureRun _run;
};

}  // namespace

class PdfSignaturesModule : public QObject, public PdfRevisionsLibrary, public PdfSignatureLibrary {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_PDF_SIGNATURE_LIBRARY_IID)
    Q_INTERFACES(velmora::PdfRevisionsLibrary velmora::PdfSignatureLibrary)
public:
    std::unique_ptr<Revisions> open(QByteArray bytes) override {
        return std::make_unique<RevisionChanges>(std::move(bytes));
    }
    void useOwnReaderForTests(bool use) override { RevisionChanges::useOwnReaderForTests(use); }
    bool needsPassword(const QByteArray& bytes) override { return RevisionChanges::needsPassword(bytes); }

    std::unique_ptr<Reader> reader(QByteArray bytes) override {
        return std::make_unique<SignatureReader>(std::move(bytes));
    }
    std::unique_ptr<Run> run(QByteArray document, int fields) override {
        return std::make_unique<SignatureRun>(std::move(document), fields);
    }
    void checkFits(const PreparedPdfSignature& prepared, const QByteArray& bytes,
                   const QByteArray& cms) override {
        PdfSignatureWriter::checkFits(prepared, bytes, cms);
    }
    void writeHex(const PreparedPdfSignature& prepared, QByteArray& bytes, const QByteArray& cms) override {
        PdfSignatureWriter::writeHex(prepared, bytes, cms);
    }
    PdfFieldRect fieldRect(int rotation, double pageWidth, double pageHeight, double x, double y, double w,
                           double h) override {
        return PdfSignatureWriter::fieldRect(rotation, pageWidth, pageHeight, x, y, w, h);
    }
    QStringList fieldNames(const QByteArray& pdf) override { return PdfSignatureWriter::fieldNames(pdf); }
    QString freeFieldName(const QString& wished, const QStringList& taken) override {
        return PdfSignatureWriter::freeFieldName(wished, taken);
    }
};

}  // namespace velmora

#include "pdf_signatures_module.moc"
