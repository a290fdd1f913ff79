// The workspace's document area offscreen: the drop zone (drops of local files, the click that asks for the
// picker, both ignored during the tour), the loading box's count, and what the area shows for the selection.
#include "workspace_screens/page/omni_body.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "support/documents_test_support.h"
#include "viewkit/widgets/my_text.h"
#include "workspace_model/state/omni_onboarding.h"
#include "workspace_screens/workspace_view_support.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

using test::RecordingOmniBloc;

// Fake viewers that have a widget to show.
class ViewerWithWidget : public test::FakePdfViewerController {
public:
    using FakePdfViewerController::FakePdfViewerController;
    // The label stays owned by this fake while the document area borrows the pointer and makes
    // itself its parent. Qt deletes children along with their parent, so the area has to let go of
    // the label before it is destroyed, or the label would be deleted twice.
    QWidget* widget() override { return view.get(); }
    std::unique_ptr<QLabel> view = std::make_unique<QLabel>(QStringLiteral("viewer"));
};
// A factory whose viewers load by themselves one turn of the event loop after they are made, so
// tests using it have to run the loop before they read what was rendered.
class WidgetViewerFactory : public PdfViewerFactory {
public:
    std::shared_ptr<PdfViewerController> create(const QByteArray&, PdfViewerParams params) override {
        auto viewer = std::make_shared<ViewerWithWidget>(std::move(params));
        made << viewer;
        // The timer holds a weak pointer, so a pending load does not keep a viewer alive; if the
        // viewer is gone by then, the callback does nothing. The zero delay lets create() return
        // first, so the caller already has its viewer when load() runs.
        const std::weak_ptr<ViewerWithWidget> weak = viewer;
        QTimer::singleShot(0, [weak] {
            if (const auto alive = weak.lock()) alive->load();
        });
        return viewer;
    }
    // Strong references: the viewers, and the labels they own, live at least as long as the
    // factory.
    QList<std::shared_ptr<ViewerWithWidget>> made;
};

class OmniBodyTest : public test::DocumentsTest {
protected:
    // Runs the event loop for 20 ms, so that posted events and layouts are done before a check.
    // The checks that nothing was sent need it too, or they would pass before a late event had its
    // chance.
    static void settle() { QTest::qWait(20); }
    static void shoot(QWidget& widget, const QString& name) {
        widget.grab().save(test::testOutputDir(QStringLiteral("workspace_omni_body")) + QLatin1Char('/') +
                           name + QStringLiteral(".png"));
    }
    // A drag of these URLs entered, then dropped, on the widget's centre.
    static bool drop(QWidget& target, const QList<QUrl>& urls, const QString& text = QString()) {
        // The events keep just a pointer to this data. It can live on the stack because
        // sendEvent() delivers before it returns.
        QMimeData mime;
        if (!urls.isEmpty()) mime.setUrls(urls);
        if (!text.isEmpty()) mime.setText(text);
        const QPointF centre = QRectF(target.rect()).center();
        // The enter has to come first: QApplication hands a drop to the widget that accepted the
        // enter before it.
        QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &enter);
        QDropEvent dropped(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &dropped);
        // Both steps have to be accepted, so a zone that takes the enter but refuses the drop
        // counts as a refusal.
        return enter.isAccepted() && dropped.isAccepted();
    }

    // Stands in for the controller: the views send their events to it, received() picks them out
    // by type, and push() feeds states back to the views.
    std::shared_ptr<RecordingOmniBloc> bloc = std::make_shared<RecordingOmniBloc>();
};

}  // namespace

TEST_F(OmniBodyTest, DropZoneSendsDroppedLocalFilesAndClicksUnlessTheTourRuns) {
    const QString a = file(QStringLiteral("a.pdf"), pdf());
    const QString b = file(QStringLiteral("b.pdf"), pdf());
    struct Row {
        const char* what;
        QList<QUrl> urls;
        QString text;
        bool tour;
        // This also gives the expected answer of drop(): an empty list means that the drag is
        // refused as well.
        QStringList expected;  // the files of the one drop sent; none: nothing sent
    } rows[] = {
        {"two local files", {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}, {}, false, {a, b}},
        {"a remote address and a file",
         {QUrl(QStringLiteral("https://example.test/c.pdf")), QUrl::fromLocalFile(b)},
         {},
         false,
         {b}},
        {"text without file", {}, QStringLiteral("some text"), false, {}},
        {"only a remote address", {QUrl(QStringLiteral("https://example.test/c.pdf"))}, {}, false, {}},
        {"during the tour", {QUrl::fromLocalFile(a)}, {}, true, {}},
    };
    OmniDrag zone(bloc, MyScreenMediaType::lg);
    zone.resize(800, 600);
    zone.show();
    for (const Row& row : rows) {
        // One zone serves all the rows, so the record is emptied and the tour flag set anew for
        // each; otherwise the drop of an earlier row would be counted again.
        bloc->events.clear();
        OmniOnboarding::active = row.tour;
        EXPECT_EQ(drop(zone, row.urls, row.text), !row.expected.isEmpty()) << row.what;
        settle();
        const auto drops = bloc->received<OnDragEvent>();
        if (row.expected.isEmpty()) {
            // Looks at events of all types, so a refused drop may not turn into some other request
            // either.
            EXPECT_TRUE(bloc->events.isEmpty()) << row.what;
        } else {
            ASSERT_EQ(drops.size(), 1) << row.what;
            EXPECT_EQ(drops.front()->details.files, row.expected) << row.what;
        }
    }
    // A click on the dashed box asks for the picker, except during the tour.
    bloc->events.clear();
    // The ignored click comes first and the record is not emptied before the second one, so the
    // single upload event counted below covers both clicks.
    OmniOnboarding::active = true;
    QTest::mouseClick(zone.innerBox(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(bloc->events.isEmpty());
    OmniOnboarding::active = false;
    QTest::mouseClick(zone.innerBox(), Qt::LeftButton);
    settle();
    EXPECT_EQ(bloc->received<OnUploadEvent>().size(), 1);
    EXPECT_EQ(zone.innerBox()->height(), 200);
    EXPECT_EQ(zone.innerBox()->geometry().left(), 20);
    EXPECT_EQ(zone.text()->text(), LocaleService::translate(QStringLiteral("body.drag.documents")));
    shoot(zone, QStringLiteral("drop-zone-wide"));
}

TEST_F(OmniBodyTest, NarrowDropZoneHasItsOwnTextAndMargin) {
    OmniDrag zone(bloc, MyScreenMediaType::xs);
    zone.resize(400, 600);
    zone.show();
    settle();
    EXPECT_EQ(zone.text()->text(), LocaleService::translate(QStringLiteral("body.drag.documents.mobile")));
    EXPECT_EQ(zone.innerBox()->geometry().left(), 45);
    // The margin of 45 applies on both sides: 400 - 2 * 45 leaves 310 for the box.
    EXPECT_EQ(zone.innerBox()->width(), 400 - 90);
    shoot(zone, QStringLiteral("drop-zone-narrow"));
}

TEST_F(OmniBodyTest, LoadingBoxCountsRenderedDocumentsWhileTheControllerWaits) {
    // Viewers now wait for an explicit load(), which lets the test hold the count at one rendered
    // document out of two.
    viewers->loadAtOnce = false;
    add(QStringLiteral("one.pdf"), pdf());
    add(QStringLiteral("two.pdf"), pdf());
    test::runTask(service().createPdfHandles());
    ASSERT_EQ(viewers->made.size(), 2);
    viewers->made.front()->load();
    ASSERT_TRUE(QTest::qWaitFor([] { return DocumentsStack::instance().numRenderedDoc() == 1; }, 5000));

    LoadingCenter center(bloc);
    center.resize(796, 696);
    center.show();
    settle();
    // One document is still unrendered here, yet the box stays hidden: the controller's state
    // decides, not the count.
    EXPECT_FALSE(center.showing());
    bloc->push<omni::LoadingState>();
    settle();
    EXPECT_TRUE(center.showing());
    // Rendered documents, then the documents added; the placeholder is not in the total.
    EXPECT_EQ(center.countText(), QStringLiteral("1 / 2"));
    EXPECT_EQ(center.box()->size(), QSize(250, 250));
    EXPECT_EQ(center.box()->geometry().center(), center.rect().center());
    shoot(center, QStringLiteral("loading-box"));
    // Any other state hides it, also one that waits under another name.
    bloc->push<omni::LoadedState>();
    settle();
    EXPECT_FALSE(center.showing());
    bloc->push<omni::LoadingState>();
    // Pushed without a pause after the loading state, so the box has to follow the later of the
    // two.
    bloc->push<omni::FieldsUpdableState>();
    settle();
    EXPECT_FALSE(center.showing());
}

TEST_F(OmniBodyTest, AreaShowsTheDropZoneTheSelectedViewerOrNothingAndSendsOneInit) {
    // Only the placeholder: the drop zone; after the first layout one waiting init, not again.
    {
        OmniBody body(bloc, MyScreenMediaType::lg);
        body.resize(796, 696);
        body.show();
        settle();
        EXPECT_EQ(body.shown(), body.dropZone());
        EXPECT_EQ(body.dropZone()->geometry(), body.rect());
        // Hiding and showing again gives the area a second chance to send its init; the count
        // below has to stay at one.
        body.hide();
        body.show();
        settle();
        const auto inits = bloc->received<OnInitEvent>();
        ASSERT_EQ(inits.size(), 1);
        EXPECT_EQ(inits.front()->status, UploadingStatusType::waiting);
    }

    auto withWidgets = std::make_shared<WidgetViewerFactory>();
    // Installed before createPdfHandles(), so that the viewers made there have a widget to show.
    PdfViewerFactory::install(withWidgets);
    const auto one = add(QStringLiteral("one.pdf"), pdf());
    add(QStringLiteral("two.pdf"), pdf());
    test::runTask(service().createPdfHandles());
    // The factory loads its viewers from timers, so the loop has to run until no document is left
    // to render.
    ASSERT_TRUE(QTest::qWaitFor([] { return DocumentsStack::instance().numToRenderDoc() <= 0; }, 5000));
    QWidget* viewerOfOne = one->vistraHandle()->viewer();
    ASSERT_NE(viewerOfOne, nullptr);
    {
        // Documents open but the placeholder selected: nothing, not the drop zone.
        service().setDocSelected(0);
        OmniBody body(bloc, MyScreenMediaType::lg);
        body.resize(796, 696);
        body.show();
        settle();
        EXPECT_EQ(body.shown(), nullptr);
        EXPECT_TRUE(body.dropZone()->isHidden());
        // The selected document's viewer fills the area; a removal or layout change shows the new selection.
        service().setDocSelected(one->index);
        // The selection is changed before the state is pushed, so the area finds the new index
        // when it reacts.
        bloc->push<omni::DocRemoveState>();
        settle();
        EXPECT_EQ(body.shown(), viewerOfOne);
        EXPECT_EQ(viewerOfOne->parentWidget(), &body);
        EXPECT_EQ(viewerOfOne->geometry(), body.rect());
        shoot(body, QStringLiteral("selected-viewer"));
    }
    // The viewer goes back to its document when the area goes.
    EXPECT_EQ(viewerOfOne->parentWidget(), nullptr);
    // Puts the fixture's own factory back, since install() replaced it.
    PdfViewerFactory::install(viewers);
}
