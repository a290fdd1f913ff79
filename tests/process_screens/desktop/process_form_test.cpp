// A filled form signed in the process interface on the desktop rig (a real X pointer and keys), against the
// simulator: the case's one document is a word processor's export whose text field holds a value and whose
// combo box has a choice, both with appearances that show no value, the form asking viewers to draw its
// fields anew. The page shows the values; the document the platform receives back draws each field as the
// window showed it, and MuPDF and Ghostscript draw the values too. Images under
// build/test-output/ProcessForm.<test>/.
#include <QDir>

#include "process_screens/desktop/process_desktop_fixture.h"
#include "support/form_fields_drawn.h"
#include "support/signing_test_support.h"
#include "viewkit/pdf_viewer/pdf_viewer.h"

using namespace velmora;
using namespace velmora::process;

namespace {

const QString kForm = QStringLiteral("forms/libreoffice-form.pdf");

class ProcessForm : public test::ProcessDesktop {
protected:
    // The viewer of the selected document, once it has drawn what it shows.
    static void waitDrawn(PdfViewer*& viewer) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                viewer = test::selectedCaseViewer();
                return viewer && viewer->isVisible() && viewer->isReady() && viewer->pendingRenders() == 0;
            },
            20000));
    }
    // Page units of the viewer's first page to the pixels of `window`.
    static QTransform pageToWindowOf(PdfViewer* viewer, QWidget* window) {
        const QPoint view = viewer->viewport()->mapTo(window, QPoint(0, 0));
        return QTransform::fromTranslate(viewer->pageRect(1).left(), viewer->pageRect(1).top()) *
               viewer->transformation() * QTransform::fromTranslate(view.x(), view.y());
    }
    // LC-FORM-1: the form, with the signer's field on it.
    static void SetUpTestSuite() {
        ProcessDesktop::SetUpTestSuite();
        sim->addCase(QStringLiteral("LC-FORM-1"), QStringLiteral("case-form-1"),
                     {{QStringLiteral("modulo.pdf"), test::readFile(test::fixturePath(kForm))}});
    }
};

TEST_F(ProcessForm, TheReturnedFormDrawsItsFieldsAsTheWindowShowedThem) {
    test::FakeFileDialogs dialogs;
    answerSignedFolder(dialogs);
    SigningPage page;
    ASSERT_NO_FATAL_FAILURE(openCaseOf(page, QStringLiteral("LC-FORM-1"), QSize(1200, 800)));
    PdfViewer* viewer = nullptr;
    ASSERT_NO_FATAL_FAILURE(waitDrawn(viewer));
    rig.parkPointer();
    rig.wait(500);
    // The form as the signer sees it.
    const QImage window = rig.grab(&page);
    rig.shot("01-form-shown");
    const QTransform pageToWindow = pageToWindowOf(viewer, &page);
    const std::vector<QRectF> boxes =
        test::widgetBoxesOnPage(test::readFile(test::fixturePath(kForm)), 841.89);
    ASSERT_EQ(boxes.size(), 2u);

    ASSERT_NO_FATAL_FAILURE(test::confirmAndComplete(this, page, rig));
    SigningComplete* dialog = page.completeDialog();
    ASSERT_NO_FATAL_FAILURE(signInDialog(dialog));
    rig.wait(300);
    rig.shot("02-signed-and-returned");
    EXPECT_TRUE(SignerBean::instance().session.success)
        << SignerBean::instance().session.errorCode.toStdString();
    const QString returned = sim->stateFolder() + "/platform/cases/case-form-1/returned/";
    const QStringList pdfs = QDir(returned).entryList({"*.pdf"}, QDir::Files);
    ASSERT_EQ(pdfs.size(), 1) << pdfs.join(' ').toStdString();
    const test::PdfsigReport verdicts = test::pdfsig(returned + pdfs[0]);
    EXPECT_EQ(verdicts.valid, std::vector<bool>{true}) << verdicts.output.toStdString();
    QFile::remove(rig.outputDir() + "/returned.pdf");
    QFile::copy(returned + pdfs[0], rig.outputDir() + "/returned.pdf");
    test::expectFieldsDrawnAsShown(window, pageToWindow, boxes, test::readFile(returned + pdfs[0]),
                                   rig.outputDir());

    // Closed, the dialog leaves the page showing the signed form: its fields as it showed them before.
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000));
    ASSERT_NO_FATAL_FAILURE(waitDrawn(viewer));
    rig.parkPointer();
    rig.wait(500);
    rig.shot("03-signed-form-shown");
    test::expectWindowShowsFieldsAlike(window, pageToWindow, rig.grab(&page), pageToWindowOf(viewer, &page),
                                       boxes);
}

}  // namespace
