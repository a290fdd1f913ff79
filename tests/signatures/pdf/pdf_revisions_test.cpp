// Where a signature dictionary's /Contents string lies: the object's bytes are read without a full parse,
// and a decoy (a /Contents in a nested dictionary or inside a string, a /Contents of another kind) must
// not be taken for it.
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
// in runs of consecutive numbers, however high a number one of them claims.
TEST(PdfRevisionsTest, RebuiltTableGrowsWithTheObjectsNotTheirNumbers) {
    QByteArray pdf = pdfWith("<< /Type /Sig /Contents <0A0B> >>");
    pdf.replace("startxref\n", "startxref\n9");
    pdf.replace("%%EOF\n", "%%EOF\n2000000000 0 obj\nnull\nendobj\n");
    PdfRevisions revisions(pdf);
    const QByteArray rebuilt = revisions.withRebuiltTable();
    ASSERT_FALSE(rebuilt.isEmpty());
    EXPECT_LT(rebuilt.size(), pdf.size() + 1024);
    const QByteArray table = rebuilt.mid(rebuilt.lastIndexOf("\nxref\n") + 1);
    EXPECT_TRUE(table.startsWith("xref\n0 1\n0000000000 65535 f\r\n1 3\n")) << table.constData();
    EXPECT_TRUE(table.contains("\n2000000000 1\n")) << table.constData();
    EXPECT_TRUE(table.contains("/Size 2000000001 /Root 1 0 R")) << table.constData();
}
