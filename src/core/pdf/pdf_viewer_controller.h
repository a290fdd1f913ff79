// What the program asks of a PDF viewer: its state (ready, document, zoom, transformation, visible
// rectangle, pages) and its moves (zoom, go to a page, run a step once loaded, rebuild the overlays).
// Both interfaces' document services hold viewers only through this interface, so they stay free of
// widgets; the screens make real viewers, tests make fakes (tests/support).
//
// Units: page units are points on a page as shown (after its rotation), from its top-left corner, y
// down: the space of the signature writer's field positions and of the analysis squares. Document
// units are the layout's (points at zoom 1, pages stacked); view pixels are document units times the
// zoom, relative to the view's top-left corner.
#pragma once

#include <QCoroTask>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <functional>
#include <memory>

#include "core/pdf/pdf_document_info.h"
#include "core/pdf/pdf_viewport.h"

class QWidget;

namespace velmora {

class PdfViewerController {
public:
    virtual ~PdfViewerController() = default;

    // The document is loaded and laid out (not necessarily painted).
    virtual bool isReady() const = 0;
    // The loaded document, null until ready.
    virtual std::shared_ptr<const PdfDocumentInfo> document() const = 0;
    virtual int pageCount() const = 0;
    // 1-based page taking the largest part of the view; 0 until ready.
    virtual int currentPage() const = 0;
    virtual double zoom() const = 0;
    // Document units to view pixels.
    virtual QTransform transformation() const = 0;
    virtual QSizeF viewSize() const = 0;
    // What the view shows, in document units.
    virtual QRectF visibleRect() const = 0;
    // The document point at the centre of the view.
    virtual QPointF centerPosition() const = 0;
    // The 1-based page's rectangle in document units; a null rectangle for a page that does not exist.
    virtual QRectF pageRect(int page) const = 0;
    // A rectangle in page units of the 1-based page, in document units.
    QRectF documentRect(int page, const QRectF& rectOnPage) const {
        const QRectF whole = pageRect(page);
        return whole.isNull() ? QRectF() : rectOnPage.translated(whole.topLeft());
    }

    // Sets the zoom and puts the document point at the centre of the view (within the scroll limits).
    virtual void setZoom(double zoom, QPointF documentCentre) = 0;
    // Sets the zoom keeping the document point under the view point still.
    virtual void zoomAround(double zoom, QPointF viewPoint) = 0;
    virtual void goToPage(int page, PdfPageAnchor anchor = PdfPageAnchor::top) = 0;
    // Runs the step now when the document is loaded, else once it is (not when loading fails).
    virtual void runWhenLoaded(std::function<void(const PdfDocumentInfo&)> step) = 0;
    // Builds the viewer overlay and the page overlays of the visible pages again (their lists changed).
    virtual void refreshOverlays() = 0;
    // The page drawn to fit in `box` (device pixels), with its annotations and form fields. A null
    // image before the document is loaded, for a page that does not exist, when the page cannot be
    // drawn or when the viewer closed meanwhile.
    virtual QCoro::Task<QImage> thumbnail(int page, QSize box) = 0;

    // The widget that shows the document; null for a viewer without one (test fakes). Whoever owns
    // the controller owns the widget: a screen that shows it takes it back out (setParent(nullptr))
    // before the screen goes.
    virtual QWidget* widget() = 0;
};

}  // namespace velmora
