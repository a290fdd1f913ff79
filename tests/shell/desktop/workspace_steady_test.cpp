// The workspace stays where the person put it: a field added keeps the page's zoom and place, a document
// chosen low in the documents list keeps the list where it was scrolled to, and a window dragged across the
// narrow width shows the document at once in the new arrangement. Driven by the real pointer against the
// simulator; images under build/test-output/WorkspaceSteady.<test>/.
#include <QScrollArea>
#include <QScrollBar>

#include "core/pdf/pdf_viewer_controller.h"
#include "model/documents/standalone/vistra_handle.h"
#include "shell/desktop/workspace_desktop_support.h"
#include "standalone/documents/multidoc_service.h"
#include "workspace_screens/page/omni_body.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

class WorkspaceSteady : public test::WorkspaceDesktop {
protected:
    // The visible documents list's scroll area.
    QScrollArea* documentsList() const {
        for (QWidget* list : page->findChildren<QWidget*>(QStringLiteral("primePagine")))
            if (list->isVisible())
                if (auto* area = list->findChild<QScrollArea*>(); area && area->isVisible()) return area;
        return nullptr;
    }
    // The body of the current arrangement shows the selected document's viewer, and nothing covers it.
    bool showsTheDocument() const {
        auto* body = qobject_cast<OmniBody*>(page->layer(OmniLayer::body));
        const auto handle = MultidocService::instance().getHandle(DocumentsStack::instance().selectedIndex);
        auto* loading = qobject_cast<LoadingCenter*>(page->layer(OmniLayer::loadingCenter));
        return body && handle && handle->viewer() && body->shown() == handle->viewer() &&
               handle->viewer()->isVisible() && handle->viewer()->parentWidget() == body &&
               !(loading && loading->showing());
    }
    // The share of the body's pixels that are a page's white.
    double whiteInBody() {
        QWidget* body = page->layer(OmniLayer::body);
        const QImage image = rig.grab().copy(QRect(body->mapToGlobal(QPoint(0, 0)), body->size()));
        int white = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4) white += image.pixel(x, y) == qRgb(255, 255, 255);
        return double(white) / std::max(1, (image.height() / 4) * (image.width() / 4));
    }
    // Drags the window's width from `from` to `to` a few pixels at a time, as a hand on its edge does.
    void dragWidth(int from, int to) {
        const int step = to > from ? 4 : -4;
        for (int width = from; width != to; width += step) {
            app->resize(width, 760);
            rig.wait(16);
        }
        app->resize(to, 760);
        rig.sync();
    }
};

TEST_F(WorkspaceSteady, ThePageAndTheListsStayWhereThePersonPutThem) {
    start(false);
    ASSERT_NO_FATAL_FAILURE(showLogin());
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    QStringList paths{files.filePath(QStringLiteral("a-contract.pdf")),
                      files.filePath(QStringLiteral("b-offer.pdf"))};
    for (const char* name : {"c-order.pdf", "d-receipt.pdf", "e-letter.pdf"})
        paths << copyFixture(QStringLiteral("pdf/libreoffice-writer.pdf"), QString::fromLatin1(name));
    ASSERT_NO_FATAL_FAILURE(open(paths));
    const DocumentsStack& stack = DocumentsStack::instance();

    // A field added on a page scrolled down a little: the page keeps its zoom and its place.
    const auto viewer = MultidocService::instance().getVistraSelectedController();
    rig.moveTo(page->layer(OmniLayer::body));
    for (int turn = 0; turn < 10 && viewer->visibleRect().top() <= 0; ++turn) {
        rig.wheel(-1);
        rig.wait(300);
    }
    const double zoom = viewer->zoom();
    const QRectF place = viewer->visibleRect();
    ASSERT_GT(place.top(), 0);
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.addfield")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return FieldsService::instance().numSigningFieldsPades() == 1; }, 5000));
    ASSERT_NO_FATAL_FAILURE(settled());
    EXPECT_DOUBLE_EQ(viewer->zoom(), zoom);
    EXPECT_EQ(viewer->visibleRect(), place);
    rig.shot(QStringLiteral("01-field-added"));

    // The documents list scrolled to its end, its last document chosen: the list stays there.
    QScrollArea* list = documentsList();
    ASSERT_TRUE(list);
    rig.moveTo(list);
    for (int turn = 0; turn < 30 && list->verticalScrollBar()->value() < list->verticalScrollBar()->maximum();
         ++turn)
        rig.wheel(-3);
    const int scrolled = list->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    const QString last = stack.get(stack.numDoc() - 1)->key;
    QWidget* card = visible(QStringLiteral("firstPage:") + last);
    ASSERT_TRUE(card);
    rig.click(card);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stack.selectedKey == last; }, 5000));
    ASSERT_NO_FATAL_FAILURE(settled());
    ASSERT_TRUE(documentsList());
    EXPECT_EQ(documentsList()->verticalScrollBar()->value(), scrolled);
    rig.shot(QStringLiteral("02-last-document-chosen"));

    // The window dragged narrower than 576 pixels and back: each arrangement shows the page at once.
    const int wide = app->width();
    dragWidth(wide, 540);
    EXPECT_EQ(page->arrangement(), OmniArrangement::smallOmni);
    EXPECT_TRUE(showsTheDocument());
    EXPECT_GT(whiteInBody(), 0.3);
    rig.shot(QStringLiteral("03-narrow-at-once"));
    rig.wait(1500);
    EXPECT_TRUE(showsTheDocument());
    dragWidth(540, 700);
    EXPECT_NE(page->arrangement(), OmniArrangement::smallOmni);
    EXPECT_TRUE(showsTheDocument());
    EXPECT_GT(whiteInBody(), 0.3);
    rig.shot(QStringLiteral("04-wide-again-at-once"));
    dragWidth(700, 540);
    EXPECT_TRUE(showsTheDocument());
    rig.shot(QStringLiteral("05-narrow-again"));
}

}  // namespace
