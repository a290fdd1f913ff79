// A filled form signed in the workspace on the desktop rig (a real X pointer and keys), against the
// simulator: a word processor's export whose text field holds a value and whose combo box has a choice, both
// with appearances that show no value, the form asking viewers to draw its fields anew. The window shows the
// values; the saved copy draws each field as the window showed it, and MuPDF and Ghostscript draw the values
// too. Images under build/test-output/WorkspaceForm.<test>/.
#include <QFile>
#include <QPushButton>

#include "model/documents/standalone/vistra_handle.h"
#include "shell/desktop/workspace_desktop_support.h"
#include "support/form_fields_drawn.h"
#include "viewkit/pdf_viewer/pdf_viewer.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

class WorkspaceForm : public test::WorkspaceDesktop {
protected:
    // The viewer of the selected document, once it has drawn what it shows.
    void waitDrawn(PdfViewer*& viewer) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                viewer = selectedViewer();
                return viewer && viewer->isVisible() && viewer->isReady() && viewer->pendingRenders() == 0;
            },
            20000));
    }
    // Page units of the viewer's first page to the window's pixels.
    QTransform pageToWindowOf(PdfViewer* viewer) const {
        const QPoint view = viewer->viewport()->mapTo(app.get(), QPoint(0, 0));
        return QTransform::fromTranslate(viewer->pageRect(1).left(), viewer->pageRect(1).top()) *
               viewer->transformation() * QTransform::fromTranslate(view.x(), view.y());
    }
};

TEST_F(WorkspaceForm, ASignedFormDrawsItsFieldsAsTheWindowShowedThem) {
    start(false);
    ASSERT_NO_FATAL_FAILURE(showLogin());
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    const QString input =
        copyFixture(QStringLiteral("forms/libreoffice-form.pdf"), QStringLiteral("modulo.pdf"));
    ASSERT_NO_FATAL_FAILURE(open({input}));
    PdfViewer* viewer = nullptr;
    ASSERT_NO_FATAL_FAILURE(waitDrawn(viewer));
    ASSERT_NO_FATAL_FAILURE(settled());
    rig.parkPointer();
    rig.wait(300);
    // The form as the person sees it, before anything is placed on it.
    const QImage window = rig.grab(app.get());
    rig.shot(QStringLiteral("01-form-shown"));
    const QTransform pageToWindow = pageToWindowOf(viewer);
    const std::vector<QRectF> boxes = test::widgetBoxesOnPage(test::readFile(input), 841.89);
    ASSERT_EQ(boxes.size(), 2u);

    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.addfield")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return FieldsService::instance().numSigningFieldsPades() == 1; }, 5000));
    ASSERT_NO_FATAL_FAILURE(settled());
    rig.parkPointer();
    rig.shot(QStringLiteral("02-field-placed"));
    const QString target = saved.filePath(QStringLiteral("modulo-signed.pdf"));
    dialogs.answer(target);
    ASSERT_NO_FATAL_FAILURE(confirmWithCode());
    ASSERT_NO_FATAL_FAILURE(test::waitRunEnded(*page));
    rig.parkPointer();
    rig.shot(QStringLiteral("03-run-ended"));
    ASSERT_NE(page->authentication()->shownStage(), AuthPanelStage::failed);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(target) && !shared::StoreService::instance().pendingSave; }, 10000));
    ASSERT_NO_FATAL_FAILURE(test::expectOneValidSignature(rig, target));
    ASSERT_NO_FATAL_FAILURE(settled());
    ASSERT_NO_FATAL_FAILURE(waitDrawn(viewer));
    rig.parkPointer();
    rig.wait(500);
    rig.shot(QStringLiteral("04-saved-copy-shown"));
    // The window now shows the saved copy: its fields as it showed them before the signature.
    test::expectWindowShowsFieldsAlike(window, pageToWindow, rig.grab(app.get()), pageToWindowOf(viewer),
                                       boxes);
    test::expectFieldsDrawnAsShown(window, pageToWindow, boxes, test::readFile(target), rig.outputDir());
}

}  // namespace
