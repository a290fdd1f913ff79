// The documents the PDF engine opened with Poppler, by id: opening, drawing, links and closing. Its calls
// are the PDF engine's (pdf_engine.h), made on the engine's worker thread, one at a time.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <map>
#include <memory>

#include "core/pdf/pdf_document_info.h"
#include "core/pdf/pdf_engine.h"

namespace Poppler {
class Document;
class Page;
}  // namespace Poppler

namespace velmora {

class PdfRenderLibrary {
public:
    PdfRenderLibrary();
    ~PdfRenderLibrary();
    PdfRenderLibrary(const PdfRenderLibrary&) = delete;
    PdfRenderLibrary& operator=(const PdfRenderLibrary&) = delete;

    // Why a call gave no result: a code of PdfEngineException and its message.
    struct Failure {
        QString code;
        QString message;
    };

    // The id of the opened document (1 or more) with its pages and permissions filled in `info`; 0 with
    // `failure` set when the bytes are not a readable PDF or need a password. With PdfPageSizes::firstPage
    // only page 1's size and rotation are read: the other pages are listed with an invalid size, for
    // readPageSizes.
    int open(const QByteArray& bytes, PdfPageSizes sizes, PdfDocumentInfo& info, Failure& failure);
    // The same for the PDF in a file, which Poppler reads as it needs (the file must stay as it is while
    // the document is open).
    int openFile(const QString& path, PdfPageSizes sizes, PdfDocumentInfo& info, Failure& failure);
    // Reads the sizes and rotations `info` lacks. False with `failure` set on a page that cannot be read
    // or an unknown id; false without it when `cancelled` became true meanwhile.
    bool readPageSizes(int id, PdfDocumentInfo& info, const PdfCancelToken& cancelled, Failure& failure);
    // The drawn page or part of it; a null image with `failure` set on an unknown page or a failed drawing.
    QImage render(int id, const PdfRenderRequest& request, Failure& failure);
    QList<PdfLink> links(int id, int page, Failure& failure);
    void close(int id);
    // Closes every document still open, as the program ends.
    void closeAll();

private:
    int opened(std::unique_ptr<Poppler::Document> doc, PdfPageSizes sizes, PdfDocumentInfo& info,
               Failure& failure);
    std::unique_ptr<Poppler::Page> pageOf(int id, int number, Failure& failure);

    std::map<int, std::unique_ptr<Poppler::Document>> _documents;
    int _lastId = 0;
};

}  // namespace velmora
