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
        QList<QSizeF> sizes;
        for (const PdfPageInfo& page : _info->pages) sizes << page.size;
        _viewport.setLayout(PdfPageLayout(sizes, params.pageMargin, params.extraWidth),
                            params.boundaryMargin);
        _viewport.setViewSize(viewSize);
        _viewport.setZoom(1, QPointF(_viewport.layout().documentSize().width() / 2, 0));
        _viewport.scrollTo(QPointF(_viewport.scroll().x(), 0));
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
