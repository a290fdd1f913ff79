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
