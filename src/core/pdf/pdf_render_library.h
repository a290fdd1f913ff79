// The PDF library that reads and draws documents, behind an interface. It and the libraries it brings take
// a good part of the program's start and memory, and the first window shows no document: it lives in a
// module beside the program, loaded the first time a document is opened. Its calls are the PDF engine's
// (pdf_engine.h), made on the engine's worker thread, one at a time.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include "core/pdf/pdf_document_info.h"
#include "core/pdf/pdf_engine.h"

namespace velmora {

class PdfRenderLibrary {
public:
    virtual ~PdfRenderLibrary() = default;

    // Why a call gave no result: a code of PdfEngineException and its message.
    struct Failure {
        QString code;
        QString message;
    };

    // The id of the opened document (1 or more) with its pages and permissions filled in `info`; 0 with
    // `failure` set when the bytes are not a readable PDF or need a password.
    virtual int open(const QByteArray& bytes, PdfDocumentInfo& info, Failure& failure) = 0;
    // The same for the PDF in a file, which the library reads as it needs (the file must stay as it is
    // while the document is open).
    virtual int openFile(const QString& path, PdfDocumentInfo& info, Failure& failure) = 0;
    // The drawn page or part of it; a null image with `failure` set on an unknown page or a failed drawing.
    virtual QImage render(int id, const PdfRenderRequest& request, Failure& failure) = 0;
    virtual QList<PdfLink> links(int id, int page, Failure& failure) = 0;
    virtual void close(int id) = 0;
    // Closes every document still open, as the program ends (before the library's own globals go).
    virtual void closeAll() = 0;

    // The module, loaded on the first call (program_modules.h); null when it cannot be loaded (the reason
    // is logged at SEVERE and given in `error`).
    static PdfRenderLibrary* module(QString* error = nullptr);
};

}  // namespace velmora

#define VELMORA_PDF_RENDER_LIBRARY_IID "org.velmora.PdfRenderLibrary/2"
Q_DECLARE_INTERFACE(velmora::PdfRenderLibrary, VELMORA_PDF_RENDER_LIBRARY_IID)
