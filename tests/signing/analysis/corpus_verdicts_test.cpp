// One table over every fixture file the analysis reads: the project's corpus (PDFs of several producers,
// PDFs signed by pdfsig and podofosign and tampered copies, CMS files made by openssl), the real-world
// signed files of pyHanko and DSS, and the PDFs of make_analysis_pdfs.py. Each file reaches the verdict a
// correct analyser reaches (the fixture READMEs): its rows, in order, with their place and integrity, or
// the coded failure of a file that cannot be read. For each PDF, pdfsig's own verdict on the same file is
// checked too, with the fields where it is known to be wrong (spoofing, a corrupted signature value,
// changes after signing, coverage anomalies) named.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "signing/analysis/analysis_test_support.h"

using namespace velmora;
using namespace velmora::test;

namespace {

struct ExpectedRow {
    QString name;
    // PDF: the 1-based page of the field; .p7m: the nesting level.
    int place;
    bool intact;
    bool verified = true;  // false: the check cannot judge ("NV")
};

// pdfsig's verdict where it differs from ours: valid, not valid, or the field not listed as signed.
enum class Pdfsig { valid, invalid, unlisted };

struct CorpusCase {
    QString file;
    std::vector<ExpectedRow> rows;
    std::map<QString, Pdfsig> pdfsigDiffers = {};
    // The code of the document's analysis failure ("" when it was read).
    QString failure = {};
    // The name the file is opened under, when not its own.
    QString openedAs = {};
};

const std::vector<CorpusCase>& corpus() {
    static const std::vector<CorpusCase> cases = {
        // Unsigned PDFs of several producers and structures, and files that are no PDF to read.
        {"pdf/minimal-1.4-classic-xref.pdf", {}},
        {"pdf/ghostscript-ps2pdf.pdf", {}},
        {"pdf/cairo.pdf", {}},
        {"pdf/libreoffice-writer.pdf", {}},
        {"pdf/libreoffice-writer-pdfa2b.pdf", {}},
        {"pdf/inherited-rotate.pdf", {}},
        {"pdf/acroform-empty-sigfield.pdf", {}},
        {"pdf/qpdf-objstm-xrefstream.pdf", {}},
        {"pdf/qpdf-linearized.pdf", {}},
        {"pdf/rotate-90.pdf", {}},
        {"pdf/rotate-180.pdf", {}},
        {"pdf/rotate-270.pdf", {}},
        {"pdf/rotate-mixed-0-90-180-270.pdf", {}},
        {"pdf/mixed-page-sizes.pdf", {}},
        {"pdf/pages-300.pdf", {}},
        {"pdf/encrypted-owner-only-aes256.pdf", {}},
        {"pdf/incremental-2-revisions-unsigned.pdf", {}},
        {"pdf/damaged-xref-offsets.pdf", {}},
        {"external/pyhanko/minimal-hybrid-xref.pdf", {}},
        {"pdf/encrypted-user-password-aes128.pdf", {}, {}, "PDF.PASSWORD"},
        {"pdf/truncated.pdf", {}, {}, "PDF.READ"},
        {"pdf/not-a-pdf-png-renamed.pdf", {}, {}, "PDF.READ"},
        {"pdf/empty-0-bytes.pdf", {}, {}, "PDF.READ"},

        // Signed by pdfsig (NSS) and podofosign (OpenSSL), and tampered copies.
        {"signed-pdf/pdfsig-1sig.pdf", {{"Sig1", 1, true}}},
        {"signed-pdf/pdfsig-2sig.pdf", {{"Sig1", 1, true}, {"Sig2", 1, true}}},
        {"signed-pdf/pdfsig-encrypted-owner-only.pdf", {{"Sig1", 1, true}}},
        {"signed-pdf/pdfsig-xrefstream.pdf", {{"Sig1", 1, true}}},
        {"signed-pdf/pdfsig-existing-field-etsi.pdf", {{"Signature1", 1, true}}},
        // Signed over a table whose offsets are all wrong: viewers rebuild the table and find the page.
        {"signed-pdf/pdfsig-damaged-xref-offsets.pdf", {{"Sig1", 1, true}}},
        {"signed-pdf/podofosign-visible.pdf", {{"SigVisible1", 1, true}}},
        {"signed-pdf/podofosign-2sig.pdf", {{"SigVisible1", 1, true}, {"SigVisible2", 2, true}}},
        {"signed-pdf/podofosign-xrefstream.pdf", {{"SigP", 1, true}}},
        {"signed-pdf/podofosign-visible-rotate90.pdf", {{"SigRot90", 1, true}}},
        {"signed-pdf/podofosign-ecdsa.pdf", {{"SigEC", 1, true}}},
        {"signed-pdf/podofosign-expired-signer.pdf", {{"SigExpired", 1, true}}},
        {"signed-pdf/podofosign-revoked-signer.pdf", {{"SigRevoked", 1, true}}},
        {"signed-pdf/byte-flipped-in-signed-range.pdf", {{"SigInvoice", 1, false}}},
        // pdfsig 22.12 passes this corrupted signature value (of the second of the CMS's two signer infos).
        {"signed-pdf/signature-value-corrupted.pdf",
         {{"SigInvoice", 1, false}},
         {{"SigInvoice", Pdfsig::valid}}},
        // Intact signatures followed by a revision that paints over the amount, or adds a sticky note:
        // what was signed has changed. pdfsig only says the signature does not cover the whole file.
        {"signed-pdf/changed-after-signing-content.pdf",
         {{"SigInvoice", 1, false}},
         {{"SigInvoice", Pdfsig::valid}}},
        {"signed-pdf/changed-after-signing-annotation.pdf",
         {{"SigInvoice", 1, false}},
         {{"SigInvoice", Pdfsig::valid}}},

        // Made by make_analysis_pdfs.py.
        {"signed-pdf/one-signed-one-unsigned.pdf", {{"Signed1", 1, true}}},
        {"signed-pdf/signed-page3.pdf", {{"SigPage3", 3, true}}},
        {"signed-pdf/signed-rotate90.pdf", {{"SigRotated", 1, true}}},
        {"signed-pdf/cms-over-other-content.pdf", {{"SigOther", 1, false}}},
        {"signed-pdf/forged-message-digest.pdf", {{"SigForged", 1, false}}},
        {"signed-pdf/rsa-pss.pdf", {{"SigPss", 1, true}}},
        {"signed-pdf/two-signers.pdf", {{"First", 1, true}, {"Second", 1, true}}},
        // A tagged word processor's hybrid layout, unsigned and signed by pdfsig; our signature, then
        // pdfsig's, which writes the page again with its box's reals spelled shorter (also with object
        // streams); a hybrid update adding a second signature whose field, page and catalog only the stream
        // beside the table lists.
        {"pdf/tagged-hybrid.pdf", {}},
        {"signed-pdf/tagged-hybrid-pdfsig.pdf", {{"Sig1", 1, true}}},
        {"signed-pdf/office-then-pdfsig.pdf", {{"Velmora1", 1, true}, {"Sig2", 1, true}}},
        {"signed-pdf/object-streams-then-pdfsig.pdf", {{"Velmora1", 1, true}, {"Sig2", 1, true}}},
        {"signed-pdf/hybrid-second-signature.pdf", {{"Sig1", 1, true}, {"Sig2", 1, true}}},
        {"signed-pdf/hybrid-second-signature-drawn.pdf", {{"Sig1", 1, true}, {"Sig2", 1, true}}},
        // The same layout drawing another amount for the stream's readers, signing nothing: after a
        // signature it is a change to what that signature signed.
        {"signed-pdf/hybrid-other-amount.pdf", {{"Sig1", 1, false}}, {{"Sig1", Pdfsig::valid}}},
        {"signed-pdf/hybrid-other-amount-unsigned.pdf", {}},
        {"signed-pdf/two-signers-changed-after.pdf",
         {{"First", 1, false}, {"Second", 1, false}},
         {{"First", Pdfsig::valid}, {"Second", Pdfsig::valid}}},
        // pdfsig cannot parse the garbage CMS and the CMS without signers at all ("Unknown Validation
        // Failure"); it skips the date check, so the field without /M is valid for it.
        {"signed-pdf/damaged-fields.pdf",
         {{"Good1", 1, true},
          {"NoDate", 1, false},
          {"Garbage", 1, false},
          {"NoSigners", 1, false},
          {"", 1, false},
          {"Good2", 1, true}},
         {{"NoDate", Pdfsig::valid}, {"", Pdfsig::valid}}},

        // pyHanko: only a tail of whole later revisions may be left unsigned; a gap that is not exactly the
        // /Contents string, one range, or a signature that ends inside its own revision is not intact.
        {"external/pyhanko/coverage-anomalies--tail-uncovered.pdf",
         {{"Sig1", 1, false}},
         {{"Sig1", Pdfsig::valid}}},
        {"external/pyhanko/coverage-anomalies--signature-gap-too-big.pdf",
         {{"Sig1", 1, false}},
         {{"Sig1", Pdfsig::valid}}},
        {"external/pyhanko/coverage-anomalies--one-byterange.pdf",
         {{"Sig1", 1, false}},
         {{"Sig1", Pdfsig::valid}}},
        {"external/pyhanko/coverage-anomalies--weird-byterange.pdf",
         {{"Sig1", 1, false}},
         {{"Sig1", Pdfsig::valid}}},
        {"external/pyhanko/sig-no-signed-attrs.pdf", {{"Sig1", 1, true}}},
        // Signer by subject key identifier: pdfsig fails it, openssl and pyHanko accept it.
        {"external/pyhanko/sig-with-ski-sid.pdf", {{"Sig1", 1, true}}, {{"Sig1", Pdfsig::invalid}}},
        // A detached PDF signature whose CMS also encapsulates content: what counts is the byte ranges,
        // which its messageDigest and signature cover.
        {"external/pyhanko/pdf-sig-with-econtent.pdf", {{"Sig1", 1, true}}},
        {"external/pyhanko/pades-with-old-style-signing-cert-attr.pdf", {{"Sig1", 1, true}}},
        {"external/pyhanko/certified-with-indirect-refs-in-dir.pdf", {{"Sig1", 1, true}}},
        // Two signatures one after the other by a desktop reader: later signatures and metadata only.
        {"external/pyhanko/minimal-two-fields-signed-twice.pdf", {{"Sig1", 1, true}, {"Sig2", 1, true}}},
        {"external/pyhanko/minimal-signed-twice-both-created.pdf",
         {{"Signature2", 1, true}, {"Signature3", 1, true}}},
        // Signing the second field rewrites an appearance stream that the first signature's catalog holds.
        {"external/pyhanko/form-update-override-appearance-stream-sneaky.pdf",
         {{"Sig1", 1, false}, {"Sig2", 1, true}},
         {{"Sig1", Pdfsig::valid}}},
        // A signature, DSS, and a document time-stamp checked by its message imprint (pdfsig does not).
        {"external/pyhanko/pades-lta-dss-indirect-arrs-test.pdf",
         {{"Sig1", 1, true}, {"Timestamp-977301ad-bec9-4cae-a0cd-f6a674c6e465", 1, true}},
         {{"Timestamp-977301ad-bec9-4cae-a0cd-f6a674c6e465", Pdfsig::invalid}}},

        // DSS: a /ByteRange beyond the end of the file, two signatures sharing one /ByteRange, a second
        // /ByteRange overlapping the first signature's /Contents.
        {"external/dss-pdf/pdf-signed-out-of-byteRange.pdf", {{"Signature1", 1, false}}},
        {"external/dss-pdf/hello_signed_INCSAVE_signed_EDITED.pdf",
         {{"Signature1", 1, true}, {"Signature2", 1, false}}},
        {"external/dss-pdf/pdf-byterange-overlap.pdf", {{"Signature1", 1, true}, {"Signature2", 1, false}}},
        // A field whose dictionary copies an earlier signature's /Contents and /ByteRange: its ranges frame
        // the earlier dictionary's string, not its own (pdfsig sees it as not signed).
        {"external/dss-pdf/pdf-spoofing-attack.pdf", {{"Sig2", 1, false}}, {{"Sig2", Pdfsig::unlisted}}},
        {"external/dss-pdf/pades-spoofing-replaced-reason.pdf",
         {{"Signature1", 1, false}},
         {{"Signature1", Pdfsig::valid}}},
        // Shadow attacks, a page and an annotation added after signing.
        {"external/dss-pdf/dss-2236--hide.pdf", {{"Signature1", 1, false}}, {{"Signature1", Pdfsig::valid}}},
        {"external/dss-pdf/dss-2236--replace.pdf",
         {{"Signature2", 1, false}},
         {{"Signature2", Pdfsig::valid}}},
        {"external/dss-pdf/pdf-signed-added-page.pdf",
         {{"Signature1", 1, false}},
         {{"Signature1", Pdfsig::valid}}},
        {"external/dss-pdf/pades-signed-annot-added.pdf",
         {{"Signature2", 1, false}},
         {{"Signature2", Pdfsig::valid}}},
        // Link annotations and field changes after the first signature; only the form locked after the
        // second.
        {"external/dss-pdf/dss-2236--annotation-and-visible-change.pdf",
         {{"Digital Signature 1", 1, false},
          {"ES_CERTIFYING_SIGNATURE", 1, true},
          {"ES_LOCKING_SIGNATURE", 1, true}},
         {{"Digital Signature 1", Pdfsig::valid}}},
        // Five signatures and a document time-stamp behind broken cross-reference sections: read with the
        // object table rebuilt.
        {"external/dss-pdf/pades-5-signatures-and-1-document-timestamp.pdf",
         {{"Signature1", 1, true},
          {"Signature2", 1, true},
          {"Signature3", 1, true},
          {"Signature4", 1, true},
          {"Signature5", 1, true},
          {"Signature6", 1, true}},
         {{"Signature6", Pdfsig::invalid}}},
        // Its startxref names no table: its one signature is found through the rebuilt table, and its byte
        // range points beyond the end of the file.
        {"external/dss-pdf/pades_infinite_loop.pdf",
         {{"CSGN_Signature: D:20191031184401", 1, false}},
         {{"CSGN_Signature: D:20191031184401", Pdfsig::unlisted}}},
        {"external/dss-pdf/pkcs7.pdf", {{"SIGN1", 1, true}}},
        {"external/dss-pdf/doc-firmado-T.pdf", {{"Signature1", 1, true}}},
        {"external/dss-pdf/visual--rotate90_bottom-right-signed.pdf", {{"Signature1", 1, true}}},

        // CMS files made by openssl: one row per signer of every level.
        {"p7m/doc.pdf.p7m", {{"Signature1", 1, true}}},
        {"p7m/note.txt.p7m", {{"Signature1", 1, true}}},
        // Detached: the signature holds, but no content shows it intact.
        {"p7m/doc.pdf.p7s", {{"Signature1", 1, false, false}}, {}, {}, "doc.pdf.p7m"},
        {"p7m/parallel-2-signers.pdf.p7m", {{"Signature1", 1, true}, {"Signature2", 1, true}}},
        {"p7m/nested.pdf.p7m.p7m.p7m",
         {{"Signature1", 1, true}, {"Signature2", 2, true}, {"Signature3", 3, true}}},
        {"p7m/sha1.txt.p7m", {{"Signature1", 1, true}}},
        {"p7m/sha384.txt.p7m", {{"Signature1", 1, true}}},
        {"p7m/sha512.txt.p7m", {{"Signature1", 1, true}}},
        {"p7m/rsa-pss.txt.p7m", {{"Signature1", 1, true}}},
        {"p7m/ecdsa-p256.txt.p7m", {{"Signature1", 1, true}}},
        // Intact signatures; the certificate's status is the remote service's to tell.
        {"p7m/expired-signer.txt.p7m", {{"Signature1", 1, true}}},
        {"p7m/notyet-signer.txt.p7m", {{"Signature1", 1, true}}},
        {"p7m/revoked-signer.txt.p7m", {{"Signature1", 1, true}}},
        {"p7m/v1-cert-signer.txt.p7m", {{"Signature1", 1, true}}},
        {"p7m/gt2050-cert-signer.txt.p7m", {{"Signature1", 1, true}}},
        {"p7m/no-signed-attrs.txt.p7m", {{"Signature1", 1, true}}},
        {"p7m/ber-indefinite.pdf.p7m", {{"Signature1", 1, true}}},
        {"p7m/pem-armored.txt.p7m", {{"Signature1", 1, true}}},
        {"p7m/base64-no-armor.txt.p7m", {{"Signature1", 1, true}}},
        // The signer's certificate is missing; the content was changed after signing.
        {"p7m/no-certs.txt.p7m", {{"Signature1", 1, false}}},
        {"p7m/altered-content.txt.p7m", {{"Signature1", 1, false}}},
        {"p7m/truncated.pdf.p7m", {}},
        {"external/dss/Signature-C-BES-4.p7m", {{"Signature1", 1, true}}},
        {"external/dss/cades-bes-signeddata-enveloping.p7m", {{"Signature1", 1, true}}},
        {"external/dss/counterSig.p7m", {{"Signature1", 1, true}}},
        {"external/dss/dss-1220--CAdES-BpB_revoked_signingCertificate.p7m", {{"Signature1", 1, true}}},
        {"external/dss/cms-no-sign-cert.p7m", {{"Signature1", 1, false}}},
        // RSASSA-PSS whose own hash (SHA3-256) is not the digest algorithm: valid, as its maker says.
        {"external/dss/dss-1419--CAdES-BpB-att-SHA256-SHA3_256withRSAandMGF1.p7m", {{"Signature1", 1, true}}},
    };
    return cases;
}

class CorpusVerdictsTest : public AnalysisTest {};

TEST_F(CorpusVerdictsTest, EveryFileReachesItsVerdict) {
    std::set<QString> seen;
    for (const CorpusCase& c : corpus()) {
        SCOPED_TRACE(c.file.toStdString());
        ASSERT_TRUE(seen.insert(c.file).second) << "named twice";
        const QString name = c.openedAs.isEmpty() ? QFileInfo(c.file).fileName() : c.openedAs;
        standalone::MultidocDocument document = standaloneDocument(name, fixture(c.file));
        analyze(document);
        EXPECT_TRUE(document.analysed);
        EXPECT_EQ(document.analysisFailure ? document.analysisFailure->code() : QString(), c.failure);
        const auto* rows = standaloneRows(document.key);
        ASSERT_EQ(rows ? rows->signatures.size() : 0u, c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const standalone::DocumentSignature& row = rows->signatures[i];
            const ExpectedRow& expected = c.rows[i];
            SCOPED_TRACE(expected.name.toStdString());
            EXPECT_EQ(row.name, expected.name);
            ASSERT_TRUE(row.verification.has_value());
            EXPECT_EQ(row.verification->integrity, expected.intact);
            EXPECT_EQ(row.verification->verified, expected.verified);
            if (document.isPdf) {
                EXPECT_EQ(row.type.signType, MySignType::pades);
                EXPECT_EQ(row.level, -1);
                ASSERT_EQ(row.appearance.squares.size(), 1u);
                EXPECT_EQ(row.appearance.squares[0].page, expected.place);
            } else {
                EXPECT_EQ(row.type.signType, MySignType::cades);
                EXPECT_EQ(row.level, expected.place);
            }
        }
        if (!document.isPdf || c.rows.empty()) continue;
        const auto pdfsig = pdfsigVerdicts(fixturePath(c.file));
        if (!pdfsig) continue;
        for (const ExpectedRow& expected : c.rows) {
            const auto differs = c.pdfsigDiffers.find(expected.name);
            const Pdfsig says = differs != c.pdfsigDiffers.end() ? differs->second
                                : expected.intact                ? Pdfsig::valid
                                                                 : Pdfsig::invalid;
            const auto it = pdfsig->find(expected.name);
            if (says == Pdfsig::unlisted) {
                EXPECT_EQ(it, pdfsig->end()) << "pdfsig lists " << expected.name.toStdString();
                continue;
            }
            ASSERT_NE(it, pdfsig->end()) << "pdfsig does not list " << expected.name.toStdString();
            EXPECT_EQ(it->second, says == Pdfsig::valid) << "pdfsig on " << expected.name.toStdString();
        }
    }
}

}  // namespace
