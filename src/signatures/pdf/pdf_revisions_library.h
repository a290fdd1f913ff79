// The reader of a PDF's revisions (pdf_revisions.h) behind an interface. It reads with qpdf where our own
// reader stops, and qpdf with the libraries it brings takes a good part of the program's start and
// memory: the reader lives in the module of the PDF signature libraries beside the program
// (pdf_signature_library.h), loaded the first time revisions are read.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

#include "signatures/pdf/pdf_revisions.h"

namespace velmora {

class PdfRevisionsLibrary {
public:
    // The revisions of one file: PdfRevisions' calls of the same names.
    class Revisions {
    public:
        virtual ~Revisions() = default;
        virtual std::optional<std::pair<qint64, qint64>> contentsSpan(
            const PdfDictionaryLocation& location) = 0;
        virtual std::optional<PdfLaterChange> firstChangeAfter(
            qint64 signedLength, const std::optional<PdfDictionaryLocation>& signature) = 0;
        virtual int rebuiltSignedFieldCount() = 0;
        virtual QByteArray withRebuiltTable() = 0;
    };

    virtual ~PdfRevisionsLibrary() = default;
    virtual std::unique_ptr<Revisions> open(QByteArray bytes) = 0;
    virtual void useOwnReaderForTests(bool use) = 0;
    virtual bool needsPassword(const QByteArray& bytes) = 0;

    // The module, loaded on the first call (program_modules.h). One that cannot be loaded is logged at
    // SEVERE and raises a SignatureException.
    static PdfRevisionsLibrary& module();
};

}  // namespace velmora

#define VELMORA_PDF_REVISIONS_LIBRARY_IID "org.velmora.PdfRevisionsLibrary/1"
Q_DECLARE_INTERFACE(velmora::PdfRevisionsLibrary, VELMORA_PDF_REVISIONS_LIBRARY_IID)
