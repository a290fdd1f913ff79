// The PDF signature reader and writer over PoDoFo (pdf_signature_reader.h, pdf_signature_writer.h) behind
// an interface. PoDoFo and the libraries it brings take a good part of the program's start and memory:
// they live in the module of the PDF signature libraries beside the program, with qpdf's revisions
// reader, loaded the first time a signature field is read or written.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "signatures/pdf/pdf_signature_reader.h"
#include "signatures/pdf/pdf_signature_writer.h"

namespace velmora {

// Each call is the call of the same name of PdfSignatureReader, PdfSignatureWriter or PdfSignatureRun.
class PdfSignatureLibrary {
public:
    class Reader {
    public:
        virtual ~Reader() = default;
        virtual int pageCount() const = 0;
        virtual std::vector<PdfFormField> formFields() const = 0;
    };
    class Run {
    public:
        virtual ~Run() = default;
        // `request` has its signing time.
        virtual PreparedPdfSignature prepare(const PdfSignatureRequest& request) = 0;
        virtual void embed(const PreparedPdfSignature& prepared, const QByteArray& cms) = 0;
        // The document as the run holds it.
        virtual const QByteArray& bytes() const = 0;
    };

    virtual ~PdfSignatureLibrary() = default;
    virtual std::unique_ptr<Reader> reader(QByteArray bytes) = 0;
    virtual std::unique_ptr<Run> run(QByteArray document, int fields) = 0;
    virtual void checkFits(const PreparedPdfSignature& prepared, const QByteArray& bytes,
                           const QByteArray& cms) = 0;
    virtual void writeHex(const PreparedPdfSignature& prepared, QByteArray& bytes, const QByteArray& cms) = 0;
    virtual PdfFieldRect fieldRect(int rotation, double pageWidth, double pageHeight, double x, double y,
                                   double w, double h) = 0;
    virtual QStringList fieldNames(const QByteArray& pdf) = 0;
    virtual QString freeFieldName(const QString& wished, const QStringList& taken) = 0;

    // The module, loaded on the first call (program_modules.h). One that cannot be loaded is logged at
    // SEVERE and raises a SignatureException.
    static PdfSignatureLibrary& module();
};

}  // namespace velmora

#define VELMORA_PDF_SIGNATURE_LIBRARY_IID "org.velmora.PdfSignatureLibrary/1"
Q_DECLARE_INTERFACE(velmora::PdfSignatureLibrary, VELMORA_PDF_SIGNATURE_LIBRARY_IID)
