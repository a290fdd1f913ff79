// The PDF viewer widget: the pages of one document stacked in a scroll area, drawn by the PDF engine
// at the current zoom and device pixel ratio, only where they are visible, from a byte-bounded cache.
// A page not drawn yet shows a light placeholder (or its last drawing at another scale, stretched to
// the right size). Widgets from the callbacks lie over the view and over each visible page (and the pages
// within a margin around the view), which they follow at every zoom and scroll; those given as makers are
// made, and those let go deleted, a few milliseconds at a time. Zoom with
// Ctrl and the wheel or by pinching (a touchpad's zoom gesture, two fingers on a touch screen), scroll with
// the wheel, arrow and page keys, by dragging the pages (with the pointer or one finger) or the scroll
// thumbs. The thumbs run in strips of their own at the view's right and bottom edges, never over the pages,
// whatever the zoom and scroll.
#pragma once

#include <QAbstractScrollArea>
#include <QEventPoint>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QTimer>

#include "core/pdf/kinetic_scroll.h"
#include "core/pdf/pdf_engine.h"
#include "core/pdf/pdf_page_cache.h"
#include "core/pdf/pdf_viewer_controller_base.h"
#include "core/pdf/pdf_viewer_params.h"

class QNativeGestureEvent;
class QTouchEvent;

namespace velmora {

class ClockTimer;

class PdfViewer : public QAbstractScrollArea, public PdfViewerControllerBase {
    Q_OBJECT
public:
    // Starts loading the bytes at once; the callbacks of `params` report the outcome.
    PdfViewer(const QByteArray& bytes, PdfViewerParams params, QWidget* parent = nullptr);
    ~PdfViewer() override;

    void setZoom(double zoom, QPointF documentCentre) override;
    void zoomAround(double zoom, QPointF viewPoint) override;
    void goToPage(int page, PdfPageAnchor anchor = PdfPageAnchor::top) override;
    void refreshOverlays() override;
    QCoro::Task<QImage> thumbnail(int page, QSize box) override;
    QWidget* widget() override { return this; }

    const PdfViewerParams& params() const { return _params; }
    // Drawings asked of the engine and not back yet; the cache of drawn images.
    int pendingRenders() const { return int(_pending.size()); }
    const PdfPageCache& cache() const { return _cache; }
    // Page 1 is shown; the document is ready (isReady) once every page's size is read, soon after.
    bool isLaidOut() const { return _laidOut; }
    // Pages let go during a drag still moving.
    bool coasting() const { return _kinetic.coasting(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Gestures reach the view's viewport: they go to the gesture methods below.
    bool viewportEvent(QEvent* event) override;

private:
    struct LiveOverlay {
        QPointer<QWidget> widget;
        std::function<QRectF()> rect;
        QMargins outset;
        // Set while the widget waits to be made.
        std::function<QWidget*()> make;
        QString key;
    };
    // Overlays made in one step: at least this many, then as many as the step's time allows.
    static constexpr int kOverlaysAtLeast = 16;
    static constexpr int kOverlayStepMs = 4;
    // Pages get their overlays while they lie within this part of the view's height above or below it,
    // so that a scroll finds them made.
    static constexpr double kOverlayMargin = 0.5;
    enum class Drag { none, pages, verticalThumb, horizontalThumb };
    // The strip a thumb runs in, right of or under the pages.
    class ThumbStrip;
    friend class ThumbStrip;

    QCoro::Task<> load(QByteArray bytes);
    // The document cannot be shown after all (its pages could not be read): what was shown goes, and
    // the users are told.
    void failLoading(const PdfEngineException& error);
    // Drops the page's drawings, kept or on their way, and its failure: its place changed.
    void forgetDrawings(int page);
    QCoro::Task<> render(PdfImageKey key);
    // After every change of zoom, scroll or size: scroll bars, overlays, current page, drawings.
    void moved(bool byUser);
    void syncScrollBars();
    void syncPageOverlays(bool rebuild);
    // The pages that hold overlays: those visible and those within the margin around the view.
    QList<int> overlaidPages() const;
    // Makes the overlays waiting to be made, page by page, for one step; the rest in the next turn.
    void makeWaitingOverlays();
    // An overlay a page no longer holds: hidden at once, deleted a few at a time with the making steps
    // (deleting a page of a thousand at once would hold the window).
    void retire(QWidget* widget);
    void placePageOverlays();
    void placeOverlay(int page, const LiveOverlay& overlay, const QTransform& toView) const;
    void buildViewerOverlay();
    // Tab reaches the overlays right after the viewer: the viewer overlay's controls first, then the page
    // overlays in reading order (page by page, top to bottom and left to right on a page). The overlays
    // are made anew with the layouts, so the order is set again each time.
    void orderOverlayFocus();
    // Asks for the drawings the view needs: the visible part of each shown page at the shown scale,
    // nearest the view's centre first, then, with a look-ahead, the part of each page within one view
    // (or the number asked for) around it. Drawings no longer wanted are dropped.
    void requestRenders();
    // Image pixels per point at the shown zoom.
    double sharpScale() const;
    // The part of `page` within the document area `area`, in image pixels of the page drawn at `scale`;
    // empty when the page lies outside it.
    QRect imageRegion(int page, double scale, const QRectF& area) const;
    // The document area drawn ahead around the view; empty without a look-ahead.
    QRectF lookAheadArea() const;
    // Whether a drawing kept or on its way, of the same page and scale, holds all of `key`'s part.
    bool isCovered(const PdfImageKey& key) const;
    // Keeps only the drawings of the wanted pages, and of those only what the view may still show: at
    // another scale, only until the shown scale covers the visible part; a part inside another of the
    // same scale never.
    void dropUnwantedImages();
    // One shown page, each of its pixels once: its drawing at the shown scale, else its drawing at
    // another scale stretched, else a placeholder.
    void paintPage(QPainter& painter, int page, const QTransform& toView);
    // One frame of the coasting after a drag; stopCoasting ends it (a press, a wheel or key step, a
    // zoom or a jump made by the program).
    void coast();
    void stopCoasting();
    // In their strips' coordinates.
    QRectF verticalThumbRect() const;
    QRectF horizontalThumbRect() const;
    // The strips' width and height: their thumb's and its margins (0 without that thumb).
    int stripWidth() const;
    int stripHeight() const;
    void paintLoading(QPainter& painter);
    // Limits of zooms made by the user: never a jump from a zoom set by the program outside them.
    double userZoomLimit(double zoom) const;

    // Gestures. A touchpad's pinch comes as native zoom gestures, each a relative change of scale around
    // the pointer. A touch screen's fingers come as touch events: one finger drags the pages as the
    // pointer does (a quick second tap zooms as a double click), two fingers pinch around their middle and
    // move the pages with it. A touch that starts on a control over the pages is left to that control.
    // Every zoom stays within the limits of the user's zooms.
    bool nativeGesture(QNativeGestureEvent* event);
    bool touch(QTouchEvent* event);
    void pinch(const QList<QEventPoint>& fingers);
    // One finger: the view's own pointer handling, fed with the finger's press, moves and release.
    void fingerAsPointer(QEvent::Type type, const QEventPoint& finger);
    struct Touch {
        // One finger drags, two pinch; after a pinch nothing happens until every finger is lifted.
        enum class Mode { none, drag, pinch, done } mode = Mode::none;
        int finger = -1;
        QPointF pressedAt;
        bool moved = false;
        double startDistance = 0;
        double startZoom = 1;
        // The document point between the fingers when the pinch began.
        QPointF anchor;
        // The last tap (a touch without a drag): its time and place, for a double tap.
        qint64 tapAt = -1;
        QPointF tapPoint;
    };
    Touch _touch;

    PdfViewerParams _params;
    PdfPageCache _cache;
    // Thumbnails asked for by the pages' lists, apart from the view's drawings.
    PdfPageCache _thumbnails;
    // What the view wants drawn, by page, at the scale of `_wantedMilli`: the visible part (empty for a
    // page drawn ahead only) and the part within the look-ahead area.
    struct Wanted {
        QRect visible;
        QRect around;
    };
    QHash<int, Wanted> _wanted;
    int _wantedMilli = 0;
    std::shared_ptr<PdfEngineDocument> _doc;
    // Page 1 is laid out and shown (the pages after it maybe with its size until theirs are read, when
    // the document becomes ready).
    bool _laidOut = false;
    // Set as the viewer closes: the reading of the page sizes stops.
    PdfCancelToken _sizesCancel;
    // Times the pages were laid out again: a drawing asked before the latest is not kept.
    int _layouts = 0;
    int _lastPage = 0;
    bool _syncingBars = false;
    bool _buildingOverlays = false;
    QHash<PdfImageKey, PdfCancelToken> _pending;
    // Pages whose drawing failed: not asked for again.
    QSet<int> _failedPages;
    QMap<int, QList<LiveOverlay>> _pageOverlays;
    QTimer _overlayMaker;
    // Overlays let go, hidden, waiting to be deleted.
    QList<QPointer<QWidget>> _retired;
    QList<QPointer<QWidget>> _viewerOverlay;
    Drag _drag = Drag::none;
    QPointF _dragLast;
    ThumbStrip* _strip = nullptr;
    ThumbStrip* _horizontalStrip = nullptr;
    KineticScroll _kinetic;
    std::unique_ptr<ClockTimer> _coastTimer;
    QPointF _coastOffset;
};

}  // namespace velmora
