// The PDF engine draws the appearance of a signature the program wrote inside the field's rectangle on
// pages of every rotation; the unsigned page has none of its colour there.
#include <gtest/gtest.h>

#include "core/pdf/pdf_engine.h"
#include "signatures/pdf/pdf_signature_writer.h"
#include "support/signing_test_support.h"

using namespace velmora;

namespace {

// Pixels of the rectangle (page units as shown) in the green of the test appearance.
int greenIn(const QImage& image, const QRectF& rect, double scale) {
    const QRect area = QRectF(rect.topLeft() * scale, rect.size() * scale).toRect().adjusted(2, 2, -2, -2);
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.green() > 150 && c.red() < 80 && c.blue() < 80) ++ink;
        }
    return ink;
}

TEST(PdfEngineSignedRender, SignatureAppearanceIsDrawnInsideItsRectangleOnEveryRotation) {
    static test::TestSigner signer;
    const QString out = test::testOutputDir(QStringLiteral("pdf_engine_signed_render"));
    const QRectF field(100, 200, 150, 45);
    const struct {
        const char* file;
        int page;
    } cases[] = {{"minimal-1.4-classic-xref.pdf", 1},
                 {"rotate-90.pdf", 1},
                 {"rotate-180.pdf", 2},
                 {"rotate-270.pdf", 1},
                 {"inherited-rotate.pdf", 3}};
    for (const auto& c : cases) {
        const QByteArray input = test::readFile(test::fixturePath(QStringLiteral("pdf/") + c.file));
        const auto unsignedDoc = test::runTask(PdfEngine::instance().open(input));
        const int rotation = unsignedDoc->info()->pages[c.page - 1].rotation;

        PdfSignatureRequest request;
        request.pageIndex = c.page - 1;
        request.rotation = rotation;
        request.fieldName = QStringLiteral("Signature1");
        request.image = test::asymmetricImage();
        request.x = field.x();
        request.y = field.y();
        request.w = field.width();
        request.h = field.height();
        request.signedName = QStringLiteral("Mario Rossi");
        request.signingTime = QDateTime::currentDateTime();
        PreparedPdfSignature prepared = PdfSignatureWriter::prepare(input, request);
        const QByteArray cms = signer.sign(prepared.digest);
        const QByteArray signedPdf = PdfSignatureWriter::embed(std::move(prepared), cms);

        const auto doc = test::runTask(PdfEngine::instance().open(signedPdf));
        const QString label =
            QStringLiteral("%1-page%2").arg(QString::fromLatin1(c.file).chopped(4)).arg(c.page);
        for (double scale : {1.0, 2.0}) {
            const QImage shown = test::runTask(doc->render(PdfRenderRequest(c.page, scale)));
            shown.save(out + QStringLiteral("/%1-x%2.png").arg(label).arg(scale));
            // The appearance's green quarter fills a quarter of the field, minus the edges left out.
            EXPECT_GT(greenIn(shown, field, scale), field.width() * field.height() * scale * scale / 8)
                << label.toStdString() << " rotation " << rotation << " scale " << scale;
        }
        const QImage before = test::runTask(unsignedDoc->render(PdfRenderRequest(c.page)));
        EXPECT_EQ(greenIn(before, field, 1), 0) << label.toStdString();
    }
}

}  // namespace
