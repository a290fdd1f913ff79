// The part of a viewer controller that reads a laid-out document and its viewport: what the real viewer
// and its test fake answer alike, and the steps that wait for the document.
#pragma once

#include <QList>

#include "core/pdf/pdf_viewer_controller.h"
#include "core/pdf/pdf_viewer_params.h"

namespace velmora {

class PdfViewerControllerBase : public PdfViewerController {
public:
    bool isReady() const override { return _ready; }
    std::shared_ptr<const PdfDocumentInfo> document() const override { return _ready ? _info : nullptr; }
    int pageCount() const override { return _ready ? _info->pageCount() : 0; }
    int currentPage() const override { return _ready ? _viewport.currentPage() : 0; }
    double zoom() const override { return _viewport.zoom(); }
    QTransform transformation() const override { return _viewport.transformation(); }
    QSizeF viewSize() const override { return _viewport.viewSize(); }
    QRectF visibleRect() const override { return _viewport.visibleRect(); }
    QPointF centerPosition() const override { return _viewport.centerPosition(); }
    QRectF pageRect(int page) const override { return _viewport.layout().pageRect(page); }
    void runWhenLoaded(std::function<void(const PdfDocumentInfo&)> step) override {
        if (_ready)
            step(*_info);
        else if (!_failed)
            _waiting << std::move(step);
    }

    bool hasFailed() const { return _failed; }

protected:
    // Lays the loaded document out and shows it as a viewer first does: zoom 1, the document centred
    // across and its top at the top of the view.
    void layOutDocument(const PdfViewerParams& params, QSizeF viewSize) {
        layOutPages(params);
        _viewport.setViewSize(viewSize);
        _viewport.setZoom(1, QPointF(_viewport.layout().documentSize().width() / 2, 0));
        _viewport.scrollTo(QPointF(_viewport.scroll().x(), 0));
    }
    // Lays the pages of `_info` out, keeping zoom and scroll within the new limits. A page whose size is
    // not read yet takes the size of the last page before it that has one.
    void layOutPages(const PdfViewerParams& params) {
        QList<QSizeF> sizes;
        QSizeF known;
        for (const PdfPageInfo& page : _info->pages) {
            if (page.size.isValid()) known = page.size;
            sizes << known;
        }
        _viewport.setLayout(PdfPageLayout(sizes, params.pageMargin, params.extraWidth),
                            params.boundaryMargin);
    }
    // Takes the complete info of the laid-out document (its pages' sizes all read) and lays it out again
    // so that the first page in view stays where it is shown (its top edge's middle, as far as the scroll
    // limits allow: a document made wider by later pages is centred anew across). The pages whose size
    // changed are returned.
    QList<int> layOutAgainKeepingTop(std::shared_ptr<const PdfDocumentInfo> complete,
                                     const PdfViewerParams& params) {
        const QList<int> visible = _viewport.visiblePages();
        const int anchor = visible.isEmpty() ? 1 : visible.first();
        const auto topMiddle = [&] {
            const QRectF r = pageRect(anchor);
            return _viewport.transformation().map(QPointF(r.center().x(), r.top()));
        };
        const QPointF shown = topMiddle();
        QList<int> changed;
        for (int page = 1; page <= _info->pageCount(); ++page)
            if (pageRect(page).size() != complete->page(page)->size) changed << page;
        _info = std::move(complete);
        layOutPages(params);
        _viewport.scrollBy(topMiddle() - shown);
        return changed;
    }
    // The steps waiting for the document, handed over once (when it is loaded).
    QList<std::function<void(const PdfDocumentInfo&)>> takeWaitingSteps() {
        return std::exchange(_waiting, {});
    }
    // Loading failed: the waiting steps never run.
    void markFailed() {
        _failed = true;
        _waiting.clear();
    }

    PdfViewport _viewport;
    std::shared_ptr<const PdfDocumentInfo> _info;
    bool _ready = false;

private:
    bool _failed = false;
    QList<std::function<void(const PdfDocumentInfo&)>> _waiting;
};

}  // namespace velmora
