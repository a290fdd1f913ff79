// The PDF engine: opens documents from their bytes, reads their pages (size as shown, rotation),
// permissions and links, and draws pages or parts of pages with their annotations and form fields
// (signature appearances included). Every call runs on the engine's one worker thread, one at a time;
// the results are awaited on the application thread. A damaged or password-protected file is an error
// of the opening call, never a crash or a hang.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>
#include <atomic>
#include <memory>

#include "core/pdf/pdf_document_info.h"
#include "core/utils/coded_exception.h"

namespace velmora {

// "PDF.DAMAGED" (not a readable PDF), "PDF.PASSWORD" (opening needs a password), "PDF.PAGE" (no such
// page), "PDF.RENDER" (the page could not be drawn).
class PdfEngineException : public CodedException {
public:
    using CodedException::CodedException;
};

// A link on a page: where it is (page units of the page as shown) and where it leads.
struct PdfLink {
    QRectF area;
    // 1-based page of a link inside the document, 0 otherwise.
    int page = 0;
    QString url;
};

// What to draw: always with the page's annotations and form fields.
struct PdfRenderRequest {
    explicit PdfRenderRequest(int page = 1, double scale = 1, QRect region = QRect())
        : page(page), scale(scale), region(region) {}

    // 1-based.
    int page;
    // Image pixels per point.
    double scale;
    // The part of the page to draw, in image pixels at that scale; an empty one draws the whole page.
    QRect region;
};

// Set to true to drop a call that has not started yet.
using PdfCancelToken = std::shared_ptr<std::atomic_bool>;

// Which page sizes an opening reads: all of them, or page 1's only (the rest read later, see
// PdfEngineDocument::readPageSizes).
enum class PdfPageSizes { all, firstPage };

class PdfEngineWorker;

// One open document. Closing it (the last owner letting go) queues the close behind its calls.
class PdfEngineDocument {
public:
    PdfEngineDocument(std::shared_ptr<PdfEngineWorker> worker, int id,
                      std::shared_ptr<const PdfDocumentInfo> info);
    ~PdfEngineDocument();
    PdfEngineDocument(const PdfEngineDocument&) = delete;
    PdfEngineDocument& operator=(const PdfEngineDocument&) = delete;

    // What the opening read: with PdfPageSizes::firstPage, the pages after the first have no size (the
    // complete info is readPageSizes' answer).
    const std::shared_ptr<const PdfDocumentInfo>& info() const { return _info; }

    // The info with every page's size and rotation, read on the worker behind the calls already asked
    // for (those drawing page 1 go first). Null when `cancelled` became true meanwhile. Raises
    // PdfEngineException "PDF.DAMAGED" when a page cannot be read.
    QCoro::Task<std::shared_ptr<const PdfDocumentInfo>> readPageSizes(PdfCancelToken cancelled = {});
    // The drawn page, or part of it. A null image when the call was cancelled before it ran. Raises
    // PdfEngineException "PDF.PAGE" or "PDF.RENDER".
    QCoro::Task<QImage> render(PdfRenderRequest request, PdfCancelToken cancelled = {});
    // Raises PdfEngineException "PDF.PAGE".
    QCoro::Task<QList<PdfLink>> links(int page);

private:
    std::shared_ptr<PdfEngineWorker> _worker;
    int _id;
    std::shared_ptr<const PdfDocumentInfo> _info;
};

class PdfEngine {
public:
    static PdfEngine& instance();
    ~PdfEngine();

    // Raises PdfEngineException "PDF.DAMAGED" or "PDF.PASSWORD". With `sourceFile` set the PDF in that
    // file is opened in place of the bytes, and read as it is drawn.
    QCoro::Task<std::shared_ptr<PdfEngineDocument>> open(QByteArray bytes, QString sourceName = QString(),
                                                         QString sourceFile = QString(),
                                                         PdfPageSizes sizes = PdfPageSizes::all);

    // Calls that ran on the worker so far (openings, drawings, link readings).
    quint64 callCount() const;

private:
    PdfEngine();
    std::shared_ptr<PdfEngineWorker> _worker;
};

}  // namespace velmora
