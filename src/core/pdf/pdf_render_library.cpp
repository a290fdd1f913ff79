// The documents the engine opened with Poppler. Every call comes from the engine's worker thread, one at a
// time (closeAll after the worker stopped), so the table needs no lock.
#include "core/pdf/pdf_render_library.h"

#include <poppler-qt6.h>

namespace velmora {

namespace {

int rotationOf(Poppler::Page::Orientation orientation) {
    switch (orientation) {
        case Poppler::Page::Landscape:
            return 90;
        case Poppler::Page::UpsideDown:
            return 180;
        case Poppler::Page::Seascape:
            return 270;
        case Poppler::Page::Portrait:
            break;
    }
    return 0;
}

// Reads the size and rotation of the 1-based page into `info`; false with `failure` set when the page
// cannot be read or has no area.
bool readPage(const Poppler::Document& doc, int number, PdfDocumentInfo& info,
              PdfRenderLibrary::Failure& failure) {
    std::unique_ptr<Poppler::Page> page = doc.page(number - 1);
    const QSizeF size = page ? page->pageSizeF() : QSizeF();
    if (!page || !(size.width() > 0) || !(size.height() > 0)) {
        failure = {QStringLiteral("PDF.DAMAGED"),
                   QStringLiteral("Page %1 of the document cannot be read").arg(number)};
        return false;
    }
    info.pages[number - 1] = PdfPageInfo{number, size, rotationOf(page->orientation())};
    return true;
}

}  // namespace

PdfRenderLibrary::PdfRenderLibrary() {
    // Poppler reports the faults of damaged files on the console; the error result says enough.
    Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
}

PdfRenderLibrary::~PdfRenderLibrary() = default;

int PdfRenderLibrary::open(const QByteArray& bytes, PdfPageSizes sizes, PdfDocumentInfo& info,
                           Failure& failure) {
    return opened(Poppler::Document::loadFromData(bytes), sizes, info, failure);
}

int PdfRenderLibrary::openFile(const QString& path, PdfPageSizes sizes, PdfDocumentInfo& info,
                               Failure& failure) {
    return opened(Poppler::Document::load(path), sizes, info, failure);
}

// Keeps a document Poppler opened (none: not a readable PDF) and fills `info`.
int PdfRenderLibrary::opened(std::unique_ptr<Poppler::Document> doc, PdfPageSizes sizes,
                             PdfDocumentInfo& info, Failure& failure) {
    if (!doc) {
        failure = {QStringLiteral("PDF.DAMAGED"), QStringLiteral("The file is not a readable PDF document")};
        return 0;
    }
    // Nothing but the lock may be asked of a locked document (Poppler crashes on its pages).
    if (doc->isLocked()) {
        failure = {QStringLiteral("PDF.PASSWORD"), QStringLiteral("The document is protected by a password")};
        return 0;
    }
    const int count = doc->numPages();
    if (count <= 0) {
        failure = {QStringLiteral("PDF.DAMAGED"), QStringLiteral("The document has no pages")};
        return 0;
    }
    // Each page is a walk down the page tree: on a long document reading every size is most of the
    // opening, so the viewer asks for page 1 only and has the rest read after it is shown.
    info.pages.resize(count);
    for (int i = 0; i < count; ++i) info.pages[i].number = i + 1;
    const int read = sizes == PdfPageSizes::firstPage ? 1 : count;
    for (int number = 1; number <= read; ++number)
        if (!readPage(*doc, number, info, failure)) return 0;
    info.permissions = PdfPermissions{doc->okToPrint(), doc->okToCopy(), doc->okToChange(),
                                      doc->okToAddNotes(), doc->okToFillForm()};
    doc->setRenderHint(Poppler::Document::Antialiasing);
    doc->setRenderHint(Poppler::Document::TextAntialiasing);
    const int id = ++_lastId;
    _documents[id] = std::move(doc);
    return id;
}

bool PdfRenderLibrary::readPageSizes(int id, PdfDocumentInfo& info, const PdfCancelToken& cancelled,
                                     Failure& failure) {
    const auto it = _documents.find(id);
    if (it == _documents.end() || it->second->numPages() != info.pageCount()) {
        failure = {QStringLiteral("PDF.PAGE"), QStringLiteral("The document is not open")};
        return false;
    }
    for (PdfPageInfo& page : info.pages) {
        if (cancelled && *cancelled) return false;
        if (!page.size.isValid() && !readPage(*it->second, page.number, info, failure)) return false;
    }
    return true;
}

QImage PdfRenderLibrary::render(int id, const PdfRenderRequest& request, Failure& failure) {
    std::unique_ptr<Poppler::Page> page = pageOf(id, request.page, failure);
    if (!page) return {};
    const double dpi = 72.0 * request.scale;
    const QRect r = request.region;
    QImage image = r.isEmpty() ? page->renderToImage(dpi, dpi)
                               : page->renderToImage(dpi, dpi, r.x(), r.y(), r.width(), r.height());
    if (image.isNull())
        failure = {QStringLiteral("PDF.RENDER"),
                   QStringLiteral("Page %1 could not be drawn").arg(request.page)};
    return image;
}

QList<PdfLink> PdfRenderLibrary::links(int id, int pageNumber, Failure& failure) {
    QList<PdfLink> result;
    std::unique_ptr<Poppler::Page> page = pageOf(id, pageNumber, failure);
    if (!page) return result;
    const QSizeF size = page->pageSizeF();
    for (const std::unique_ptr<Poppler::Link>& link : page->links()) {
        // Link areas are fractions of the page as shown.
        const QRectF f = link->linkArea().normalized();
        PdfLink out;
        out.area = QRectF(f.x() * size.width(), f.y() * size.height(), f.width() * size.width(),
                          f.height() * size.height());
        if (link->linkType() == Poppler::Link::Goto) {
            const auto* go = static_cast<const Poppler::LinkGoto*>(link.get());
            if (!go->isExternal()) out.page = go->destination().pageNumber();
        } else if (link->linkType() == Poppler::Link::Browse) {
            out.url = static_cast<const Poppler::LinkBrowse*>(link.get())->url();
        }
        result << out;
    }
    return result;
}

void PdfRenderLibrary::close(int id) {
    _documents.erase(id);
}

void PdfRenderLibrary::closeAll() {
    _documents.clear();
}

std::unique_ptr<Poppler::Page> PdfRenderLibrary::pageOf(int id, int number, Failure& failure) {
    Poppler::Document* doc = nullptr;
    const auto it = _documents.find(id);
    if (it != _documents.end()) doc = it->second.get();
    std::unique_ptr<Poppler::Page> page =
        doc && number >= 1 && number <= doc->numPages() ? doc->page(number - 1) : nullptr;
    if (!page)
        failure = {QStringLiteral("PDF.PAGE"), QStringLiteral("The document has no page %1").arg(number)};
    return page;
}

}  // namespace velmora
