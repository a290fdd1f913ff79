// A case whose document is megabytes, over a link of 128 KiB/s (about 1 Mbit/s) each way, on the desktop
// rig: the document loads however long it takes while its bytes move, the screens that wait for it say it
// is still moving, it signs, and goes back with the case, each put once. Images under
// build/test-output/<Suite>.<Test>/.
#include <gtest/gtest.h>

#include <QDir>
#include <QRandomGenerator>
#include <QTest>

#include "core/settings/environment_properties.h"
#include "process_screens/desktop/process_desktop_fixture.h"
#include "support/signing_test_support.h"
#include "support/throttling_proxy.h"

using namespace velmora;
using namespace velmora::process;

namespace {

const QString kDocPut = QStringLiteral("/api/v2/external/case/doc/put");
const QString kCasePut = QStringLiteral("/api/v2/external/case/put");
const QString kSign = QStringLiteral("/api/v2/signature/sign/cades");

// A one-page PDF of about 4 MB: the page draws an image of noise, which nothing compresses.
QByteArray fourMegabytePdf() {
    constexpr int kWidth = 1024;
    constexpr int kHeight = 1365;
    QByteArray pixels(qsizetype(kWidth) * kHeight * 3, Qt::Uninitialized);
    QRandomGenerator noise(78);
    for (char& byte : pixels) byte = char(noise.bounded(256));
    QByteArray pdf = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    std::vector<qsizetype> offsets;
    const auto object = [&](const QByteArray& body) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    };
    const QByteArray drawing = "q 495 0 0 660 50 100 cm /Im1 Do Q BT /F1 20 Tf 50 790 Td (Contratto) Tj ET";
    object("<</Type/Catalog/Pages 2 0 R>>");
    object("<</Type/Pages/Kids[3 0 R]/Count 1>>");
    object(
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>"
        "/XObject<</Im1 6 0 R>>>>>>");
    object("<</Length " + QByteArray::number(drawing.size()) + ">>\nstream\n" + drawing + "\nendstream");
    object("<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>");
    object("<</Type/XObject/Subtype/Image/Width " + QByteArray::number(kWidth) + "/Height " +
           QByteArray::number(kHeight) + "/ColorSpace/DeviceRGB/BitsPerComponent 8/Length " +
           QByteArray::number(pixels.size()) + ">>\nstream\n" + pixels + "\nendstream");
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(qsizetype(offsets.size()) + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<</Size " + QByteArray::number(qsizetype(offsets.size()) + 1) +
           "/Root 1 0 R>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The text of `key` up to its first parameter: how a line of that key begins.
QString headOf(const QString& key) {
    return LocaleService::translate(key).section(QStringLiteral("%1"), 0, 0);
}

class ProcessSlowLink : public test::ProcessDesktop {
protected:
    // The simulator of the suite serves the case "case-big-1" for the launch code "LC-BIG-1".
    static void SetUpTestSuite() {
        ProcessDesktop::SetUpTestSuite();
        sim->addCase(QStringLiteral("LC-BIG-1"), QStringLiteral("case-big-1"),
                     {{QStringLiteral("contratto.pdf"), fourMegabytePdf()}});
    }

    // Every call of the platform goes through `hop` from here on.
    static void routeThrough(const test::ThrottlingProxy& hop) {
        EnvironmentProperties::instance().platformDefault = hop.base();
        calvixHost = hop.base();
        CalvixConfig::resetForTests();
    }
};

}  // namespace

// LC-BIG-1, a qualified signature on a document of 4 MB (5.6 MB of Base64 each way), every platform call
// through a hop of 128 KiB/s each way: the download and the put each take some 45 s, longer than the 25 s a
// call without such a body is given, and each goes on while its bytes move. Meanwhile the page's busy
// panel says the document is still arriving, and the completion dialog that it is still being sent, each
// with the megabytes so far. The case loads and shows its document, the document signs, and the document
// and the case go back once each; the platform keeps the document with one valid signature.
TEST_F(ProcessSlowLink, ACaseOfAFourMegabyteDocumentLoadsAndReturnsAt128KiBPerSecond) {
    test::ThrottlingProxy hop(sim->port(),
                              {.upBytesPerSecond = 128 * 1024, .downBytesPerSecond = 128 * 1024});
    ASSERT_TRUE(hop.listening());
    routeThrough(hop);
    test::engageProcessLaunch(QStringLiteral("LC-BIG-1"));
    test::FakeFileDialogs dialogs;
    const QString folder = answerSignedFolder(dialogs);
    SigningPage page;
    rig.show(&page, QSize(1200, 800));
    const GlobalSigningState& board = GlobalSigningState::instance();
    // The document is on its way, and the body's busy panel says so.
    BusyPanel* busy = page.bodyOverlay()->panel();
    const QString arriving = headOf(QStringLiteral("v3.transfer.arriving.of"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return busy->isVisible() && busy->text().contains(arriving) && busy->text().contains(" MB"); },
        60000))
        << busy->text().toStdString() << '\n'
        << lines.filter("SEVERE").join('\n').toStdString();
    rig.wait(3000);
    rig.shot("01-document-arriving");
    // Under the count of the documents drawn.
    EXPECT_TRUE(busy->text().section(QLatin1Char('\n'), 1).startsWith(arriving))
        << busy->text().toStdString();
    EXPECT_TRUE(busy->text().endsWith(QStringLiteral(" MB"))) << busy->text().toStdString();
    ASSERT_NO_FATAL_FAILURE(test::waitCaseShown(page, 120000, lines));
    rig.wait(300);
    rig.shot("02-case-shown");

    sim->clearRequests();
    ASSERT_NO_FATAL_FAILURE(test::confirmAndComplete(this, page, rig));
    SigningComplete* dialog = page.completeDialog();
    ASSERT_NO_FATAL_FAILURE(typeQesCredentials(dialog));
    rig.press(Qt::Key_Return);
    // The signed document is on its way back, and the dialog says so under its progress bar.
    const QString leaving = headOf(QStringLiteral("v3.transfer.leaving"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return dialog->transferNote()->isVisible() && dialog->transferNote()->text().startsWith(leaving);
        },
        90000))
        << lines.filter("SEVERE").join('\n').toStdString();
    rig.wait(5000);
    rig.shot("03-document-going-back");
    EXPECT_EQ(dialog->status(), CompleteStatusType::processing);
    EXPECT_TRUE(dialog->transferNote()->text().startsWith(leaving))
        << dialog->transferNote()->text().toStdString();
    EXPECT_EQ(sim->requestsTo(kSign), 1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return (board.completeStatus == CompleteStatusType::completed &&
                    dialog->resultView()->isVisible()) ||
                   dialog->status() == CompleteStatusType::failure;
        },
        150000))
        << lines.filter("SEVERE").join('\n').toStdString();
    rig.wait(300);
    rig.shot("04-returned");
    // Nothing moves any more: the dialog says nothing of it.
    EXPECT_FALSE(dialog->transferNote()->isVisible());
    ASSERT_EQ(board.completeStatus, CompleteStatusType::completed)
        << SignerBean::instance().session.errorCode.toStdString() << ' '
        << SignerBean::instance().session.errorMessage.toStdString();
    EXPECT_EQ(sim->requestsTo(kSign), 1);
    EXPECT_EQ(sim->requestsTo(kDocPut), 1);
    EXPECT_EQ(sim->requestsTo(kCasePut), 1);
    EXPECT_EQ(QDir(folder).entryList({"*.pdf"}, QDir::Files), QStringList{"contratto-signed.pdf"});
    const QString returned = sim->stateFolder() + "/platform/cases/case-big-1/returned/";
    const QStringList pdfs = QDir(returned).entryList({"*.pdf"}, QDir::Files);
    ASSERT_EQ(pdfs.size(), 1) << pdfs.join(' ').toStdString();
    const test::PdfsigReport verdicts = test::pdfsig(returned + pdfs[0]);
    ASSERT_EQ(verdicts.valid.size(), 1u) << verdicts.output.toStdString();
    EXPECT_TRUE(verdicts.valid[0]) << verdicts.output.toStdString();
}
