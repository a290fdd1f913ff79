// What later revisions may change after a signature, over the files of make_revision_cases.py: each
// changes what a viewer shows in a way an earlier check let pass (the row is not intact, and the trace
// names the first offending object), or makes only the changes signing, long-term validation or a
// certification's level allow (every row stays intact). Every file runs through both readers of the
// revisions and both interfaces, which must agree on verdicts and trace texts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <iostream>

#include "signatures/pdf/pdf_revisions.h"
#include "signing/analysis/analysis_test_support.h"

using namespace velmora;
using namespace velmora::test;

namespace {

struct Row {
    QString name;
    // The change a row that is not intact names ("" for an intact row).
    QString change = {};
    // Not intact for its own signature's sake (its test fails before any later change is looked for),
    // with the failure the analysis names when one is given.
    bool failsItself = false;
    QString failure = {};

    bool intact() const { return change.isEmpty() && !failsItself; }
};

struct RevisionCase {
    QString file;
    std::vector<Row> rows;
};

const std::vector<RevisionCase>& revisionCases() {
    static const std::vector<RevisionCase> cases = {
        // A reference the signed revision holds, to an object it does not hold or has freed, filled in
        // later; the same reference left alone while a second signature and validation data follow.
        {"dangling-content-filled.pdf", {{"Sig1", "object 9 0 in revision 3: changed"}}},
        {"dangling-annotation-filled.pdf", {{"Sig1", "object 9 0 in revision 3: changed"}}},
        {"free-content-filled.pdf", {{"Sig1", "object 9 0 in revision 3: changed"}}},
        {"dangling-content-untouched.pdf", {{"Sig1"}, {"Sig2"}}},

        // An object stream written again with a page added to the page tree it holds, its objects'
        // entries unchanged; the same stream written again with the same objects.
        {"object-stream-redefined.pdf", {{"Sig1", "object 2 0 in revision 3: changed"}}},
        {"object-stream-rewritten-same.pdf", {{"Sig1"}, {"Sig2"}}},

        // The document information naming the catalog, the XMP metadata naming the page's content, the
        // validation data naming the page tree: what they name is still shown. Information, metadata
        // and validation data of their own may change.
        {"info-names-catalog.pdf", {{"Sig1", "object 1 0 in revision 3: catalog changed in /Pages"}}},
        {"metadata-names-content.pdf", {{"Sig1", "object 4 0 in revision 3: changed"}}},
        {"dss-names-pages.pdf", {{"Sig1", "object 4 0 in revision 3: changed"}}},
        {"free-roles-updated.pdf", {{"Sig1"}}},

        // Signature widgets that paint over the page: a new field without a value, a widget added to the
        // signed field, a prepared field given an appearance or shown without being signed. Signing the
        // prepared field is allowed.
        {"unsigned-signature-field-added.pdf",
         {{"Sig1", "object 3 0 in revision 3: page annotations gained a member that is not allowed"}}},
        {"widget-added-to-signed-field.pdf",
         {{"Sig1", "object 3 0 in revision 3: page annotations gained a member that is not allowed"}}},
        {"prepared-field-appearance-changed.pdf",
         {{"Sig1",
           "object 9 0 in revision 3: signature field changed in /AP without a signature value given"}}},
        {"prepared-field-shown.pdf",
         {{"Sig1",
           "object 9 0 in revision 3: signature field changed in /AP /F without a signature value given"}}},
        {"prepared-field-signed.pdf", {{"Prepared"}, {"Sig1"}}},

        // Certification: level 1 allows validation data and document time-stamps only, not a further
        // signature; level 2 form filling and signing (which then keep the later approval signature intact
        // too), not an annotation; level 3 annotations, not content. An approval signature alone allows no
        // form fill.
        {"certified-p1-signed-again.pdf",
         {{"Certification", "object 3 0 in revision 3: page annotations gained a member that is not allowed"},
          {"Sig2"}}},
        {"certified-p1-validation-data.pdf", {{"Certification"}}},
        {"certified-p1-timestamped.pdf", {{"Certification"}, {"Timestamp1"}}},
        {"certified-p2-annotated.pdf",
         {{"Certification",
           "object 3 0 in revision 3: page annotations gained a member that is not allowed"}}},
        {"certified-p2-filled-and-signed.pdf", {{"Certification"}, {"Sig2"}}},
        {"certified-p3-content-changed.pdf", {{"Certification", "object 4 0 in revision 3: changed"}}},
        {"certified-p3-annotated.pdf", {{"Certification"}}},
        {"approval-filled.pdf", {{"Sig1", "object 9 0 in revision 3: form field changed in /AP /V"}}},

        // A later signature field whose value signs no revision of its own, its widget painting another
        // amount: the first signature's own dictionary (which then fails too), or a placeholder.
        {"later-field-copies-signature.pdf",
         {{"Sig1", "object 3 0 in revision 3: page annotations gained a member that is not allowed"},
          {"Sig2", "object 3 0 in revision 3: page annotations gained a member that is not allowed"}}},
        {"later-field-placeholder-value.pdf",
         {{"Sig1", "object 3 0 in revision 3: page annotations gained a member that is not allowed"},
          {"Sig2", "", true}}},
        // The page's content written again under another generation, the old one never freed.
        {"content-redefined-new-generation.pdf",
         {{"Sig1", "object 4 1 in revision 3: redefines object 4 0"}}},
        // The same annotations in another order: the one that covered the other no longer does.
        {"annotations-reordered.pdf", {{"Sig1", "object 3 0 in revision 3: page annotations changed order"}}},
        // A kid of the page tree and a page's /Parent, named but not held when signed, filled in later.
        {"dangling-kid-filled.pdf", {{"Sig1", "object 12 0 in revision 3: changed"}}},
        {"dangling-parent-filled.pdf", {{"Sig1", "object 12 0 in revision 3: changed"}}},
        // The signed revision's cross-reference stream, named as page content, made content later.
        {"container-reused-as-content.pdf", {{"Sig1", "object 11 0 in revision 3: changed"}}},
        // Cross-reference data that gives the content two versions.
        {"ambiguous-table-and-stream.pdf",
         {{"Sig1",
           "object 4 0 in revision 3: given another entry by the cross-reference stream beside its table"}}},
        {"xref-stream-lists-object-twice.pdf",
         {{"Sig1",
           "object 4 0 in revision 3: listed twice with different entries in one cross-reference section"}}},

        // A later signature field whose value is written for its revision but holds no signature of it (the
        // first signature's own CMS, or the first bytes of a CMS and zeros), its widget painting another
        // amount; a real second signature by another key under a level 2 certification.
        {"later-signature-copies-cms.pdf",
         {{"Sig1", "object 3 0 in revision 3: page annotations gained a member that is not allowed"},
          {"Sig2", "", true}}},
        {"later-signature-prefix-only.pdf",
         {{"Sig1", "object 3 0 in revision 3: page annotations gained a member that is not allowed"},
          {"Sig2", "", true}}},
        {"certified-p2-signed-again.pdf", {{"Certification"}, {"Sig2"}}},
        // Under a level 1 certification, a document time-stamp that is no RFC 3161 token over its byte
        // range: the certification's own CMS, or a signature by another key.
        {"certified-p1-timestamp-copies-certification.pdf",
         {{"Certification", "object 3 0 in revision 3: page annotations gained a member that is not allowed"},
          {"Timestamp1", "", true}}},
        {"certified-p1-signature-posing-as-timestamp.pdf",
         {{"Certification", "object 3 0 in revision 3: page annotations gained a member that is not allowed"},
          {"Timestamp1", "", true}}},
        // A second certification (level 3) after a level 2 one: its /Perms entry, or its DocMDP transform, is
        // a change, and the sticky note after it is one the first certification does not allow.
        {"certified-p2-certified-again-annotated.pdf",
         {{"Certification", "object 1 0 in revision 3: catalog changed in /Perms"},
          {"Certification2",
           "object 3 0 in revision 4: page annotations gained a member that is not allowed"}}},
        {"certified-p2-certified-again-by-reference.pdf",
         {{"Certification", "object 3 0 in revision 3: page annotations gained a member that is not allowed"},
          {"Certification2",
           "object 3 0 in revision 4: page annotations gained a member that is not allowed"}}},
        // A last revision, its page in a new object stream showing another amount, whose chain does not link
        // cleanly to the signed revision: while a viewer can still follow the chain, the revision is a
        // change as a whole; when it cannot, and rebuilds the object table, the page found in the object
        // stream is. The same revision (validation data only) with a clean chain.
        {"chain-startxref-names-signed-section.pdf",
         {{"Sig1", "in revision 3: does not link to the revision before it"}}},
        {"chain-startxref-off-by-one.pdf",
         {{"Sig1", "in revision 3: does not link to the revision before it"}}},
        // Its /Prev names the blank byte before the signed revision's section, which readers pass over: it
        // links.
        {"chain-prev-off-by-one.pdf", {{"Sig1", "object 3 0 in revision 3: page changed in /Contents"}}},
        {"chain-prev-skips-revision.pdf",
         {{"Sig1", "in revision 4: does not link to the revision before it"}}},
        {"chain-startxref-names-nothing.pdf",
         {{"Sig1", "object 3 0 in revision 3: page changed in /Contents"}}},
        {"chain-clean-object-stream.pdf", {{"Sig1"}}},
        // A real time-stamp token under /SubFilter /ETSI.RFC3161 alone is one for its own row too. A token
        // without its authority's certificate fails as a signature without its signer's does, and neither
        // costs the level 2 certification (their widgets paint nothing).
        {"certified-p1-timestamp-without-type.pdf", {{"Certification"}, {"Timestamp1"}}},
        {"certified-p2-timestamp-without-tsa-certificate.pdf",
         {{"Certification"}, {"Timestamp1", "", true, "Signer certificate not found"}}},
        {"certified-p2-signed-without-signer-certificate.pdf",
         {{"Certification"}, {"Sig2", "", true, "Signer certificate not found"}}},
        // An embedded PDF's own end markers are content, not revisions.
        {"certified-p3-pdf-attached.pdf", {{"Certification"}}},
        // A last revision like those above, its startxref naming nothing, so that viewers rebuild the
        // object table, each reading judged: a trailer naming a new catalog, followed by a stream's
        // dictionary that names the signed one beside /XRefStm (no trailer) or by a cross-reference stream
        // that names it (viewers may take either); the content written again where a viewer that cuts lines
        // at 255 bytes starts a piece, after a comment or inside the number 14. The twins with validation
        // data only stay intact.
        {"rebuilt-trailer-then-xrefstm-dictionary.pdf",
         {{"Sig1", "object 1 0 in revision 3: catalog changed in /Pages"}}},
        {"rebuilt-trailer-then-xref-stream.pdf",
         {{"Sig1", "object 1 0 in revision 3: catalog changed in /Pages"}}},
        {"rebuilt-validation-data-then-xrefstm-dictionary.pdf", {{"Sig1"}}},
        {"rebuilt-object-after-long-comment.pdf",
         {{"Sig1", "object 4 0 in revision 3: defined again at offset 13669"}}},
        {"rebuilt-object-number-split-by-line-length.pdf",
         {{"Sig1", "object 4 0 in revision 3: defined again at offset 13669"}}},
        {"rebuilt-validation-data-after-long-comment.pdf", {{"Sig1"}}},
        // Copies of the signed content where some viewers find them read as the content; past the bound on
        // the readings judged, the revision is a change.
        {"rebuilt-content-copied.pdf", {{"Sig1"}}},
        {"rebuilt-content-copied-past-the-bound.pdf",
         {{"Sig1", "in revision 3: more object definitions that viewers may read than can be judged"}}},
        // The content written again where viewers rebuild the file, under a header read by value from its
        // keyword back: no blank before "obj" where a viewer's piece of a line ends (on a line of its own,
        // after a comment, mid-line), a generation of six digits, a number of twelve digits with leading
        // zeros; one that cannot be read beyond doubt (a comment between the generation and "obj") is a
        // change as it stands. Validation data whose objects are numbered so stays intact.
        {"rebuilt-header-piece-ends-before-obj.pdf",
         {{"Sig1", "object 4 0 in revision 3: defined again at offset 13414"}}},
        {"rebuilt-header-piece-ends-before-obj-after-comment.pdf",
         {{"Sig1", "object 4 0 in revision 3: defined again at offset 13669"}}},
        {"rebuilt-header-piece-ends-before-obj-mid-line.pdf",
         {{"Sig1", "object 4 0 in revision 3: defined again at offset 13669"}}},
        {"rebuilt-header-long-generation.pdf", {{"Sig1", "object 4 0 in revision 3: changed"}}},
        {"rebuilt-header-leading-zeros.pdf", {{"Sig1", "object 4 0 in revision 3: changed"}}},
        {"rebuilt-header-comment-before-obj.pdf",
         {{"Sig1",
           "in revision 3: an object header at offset 13432 that viewers that rebuild the file may "
           "read more than one way"}}},
        {"rebuilt-validation-data-odd-headers.pdf", {{"Sig1"}}},
        // An embedded PDF whose stream's /Length is held in an object stream: content, not revisions.
        {"certified-p3-pdf-attached-length-in-object-stream.pdf", {{"Certification"}}},
        // A signed revision whose own chain no viewer can follow (/Prev 0), judged as viewers read it with
        // the
        // object table rebuilt: a later signature on its page is allowed, the page's content written again
        // is not.
        {"signed-chain-broken-then-signed.pdf", {{"Sig1"}, {"Sig2"}}},
        {"signed-chain-broken-then-content-changed.pdf", {{"Sig1", "object 4 0 in revision 3: changed"}}},
        // An annotation that covers the amount, listed again unchanged in an object stream under a row whose
        // slot holds another number (the stream holding the annotation elsewhere, or not at all) or lies
        // beyond the stream: the strictest viewers drop the annotation and show the amount under it, others
        // take it by its number or rebuild the object table and keep it. Its own slot keeps it.
        {"packed-annotation-slot-holds-another-number.pdf",
         {{"Sig1",
           "object 9 0 in revision 3: missing for readers that read object streams strictly and found by "
           "readers that rebuild the object table"}}},
        {"packed-annotation-slot-names-another-object.pdf",
         {{"Sig1",
           "object 9 0 in revision 3: missing for readers that read object streams strictly "
           "and found by readers that take the first copy of its number in its object stream"}}},
        {"packed-annotation-slot-out-of-range.pdf",
         {{"Sig1",
           "object 9 0 in revision 3: missing for readers that read object streams strictly "
           "and found by readers that take the first copy of its number in its object stream"}}},
        {"packed-annotation-listed-again.pdf", {{"Sig1"}}},
        // The page written again by a second signature with its box's numbers spelled otherwise, or moved.
        {"page-box-respelled.pdf", {{"Sig1"}, {"Sig2"}}},
        {"page-box-moved.pdf",
         {{"Sig1", "object 3 0 in revision 3: page changed in /Annots /MediaBox"}, {"Sig2"}}},
    };
    return cases;
}

class RevisionCasesTest : public AnalysisTest {
protected:
    void TearDown() override {
        PdfRevisions::useOwnReaderForTests(true);
        AnalysisTest::TearDown();
    }

    // Each row's name and integrity, and the trace line of each row that is not intact.
    template <typename Rows>
    void expectRows(const Rows* rows, const RevisionCase& c) {
        const std::vector<Row>& expected = c.rows;
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(rows->signatures.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].name.toStdString());
            EXPECT_EQ(rows->signatures[i].name, expected[i].name);
            ASSERT_TRUE(rows->signatures[i].verification.has_value());
            EXPECT_EQ(rows->signatures[i].verification->integrity, expected[i].intact());
            if (!expected[i].change.isEmpty()) {
                EXPECT_TRUE(logged(QStringLiteral("CHANGED.AFTER.SIGNING ") + expected[i].name + '|' +
                                   expected[i].change))
                    << lines.join('\n').toStdString();
            }
            if (!expected[i].failure.isEmpty()) {
                EXPECT_TRUE(logged(QStringLiteral("VERIFY.PADES.SIGNATURE3 ") + expected[i].name +
                                   QStringLiteral("|000-SE-") + expected[i].failure))
                    << lines.join('\n').toStdString();
            }
        }
        const bool allIntact =
            std::all_of(expected.begin(), expected.end(), [](const Row& row) { return row.intact(); });
        if (allIntact) {
            EXPECT_FALSE(logged(QStringLiteral("CHANGED.AFTER.SIGNING")));
        }
    }
};

TEST_F(RevisionCasesTest, LaterRevisionsAreJudgedByWhatTheSignedRevisionReaches) {
    for (const bool ownReader : {true, false}) {
        PdfRevisions::useOwnReaderForTests(ownReader);
        for (const RevisionCase& c : revisionCases()) {
            SCOPED_TRACE((ownReader ? "own reader: " : "qpdf: ") + c.file.toStdString());
            const QByteArray bytes = fixture(QStringLiteral("signed-pdf/revision-cases/") + c.file);
            lines.clear();
            standalone::MultidocDocument standaloneFile = standaloneDocument(c.file, bytes);
            analyze(standaloneFile);
            expectRows(standaloneRows(standaloneFile.key), c);
            lines.clear();
            process::VelmoraDocument processFile = processDocument(c.file, bytes);
            analyze(processFile);
            expectRows(processRows(processFile.key), c);
        }
    }
}

// The byte mutants mutate_revision_cases.py keeps of the files that show another amount where viewers rebuild
// the file (Poppler draws "900" on each): none reads intact, in either reader or interface. Run on the folder
// VELMORA_REVISION_MUTANTS names, when it names one.
TEST_F(RevisionCasesTest, MutantsThatShowAnotherAmountNeverReadIntact) {
    const QString folder = qEnvironmentVariable("VELMORA_REVISION_MUTANTS");
    if (folder.isEmpty()) GTEST_SKIP() << "VELMORA_REVISION_MUTANTS names no folder of mutants";
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    int intact = 0;
    for (const bool ownReader : {true, false}) {
        PdfRevisions::useOwnReaderForTests(ownReader);
        for (const QString& name : names) {
            QFile file(QDir(folder).filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            lines.clear();
            standalone::MultidocDocument standaloneFile = standaloneDocument(name, bytes);
            analyze(standaloneFile);
            process::VelmoraDocument processFile = processDocument(name, bytes);
            analyze(processFile);
            const auto countIntact = [&](const auto* rows) {
                if (!rows) return;
                for (const auto& row : rows->signatures) {
                    if (row.verification && row.verification->integrity) {
                        ++intact;
                        ADD_FAILURE() << (ownReader ? "own reader: " : "qpdf: ") << name.toStdString()
                                      << " reads intact";
                    }
                }
            };
            countIntact(standaloneRows(standaloneFile.key));
            countIntact(processRows(processFile.key));
        }
    }
    std::cout << names.size() << " mutants, " << intact << " rows intact over both readers and interfaces\n";
}

}  // namespace
