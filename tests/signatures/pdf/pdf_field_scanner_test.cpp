// The form fields read by our own object reader are those qpdf reads, over every PDF of the fixtures: each
// file is read once as it is (our reader where it reads the file) and once with a comment after its last
// end marker, which our reader refuses, so that qpdf reads it.
#include "signatures/pdf/pdf_field_scanner.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include "signatures/cms/signature_exception.h"

using namespace velmora;

namespace {

struct Read {
    int pages = -1;
    std::vector<PdfFormField> fields;
    QString failure;
};

Read readFields(const QByteArray& bytes) {
    Read read;
    try {
        const PdfSignatureReader reader(bytes);
        read.pages = reader.pageCount();
        read.fields = reader.formFields();
    } catch (const SignatureException& e) {
        read.failure = e.code();
    }
    return read;
}

void expectSame(const PdfFormField& ours, const PdfFormField& qpdf) {
    EXPECT_EQ(ours.name, qpdf.name);
    EXPECT_EQ(ours.kind, qpdf.kind);
    EXPECT_EQ(ours.page, qpdf.page);
    ASSERT_EQ(ours.box.has_value(), qpdf.box.has_value());
    if (ours.box) {
        EXPECT_DOUBLE_EQ(ours.box->left, qpdf.box->left);
        EXPECT_DOUBLE_EQ(ours.box->top, qpdf.box->top);
        EXPECT_DOUBLE_EQ(ours.box->right, qpdf.box->right);
        EXPECT_DOUBLE_EQ(ours.box->bottom, qpdf.box->bottom);
    }
    ASSERT_EQ(ours.value.has_value(), qpdf.value.has_value());
    if (!ours.value) return;
    const PdfSignatureValue& a = *ours.value;
    const PdfSignatureValue& b = *qpdf.value;
    EXPECT_EQ(a.byteRange, b.byteRange);
    EXPECT_EQ(a.contents, b.contents);
    EXPECT_EQ(a.signingDate, b.signingDate);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.reason, b.reason);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.subFilter, b.subFilter);
    ASSERT_EQ(a.location.has_value(), b.location.has_value());
    if (a.location) {
        EXPECT_EQ(a.location->number, b.location->number);
        EXPECT_EQ(a.location->generation, b.location->generation);
        EXPECT_EQ(a.location->underValue, b.location->underValue);
    }
}

TEST(PdfFieldScannerTest, ReadsTheFieldsQpdfReads) {
    int scanned = 0;
    QDirIterator files(QStringLiteral(VELMORA_TEST_FIXTURES), {QStringLiteral("*.pdf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (!PdfFieldScanner::scan(bytes)) continue;
        ++scanned;
        const Read ours = readFields(bytes);
        const Read qpdf = readFields(bytes + "% after the end\n");
        ASSERT_FALSE(PdfFieldScanner::scan(bytes + "% after the end\n").has_value());
        EXPECT_EQ(ours.failure, qpdf.failure);
        EXPECT_EQ(ours.pages, qpdf.pages);
        ASSERT_EQ(ours.fields.size(), qpdf.fields.size());
        for (std::size_t i = 0; i < ours.fields.size(); ++i) {
            SCOPED_TRACE(i);
            expectSame(ours.fields[i], qpdf.fields[i]);
        }
    }
    // The signed fixtures are well-formed files our reader reads.
    EXPECT_GT(scanned, 0);
}

// A signature field whose value is kept in an object stream is signed only when the value's row names the
// slot that holds it, in both readers: a row naming a slot that holds another number, or one the stream does
// not have, leaves the value missing, as viewers read it.
TEST(PdfFieldScannerTest, ReadsACompressedValueOnlyFromTheSlotItsRowNames) {
    for (const int slot : {1, 0, 2}) {
        SCOPED_TRACE(slot);
        QByteArray pdf = "%PDF-1.7\n";
        QByteArray index, rows;
        const auto row = [&](int number, int type, qint64 field1, int field2) {
            index += QByteArray::number(number) + " 1 ";
            rows += char(type);
            for (int shift = 24; shift >= 0; shift -= 8) rows += char((field1 >> shift) & 0xff);
            rows += char((field2 >> 8) & 0xff);
            rows += char(field2 & 0xff);
        };
        const auto object = [&](int number, const QByteArray& body) {
            row(number, 1, pdf.size(), 0);
            pdf += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
        };
        object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>");
        object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>");
        object(4,
               "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Sig1) /V 5 0 R /Rect [0 0 10 10] /P 3 0 R >>");
        row(5, 2, 10, slot);
        const QByteArray unused = "<< /Note (unused) >>\n";
        const QByteArray header = "41 0 5 " + QByteArray::number(unused.size()) + ' ';
        const QByteArray data = header + unused + "<< /Type /Sig /ByteRange [0 1 2 3] /Contents <00> >>\n";
        object(10, "<< /Type /ObjStm /N 2 /First " + QByteArray::number(header.size()) + " /Length " +
                       QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream");
        row(41, 2, 10, 0);
        const qint64 section = pdf.size();
        row(11, 1, section, 0);
        pdf += "11 0 obj\n<< /Type /XRef /W [1 4 2] /Index [" + index + "] /Size 42 /Root 1 0 R /Length " +
               QByteArray::number(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" +
               QByteArray::number(section) + "\n%%EOF\n";
        const std::optional<PdfScannedForm> own = PdfFieldScanner::scan(pdf);
        ASSERT_TRUE(own.has_value());
        ASSERT_EQ(own->fields.size(), 1u);
        EXPECT_EQ(own->fields[0].value.has_value(), slot == 1);
        const Read qpdf = readFields(pdf + "% after the end\n");
        ASSERT_EQ(qpdf.fields.size(), 1u);
        EXPECT_EQ(qpdf.fields[0].value.has_value(), slot == 1);
        if (slot == 1) {
            EXPECT_EQ(own->fields[0].value->byteRange, std::vector<qint64>({0, 1, 2, 3}));
            EXPECT_EQ(qpdf.fields[0].value->byteRange, std::vector<qint64>({0, 1, 2, 3}));
        }
    }
}

// Text strings: UTF-16BE and UTF-8 after their byte order marks, PDFDocEncoding otherwise, which differs
// from Latin-1 in a few places.
TEST(PdfFieldScannerTest, ReadsTextStringsInEachEncoding) {
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"Mario Rossi", QStringLiteral("Mario Rossi")},
        {QByteArrayLiteral("\xfe\xff\x00Z\x00o\x00\xeb"), QStringLiteral("Zo\u00eb")},
        {"\xef\xbb\xbfZo\xc3\xab", QStringLiteral("Zo\u00eb")},
        {"Zo\xeb \x80 \x8c\x8d \x92 \xa0 \x18",
         QStringLiteral("Zo\u00eb \u2022 \u201e\u201c \u2122 \u20ac \u02d8")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PdfFieldScanner::text(c.bytes), c.text) << c.bytes.toHex().toStdString();
}

}  // namespace
