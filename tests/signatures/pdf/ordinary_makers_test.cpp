// The PDFs of ordinary makers, which read one way, are signed: the writer's check refuses none of them. A
// check made stricter for files viewers may read more than one way (object streams, hybrid sections,
// linearized files, incremental updates, earlier signatures) must not take these with them.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "signatures/embedding/pades_update_check.h"
#include "signatures/pdf/pdf_signature_writer.h"
#include "support/pades_integrity.h"
#include "support/pdf_renderers.h"
#include "support/signing_test_support.h"

using namespace velmora;

namespace {

TEST(PAdESUpdateCheckOrdinaryMakers, RefusesNone) {
    const char* const files[] = {
        // Unsigned: a word processor (also as PDF/A), a PDF printer, cairo, a hand-written classic table.
        "pdf/libreoffice-writer.pdf",
        "pdf/libreoffice-writer-pdfa2b.pdf",
        "pdf/ghostscript-ps2pdf.pdf",
        "pdf/cairo.pdf",
        "p7m/doc.pdf",
        "pdf/minimal-1.4-classic-xref.pdf",
        // qpdf's object streams with a cross-reference stream, and its linearized file; an incremental
        // update;
        // page trees that turn, crop and size their pages, and one of 300 pages; an empty signature field.
        "pdf/qpdf-objstm-xrefstream.pdf",
        "pdf/qpdf-linearized.pdf",
        "pdf/incremental-2-revisions-unsigned.pdf",
        "pdf/inherited-rotate.pdf",
        "pdf/rotate-90.pdf",
        "pdf/rotate-180.pdf",
        "pdf/rotate-270.pdf",
        "pdf/rotate-mixed-0-90-180-270.pdf",
        "pdf/mixed-page-sizes.pdf",
        "pdf/pages-300.pdf",
        "pdf/acroform-empty-sigfield.pdf",
        // A hybrid file (a table and the cross-reference stream beside it); a tagged word processor's
        // layout, whose full table lists the packed structure elements as free, and the same signed by
        // pdfsig.
        "external/pyhanko/minimal-hybrid-xref.pdf",
        "pdf/tagged-hybrid.pdf",
        "signed-pdf/tagged-hybrid-pdfsig.pdf",
        // A tagged invoice as a word processor exports it (a classic table, the structure tree beside the
        // page), and the same signed by pdfsig.
        "pdf/libreoffice-writer-tagged.pdf",
        "signed-pdf/libreoffice-writer-tagged-pdfsig.pdf",
        // Signed before by other tools: pdfsig (classic tables, a cross-reference stream, an existing field),
        // podofosign (visible, on a turned page, twice, ECDSA, expired and revoked signers, after a
        // cross-reference stream), our fixture maker, pyHanko, DSS (five signatures and a document
        // time-stamp).
        "signed-pdf/pdfsig-1sig.pdf",
        "signed-pdf/pdfsig-2sig.pdf",
        "signed-pdf/pdfsig-xrefstream.pdf",
        "signed-pdf/pdfsig-existing-field-etsi.pdf",
        "pdf/pdfsig-existing-field-etsi.pdf",
        "signed-pdf/podofosign-visible.pdf",
        "signed-pdf/podofosign-visible-rotate90.pdf",
        "signed-pdf/podofosign-2sig.pdf",
        "signed-pdf/podofosign-ecdsa.pdf",
        "signed-pdf/podofosign-expired-signer.pdf",
        "signed-pdf/podofosign-revoked-signer.pdf",
        "signed-pdf/podofosign-xrefstream.pdf",
        "pdf/podofosign-2sig.pdf",
        "pdf/podofosign-xrefstream.pdf",
        "signed-pdf/one-signed-one-unsigned.pdf",
        "signed-pdf/signed-page3.pdf",
        "signed-pdf/signed-rotate90.pdf",
        "signed-pdf/rsa-pss.pdf",
        "signed-pdf/two-signers.pdf",
        "external/pyhanko/minimal-two-fields-signed-twice.pdf",
        "external/pyhanko/minimal-signed-twice-both-created.pdf",
        "external/pyhanko/pades-lta-dss-indirect-arrs-test.pdf",
        "external/pyhanko/pades-with-old-style-signing-cert-attr.pdf",
        "external/pyhanko/pdf-sig-with-econtent.pdf",
        "external/pyhanko/sig-no-signed-attrs.pdf",
        "external/pyhanko/sig-with-ski-sid.pdf",
        "external/dss-pdf/doc-firmado-T.pdf",
        "external/dss-pdf/pkcs7.pdf",
        "external/dss-pdf/visual--rotate90_bottom-right-signed.pdf",
        "external/dss-pdf/pades-5-signatures-and-1-document-timestamp.pdf",
    };
    PAdESField field(1, PageRotation::none, QStringLiteral("Signature1"),
                     test::pngBytes(test::asymmetricImage()), 100, 200, 150, 45);
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const QByteArray input = test::readFile(test::fixturePath(QString::fromLatin1(file)));
        ASSERT_FALSE(input.isEmpty());
        const std::optional<PAdESRefusal> refusal = PAdESUpdateCheck::refusal(input, {field});
        EXPECT_FALSE(refusal) << refusal->cause.toStdString() << ": " << refusal->reason.toStdString();
    }
}

// Tagged layouts are signed: those whose readings differ only in what no viewer draws (the structure tree a
// word processor packs into an object stream that a table-only reading does not see), and a word processor's
// own tagged export, unsigned and signed by pdfsig. Each page draws as the input did in every renderer, and
// every signature reads intact.
TEST(PAdESUpdateCheckOrdinaryMakers, SignsTaggedLayoutsDrawingAsTheInput) {
    const test::TestSigner signer;
    const QString out = test::testOutputDir(QStringLiteral("ordinary_makers"));
    for (const char* file :
         {"pdf/tagged-hybrid.pdf", "signed-pdf/tagged-hybrid-pdfsig.pdf", "pdf/libreoffice-writer-tagged.pdf",
          "signed-pdf/libreoffice-writer-tagged-pdfsig.pdf"}) {
        SCOPED_TRACE(file);
        const QByteArray input = test::readFile(test::fixturePath(QString::fromLatin1(file)));
        ASSERT_FALSE(input.isEmpty());
        const PAdESField field(1, PageRotation::none, QStringLiteral("Signature1"), QByteArray(), 100, 200,
                               150, 45);
        const std::optional<PAdESRefusal> refusal = PAdESUpdateCheck::refusal(input, {field});
        ASSERT_FALSE(refusal) << refusal->cause.toStdString() << ": " << refusal->reason.toStdString();
        PdfSignatureRequest request;
        request.pageIndex = 0;
        request.fieldName = field.name;
        request.x = field.x;
        request.y = field.y;
        request.w = field.w;
        request.h = field.h;
        request.signedName = QStringLiteral("Mario Rossi");
        PreparedPdfSignature prepared = PdfSignatureWriter::prepare(input, request);
        const QByteArray cms = signer.sign(prepared.digest);
        const QByteArray output = PdfSignatureWriter::embed(std::move(prepared), cms);
        test::writeFile(out + QLatin1Char('/') + QFileInfo(QString::fromLatin1(file)).completeBaseName() +
                            QStringLiteral("-signed.pdf"),
                        output);
        for (const test::Renderer renderer : test::kThreeRenderers) {
            const QString how =
                test::drawnOtherwise(renderer, test::draw(renderer, input), test::draw(renderer, output));
            EXPECT_TRUE(how.isEmpty()) << how.toStdString();
        }
        for (const bool ownReader : {true, false}) {
            const std::vector<bool> before = test::intactSignatures(input, ownReader);
            EXPECT_EQ(test::intactSignatures(output, ownReader), std::vector<bool>(before.size() + 1, true))
                << (ownReader ? "own reader" : "qpdf");
        }
    }
}

}  // namespace
