// The settings and callbacks a PDF viewer is made with. Both interfaces fill them from their own
// settings; the defaults are the viewer's own.
#pragma once

#include <QColor>
#include <QList>
#include <QMargins>
#include <QMarginsF>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/brand/abstract_color.h"
#include "core/pdf/pdf_document_info.h"
#include "core/pdf/pdf_viewport.h"
#include "core/utils/coded_exception.h"

class QWidget;

namespace velmora {

class PdfViewerController;

// A widget laid over one page: `rect` answers where, in page units of the page as shown (from its
// top-left corner), and is asked again at every zoom and scroll, so the widget follows its page.
struct PdfPageOverlay {
    QWidget* widget = nullptr;
    std::function<QRectF()> rect;
    // Pixels the widget reaches beyond the rectangle on each side.
    QMargins outset{};
    // In place of `widget`: how to make it. The viewer makes such widgets a few milliseconds at a time,
    // in page order, so that a page of hundreds of them never holds the window; a maker that gives null
    // makes nothing.
    std::function<QWidget*()> make{};
    // What the widget stands for on its page (a field's identity). When the overlays are built again, an
    // overlay with a key that a widget already over that page has keeps that widget: the new one is not
    // made (`make` is not called), so adding one thing to a page makes one widget, not the page's again.
    QString key{};
    // With `make`: made when the page's overlays are built, not a few at a time later.
    bool makeAtOnce = false;
};

// A scroll thumb drawn over the view's edge: a box of `colour`, optionally with the current page number.
struct PdfScrollThumb {
    QSizeF size;
    double margin = 2;
    QColor colour;
    bool showsPageNumber = false;
    // Asked at every paint and press: while it answers true the thumb is neither drawn nor taken (a
    // panel of the screen lies over it). None: always there.
    std::function<bool()> coveredNow;
};

struct PdfViewerCallbacks {
    // Loaded and laid out.
    std::function<void(PdfViewerController&)> onReady;
    // The bytes could not be opened (damaged, password-protected, not a PDF).
    std::function<void(const CodedException&)> onLoadFailed;
    // The document the viewer shows, once loaded. A viewer keeps its document until it is destroyed and
    // calls nothing then; a new document is a new viewer.
    std::function<void(std::shared_ptr<const PdfDocumentInfo>)> onDocumentChanged;
    // The current page became another (1-based).
    std::function<void(int)> onPageChanged;
    // A pointer went down on the view (view pixels).
    std::function<void(QPointF)> onInteractionStart;
    // One step of a scroll or zoom made by the user.
    std::function<void()> onInteractionUpdate;
    // A double click on the view (view pixels).
    std::function<void(QPointF)> onDoubleTap;
    // Widgets over the whole view; they place themselves in it. Built when the viewer is ready, when
    // the view changes size and on refreshOverlays(); the viewer owns and replaces them.
    std::function<QList<QWidget*>(QSizeF viewSize)> viewerOverlay;
    // Widgets over one page. Built when the page comes into view and on refreshOverlays(); the viewer
    // owns them and deletes them when the page leaves the view or they are built again.
    std::function<QList<PdfPageOverlay>(const PdfPageInfo&)> pageOverlays;
    // Paints over one drawn page; the painter works in document units, `pageRect` is the page's
    // rectangle in document units.
    std::function<void(QPainter&, const QRectF& pageRect, const PdfPageInfo&)> pagePaint;
};

struct PdfViewerParams {
    // The identity of the content (a new name loads again).
    QString sourceName;
    // When set, the viewer opens this file in place of the bytes it is given: the PDF library reads
    // from it what it shows, and the whole content never has to be in memory.
    QString sourceFile;
    // Around and between the pages, document units.
    double pageMargin = 8;
    // Added to the width of the widest page and its margins; the pages stay centred.
    double extraWidth = 0;
    // Room the view may scroll beyond the document, document units.
    QMarginsF boundaryMargin;
    QColor backgroundColor = QColor::fromRgba(palette::kLightGrey);
    // Limits of the zoom the user makes with the wheel; the program's own zooms are applied as given.
    double minZoom = 1;
    double maxZoom = 8;
    // The zoom at which the document fills the view's width serves as the minimum when lower.
    bool fitZoomAsMinimum = false;
    // The scale (zoom times device pixel ratio) up to which pages were once drawn whole. The viewer now
    // draws the visible part of each page at the shown scale at every zoom; the value is kept as the
    // workspace's settings give it and is not read.
    double onePassRenderingScale = 200.0 / 72.0;
    // Bound of the drawn page images kept, in bytes.
    qint64 cacheBytes = 104857600;
    // The part of the pages within this many view heights above and below the view (and widths beside
    // it) is drawn ahead, so that scrolling onto it shows it at once; 0 draws only what is shown.
    double lookAheadViewports = 0;
    // Pages dragged and let go keep moving and slow down: the part of their speed left after one second
    // (0 < friction < 1). 0: they stop with the pointer.
    double inertiaFriction = 0;
    bool keyboardNavigation = true;
    // View pixels an arrow key scrolls.
    double arrowKeyStep = 25;
    // Part of the view's height one wheel notch scrolls.
    double wheelFactor = 0.2;
    PdfPageAnchor pageAnchor = PdfPageAnchor::top;
    std::optional<PdfScrollThumb> verticalThumb;
    std::optional<PdfScrollThumb> horizontalThumb;
    PdfViewerCallbacks callbacks;
};

}  // namespace velmora
