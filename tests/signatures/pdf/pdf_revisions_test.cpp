// Where a signature dictionary's /Contents string lies: the object's bytes are read without a full parse,
// and a decoy (a /Contents in a nested dictionary or inside a string, a /Contents of another kind) must
// not be taken for it. How a file whose cross-reference chain no viewer can follow is read again.
#include "signatures/pdf/pdf_revisions.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// A one-revision PDF whose object 3 is `object`, with its cross-reference table.
QByteArray pdfWith(const QByteArray& object) {
    QByteArray out = "%PDF-1.7\n";
    const QByteArray objects[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                                  object};
    std::vector<qsizetype> offsets;
    for (int i = 0; i < 3; ++i) {
        offsets.push_back(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype table = out.size();
    out += "xref\n0 4\n0000000000 65535 f\r\n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n\r\n";
    out += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n";
    return out;
}

TEST(PdfRevisionsTest, FindsTheDictionarysOwnContentsString) {
    struct Case {
        const char* name;
        QByteArray object;
        bool underValue;
        // The string expected (found by its text in the file), or empty: none.
        QByteArray expected;
    };
    const Case cases[] = {
        {"plain", "<< /Type /Sig /ByteRange [0 1 2 3] /Contents <0A0B> /M (D:2026) >>", false, "<0A0B>"},
        {"decoys before it",
         "<< /Prop_Build << /App << /Contents <1111> >> >> /Name (a /Contents <2222> \\) /Contents <3333>) "
         "/Reference [<< /Contents <4444> >> 5 0 R] /Parent 7 0 R % /Contents <5555>\n /Contents <0C0D> >>",
         false, "<0C0D>"},
        {"field's direct value",
         "<< /FT /Sig /T (Signature1) /V << /Contents <0E0F> /Sub << /Contents <6666> >> >> /Contents <7777> "
         ">>",
         true, "<0E0F>"},
        {"value given by reference", "<< /FT /Sig /T (Signature1) /V 9 0 R >>", true, ""},
        {"contents given by reference", "<< /Type /Sig /Contents 9 0 R >>", false, ""},
        {"literal string", "<< /Type /Sig /Contents (0A0B) >>", false, ""},
        {"no contents", "<< /Type /Sig /Other <0A0B> >>", false, ""},
        {"escaped key", "<< /Type /Sig /Cont#65nts <0A0B> >>", false, "<0A0B>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray pdf = pdfWith(c.object);
        PdfRevisions revisions(pdf);
        const auto span = revisions.contentsSpan({3, 0, c.underValue});
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(span.has_value());
            continue;
        }
        ASSERT_TRUE(span.has_value());
        const qsizetype at = pdf.indexOf(c.expected);
        EXPECT_EQ(span->first, at);
        EXPECT_EQ(span->second, at + c.expected.size());
    }
}

}  // namespace

// A damaged file read again with its object table rebuilt: the table lists the objects the file holds,
// however high a number one of them claims.
TEST(PdfRevisionsTest, RebuiltTableGrowsWithTheObjectsNotTheirNumbers) {
    QByteArray pdf = pdfWith("<< /Type /Sig /Contents <0A0B> >>");
    pdf.replace("startxref\n", "startxref\n9");
    pdf.replace("%%EOF\n", "%%EOF\n2000000000 0 obj\nnull\nendobj\n");
    PdfRevisions revisions(pdf);
    const QByteArray rebuilt = revisions.withRebuiltTable();
    ASSERT_FALSE(rebuilt.isEmpty());
    EXPECT_LT(rebuilt.size(), pdf.size() + 1024);
    const QByteArray table = rebuilt.mid(pdf.size());
    EXPECT_TRUE(table.contains("/Index [0 1 1 1 2 1 3 1 2000000000 1 2000000001 1] /Root 1 0 R"))
        << table.constData();
    EXPECT_TRUE(table.contains("/Type /XRef /Size 2000000002 ")) << table.constData();
}

// Where no viewer can follow the chain (the last startxref names nothing), every "obj" keyword after the
// signed bytes is read back to its number and generation, by value, whatever blanks, line ends or piece ends
// of a line come between: the page's content written again ("900") under any spelling a viewer reads is a
// change, and so is a keyword whose header cannot be read beyond doubt. The same content written again, and
// text that only looks like part of a header, change nothing. Both readers agree.
TEST(PdfRevisionsTest, EveryObjectHeaderAfterTheSignedBytesIsReadOrIsAChange) {
    const auto stream = [](const QByteArray& data) {
        return "<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
               "\nendstream\nendobj\n";
    };
    const QByteArray signedContent = stream("BT /F1 18 Tf 72 760 Td (Amount: 100 EUR) Tj ET");
    const QByteArray otherContent = stream("BT /F1 18 Tf 72 760 Td (Amount: 900 EUR) Tj ET");
    QByteArray signedBytes = "%PDF-1.7\n";
    const QByteArray objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>\nendobj\n", signedContent};
    QByteArray table = "xref\n0 5\n0000000000 65535 f\r\n";
    for (int i = 0; i < 4; ++i) {
        table += QByteArray::number(signedBytes.size()).rightJustified(10, '0') + " 00000 n\r\n";
        signedBytes += QByteArray::number(i + 1) + " 0 obj\n" + objects[i];
    }
    const qsizetype section = signedBytes.size();
    signedBytes +=
        table + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(section) + "\n%%EOF\n";
    const struct {
        const char* what;
        QByteArray later;
        bool change;
    } cases[] = {
        {"at the start of a line", "4 0 obj\n" + otherContent, true},
        {"a piece ends before obj", "4" + QByteArray(253, ' ') + "0obj\n" + otherContent, true},
        {"after a comment", "%" + QByteArray(254, 'x') + "4 0 obj\n" + otherContent, true},
        {"leading zeros", "000000000004 0 obj\n" + otherContent, true},
        {"a long generation", "4 000000 obj\n" + otherContent, true},
        {"over two lines", "4 0\nobj\n" + otherContent, true},
        {"a comment before obj", "4 0 % the content\nobj\n" + otherContent, true},
        {"one run a piece's end splits", "%" + QByteArray(254, ' ') + "40 obj\n" + otherContent, true},
        {"a number no object has", "99999999999 0 obj\n" + otherContent, true},
        {"the same content again", "4 0 obj\n" + signedContent, false},
        {"text with a number before obj", "9 0 obj\n<< /Note (12 objects) >>\nendobj\n", false},
    };
    for (const bool ownReader : {true, false}) {
        PdfRevisions::useOwnReaderForTests(ownReader);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(ownReader ? "own reader: " : "qpdf: ") + c.what);
            const QByteArray pdf =
                signedBytes + c.later + "trailer\n<< /Size 10 /Root 1 0 R >>\nstartxref\n1\n%%EOF\n";
            PdfRevisions revisions(pdf);
            const std::optional<PdfLaterChange> change = revisions.firstChangeAfter(signedBytes.size());
            EXPECT_EQ(change.has_value(), c.change) << (change ? change->toString().toStdString() : "");
        }
    }
    PdfRevisions::useOwnReaderForTests(true);
}
