// The viewer widget offscreen: page rectangles at three zooms on every rotation, zoom around a point,
// wheel and key steps, pinching on a touchpad and a touch screen, going to a page of a long document,
// overlays that stay on their spot, drawing only the visible pages or, when asked, one view ahead, pages
// coasting after a drag, thumbnails, load failures, and closing with drawings pending.
#include "viewkit/pdf_viewer/pdf_viewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QNativeGestureEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <tuple>

#include "support/fake_clock.h"
#include "support/test_env.h"
#include "support/viewer_params.h"
#include "viewkit/pdf_viewer/pdf_viewer_widget_factory.h"

using namespace velmora;

namespace {

const QColor kBackground = QColor::fromRgba(0xFFE1E3E5);

QByteArray fixture(const QString& name) {
    return test::readFile(test::fixturePath("pdf/" + name));
}

PdfViewerParams processParams() {
    return test::processViewerParams();
}

// Every queued engine call is done once a call queued after them is (the worker runs them in order).
void waitForEngine() {
    test::runTask(PdfEngine::instance().open(fixture("minimal-1.4-classic-xref.pdf")));
    QApplication::processEvents();
}

std::unique_ptr<PdfViewer> shownViewer(const QString& file, PdfViewerParams params = processParams(),
                                       QSize size = QSize(800, 600)) {
    auto viewer = std::make_unique<PdfViewer>(fixture(file), std::move(params));
    viewer->resize(size);
    viewer->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->isReady() || viewer->hasFailed(); }, 20000));
    return viewer;
}

// Paints (which asks for the visible drawings), waits for them, and returns the picture.
QImage drawn(PdfViewer& viewer) {
    viewer.grab();
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer.pendingRenders() == 0; }, 20000));
    return viewer.grab().toImage();
}

bool isBackground(const QImage& image, QPointF at) {
    return image.pixelColor(at.toPoint()) == kBackground;
}

// Puts the document's point (-140, 0), the left boundary's corner, at the view's top-left.
void zoomAtOrigin(PdfViewer& viewer, double zoom) {
    const QSizeF view = viewer.viewSize();
    viewer.setZoom(zoom, QPointF(-140 + view.width() / 2 / zoom, view.height() / 2 / zoom));
}

// A page of many controls given as makers: the viewer makes a first few of them at once and the rest a
// few milliseconds at a time, never all in one turn; each is placed on its spot as it is made, and Tab
// goes through them in reading order whatever order they were made in. A page built again drops those
// still waiting.
TEST(PdfViewer, OverlaysGivenAsMakersAreMadeInStepsInReadingOrder) {
    constexpr int kRows = 10;
    constexpr int kControls = kRows * 20;
    int made = 0;
    PdfViewerParams params = processParams();
    params.callbacks.pageOverlays = [&](const PdfPageInfo& page) {
        QList<PdfPageOverlay> list;
        if (page.number != 1) return list;
        for (int i = 0; i < kControls; ++i) {
            // 20 across, given from the bottom row up: reading order is not the order given.
            const int row = kRows - 1 - i / 20, column = i % 20;
            const QRectF spot(20 + column * 25, 40 + row * 30, 20, 20);
            PdfPageOverlay overlay{nullptr, [spot] { return spot; }};
            overlay.make = [&made, row, column]() -> QWidget* {
                ++made;
                // A control that takes a while to make, as a rich one does.
                QElapsedTimer busy;
                busy.start();
                while (!busy.hasExpired(1)) {
                }
                auto* control = new QPushButton;
                control->setObjectName(QStringLiteral("control:%1:%2").arg(row).arg(column));
                control->setFocusPolicy(Qt::StrongFocus);
                return control;
            };
            list << overlay;
        }
        return list;
    };
    auto viewer = shownViewer("pages-300.pdf", params, QSize(700, 900));
    const auto controls = [&] { return viewer->viewport()->findChildren<QPushButton*>(); };
    EXPECT_GE(made, 16);
    EXPECT_LT(made, kControls);
    ASSERT_TRUE(QTest::qWaitFor([&] { return made == kControls; }, 20000));
    ASSERT_EQ(controls().size(), kControls);
    QPushButton* last = viewer->viewport()->findChild<QPushButton*>(QStringLiteral("control:0:0"));
    ASSERT_TRUE(last);
    const QRectF expected = viewer->transformation().mapRect(viewer->documentRect(1, QRectF(20, 40, 20, 20)));
    EXPECT_NEAR(last->geometry().x(), expected.x(), 1);
    EXPECT_NEAR(last->geometry().y(), expected.y(), 1);
    // Tab from the viewer: row by row, left to right.
    QWidget* at = viewer.get();
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < 20; ++column) {
            do at = at->nextInFocusChain();
            while (at->focusPolicy() == Qt::NoFocus);
            ASSERT_EQ(at->objectName(), QStringLiteral("control:%1:%2").arg(row).arg(column));
        }

    // Built again while its controls are made: the waiting ones are dropped with the page, and the page is
    // made once more.
    made = 0;
    viewer->refreshOverlays();
    const int firstStep = made;
    EXPECT_LT(firstStep, kControls);
    viewer->refreshOverlays();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controls().size() == kControls; }, 20000));
    QApplication::processEvents();
    EXPECT_EQ(made, firstStep + kControls);
    EXPECT_EQ(controls().size(), kControls);
}

// Overlays that name what they stand for: built again, the page keeps the widget of each name it still
// has (a thing added makes its widget alone), makes the new ones at once when asked, and lets go of the
// widgets of names it no longer has.
TEST(PdfViewer, OverlaysWithAKeyKeepTheirWidgetWhenThePageIsBuiltAgain) {
    QStringList keys{QStringLiteral("a"), QStringLiteral("b")};
    int made = 0;
    PdfViewerParams params = processParams();
    params.callbacks.pageOverlays = [&](const PdfPageInfo& page) {
        QList<PdfPageOverlay> list;
        if (page.number != 1) return list;
        for (int i = 0; i < keys.size(); ++i) {
            const QRectF spot(20 + i * 30, 40, 20, 20);
            PdfPageOverlay overlay{nullptr, [spot] { return spot; }};
            overlay.key = keys[i];
            overlay.makeAtOnce = true;
            overlay.make = [&made, key = keys[i]]() -> QWidget* {
                ++made;
                auto* control = new QPushButton;
                control->setObjectName(key);
                return control;
            };
            list << overlay;
        }
        return list;
    };
    auto viewer = shownViewer("minimal-1.4-classic-xref.pdf", params);
    const auto control = [&](const char* key) {
        return viewer->viewport()->findChild<QPushButton*>(QLatin1String(key));
    };
    ASSERT_EQ(made, 2);
    const QPointer<QPushButton> a = control("a");
    const QPointer<QPushButton> b = control("b");
    ASSERT_TRUE(a && b);

    keys << QStringLiteral("c");
    viewer->refreshOverlays();
    EXPECT_EQ(made, 3);
    EXPECT_EQ(control("a"), a.data());
    EXPECT_EQ(control("b"), b.data());
    ASSERT_TRUE(control("c"));
    EXPECT_TRUE(control("c")->isVisible());

    keys.removeAll(QStringLiteral("a"));
    viewer->refreshOverlays();
    EXPECT_EQ(made, 3);
    EXPECT_FALSE(a);
    EXPECT_EQ(control("b"), b.data());
    const QRectF spot = viewer->transformation().mapRect(viewer->documentRect(1, QRectF(20, 40, 20, 20)));
    EXPECT_NEAR(b->geometry().x(), spot.x(), 1);
}

TEST(PdfViewer, PageRectanglesAtThreeZoomsOnEveryRotation) {
    const QString out = test::testOutputDir(QStringLiteral("pdf_viewer"));
    // The fixtures' pages are 595.276 x 841.89 points, shown landscape when turned by 90 or 270.
    const struct {
        const char* file;
        QSizeF shown;
    } cases[] = {{"minimal-1.4-classic-xref.pdf", {595, 842}},
                 {"rotate-90.pdf", {841.89, 595.276}},
                 {"rotate-180.pdf", {595.276, 841.89}},
                 {"rotate-270.pdf", {841.89, 595.276}}};
    for (const auto& c : cases) {
        auto viewer = shownViewer(c.file);
        ASSERT_TRUE(viewer->isReady()) << c.file;
        EXPECT_EQ(viewer->zoom(), 1);
        EXPECT_EQ(viewer->viewSize(), QSizeF(viewer->viewport()->size()));
        const double w = c.shown.width(), h = c.shown.height();
        for (double zoom : {1.0, 1.3, 3.0}) {
            zoomAtOrigin(*viewer, zoom);
            ASSERT_NEAR(viewer->visibleRect().left(), -140, 1e-9);
            // Pages 58 from the document's left (extra width 100 and two margins of 8, centred), 140
            // more with the boundary; 8 from the top and 8 apart.
            const QRectF first = viewer->transformation().mapRect(viewer->pageRect(1));
            EXPECT_NEAR(first.x(), 198 * zoom, 1e-6) << c.file << " zoom " << zoom;
            EXPECT_NEAR(first.y(), 8 * zoom, 1e-6) << c.file << " zoom " << zoom;
            EXPECT_NEAR(first.width(), w * zoom, 1e-6) << c.file << " zoom " << zoom;
            EXPECT_NEAR(first.height(), h * zoom, 1e-6) << c.file << " zoom " << zoom;
            if (viewer->pageCount() > 1) {
                const QRectF second = viewer->transformation().mapRect(viewer->pageRect(2));
                EXPECT_NEAR(second.y(), (16 + h) * zoom, 1e-6) << c.file << " zoom " << zoom;
                EXPECT_NEAR(second.x(), 198 * zoom, 1e-6) << c.file << " zoom " << zoom;
            }
            // The drawing fills exactly that rectangle.
            const QImage image = drawn(*viewer);
            const double y = viewer->viewport()->height() / 2.0, x = first.left() + 20;
            EXPECT_TRUE(isBackground(image, {first.left() - 3, y})) << c.file << " zoom " << zoom;
            EXPECT_FALSE(isBackground(image, {first.left() + 3, y})) << c.file << " zoom " << zoom;
            EXPECT_TRUE(isBackground(image, {x, first.top() - 3})) << c.file << " zoom " << zoom;
            EXPECT_FALSE(isBackground(image, {x, first.top() + 3})) << c.file << " zoom " << zoom;
        }
        const QString name = QString::fromLatin1(c.file).chopped(4);
        zoomAtOrigin(*viewer, 1);
        drawn(*viewer).save(out + "/" + name + "-zoom1.png");
        viewer->setZoom(2, viewer->pageRect(1).center());
        drawn(*viewer).save(out + "/" + name + "-zoom2.png");
        // Beyond the whole-page scale the visible part is drawn sharp in tiles.
        viewer->setZoom(4, viewer->pageRect(1).topLeft() + QPointF(150, 100));
        drawn(*viewer).save(out + "/" + name + "-zoom4.png");
    }
}

TEST(PdfViewer, ZoomAroundAPointKeepsItStillAndUserStepsScroll) {
    auto viewer = shownViewer("pages-300.pdf");
    int updates = 0;
    QList<QPointF> presses;
    PdfViewerParams params = processParams();
    params.callbacks.onInteractionUpdate = [&] { ++updates; };
    params.callbacks.onInteractionStart = [&](QPointF at) { presses << at; };
    viewer = shownViewer("pages-300.pdf", params);
    viewer->setZoom(1.3, QPointF(300, 3000));

    // The controller's zoom around a view point.
    const QPointF at(420, 260);
    const QPointF under = viewer->transformation().inverted().map(at);
    viewer->zoomAround(2.5, at);
    EXPECT_EQ(viewer->zoom(), 2.5);
    EXPECT_NEAR(viewer->transformation().map(under).x(), at.x(), 1e-6);
    EXPECT_NEAR(viewer->transformation().map(under).y(), at.y(), 1e-6);

    // Ctrl and the wheel: one notch in zooms by 1.2 around the pointer.
    const QPointF pointer(250, 400);
    const QPointF underPointer = viewer->transformation().inverted().map(pointer);
    QWheelEvent zoomIn(pointer, viewer->viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, 120),
                       Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewer->viewport(), &zoomIn);
    EXPECT_NEAR(viewer->zoom(), 3.0, 1e-9);
    EXPECT_NEAR(viewer->transformation().map(underPointer).x(), pointer.x(), 1e-6);
    EXPECT_NEAR(viewer->transformation().map(underPointer).y(), pointer.y(), 1e-6);
    EXPECT_EQ(updates, 1);
    // The user's zoom stops at 8.
    for (int i = 0; i < 20; ++i) QApplication::sendEvent(viewer->viewport(), &zoomIn);
    EXPECT_EQ(viewer->zoom(), 8);
    viewer->setZoom(1, viewer->centerPosition());

    // A wheel notch scrolls a fifth of the view's height, an arrow key 25 pixels, both down.
    const double top = viewer->visibleRect().top();
    QWheelEvent down(pointer, viewer->viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewer->viewport(), &down);
    EXPECT_NEAR(viewer->visibleRect().top(), top + 0.2 * viewer->viewSize().height(), 1e-9);
    QTest::keyClick(viewer.get(), Qt::Key_Down);
    EXPECT_NEAR(viewer->visibleRect().top(), top + 0.2 * viewer->viewSize().height() + 25, 1e-9);
    QTest::keyClick(viewer.get(), Qt::Key_Up);
    QTest::keyClick(viewer.get(), Qt::Key_Up);
    EXPECT_NEAR(viewer->visibleRect().top(), top + 0.2 * viewer->viewSize().height() - 25, 1e-9);

    // Dragging the pages pans them; the press is reported where it happened.
    const double before = viewer->visibleRect().top();
    QTest::mousePress(viewer->viewport(), Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseMove(viewer->viewport(), QPoint(300, 200));
    QTest::mouseRelease(viewer->viewport(), Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_EQ(presses, QList<QPointF>{QPointF(300, 300)});
    EXPECT_NEAR(viewer->visibleRect().top(), before + 100, 1e-9);
}

// A touchpad's pinch (native zoom gestures) and two fingers on a touch screen zoom around the fingers and
// stop at the user's limits: 8, and 1 or the fit-to-width zoom when that is lower (the workspace's
// viewers). One finger drags the pages; a quick second tap zooms as a double click; a touch that starts
// on a control over the pages is left to it.
TEST(PdfViewer, PinchZoomsAroundTheFingersWithinTheLimits) {
    static QPointingDevice* touchpad = QTest::createTouchDevice(QInputDevice::DeviceType::TouchPad);
    static QPointingDevice* screen = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    const struct {
        bool fitAsMinimum;
        double lowest;
    } cases[] = {{false, 1}, {true, (400.0 - 44) / (595 + 16)}};  // the view beside the thumb's 44 px strip
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fitAsMinimum);
        test::FakeClock clock;
        clock.install();
        QList<QPointF> doubleTaps;
        QPointer<QWidget> control;
        PdfViewerParams params = processParams();
        params.extraWidth = 0;
        params.boundaryMargin = {};
        params.fitZoomAsMinimum = c.fitAsMinimum;
        params.callbacks.onDoubleTap = [&](QPointF at) { doubleTaps << at; };
        params.callbacks.pageOverlays = [&](const PdfPageInfo& page) {
            QList<PdfPageOverlay> list;
            if (page.number != 1) return list;
            auto* widget = new QPushButton;
            control = widget;
            list << PdfPageOverlay{widget, [] { return QRectF(50, 50, 100, 40); }};
            return list;
        };
        auto viewer = shownViewer("pages-300.pdf", params, QSize(400, 600));
        QWidget* view = viewer->viewport();
        viewer->setZoom(1.5, QPointF(300, 5000));
        const auto under = [&](QPointF at) { return viewer->transformation().inverted().map(at); };
        const auto stays = [&](QPointF document, QPointF at) {
            const QPointF now = viewer->transformation().map(document);
            return std::abs(now.x() - at.x()) < 1e-6 && std::abs(now.y() - at.y()) < 1e-6;
        };

        // The touchpad: each step a change of scale around the pointer.
        const auto gesture = [&](Qt::NativeGestureType type, double value, QPointF at) {
            QNativeGestureEvent event(type, touchpad, 2, at, at, view->mapToGlobal(at), value, {});
            QApplication::sendEvent(view, &event);
            return event.isAccepted();
        };
        const QPointF pointer(120, 200);
        const QPointF document = under(pointer);
        EXPECT_TRUE(gesture(Qt::BeginNativeGesture, 0, pointer));
        EXPECT_TRUE(gesture(Qt::ZoomNativeGesture, 0.5, pointer));
        EXPECT_NEAR(viewer->zoom(), 2.25, 1e-9);
        EXPECT_TRUE(stays(document, pointer));
        for (int i = 0; i < 20; ++i) gesture(Qt::ZoomNativeGesture, 0.5, pointer);
        EXPECT_EQ(viewer->zoom(), 8);
        for (int i = 0; i < 40; ++i) gesture(Qt::ZoomNativeGesture, -0.3, pointer);
        EXPECT_NEAR(viewer->zoom(), c.lowest, 1e-6);
        EXPECT_TRUE(gesture(Qt::EndNativeGesture, 0, pointer));

        // Two fingers 100 apart spread to 200 and move 30 down: twice the zoom, the point between them
        // follows their middle.
        viewer->setZoom(1.5, QPointF(300, 5000));
        const QPointF middle(200, 300);
        const QPointF between = under(middle);
        QTest::touchEvent(view, screen).press(0, QPoint(150, 300)).press(1, QPoint(250, 300));
        QTest::touchEvent(view, screen).move(0, QPoint(100, 330)).move(1, QPoint(300, 330));
        EXPECT_NEAR(viewer->zoom(), 3, 1e-9);
        EXPECT_TRUE(stays(between, middle + QPointF(0, 30)));
        // Far apart: 8 at most; pinched together: the lowest zoom.
        QTest::touchEvent(view, screen).move(0, QPoint(0, 330)).move(1, QPoint(399, 330));
        QTest::touchEvent(view, screen).move(0, QPoint(-2000, 330)).move(1, QPoint(2000, 330));
        EXPECT_EQ(viewer->zoom(), 8);
        QTest::touchEvent(view, screen).move(0, QPoint(199, 330)).move(1, QPoint(201, 330));
        EXPECT_NEAR(viewer->zoom(), c.lowest, 1e-6);
        QTest::touchEvent(view, screen).release(0, QPoint(199, 330)).release(1, QPoint(201, 330));

        // One finger drags the pages like the pointer.
        viewer->setZoom(1.5, QPointF(300, 5000));
        const double top = viewer->visibleRect().top();
        QTest::touchEvent(view, screen).press(0, QPoint(300, 400));
        clock.advance(10);
        QTest::touchEvent(view, screen).move(0, QPoint(300, 300));
        clock.advance(200);  // held still: no coasting
        QTest::touchEvent(view, screen).release(0, QPoint(300, 300));
        EXPECT_NEAR(viewer->visibleRect().top(), top + 100 / 1.5, 1e-6);
        EXPECT_EQ(viewer->zoom(), 1.5);
        // Two quick taps on one spot: a double tap there.
        for (int tap = 0; tap < 2; ++tap) {
            QTest::touchEvent(view, screen).press(0, QPoint(220, 260));
            clock.advance(50);
            QTest::touchEvent(view, screen).release(0, QPoint(220, 260));
            clock.advance(100);
        }
        EXPECT_EQ(doubleTaps, QList<QPointF>{QPointF(220, 260)});

        // On a control over the pages the touch is the control's: the pages stay.
        viewer->setZoom(1, QPointF(200, 300));
        ASSERT_TRUE(control && control->isVisible());
        const QPoint onControl = control->geometry().center();
        const QRectF shown = viewer->visibleRect();
        QTest::touchEvent(view, screen).press(0, onControl);
        QTest::touchEvent(view, screen).move(0, onControl + QPoint(0, -80));
        QTest::touchEvent(view, screen).release(0, onControl + QPoint(0, -80));
        EXPECT_EQ(viewer->visibleRect(), shown);
    }
}

TEST(PdfViewer, GoingToPage150DrawsOnlyWhatIsShown) {
    QList<int> changes;
    PdfViewerParams params = processParams();
    params.callbacks.onPageChanged = [&](int page) { changes << page; };
    auto viewer = shownViewer("pages-300.pdf", params);
    ASSERT_EQ(viewer->pageCount(), 300);
    drawn(*viewer);
    const quint64 before = PdfEngine::instance().callCount();
    viewer->goToPage(150);
    EXPECT_EQ(changes, QList<int>{150});
    const QImage image = drawn(*viewer);
    // The view shows page 150 and at most the top of page 151: no more than two drawings.
    EXPECT_LE(PdfEngine::instance().callCount() - before, 2u);
    EXPECT_EQ(viewer->transformation().mapRect(viewer->pageRect(150)).top(), 0);
    EXPECT_FALSE(isBackground(image, {400, 300}));
    EXPECT_LE(viewer->cache().peakBytes(), viewer->cache().bound());
    // Each drawing kept is the visible part of its page at the shown scale, never the whole page.
    const double scale = viewer->viewport()->devicePixelRatioF();
    const QSize view = (QSizeF(viewer->viewport()->size()) * scale).toSize();
    ASSERT_FALSE(viewer->cache().keys().isEmpty());
    for (const PdfImageKey& key : viewer->cache().keys()) {
        EXPECT_EQ(key.scaleMilli, PdfImageKey::milli(scale));
        EXPECT_LE(key.tile.width(), view.width() + 1);
        EXPECT_LE(key.tile.height(), view.height() + 1);
    }
    // The page number shows in the scroll thumb, which sits halfway down its strip right of the pages.
    EXPECT_EQ(image.pixelColor(viewer->viewport()->width() + 22, 300), QColor::fromRgba(0xFF1E8B3C));
    EXPECT_TRUE(isBackground(image, {viewer->viewport()->width() + 5.0, 100}));
}

TEST(PdfViewer, PagesAroundTheViewAreDrawnAheadSoScrollingShowsThemAtOnce) {
    PdfViewerParams params = processParams();
    params.lookAheadViewports = 1;
    auto viewer = shownViewer("pages-300.pdf", params);
    viewer->goToPage(150);
    drawn(*viewer);
    const auto kept = [&](int page) { return viewer->cache().holdsPage(page); };
    // A page is 842 high at zoom 1 and the view 600: one view above and below reaches pages 149 and 151,
    // never 148 or 152.
    for (int page : {149, 150, 151}) EXPECT_TRUE(kept(page)) << page;
    for (int page : {148, 152, 1}) EXPECT_FALSE(kept(page)) << page;

    // Scrolled down one view: what now shows was drawn already, with nothing to wait for.
    const quint64 before = PdfEngine::instance().callCount();
    QTest::keyClick(viewer.get(), Qt::Key_PageDown);
    // The view now shows the lower part of page 150 and the top of page 151.
    for (int page : {150, 151}) EXPECT_TRUE(kept(page)) << page;
    const QImage shown = viewer->grab().toImage();
    EXPECT_NE(shown.pixelColor(400, 300), QColor(0xFA, 0xFA, 0xFA));
    // Only the pages newly within reach are drawn: one or two.
    drawn(*viewer);
    EXPECT_GE(PdfEngine::instance().callCount() - before, 1u);
    EXPECT_LE(PdfEngine::instance().callCount() - before, 2u);
    // Jumping far away drops the drawings no longer wanted and asks for the new surroundings.
    viewer->goToPage(20);
    viewer->grab();
    EXPECT_LE(viewer->pendingRenders(), 4);
    drawn(*viewer);
    for (int page : {19, 20, 21}) EXPECT_TRUE(kept(page)) << page;
    // Only the view and one view around it stay drawn: nothing of the pages left behind.
    for (int page : {149, 150, 151}) EXPECT_FALSE(kept(page)) << page;
    EXPECT_LE(viewer->cache().peakBytes(), viewer->cache().bound());
}

TEST(PdfViewer, PagesLetGoDuringADragCoastAndSlowDown) {
    test::FakeClock clock;
    clock.install();
    PdfViewerParams params = processParams();
    params.inertiaFriction = 0.0000135;
    auto viewer = shownViewer("pages-300.pdf", params);
    viewer->goToPage(10);
    QWidget* view = viewer->viewport();
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, view->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    // An upward flick of 240 pixels in 120 ms: 2000 pixels a second.
    const auto flick = [&](qint64 restMs) {
        QPointF at(400, 500);
        send(QEvent::MouseButtonPress, at, Qt::LeftButton);
        for (int i = 0; i < 12; ++i) {
            clock.advance(10);
            at.ry() -= 20;
            send(QEvent::MouseMove, at, Qt::LeftButton);
        }
        clock.advance(restMs);
        send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    };

    double start = viewer->visibleRect().top();
    flick(0);
    const double released = viewer->visibleRect().top();
    EXPECT_NEAR(released - start, 240, 1e-6);
    ASSERT_TRUE(viewer->coasting());
    // The pages go on in the drag's direction, each frame less far, and stop about 178 pixels on.
    double last = released, lastStep = 1e9;
    for (int frame = 0; frame < 20 && viewer->coasting(); ++frame) {
        clock.advance(16);
        const double step = viewer->visibleRect().top() - last;
        EXPECT_GT(step, 0) << frame;
        EXPECT_LE(step, lastStep + 1e-9) << frame;
        last = viewer->visibleRect().top();
        lastStep = step;
    }
    clock.advance(1000);
    EXPECT_FALSE(viewer->coasting());
    EXPECT_NEAR(viewer->visibleRect().top() - released, 1990 / 11.2128, 1);

    // Held still before the release: the pages stay where the pointer left them.
    start = viewer->visibleRect().top();
    flick(100);
    EXPECT_FALSE(viewer->coasting());
    clock.advance(1000);
    EXPECT_NEAR(viewer->visibleRect().top() - start, 240, 1e-6);

    // A press, a key step or a jump made by the program stops the coasting at once.
    for (int stopper = 0; stopper < 3; ++stopper) {
        flick(0);
        ASSERT_TRUE(viewer->coasting());
        clock.advance(32);
        if (stopper == 0) send(QEvent::MouseButtonPress, QPointF(400, 300), Qt::LeftButton);
        if (stopper == 0) send(QEvent::MouseButtonRelease, QPointF(400, 300), Qt::NoButton);
        if (stopper == 1) QTest::keyClick(viewer.get(), Qt::Key_Down);
        if (stopper == 2) viewer->goToPage(3);
        EXPECT_FALSE(viewer->coasting()) << stopper;
        const double at = viewer->visibleRect().top();
        clock.advance(500);
        EXPECT_EQ(viewer->visibleRect().top(), at) << stopper;
    }

    // At the top edge the coasting ends: nothing left to move.
    viewer->goToPage(1);
    const QPointF top(400, 100);
    send(QEvent::MouseButtonPress, top, Qt::LeftButton);
    for (int i = 1; i <= 12; ++i) {
        clock.advance(10);
        send(QEvent::MouseMove, top + QPointF(0, 20 * i), Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, top + QPointF(0, 240), Qt::NoButton);
    clock.advance(48);
    EXPECT_FALSE(viewer->coasting());
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(PdfViewer, OverlaysStayOnTheirSpotAtEveryZoom) {
    const QString out = test::testOutputDir(QStringLiteral("pdf_viewer_overlays"));
    QPointer<QWidget> field;
    int builds = 0;
    const auto filled = [](QColor colour) {
        auto* widget = new QWidget;
        widget->setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, colour);
        widget->setPalette(palette);
        return widget;
    };
    PdfViewerParams params = processParams();
    const QRectF spot(100, 92, 150, 50);
    params.callbacks.pageOverlays = [&](const PdfPageInfo& page) {
        QList<PdfPageOverlay> list;
        if (page.number != 2) return list;
        ++builds;
        auto* widget = filled(Qt::red);
        field = widget;
        list << PdfPageOverlay{widget, [spot] { return spot; }};
        return list;
    };
    params.callbacks.viewerOverlay = [&](QSizeF) {
        auto* corner = filled(Qt::darkBlue);
        corner->setGeometry(0, 0, 30, 30);
        return QList<QWidget*>{corner};
    };
    // The page paint draws in document units: a green square 300, 500 from page 2's corner.
    params.callbacks.pagePaint = [](QPainter& painter, const QRectF& pageRect, const PdfPageInfo& page) {
        if (page.number == 2)
            painter.fillRect(QRectF(pageRect.topLeft() + QPointF(300, 500), QSizeF(40, 40)), Qt::green);
    };
    auto viewer = shownViewer("rotate-90.pdf", params);
    viewer->goToPage(2);
    ASSERT_TRUE(field);
    const int afterShown = builds;
    for (double zoom : {1.0, 1.3, 3.0}) {
        viewer->setZoom(zoom, viewer->documentRect(2, spot).center());
        ASSERT_TRUE(field) << zoom;
        const QRectF expected = viewer->transformation().mapRect(viewer->documentRect(2, spot));
        EXPECT_NEAR(field->geometry().x(), expected.x(), 1) << zoom;
        EXPECT_NEAR(field->geometry().y(), expected.y(), 1) << zoom;
        EXPECT_NEAR(field->geometry().width(), 150 * zoom, 1) << zoom;
        EXPECT_NEAR(field->geometry().height(), 50 * zoom, 1) << zoom;
        const QImage image = drawn(*viewer);
        EXPECT_EQ(image.pixelColor(expected.center().toPoint()), QColor(Qt::red)) << zoom;
        EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::darkBlue)) << zoom;
        const QPointF square =
            viewer->transformation().map(viewer->pageRect(2).topLeft() + QPointF(320, 520));
        if (viewer->viewport()->rect().contains(square.toPoint())) {
            EXPECT_EQ(image.pixelColor(square.toPoint()), QColor(Qt::green)) << zoom;
        }
        image.save(out + QStringLiteral("/zoom%1.png").arg(zoom));
    }
    // Moving and zooming re-places the overlays of a page in view; a refresh builds them again.
    EXPECT_EQ(builds, afterShown);
    viewer->refreshOverlays();
    EXPECT_GT(builds, afterShown);
    ASSERT_TRUE(field);
    // Page 2 starts right under page 1, within the margin kept around the view: its overlay stays.
    viewer->goToPage(1);
    viewer->setZoom(1, QPointF(0, 0));
    EXPECT_TRUE(field) << "the overlay of a page just out of view is kept";
    // Zoomed in on page 1's top, page 2 lies beyond the margin too.
    viewer->setZoom(3, QPointF(0, 0));
    EXPECT_TRUE(!field || !field->isVisible()) << "the overlay of a page out of view and of the margin goes";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !field; }, 5000)) << "and is deleted";
}

// Tab goes from the viewer to its overlays before anything after it: the viewer overlay's control first,
// then a page's overlays in reading order however they were made, also once they are made anew.
TEST(PdfViewer, TabReachesTheOverlaysAfterTheViewerInReadingOrder) {
    PdfViewerParams params = processParams();
    params.callbacks.pageOverlays = [](const PdfPageInfo& page) {
        QList<PdfPageOverlay> list;
        if (page.number != 1) return list;
        // Made bottom right first; one takes no focus.
        for (const auto& [name, spot, focus] : {std::tuple("bottom-right", QRectF(300, 400, 100, 40), true),
                                                std::tuple("top-left", QRectF(50, 100, 100, 40), true),
                                                std::tuple("no-focus", QRectF(50, 50, 100, 40), false),
                                                std::tuple("top-right", QRectF(300, 100, 100, 40), true)}) {
            auto* widget = new QWidget;
            widget->setObjectName(QString::fromLatin1(name));
            widget->setFocusPolicy(focus ? Qt::TabFocus : Qt::NoFocus);
            list << PdfPageOverlay{widget, [spot] { return spot; }};
        }
        return list;
    };
    params.callbacks.viewerOverlay = [](QSizeF) {
        auto* button = new QWidget;
        button->setObjectName("viewer-button");
        button->setFocusPolicy(Qt::TabFocus);
        button->setGeometry(0, 0, 30, 30);
        return QList<QWidget*>{button};
    };
    QWidget window;
    auto* before = new QWidget(&window);
    before->setObjectName("before");
    before->setFocusPolicy(Qt::TabFocus);
    auto* viewer = new PdfViewer(fixture("minimal-1.4-classic-xref.pdf"), params, &window);
    viewer->setGeometry(0, 0, 800, 600);
    auto* after = new QWidget(&window);
    after->setObjectName("after");
    after->setFocusPolicy(Qt::TabFocus);
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->isReady(); }, 20000));
    QApplication::processEvents();
    const auto order = [&] {
        QStringList names;
        for (QWidget* w = viewer->nextInFocusChain(); w && w != viewer; w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus) names << w->objectName();
        return names.mid(0, 5);
    };
    const QStringList expected{"viewer-button", "top-left", "top-right", "bottom-right", "after"};
    EXPECT_EQ(order(), expected);
    viewer->refreshOverlays();
    EXPECT_EQ(order(), expected);
}

TEST(PdfViewer, PagesNotDrawnYetShowAPlaceholderOrTheirDrawingStretched) {
    // A hidden viewer asks for no drawing, so what it paints is what shows while drawings are on
    // their way.
    PdfViewer viewer(fixture("minimal-1.4-classic-xref.pdf"), processParams());
    viewer.resize(800, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.isReady(); }, 20000));
    zoomAtOrigin(viewer, 1);
    const QRectF page = viewer.transformation().mapRect(viewer.pageRect(1));
    const QImage first = viewer.grab().toImage();
    EXPECT_EQ(viewer.pendingRenders(), 0);
    EXPECT_EQ(first.pixelColor(page.center().toPoint()), QColor(0xFA, 0xFA, 0xFA));
    viewer.show();
    drawn(viewer);
    // Zoomed: the drawing at the old zoom is stretched over the new rectangle exactly.
    viewer.hide();
    zoomAtOrigin(viewer, 1.3);
    const QRectF bigger = viewer.transformation().mapRect(viewer.pageRect(1));
    const QImage stretched = viewer.grab().toImage();
    EXPECT_TRUE(isBackground(stretched, {bigger.left() - 3, 300}));
    EXPECT_FALSE(isBackground(stretched, {bigger.left() + 3, 300}));
    EXPECT_NE(stretched.pixelColor(bigger.left() + 3, 300), QColor(0xFA, 0xFA, 0xFA));
    EXPECT_TRUE(isBackground(stretched, {bigger.left() + 20, bigger.top() - 3}));
    EXPECT_FALSE(isBackground(stretched, {bigger.left() + 20, bigger.top() + 3}));
}

TEST(PdfViewer, ThumbnailsComeFromTheSameEngineAndCache) {
    auto viewer = shownViewer("rotate-90.pdf");
    drawn(*viewer);
    const QImage thumb = test::runTask(viewer->thumbnail(2, QSize(120, 120)));
    ASSERT_FALSE(thumb.isNull());
    // Landscape page in a square box: as wide as the box.
    EXPECT_NEAR(thumb.width(), 120, 1);
    EXPECT_NEAR(thumb.height(), 120 * 595.276 / 841.89, 1);
    const quint64 calls = PdfEngine::instance().callCount();
    EXPECT_EQ(test::runTask(viewer->thumbnail(2, QSize(120, 120))).size(), thumb.size());
    EXPECT_EQ(PdfEngine::instance().callCount(), calls);
    EXPECT_TRUE(test::runTask(viewer->thumbnail(3, QSize(120, 120))).isNull());
}

TEST(PdfViewer, PagesOfMixedSizesAreExactOnceReadyAndPage1StaysInPlace) {
    // Page 2 is landscape A4, page 3 portrait A3, page 4 Letter, page 5 A5.
    const QList<QSizeF> sizes{
        {595.276, 841.89}, {841.89, 595.276}, {841.89, 1190.55}, {612, 792}, {419.528, 595.276}};
    const QRectF onPage2(500, 400, 150, 50);
    PdfViewerParams params = processParams();
    QList<int> overlaysAsked;
    QPointer<QWidget> field;
    params.callbacks.pageOverlays = [&](const PdfPageInfo& page) {
        overlaysAsked << page.number;
        QList<PdfPageOverlay> overlays;
        if (page.number == 2) {
            field = new QWidget;
            overlays << PdfPageOverlay{field, [&] { return onPage2; }, {}};
        }
        return overlays;
    };
    auto viewer = std::make_unique<PdfViewer>(fixture("mixed-page-sizes.pdf"), params);
    viewer->resize(1000, 700);
    viewer->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->isLaidOut(); }, 20000));
    // Page 1 is shown before the other sizes are known (when the check sees it so early) and keeps its
    // height on the view; across, the document wider by its landscape pages is centred anew.
    const bool early = !viewer->isReady();
    const auto page1 = [&] { return viewer->transformation().mapRect(viewer->pageRect(1)); };
    const QRectF page1Early = page1();
    if (early) {
        EXPECT_EQ(viewer->document(), nullptr);
        EXPECT_TRUE(overlaysAsked.isEmpty());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->isReady(); }, 20000));
    EXPECT_NEAR(page1().top(), page1Early.top(), 0.01) << "shown early: " << early;
    ASSERT_EQ(viewer->pageCount(), sizes.size());
    for (int page = 1; page <= sizes.size(); ++page) {
        EXPECT_NEAR(viewer->pageRect(page).width(), sizes[page - 1].width(), 0.001) << page;
        EXPECT_NEAR(viewer->pageRect(page).height(), sizes[page - 1].height(), 0.001) << page;
        EXPECT_EQ(viewer->document()->page(page)->size, viewer->pageRect(page).size()) << page;
        if (page > 1) {
            EXPECT_NEAR(viewer->pageRect(page).top(),
                        viewer->pageRect(page - 1).bottom() + viewer->params().pageMargin, 0.001)
                << page;
        }
    }
    // Going to the landscape page puts its top at the view's top, and the field on it where it was placed.
    viewer->goToPage(2);
    EXPECT_NEAR(viewer->visibleRect().top(), viewer->pageRect(2).top(), 0.01);
    EXPECT_EQ(viewer->currentPage(), 2);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->geometry(), viewer->transformation().mapRect(viewer->documentRect(2, onPage2)).toRect());
    // Drawn at its own size: the field's spot, right of where an upright A4 page would end, is page.
    const QImage image = drawn(*viewer);
    EXPECT_FALSE(
        isBackground(image, viewer->transformation().map(viewer->pageRect(2).topLeft() + QPointF(800, 500))));
}

TEST(PdfViewer, ADamagedFileReportsItsErrorAndRunsNoStep) {
    // Damaged from the start, and damaged on a page read after page 1 was shown.
    QByteArray badPage2 = fixture("minimal-1.4-classic-xref.pdf");
    badPage2.replace("/Kids [3 0 R] /Count 1", "/Kids [3 0 R 9 0 R] /Count 2");
    for (const QByteArray& bytes : {fixture("truncated.pdf"), badPage2}) {
        QString code;
        bool ready = false, ran = false;
        PdfViewerParams params = processParams();
        params.callbacks.onLoadFailed = [&](const CodedException& e) { code = e.code(); };
        params.callbacks.onReady = [&](PdfViewerController&) { ready = true; };
        auto viewer = std::make_unique<PdfViewer>(bytes, params);
        viewer->resize(800, 600);
        viewer->show();
        viewer->runWhenLoaded([&](const PdfDocumentInfo&) { ran = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->isReady() || viewer->hasFailed(); }, 20000));
        EXPECT_TRUE(viewer->hasFailed());
        EXPECT_FALSE(viewer->isLaidOut());
        EXPECT_EQ(code, "PDF.DAMAGED");
        EXPECT_FALSE(ready);
        EXPECT_FALSE(ran);
        EXPECT_EQ(viewer->pageCount(), 0);
        EXPECT_EQ(viewer->cache().keys().size(), 0);
        viewer->grab();
    }
}

TEST(PdfViewer, ClosingWithWorkPendingDeliversNothing) {
    // Closed before the document is open: no ready, no waiting step.
    bool reached = false;
    PdfViewerParams params = processParams();
    params.callbacks.onReady = [&](PdfViewerController&) { reached = true; };
    params.callbacks.onLoadFailed = [&](const CodedException&) { reached = true; };
    auto early = std::make_unique<PdfViewer>(fixture("pages-300.pdf"), params);
    early->runWhenLoaded([&](const PdfDocumentInfo&) { reached = true; });
    early.reset();
    waitForEngine();
    EXPECT_FALSE(reached);

    // Closed with page 1 shown and the other pages' sizes still being read (when the check sees it so
    // early): no ready either.
    auto shownEarly = std::make_unique<PdfViewer>(fixture("pages-300.pdf"), params);
    shownEarly->resize(800, 600);
    shownEarly->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownEarly->isLaidOut(); }, 20000));
    if (!shownEarly->isReady()) {
        shownEarly.reset();
        waitForEngine();
        EXPECT_FALSE(reached);
    }

    // Closed with drawings and a thumbnail on their way.
    auto viewer = shownViewer("pages-300.pdf");
    viewer->setZoom(4, QPointF(300, 400));
    viewer->grab();
    ASSERT_GT(viewer->pendingRenders(), 0);
    QImage thumb(1, 1, QImage::Format_RGB32);
    auto thumbnail = [&]() -> QCoro::Task<> {
        auto drawing = viewer->thumbnail(7, QSize(100, 100));
        thumb = co_await std::move(drawing);
    };
    auto running = thumbnail();
    viewer.reset();
    waitForEngine();
    test::runTask(std::move(running));
    EXPECT_TRUE(thumb.isNull());
}

}  // namespace

namespace {

TEST(PdfViewer, FactoryViewerGoesWithItsLastOwnerOrItsParent) {
    PdfViewerWidgetFactory factory;
    std::shared_ptr<PdfViewerController> controller =
        factory.create(fixture("rotate-90.pdf"), processParams());
    QPointer<QWidget> widget = controller->widget();
    ASSERT_TRUE(qobject_cast<PdfViewer*>(widget.data()));
    controller.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return widget.isNull(); }, 5000));

    // A screen that deleted the widget with itself leaves the owner nothing to release twice.
    controller = factory.create(fixture("rotate-90.pdf"), processParams());
    auto* screen = new QWidget;
    controller->widget()->setParent(screen);
    delete screen;
    controller.reset();
    waitForEngine();
}

}  // namespace
