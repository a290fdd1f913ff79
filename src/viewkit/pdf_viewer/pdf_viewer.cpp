// The PDF viewer widget over the engine, the page layout and the viewport geometry.
#include "viewkit/pdf_viewer/pdf_viewer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTouchEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/bloc/launch.h"
#include "core/logging/logger.h"
#include "core/utils/clock.h"

namespace velmora {

namespace {

const Logger& logger() {
    static const Logger l(loggerName15(QStringLiteral("PdfViewer")));
    return l;
}

// Bound of the thumbnails kept for the pages' lists.
constexpr qint64 kThumbnailBytes = 16 * 1024 * 1024;
// One wheel notch in the wheel's angle units.
constexpr double kNotch = 120;
// Zoom factor of one wheel notch with Ctrl.
constexpr double kZoomPerNotch = 1.2;
const QColor kPlaceholder(0xFA, 0xFA, 0xFA);
// Frames of the coasting after a drag, milliseconds apart.
constexpr int kCoastFrameMs = 16;

}  // namespace

// A thumb's strip beside the pages: the view's background, a faint track along it, and the thumb on
// it, which the pointer drags.
class PdfViewer::ThumbStrip : public QWidget {
public:
    ThumbStrip(PdfViewer* viewer, Qt::Orientation orientation)
        : QWidget(viewer), _viewer(viewer), _orientation(orientation) {
        setObjectName(orientation == Qt::Vertical ? QStringLiteral("PdfViewerThumbStrip")
                                                  : QStringLiteral("PdfViewerHorizontalThumbStrip"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), _viewer->_params.backgroundColor);
        const QRectF r = thumb();
        if (r.isNull()) return;
        // The track the thumb runs along, so that it reads as a scroll bar.
        const QColor track = _viewer->_params.backgroundColor.darker(112);
        if (_orientation == Qt::Vertical)
            painter.fillRect(QRectF(r.center().x() - 1, 2, 2, _viewer->viewport()->height() - 4), track);
        else
            painter.fillRect(QRectF(2, r.center().y() - 1, width() - 4, 2), track);
        const PdfScrollThumb& t = _orientation == Qt::Vertical ? *_viewer->_params.verticalThumb
                                                               : *_viewer->_params.horizontalThumb;
        painter.fillRect(r, t.colour);
        if (t.showsPageNumber) {
            painter.setPen(Qt::white);
            painter.drawText(r, Qt::AlignCenter, QString::number(_viewer->currentPage()));
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !thumb().contains(event->position())) return;
        _viewer->stopCoasting();
        _viewer->_drag = drag();
        _viewer->_dragLast = event->position();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const bool dragging = _viewer->_drag == drag();
        setCursor(dragging || thumb().contains(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        if (dragging) _viewer->mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (_viewer->_drag == drag()) _viewer->mouseReleaseEvent(event);
    }

private:
    Drag drag() const { return _orientation == Qt::Vertical ? Drag::verticalThumb : Drag::horizontalThumb; }
    QRectF thumb() const {
        return _orientation == Qt::Vertical ? _viewer->verticalThumbRect() : _viewer->horizontalThumbRect();
    }

    PdfViewer* _viewer;
    Qt::Orientation _orientation;
};

PdfViewer::PdfViewer(const QByteArray& bytes, PdfViewerParams params, QWidget* parent)
    : QAbstractScrollArea(parent),
      _params(std::move(params)),
      _cache(_params.cacheBytes),
      _thumbnails(kThumbnailBytes),
      _kinetic(_params.inertiaFriction) {
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Overlay widgets fill with the window colour, as elsewhere, not the viewport's base colour.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setMouseTracking(false);
    // Fingers on a touch screen come as touch events (see touch()).
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    setHorizontalScrollBarPolicy(_params.horizontalThumb ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(_params.verticalThumb ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // The thumbs run in strips of their own right of and under the pages, never over them.
    if (_params.verticalThumb) _strip = new ThumbStrip(this, Qt::Vertical);
    if (_params.horizontalThumb) _horizontalStrip = new ThumbStrip(this, Qt::Horizontal);
    setViewportMargins(0, 0, stripWidth(), stripHeight());
    _viewport.setViewSize(viewport()->size());
    _overlayMaker.setSingleShot(true);
    _overlayMaker.setInterval(0);
    connect(&_overlayMaker, &QTimer::timeout, this, [this] { makeWaitingOverlays(); });
    launch(load(bytes), logger(), QStringLiteral("PDF.VIEWER.LOAD"));
}

PdfViewer::~PdfViewer() {
    stopCoasting();
    if (_sizesCancel) *_sizesCancel = true;
    // Drawings still queued are dropped; those running come back to nobody (see render()).
    for (const PdfCancelToken& token : std::as_const(_pending)) *token = true;
    for (auto& list : _pageOverlays)
        for (LiveOverlay& overlay : list) delete overlay.widget.data();
    for (QPointer<QWidget>& widget : _viewerOverlay) delete widget.data();
    for (QPointer<QWidget>& widget : _retired) delete widget.data();
}

QCoro::Task<> PdfViewer::load(QByteArray bytes) {
    QPointer<PdfViewer> self(this);
    std::shared_ptr<PdfEngineDocument> doc;
    std::shared_ptr<const PdfDocumentInfo> complete;
    try {
        auto call = PdfEngine::instance().open(std::move(bytes), _params.sourceName, _params.sourceFile,
                                               PdfPageSizes::firstPage);
        doc = co_await std::move(call);
        // Closed meanwhile: the document closes with the last reference, here.
        if (!self) co_return;
        // Page 1 is shown at once, the pages after it laid out with its size meanwhile; their own sizes
        // are read on the engine's worker behind the drawings of what is shown.
        _doc = doc;
        _info = _doc->info();
        layOutDocument(_params, viewport()->size());
        _laidOut = true;
        syncScrollBars();
        requestRenders();
        viewport()->update();
        _sizesCancel = std::make_shared<std::atomic_bool>(false);
        auto task = doc->readPageSizes(_sizesCancel);
        complete = co_await std::move(task);
    } catch (const PdfEngineException& e) {
        if (!self) co_return;
        logger().fine(QStringLiteral("PDF.VIEWER.LOAD.FAILED: ") + _params.sourceName + "|" + e.code());
        failLoading(e);
        co_return;
    }
    // Null only when the viewer was closed, or the engine stopped with the program.
    if (!self || !complete) co_return;
    // The view's users get the document once every page's size is known: page geometry is exact from
    // their first step on.
    ++_layouts;
    for (int page : layOutAgainKeepingTop(std::move(complete), _params)) forgetDrawings(page);
    _ready = true;
    _lastPage = _viewport.currentPage();
    syncScrollBars();
    for (auto& step : takeWaitingSteps()) {
        step(*_info);
        if (!self) co_return;
    }
    if (_params.callbacks.onReady) _params.callbacks.onReady(*this);
    if (!self) co_return;
    if (_params.callbacks.onDocumentChanged) _params.callbacks.onDocumentChanged(_info);
    if (!self) co_return;
    buildViewerOverlay();
    syncPageOverlays(true);
    requestRenders();
    viewport()->update();
}

void PdfViewer::failLoading(const PdfEngineException& error) {
    // What was shown of a document that turned out damaged goes.
    _laidOut = false;
    for (const PdfCancelToken& token : std::as_const(_pending)) *token = true;
    _pending.clear();
    _wanted.clear();
    _cache.clear();
    _doc.reset();
    markFailed();
    viewport()->update();
    if (_params.callbacks.onLoadFailed) _params.callbacks.onLoadFailed(error);
}

void PdfViewer::forgetDrawings(int page) {
    for (auto it = _pending.begin(); it != _pending.end();) {
        if (it.key().page == page) {
            *it.value() = true;
            it = _pending.erase(it);
        } else {
            ++it;
        }
    }
    for (const PdfImageKey& key : _cache.keys())
        if (key.page == page) _cache.remove(key);
    _failedPages.remove(page);
}

void PdfViewer::setZoom(double zoom, QPointF documentCentre) {
    stopCoasting();
    _viewport.setZoom(zoom, documentCentre);
    moved(false);
}

void PdfViewer::zoomAround(double zoom, QPointF viewPoint) {
    stopCoasting();
    _viewport.zoomAround(zoom, viewPoint);
    moved(false);
}

void PdfViewer::goToPage(int page, PdfPageAnchor anchor) {
    stopCoasting();
    _viewport.goToPage(page, anchor);
    moved(false);
}

void PdfViewer::refreshOverlays() {
    if (!_ready) return;
    buildViewerOverlay();
    syncPageOverlays(true);
}

QCoro::Task<QImage> PdfViewer::thumbnail(int page, QSize box) {
    const PdfPageInfo* info = _ready ? _info->page(page) : nullptr;
    if (!info || box.isEmpty()) co_return QImage();
    const double scale = std::min(box.width() / info->size.width(), box.height() / info->size.height());
    const PdfImageKey key{page, PdfImageKey::milli(scale), QRect()};
    if (QImage kept = _thumbnails.show(key); !kept.isNull()) co_return kept;
    QPointer<PdfViewer> self(this);
    const std::shared_ptr<PdfEngineDocument> doc = _doc;
    QImage image;
    try {
        auto call = doc->render(PdfRenderRequest(page, scale));
        image = co_await std::move(call);
    } catch (const PdfEngineException& e) {
        logger().fine(QStringLiteral("PDF.VIEWER.THUMBNAIL.FAILED: ") + QString::number(page) + "|" +
                      e.code());
        co_return QImage();
    }
    if (!self) co_return QImage();
    _thumbnails.insert(key, image);
    co_return image;
}

double PdfViewer::sharpScale() const {
    return _viewport.zoom() * viewport()->devicePixelRatioF();
}

QRect PdfViewer::imageRegion(int page, double scale, const QRectF& area) const {
    const QRectF pageRect = _viewport.layout().pageRect(page);
    const QRectF part = pageRect.intersected(area).translated(-pageRect.topLeft());
    if (part.isEmpty()) return QRect();
    // The whole page at that scale, as the engine draws it (its size rounded up).
    const QRect whole(0, 0, int(std::ceil(pageRect.width() * scale)),
                      int(std::ceil(pageRect.height() * scale)));
    return QRectF(part.topLeft() * scale, part.size() * scale).toAlignedRect().intersected(whole);
}

QRectF PdfViewer::lookAheadArea() const {
    if (_params.lookAheadViewports <= 0) return QRectF();
    const QRectF visible = _viewport.visibleRect();
    const double dx = visible.width() * _params.lookAheadViewports;
    const double dy = visible.height() * _params.lookAheadViewports;
    return visible.adjusted(-dx, -dy, dx, dy);
}

bool PdfViewer::isCovered(const PdfImageKey& key) const {
    const auto holds = [&](const PdfImageKey& other) {
        return other.page == key.page && other.scaleMilli == key.scaleMilli && other.tile.contains(key.tile);
    };
    const QList<PdfImageKey> kept = _cache.keys();
    if (std::any_of(kept.begin(), kept.end(), holds)) return true;
    for (auto it = _pending.cbegin(); it != _pending.cend(); ++it)
        if (holds(it.key())) return true;
    return false;
}

void PdfViewer::requestRenders() {
    if (!_laidOut || !isVisible()) return;
    const double scale = sharpScale();
    const int milli = PdfImageKey::milli(scale);
    const QPointF centre = _viewport.visibleRect().center();
    const auto nearestFirst = [&](QList<int> pages) {
        std::stable_sort(pages.begin(), pages.end(), [&](int a, int b) {
            const QPointF da = pageRect(a).center() - centre, db = pageRect(b).center() - centre;
            return std::hypot(da.x(), da.y()) < std::hypot(db.x(), db.y());
        });
        return pages;
    };
    _wanted.clear();
    _wantedMilli = milli;
    QList<PdfImageKey> keys;
    const QRectF visible = _viewport.visibleRect();
    for (int page : nearestFirst(_viewport.visiblePages())) {
        const QRect region = imageRegion(page, scale, visible);
        if (region.isEmpty()) continue;
        _wanted[page].visible = region;
        keys << PdfImageKey{page, milli, region};
    }
    // Then the parts around the view, so that scrolling onto them shows them at once.
    if (const QRectF around = lookAheadArea(); !around.isEmpty())
        for (int page : nearestFirst(_viewport.layout().pagesIn(around))) {
            const QRect region = imageRegion(page, scale, around);
            if (region.isEmpty()) continue;
            _wanted[page].around = region;
            keys << PdfImageKey{page, milli, region};
        }
    // Drawings on their way that hold none of the parts now wanted are dropped if not started (one that
    // runs still comes back, and is kept if its page and scale are still wanted).
    for (auto it = _pending.begin(); it != _pending.end();) {
        const PdfImageKey& pending = it.key();
        const bool holdsWanted = std::any_of(keys.begin(), keys.end(), [&](const PdfImageKey& key) {
            return pending.page == key.page && pending.scaleMilli == key.scaleMilli &&
                   pending.tile.contains(key.tile);
        });
        if (holdsWanted) {
            ++it;
        } else {
            *it.value() = true;
            it = _pending.erase(it);
        }
    }
    for (const PdfImageKey& key : std::as_const(keys)) {
        if (_failedPages.contains(key.page) || isCovered(key)) continue;
        _pending.insert(key, std::make_shared<std::atomic_bool>(false));
        launch(render(key), logger(), QStringLiteral("PDF.VIEWER.RENDER"));
    }
    dropUnwantedImages();
}

void PdfViewer::dropUnwantedImages() {
    QList<PdfImageKey> kept = _cache.keys();
    const auto current = [&](const PdfImageKey& key) {
        return key.scaleMilli == _wantedMilli && _wanted.contains(key.page);
    };
    // Another drawing of the page still kept, at the shown scale, that holds all of `part`.
    const auto heldElsewhere = [&](const PdfImageKey& key, const QRect& part) {
        return std::any_of(kept.begin(), kept.end(), [&](const PdfImageKey& other) {
            return other != key && current(other) && other.page == key.page && other.tile.contains(part);
        });
    };
    for (qsizetype i = kept.size() - 1; i >= 0; --i) {
        const PdfImageKey key = kept[i];
        const auto wanted = _wanted.constFind(key.page);
        bool drop = wanted == _wanted.cend();
        if (!drop && key.scaleMilli != _wantedMilli) {
            // Stretched while the shown scale is on its way; gone once that covers the visible part.
            drop = wanted->visible.isEmpty() || heldElsewhere(key, wanted->visible);
        } else if (!drop) {
            // Gone once out of reach, or once another drawing holds all of it that is within reach.
            const QRect useful = key.tile.intersected(wanted->visible.united(wanted->around));
            drop = useful.isEmpty() || heldElsewhere(key, useful);
        }
        if (drop) {
            _cache.remove(key);
            kept.removeAt(i);
        }
    }
}

QCoro::Task<> PdfViewer::render(PdfImageKey key) {
    QPointer<PdfViewer> self(this);
    const PdfCancelToken token = _pending.value(key);
    const int layout = _layouts;
    const std::shared_ptr<PdfEngineDocument> doc = _doc;
    QImage image;
    bool failed = false;
    try {
        auto call = doc->render(PdfRenderRequest(key.page, key.scaleMilli / 1000.0, key.tile), token);
        image = co_await std::move(call);
    } catch (const PdfEngineException& e) {
        failed = true;
        if (self)
            logger().fine(QStringLiteral("PDF.VIEWER.RENDER.FAILED: ") + QString::number(key.page) + "|" +
                          e.code());
    }
    // A closed viewer gets nothing.
    if (!self) co_return;
    if (_pending.value(key) == token) _pending.remove(key);
    if (failed) {
        _failedPages.insert(key.page);
        co_return;
    }
    // Dropped before it ran; or drawn for a scale or a page no longer shown, or for the page's place
    // before the pages were laid out again.
    if (image.isNull() || key.scaleMilli != _wantedMilli || !_wanted.contains(key.page) || layout != _layouts)
        co_return;
    _cache.insert(key, image);
    dropUnwantedImages();
    viewport()->update();
}

void PdfViewer::moved(bool byUser) {
    syncScrollBars();
    if (_ready) {
        syncPageOverlays(false);
        const int page = _viewport.currentPage();
        if (page != _lastPage) {
            _lastPage = page;
            QPointer<PdfViewer> self(this);
            if (_params.callbacks.onPageChanged) _params.callbacks.onPageChanged(page);
            if (!self) return;
        }
        if (byUser && _params.callbacks.onInteractionUpdate) {
            QPointer<PdfViewer> self(this);
            _params.callbacks.onInteractionUpdate();
            if (!self) return;
        }
    }
    requestRenders();
    viewport()->update();
}

void PdfViewer::syncScrollBars() {
    _syncingBars = true;
    const QPointF most = _viewport.maxScroll();
    const QSizeF view = _viewport.viewSize();
    horizontalScrollBar()->setRange(0, int(std::ceil(most.x())));
    horizontalScrollBar()->setPageStep(int(view.width()));
    horizontalScrollBar()->setSingleStep(int(_params.arrowKeyStep));
    horizontalScrollBar()->setValue(int(std::lround(_viewport.scroll().x())));
    verticalScrollBar()->setRange(0, int(std::ceil(most.y())));
    verticalScrollBar()->setPageStep(int(view.height()));
    verticalScrollBar()->setSingleStep(int(_params.arrowKeyStep));
    verticalScrollBar()->setValue(int(std::lround(_viewport.scroll().y())));
    _syncingBars = false;
}

void PdfViewer::scrollContentsBy(int, int) {
    if (_syncingBars) return;
    // A scroll bar moved by the user.
    _viewport.scrollTo(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    moved(true);
}

QList<int> PdfViewer::overlaidPages() const {
    const QRectF view = _viewport.visibleRect();
    const double margin = view.height() * kOverlayMargin;
    return _viewport.layout().pagesIn(view.adjusted(0, -margin, 0, margin));
}

void PdfViewer::syncPageOverlays(bool rebuild) {
    if (_buildingOverlays) return;
    _buildingOverlays = true;
    const QList<int> visible = overlaidPages();
    bool changed = rebuild;
    // The widgets with a key that a page keeps while it is built again, by page and key.
    QHash<int, QHash<QString, QPointer<QWidget>>> kept;
    for (auto it = _pageOverlays.begin(); it != _pageOverlays.end();) {
        if (rebuild || !visible.contains(it.key())) {
            for (LiveOverlay& overlay : *it) {
                if (rebuild && visible.contains(it.key()) && !overlay.key.isEmpty() && overlay.widget &&
                    !kept[it.key()].contains(overlay.key))
                    kept[it.key()].insert(overlay.key, overlay.widget);
                else
                    retire(overlay.widget);
            }
            it = _pageOverlays.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (_params.callbacks.pageOverlays) {
        QPointer<PdfViewer> self(this);
        for (int page : visible) {
            if (_pageOverlays.contains(page)) continue;
            QList<LiveOverlay> live;
            QHash<QString, QPointer<QWidget>>& keptHere = kept[page];
            try {
                for (const PdfPageOverlay& overlay : _params.callbacks.pageOverlays(*_info->page(page))) {
                    QWidget* widget = overlay.widget;
                    if (!overlay.key.isEmpty()) {
                        if (const QPointer<QWidget> known = keptHere.take(overlay.key)) {
                            delete widget;
                            live << LiveOverlay{known, overlay.rect, overlay.outset, {}, overlay.key};
                            continue;
                        }
                    }
                    if (!widget && overlay.make && overlay.makeAtOnce) widget = overlay.make();
                    if (!widget) {
                        if (overlay.make)
                            live << LiveOverlay{nullptr, overlay.rect, overlay.outset, overlay.make,
                                                overlay.key};
                        continue;
                    }
                    widget->setParent(viewport());
                    widget->show();
                    live << LiveOverlay{widget, overlay.rect, overlay.outset, {}, overlay.key};
                }
            } catch (const std::exception& e) {
                // A page whose overlays cannot be built stays bare; the other pages are unaffected.
                logger().fine(QStringLiteral("PDF.VIEWER.PAGE.OVERLAYS.FAILED: ") + QString::number(page) +
                              "|" + QString::fromUtf8(e.what()));
            }
            if (!self) return;
            _pageOverlays.insert(page, live);
            changed = true;
        }
    }
    // What the pages no longer hold goes.
    for (const auto& widgets : std::as_const(kept))
        for (const QPointer<QWidget>& widget : widgets) retire(widget);
    _buildingOverlays = false;
    placePageOverlays();
    // A scroll within the same pages changes no overlay: only their places.
    if (!changed) return;
    for (QPointer<QWidget>& widget : _viewerOverlay)
        if (widget) widget->raise();
    orderOverlayFocus();
    makeWaitingOverlays();
}

void PdfViewer::makeWaitingOverlays() {
    if (_buildingOverlays) return;
    _buildingOverlays = true;
    QPointer<PdfViewer> self(this);
    const QTransform toView = _viewport.transformation();
    QElapsedTimer step;
    step.start();
    int made = 0;
    bool waiting = false;
    // The pages shown first, then those in the margin around them.
    QList<int> pages = _viewport.visiblePages();
    for (auto it = _pageOverlays.cbegin(); it != _pageOverlays.cend(); ++it)
        if (!pages.contains(it.key())) pages << it.key();
    for (int page : std::as_const(pages)) {
        if (waiting) break;
        const auto found = _pageOverlays.find(page);
        if (found == _pageOverlays.end()) continue;
        QList<LiveOverlay>& live = *found;
        for (qsizetype i = 0; i < live.size(); ++i) {
            if (!live[i].make) continue;
            if (made >= kOverlaysAtLeast && step.hasExpired(kOverlayStepMs)) {
                waiting = true;
                break;
            }
            ++made;
            QWidget* widget = nullptr;
            try {
                widget = std::exchange(live[i].make, nullptr)();
            } catch (const std::exception& e) {
                logger().fine(QStringLiteral("PDF.VIEWER.PAGE.OVERLAYS.FAILED: ") + QString::number(page) +
                              "|" + QString::fromUtf8(e.what()));
            }
            if (!self) return;
            if (!widget) continue;
            widget->setParent(viewport());
            // The page's overlays lie one over the other in their order, whenever each was made: a
            // late one goes under the first one after it already made.
            for (qsizetype j = i + 1; j < live.size(); ++j)
                if (live[j].widget) {
                    widget->stackUnder(live[j].widget);
                    break;
                }
            live[i].widget = widget;
            placeOverlay(page, live[i], toView);
            widget->show();
        }
    }
    _buildingOverlays = false;
    if (made > 0)
        for (QPointer<QWidget>& widget : _viewerOverlay)
            if (widget) widget->raise();
    // The focus chain goes through every overlay: it is ordered once the waiting ones are all made, not
    // at each step (a page of a thousand would order it a thousand times over).
    if (!waiting) {
        if (made > 0) orderOverlayFocus();
        // With the step's time left, the overlays let go are deleted.
        int deleted = 0;
        while (!_retired.isEmpty() && (deleted < kOverlaysAtLeast || !step.hasExpired(kOverlayStepMs))) {
            delete _retired.takeLast().data();
            ++deleted;
        }
        waiting = !_retired.isEmpty();
    }
    if (waiting) _overlayMaker.start();
}

void PdfViewer::retire(QWidget* widget) {
    if (!widget) return;
    widget->hide();
    _retired << widget;
    if (!_overlayMaker.isActive()) _overlayMaker.start();
}

void PdfViewer::orderOverlayFocus() {
    QList<QWidget*> order;
    for (const QPointer<QWidget>& widget : _viewerOverlay)
        if (widget) order << widget.data();
    for (auto it = _pageOverlays.cbegin(); it != _pageOverlays.cend(); ++it) {
        QList<std::pair<QRectF, QWidget*>> onPage;
        for (const LiveOverlay& overlay : *it)
            if (overlay.widget)
                onPage.append({overlay.rect ? overlay.rect() : QRectF(), overlay.widget.data()});
        std::stable_sort(onPage.begin(), onPage.end(), [](const auto& a, const auto& b) {
            return std::pair(a.first.top(), a.first.left()) < std::pair(b.first.top(), b.first.left());
        });
        for (const auto& [rect, widget] : onPage) order << widget;
    }
    // An overlay that takes no focus now keeps its place all the same, for when it takes it (the chain is
    // ordered only between widgets that take the focus, so they do while it is ordered).
    QList<QWidget*> noFocus;
    for (QWidget* widget : order)
        if (widget->focusPolicy() == Qt::NoFocus) {
            widget->setFocusPolicy(Qt::TabFocus);
            noFocus << widget;
        }
    QWidget* previous = this;
    for (QWidget* widget : order) {
        QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
    for (QWidget* widget : noFocus) widget->setFocusPolicy(Qt::NoFocus);
}

void PdfViewer::placePageOverlays() {
    const QTransform toView = _viewport.transformation();
    for (auto it = _pageOverlays.cbegin(); it != _pageOverlays.cend(); ++it)
        for (const LiveOverlay& overlay : *it) placeOverlay(it.key(), overlay, toView);
}

void PdfViewer::placeOverlay(int page, const LiveOverlay& overlay, const QTransform& toView) const {
    if (!overlay.widget) return;
    const QRectF rect = overlay.rect ? overlay.rect() : QRectF();
    overlay.widget->setGeometry(
        toView.mapRect(documentRect(page, rect)).toRect().marginsAdded(overlay.outset));
}

void PdfViewer::buildViewerOverlay() {
    for (QPointer<QWidget>& widget : std::exchange(_viewerOverlay, {})) delete widget.data();
    if (!_params.callbacks.viewerOverlay) return;
    QPointer<PdfViewer> self(this);
    const QList<QWidget*> widgets = _params.callbacks.viewerOverlay(_viewport.viewSize());
    if (!self) return;
    for (QWidget* widget : widgets) {
        if (!widget) continue;
        widget->setParent(viewport());
        widget->show();
        widget->raise();
        _viewerOverlay << widget;
    }
    orderOverlayFocus();
}

void PdfViewer::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const QRect view = viewport()->geometry();
    // The vertical strip also fills the corner where the two meet.
    if (_strip)
        _strip->setGeometry(view.right() + 1, view.top(), stripWidth(), view.height() + stripHeight());
    if (_horizontalStrip)
        _horizontalStrip->setGeometry(view.left(), view.bottom() + 1, view.width(), stripHeight());
    _viewport.setViewSize(viewport()->size());
    if (_ready) buildViewerOverlay();
    moved(false);
}

void PdfViewer::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    if (!_laidOut) {
        painter.fillRect(viewport()->rect(), _params.backgroundColor);
        if (!hasFailed()) paintLoading(painter);
        return;
    }
    requestRenders();
    const QTransform toView = _viewport.transformation();
    const QList<int> pages = _viewport.visiblePages();
    // The background only around the pages: each pixel of the view is painted once. A page's edge pixel,
    // partly covered, gets the background first.
    QRegion background(viewport()->rect());
    for (int page : pages) background -= toView.mapRect(pageRect(page)).toRect().adjusted(1, 1, -1, -1);
    for (const QRect& rect : background) painter.fillRect(rect, _params.backgroundColor);
    for (int page : pages) paintPage(painter, page, toView);
    // The thumb shows the view's place and page, and whether a panel covers it: drawn with the view.
    if (_strip) _strip->update();
    if (_horizontalStrip) _horizontalStrip->update();
}

void PdfViewer::paintPage(QPainter& painter, int page, const QTransform& toView) {
    const QRectF onView = toView.mapRect(pageRect(page));
    const QRectF shown = onView.intersected(QRectF(viewport()->rect()));
    if (shown.isEmpty()) return;
    const int milli = PdfImageKey::milli(sharpScale());
    // The page's drawings: at the shown scale, and (as long as they are kept) at others.
    QList<PdfImageKey> sharp, others;
    for (const PdfImageKey& key : _cache.keys()) {
        if (key.page != page) continue;
        (key.scaleMilli == milli ? sharp : others) << key;
    }
    // Where a drawing of `key` lies on the view, and the part of it that shows.
    const auto draw = [&](const PdfImageKey& key, const QRectF& target) {
        const QImage image = _cache.peek(key);
        // View pixels per image pixel.
        const double perPixel = _viewport.zoom() * 1000.0 / key.scaleMilli;
        const QRectF at(onView.topLeft() + QPointF(key.tile.topLeft()) * perPixel,
                        QSizeF(key.tile.size()) * perPixel);
        const QRectF part = at.intersected(target);
        if (part.isEmpty()) return;
        const QRectF source((part.topLeft() - at.topLeft()) / perPixel, part.size() / perPixel);
        painter.drawImage(part, image, source);
    };
    const QRect visibleRegion = imageRegion(page, sharpScale(), _viewport.visibleRect());
    const auto whole = std::find_if(sharp.begin(), sharp.end(),
                                    [&](const PdfImageKey& key) { return key.tile.contains(visibleRegion); });
    if (whole != sharp.end()) {
        // Drawn at the shown scale: one image, pixel for pixel.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        draw(*whole, shown);
    } else {
        // Not drawn at this scale yet, or only in part: a placeholder, the drawings at other scales
        // stretched over it (the sharpest last), then the parts drawn at this scale.
        painter.fillRect(shown, kPlaceholder);
        std::sort(others.begin(), others.end(),
                  [](const PdfImageKey& a, const PdfImageKey& b) { return a.scaleMilli < b.scaleMilli; });
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        for (const PdfImageKey& key : std::as_const(others)) draw(key, shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        for (const PdfImageKey& key : std::as_const(sharp)) draw(key, shown);
    }
    // The users' painting waits for the exact geometry of every page.
    if (_ready && _params.callbacks.pagePaint) {
        painter.save();
        painter.setClipRect(onView);
        painter.setTransform(toView, true);
        _params.callbacks.pagePaint(painter, pageRect(page), *_info->page(page));
        painter.restore();
    }
}

void PdfViewer::paintLoading(QPainter& painter) {
    const QRectF ring(viewport()->width() / 2.0 - 20, viewport()->height() / 2.0 - 20, 40, 40);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x9A, 0x96, 0x96), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(ring, 90 * 16, -270 * 16);
}

int PdfViewer::stripWidth() const {
    if (!_params.verticalThumb) return 0;
    const PdfScrollThumb& t = *_params.verticalThumb;
    return int(std::ceil(t.size.width() + 2 * t.margin));
}

QRectF PdfViewer::verticalThumbRect() const {
    if (!_params.verticalThumb) return QRectF();
    const PdfScrollThumb& t = *_params.verticalThumb;
    if (t.coveredNow && t.coveredNow()) return QRectF();
    const QSizeF view = _viewport.viewSize();
    const double most = _viewport.maxScroll().y();
    const double travel = std::max(0.0, view.height() - t.size.height() - 2 * t.margin);
    const double y = t.margin + (most > 0 ? travel * _viewport.scroll().y() / most : 0);
    return QRectF(t.margin, y, t.size.width(), t.size.height());
}

int PdfViewer::stripHeight() const {
    if (!_params.horizontalThumb) return 0;
    const PdfScrollThumb& t = *_params.horizontalThumb;
    return int(std::ceil(t.size.height() + 2 * t.margin));
}

QRectF PdfViewer::horizontalThumbRect() const {
    if (!_params.horizontalThumb || _viewport.maxScroll().x() <= 0) return QRectF();
    const PdfScrollThumb& t = *_params.horizontalThumb;
    if (t.coveredNow && t.coveredNow()) return QRectF();
    const QSizeF view = _viewport.viewSize();
    const double travel = std::max(0.0, view.width() - t.size.width() - 2 * t.margin);
    const double x = t.margin + travel * _viewport.scroll().x() / _viewport.maxScroll().x();
    return QRectF(x, t.margin, t.size.width(), t.size.height());
}

double PdfViewer::userZoomLimit(double zoom) const {
    double lowest = _params.minZoom;
    if (_params.fitZoomAsMinimum) lowest = std::min(lowest, _viewport.fitWidthZoom());
    const double now = _viewport.zoom();
    return std::clamp(zoom, std::min(lowest, now), std::max(_params.maxZoom, now));
}

void PdfViewer::wheelEvent(QWheelEvent* event) {
    if (!_ready) return;
    stopCoasting();
    const QPointF notches = QPointF(event->angleDelta()) / kNotch;
    if (event->modifiers() & Qt::ControlModifier) {
        const double zoom = userZoomLimit(_viewport.zoom() * std::pow(kZoomPerNotch, notches.y()));
        _viewport.zoomAround(zoom, event->position());
    } else {
        // A notch scrolls a part of the view; a touchpad gives its own pixels.
        QPointF delta = -notches * _params.wheelFactor * _viewport.viewSize().height();
        if (!event->pixelDelta().isNull()) delta = -QPointF(event->pixelDelta());
        if (event->modifiers() & Qt::ShiftModifier) delta = QPointF(delta.y(), delta.x());
        _viewport.scrollBy(delta);
    }
    event->accept();
    moved(true);
}

void PdfViewer::keyPressEvent(QKeyEvent* event) {
    if (!_params.keyboardNavigation || !_ready) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const double step = _params.arrowKeyStep;
    const double page = _viewport.viewSize().height();
    QPointF delta;
    switch (event->key()) {
        case Qt::Key_Up:
            delta = {0, -step};
            break;
        case Qt::Key_Down:
            delta = {0, step};
            break;
        case Qt::Key_Left:
            delta = {-step, 0};
            break;
        case Qt::Key_Right:
            delta = {step, 0};
            break;
        case Qt::Key_PageUp:
            delta = {0, -page};
            break;
        case Qt::Key_PageDown:
            delta = {0, page};
            break;
        case Qt::Key_Home:
            delta = {0, -_viewport.scroll().y()};
            break;
        case Qt::Key_End:
            delta = {0, _viewport.maxScroll().y() - _viewport.scroll().y()};
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    event->accept();
    stopCoasting();
    _viewport.scrollBy(delta);
    moved(true);
}

void PdfViewer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF at = event->position();
    QPointer<PdfViewer> self(this);
    if (_params.callbacks.onInteractionStart) _params.callbacks.onInteractionStart(at);
    if (!self) return;
    _dragLast = at;
    stopCoasting();
    _kinetic.press(at, Clock::instance().nowMs());
    _drag = Drag::pages;
    event->accept();
}

void PdfViewer::mouseMoveEvent(QMouseEvent* event) {
    if (_drag == Drag::none || !_ready) return;
    const QPointF at = event->position();
    const QPointF delta = at - _dragLast;
    _dragLast = at;
    const QSizeF view = _viewport.viewSize();
    const QPointF most = _viewport.maxScroll();
    if (_drag == Drag::pages) {
        _kinetic.move(at, Clock::instance().nowMs());
        _viewport.scrollBy(-delta);
    } else if (_drag == Drag::verticalThumb) {
        const PdfScrollThumb& t = *_params.verticalThumb;
        const double travel = view.height() - t.size.height() - 2 * t.margin;
        if (travel > 0) _viewport.scrollBy(QPointF(0, delta.y() / travel * most.y()));
    } else {
        const PdfScrollThumb& t = *_params.horizontalThumb;
        const double travel = view.width() - t.size.width() - 2 * t.margin;
        if (travel > 0) _viewport.scrollBy(QPointF(delta.x() / travel * most.x(), 0));
    }
    event->accept();
    moved(true);
}

void PdfViewer::mouseReleaseEvent(QMouseEvent* event) {
    const bool pages = _drag == Drag::pages;
    _drag = Drag::none;
    event->accept();
    // Pages let go while moving keep moving and slow down.
    if (!pages || !_ready || !_kinetic.release(event->position(), Clock::instance().nowMs())) return;
    _coastOffset = {};
    _coastTimer = Clock::instance().createTimer();
    _coastTimer->onTimeout = [this] { coast(); };
    _coastTimer->start(kCoastFrameMs, true);
}

void PdfViewer::coast() {
    const qint64 now = Clock::instance().nowMs();
    const QPointF offset = _kinetic.offsetAt(now);
    const QPointF before = _viewport.scroll();
    // The pages follow the pointer's direction, so the view scrolls the other way.
    _viewport.scrollBy(-(offset - _coastOffset));
    _coastOffset = offset;
    const bool ended = _kinetic.endedAt(now);
    // Stopped at an edge: nothing left to move.
    const bool blocked = _viewport.scroll() == before && !ended;
    if (ended || blocked) stopCoasting();
    moved(true);
}

void PdfViewer::stopCoasting() {
    _kinetic.stop();
    if (_coastTimer) _coastTimer->stop();
}

void PdfViewer::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && _ready && _params.callbacks.onDoubleTap)
        _params.callbacks.onDoubleTap(event->position());
    event->accept();
}

bool PdfViewer::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::NativeGesture:
            return nativeGesture(static_cast<QNativeGestureEvent*>(event));
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            return touch(static_cast<QTouchEvent*>(event));
        default:
            return QAbstractScrollArea::viewportEvent(event);
    }
}

bool PdfViewer::nativeGesture(QNativeGestureEvent* event) {
    if (!_ready) return false;
    switch (event->gestureType()) {
        case Qt::BeginNativeGesture:
            stopCoasting();
            break;
        case Qt::ZoomNativeGesture: {
            stopCoasting();
            // The event may have come up from a control over the pages: its place, in the view.
            const QPointF at = viewport()->mapFromGlobal(event->globalPosition());
            _viewport.zoomAround(userZoomLimit(_viewport.zoom() * (1 + event->value())), at);
            moved(true);
            break;
        }
        case Qt::EndNativeGesture:
            break;
        default:
            return false;
    }
    event->accept();
    return true;
}

bool PdfViewer::touch(QTouchEvent* event) {
    // A touchpad's fingers move the pointer; its pinch comes as native gestures.
    if (event->device() && event->device()->type() == QInputDevice::DeviceType::TouchPad) return false;
    if (event->type() == QEvent::TouchCancel) {
        if (_touch.mode == Touch::Mode::drag) _drag = Drag::none;
        _touch.mode = Touch::Mode::none;
        event->accept();
        return true;
    }
    const QList<QEventPoint>& points = event->points();
    if (event->type() == QEvent::TouchBegin) {
        // Not ready, or on a control over the pages (a field to move): the window makes pointer events of
        // it for that control.
        if (!_ready || points.isEmpty() || viewport()->childAt(points.first().position().toPoint())) {
            event->ignore();
            return false;
        }
        _touch.mode = Touch::Mode::none;
    }
    QList<QEventPoint> down;
    for (const QEventPoint& point : points)
        if (point.state() != QEventPoint::State::Released) down << point;
    switch (_touch.mode) {
        case Touch::Mode::none:
            if (down.size() >= 2) {
                pinch(down);
            } else if (down.size() == 1) {
                const QEventPoint& finger = down.first();
                const qint64 now = Clock::instance().nowMs();
                const QPointF apart = finger.position() - _touch.tapPoint;
                const bool second =
                    _touch.tapAt >= 0 &&
                    now - _touch.tapAt <= QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
                    std::hypot(apart.x(), apart.y()) <=
                        2 * QGuiApplication::styleHints()->startDragDistance();
                _touch.tapAt = -1;
                _touch.mode = Touch::Mode::drag;
                _touch.finger = finger.id();
                _touch.pressedAt = finger.position();
                _touch.moved = false;
                fingerAsPointer(QEvent::MouseButtonPress, finger);
                if (second && _params.callbacks.onDoubleTap) _params.callbacks.onDoubleTap(finger.position());
            }
            break;
        case Touch::Mode::drag:
            if (down.size() >= 2) {
                // A second finger: the drag ends where it is (no coasting) and the pinch begins.
                _drag = Drag::none;
                pinch(down);
                break;
            }
            for (const QEventPoint& point : points) {
                if (point.id() != _touch.finger) continue;
                if (point.state() == QEventPoint::State::Released) {
                    fingerAsPointer(QEvent::MouseButtonRelease, point);
                    const QPointF travel = point.position() - _touch.pressedAt;
                    if (!_touch.moved && std::hypot(travel.x(), travel.y()) <
                                             QGuiApplication::styleHints()->startDragDistance()) {
                        _touch.tapAt = Clock::instance().nowMs();
                        _touch.tapPoint = point.position();
                    }
                    _touch.mode = Touch::Mode::done;
                } else if (point.state() == QEventPoint::State::Updated) {
                    const QPointF travel = point.position() - _touch.pressedAt;
                    if (std::hypot(travel.x(), travel.y()) >=
                        QGuiApplication::styleHints()->startDragDistance())
                        _touch.moved = true;
                    fingerAsPointer(QEvent::MouseMove, point);
                }
            }
            break;
        case Touch::Mode::pinch:
            if (down.size() >= 2)
                pinch(down);
            else
                _touch.mode = Touch::Mode::done;
            break;
        case Touch::Mode::done:
            break;
    }
    if (down.isEmpty()) _touch.mode = Touch::Mode::none;
    event->accept();
    return true;
}

void PdfViewer::pinch(const QList<QEventPoint>& fingers) {
    const QPointF a = fingers.at(0).position(), b = fingers.at(1).position();
    const QPointF middle = (a + b) / 2;
    const double distance = std::hypot(a.x() - b.x(), a.y() - b.y());
    if (_touch.mode != Touch::Mode::pinch) {
        stopCoasting();
        _touch.mode = Touch::Mode::pinch;
        _touch.tapAt = -1;
        _touch.startDistance = distance;
        _touch.startZoom = _viewport.zoom();
        _touch.anchor = _viewport.transformation().inverted().map(middle);
        return;
    }
    // The pages follow the fingers: scaled by how far apart they are now, and the point that lay between
    // them at the start kept between them.
    if (_touch.startDistance > 0)
        _viewport.zoomAround(userZoomLimit(_touch.startZoom * distance / _touch.startDistance), middle);
    _viewport.scrollBy(_viewport.transformation().map(_touch.anchor) - middle);
    moved(true);
}

void PdfViewer::fingerAsPointer(QEvent::Type type, const QEventPoint& finger) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent pointer(type, finger.position(), finger.globalPosition(),
                        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    if (type == QEvent::MouseButtonPress)
        mousePressEvent(&pointer);
    else if (type == QEvent::MouseMove)
        mouseMoveEvent(&pointer);
    else
        mouseReleaseEvent(&pointer);
}

}  // namespace velmora
