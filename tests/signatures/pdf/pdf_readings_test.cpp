// The readings viewers may take of a PDF, over small files built here: an invoice (page 3 drawing "100 EUR"
// from content 4, a covering annotation 5) and later revisions or tails that make viewers read it more than
// one way, or that look irregular while every viewer still reads it one way. For the writer, a document
// whose readings differ on anything its catalog reaches is refused as damaged, at the check too, and a
// document read one way is written from that reading; for the analysis, a later revision whose readings
// differ where the signed revision's did not is a change, in both readers of the revisions.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "signatures/cms/signature_exception.h"
#include "signatures/embedding/pades_update_check.h"
#include "signatures/pdf/pdf_revisions.h"
#include "signatures/pdf/pdf_signature_writer.h"
#include "support/signing_test_support.h"

using namespace velmora;

namespace {

// A PDF written object by object, with classic tables and cross-reference streams of rows given as they
// are (a number twice, an offset that names another place).
class Builder {
public:
    struct Row {
        int number;
        // 0 free, 1 uncompressed at `field`, 2 in object stream `field` at slot `index`.
        int type;
        qint64 field;
        int index = 0;
    };

    QByteArray bytes = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::map<int, qint64> at;
    qint64 lastSection = -1;

    qint64 object(int number, const QByteArray& value) {
        const qint64 offset = bytes.size();
        bytes += QByteArray::number(number) + " 0 obj\n" + value + "\nendobj\n";
        at[number] = offset;
        return offset;
    }
    Row row(int number) const { return Row{number, 1, at.at(number)}; }

    // A classic table of `rows`, each in a subsection of its own, its trailer and its end marker.
    void table(const std::vector<Row>& rows, const QByteArray& entries) {
        const qint64 offset = bytes.size();
        bytes += "xref\n0 1\n0000000000 65535 f \n";
        for (const Row& r : rows)
            bytes += QByteArray::number(r.number) + " 1\n" +
                     QByteArray::number(r.field).rightJustified(10, '0') +
                     (r.type == 0 ? " 65535 f \n" : " 00000 n \n");
        end(offset, "trailer\n<< " + entries + prev() + " >>\n");
    }

    // A cross-reference stream numbered `number` of `rows`; `entries` go into its dictionary. `close`: its
    // own startxref and end marker follow (else it lies beside a table).
    qint64 xrefStream(int number, const std::vector<Row>& rows, const QByteArray& entries,
                      bool close = true) {
        QByteArray data;
        QByteArray index;
        for (const Row& r : rows) {
            data += char(r.type);
            for (int shift = 24; shift >= 0; shift -= 8) data += char((r.field >> shift) & 0xff);
            data += char((r.index >> 8) & 0xff);
            data += char(r.index & 0xff);
            index += QByteArray::number(r.number) + " 1 ";
        }
        const qint64 offset =
            object(number, "<< /Type /XRef /W [1 4 2] /Index [" + index.trimmed() + "] " + entries +
                               (close ? prev() : QByteArray()) + " /Length " +
                               QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream");
        if (close) end(offset, QByteArray());
        return offset;
    }

    void end(qint64 section, const QByteArray& trailer) {
        bytes += trailer + "startxref\n" + QByteArray::number(section) + "\n%%EOF\n";
        lastSection = section;
    }

private:
    QByteArray prev() const {
        return lastSection < 0 ? QByteArray() : " /Prev " + QByteArray::number(lastSection);
    }
};

QByteArray stream(const QByteArray& data, const QByteArray& entries = {}) {
    return "<< " + entries + "/Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

QByteArray content(const char* amount) {
    return stream(QByteArray("BT /F1 18 Tf 20 100 Td (Amount: ") + amount + " EUR) Tj ET");
}

QByteArray page(int contents) {
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents " + QByteArray::number(contents) +
           " 0 R /Annots [5 0 R] /Resources << /Font << /F1 6 0 R >> >> >>";
}

const QByteArray kCover = "<< /Type /Annot /Subtype /Square /Rect [10 90 200 130] /IC [1 1 1] /C [1 1 1] >>";

// An object stream of `members` (number and value), its header in the order given; `reversed` writes
// their values in the other order (so that the header's offsets descend), `typed` names /Type /ObjStm.
QByteArray objectStream(const std::vector<std::pair<int, QByteArray>>& members, bool typed = true,
                        bool reversed = false) {
    std::vector<qint64> offsets(members.size());
    QByteArray data;
    for (std::size_t k = 0; k < members.size(); ++k) {
        const std::size_t i = reversed ? members.size() - 1 - k : k;
        offsets[i] = data.size();
        data += members[i].second + "\n";
    }
    QByteArray header;
    for (std::size_t i = 0; i < members.size(); ++i)
        header += QByteArray::number(members[i].first) + ' ' + QByteArray::number(offsets[i]) + ' ';
    header += '\n';
    return stream(header + data, QByteArray(typed ? "/Type /ObjStm " : "") + "/N " +
                                     QByteArray::number(members.size()) + " /First " +
                                     QByteArray::number(header.size()) + ' ');
}

// The invoice, one revision: catalog 1, pages 2, page 3, content 4 ("100"), cover 5, font 6.
Builder invoice() {
    Builder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(3, page(4));
    b.object(4, content("100"));
    b.object(5, kCover);
    b.object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.table({b.row(1), b.row(2), b.row(3), b.row(4), b.row(5), b.row(6)}, "/Size 7 /Root 1 0 R");
    return b;
}

// What a later revision (or tail) makes of the invoice.
struct Case {
    const char* name;
    // Appends to the invoice.
    void (*later)(Builder&);
    // Viewers read the whole file more than one way where its catalog reaches: the writer refuses it.
    bool refused;
    // The analysis of the invoice as signed finds a change after it.
    bool changed;
};

const Case kCases[] = {
    // Page 3 written again unlisted ("900"), and the row of an object nothing refers to three bytes off: no
    // viewer fetches that object, so none rebuilds; they all read "100", and so does the writer.
    {"unreferenced row misplaced, page written again unlisted",
     [](Builder& b) {
         b.object(3, page(7));
         b.object(7, content("900"));
         const qint64 note = b.object(8, "<< /Note (nothing refers to this) >>");
         b.table({Builder::Row{8, 1, note + 3}}, "/Size 9 /Root 1 0 R");
     },
     false, false},
    // The content listed again drawing "900", with a misplaced row of an unreferenced object and an unlisted
    // copy of the old content after it: viewers follow the chain and draw "900".
    {"content listed anew beside a misplaced row and an unlisted old copy",
     [](Builder& b) {
         const qint64 listed = b.object(4, content("900"));
         const qint64 note = b.object(8, "<< /Note (nothing refers to this) >>");
         b.object(4, content("100"));
         b.table({Builder::Row{4, 1, listed}, Builder::Row{8, 1, note + 3}}, "/Size 9 /Root 1 0 R");
     },
     false, true},
    // The cover listed again at another object's header: some viewers rebuild and keep it, others drop it.
    {"row of the cover names another object's header",
     [](Builder& b) {
         b.table({Builder::Row{5, 1, b.at.at(6)}}, "/Size 7 /Root 1 0 R");
     },
     true, true},
    // A row that names no header at all for the cover: every viewer that fetches it rebuilds, and the
    // rebuilt file reads as the chain did.
    {"row of the cover names no header",
     [](Builder& b) {
         b.table({Builder::Row{5, 1, b.at.at(5) + 2}}, "/Size 7 /Root 1 0 R");
     },
     false, false},
    // The same row where the chain's newest section is a cross-reference stream: Poppler drops the cover
    // instead of rebuilding.
    {"row of the cover names no header, newest section a stream",
     [](Builder& b) {
         b.xrefStream(10, {Builder::Row{5, 1, b.at.at(5) + 2}}, "/Size 11 /Root 1 0 R");
     },
     true, true},
    // The content listed anew ("900") through a stream whose /Type is not /XRef, an unlisted copy of the old
    // one after it: viewers that take the stream for a section show "900", those that rebuild "100".
    {"content listed anew through a stream of another /Type",
     [](Builder& b) {
         const qint64 listed = b.object(4, content("900"));
         b.object(4, content("100"));
         QByteArray bytes = b.bytes;
         b.xrefStream(10, {Builder::Row{4, 1, listed}}, "/Size 11 /Root 1 0 R");
         b.bytes.replace(bytes.size(), b.bytes.size() - bytes.size(),
                         b.bytes.mid(bytes.size()).replace("/Type /XRef", "/Type /XRefs"));
     },
     true, true},
    // The cover in an object stream whose /First is one byte off, so that its value starts inside its "<<":
    // no reader can read it, each takes it its own way.
    {"cover in an object stream whose /First is off",
     [](Builder& b) {
         QByteArray packed = objectStream({{5, kCover}, {11, "<< /Note (x) >>"}});
         const qsizetype at = packed.indexOf("/First ") + 7;
         const qsizetype end = packed.indexOf(' ', at);
         packed.replace(at, end - at, QByteArray::number(packed.mid(at, end - at).toInt() + 1));
         const qint64 container = b.object(9, packed);
         b.xrefStream(10, {Builder::Row{5, 2, 9, 0}, Builder::Row{9, 1, container}}, "/Size 12 /Root 1 0 R");
     },
     true, true},
    // Page 3 twice in one object stream: its row's slot draws "100", the other copy "900".
    {"page twice in one object stream",
     [](Builder& b) {
         b.object(7, content("900"));
         const qint64 container = b.object(9, objectStream({{3, page(4)}, {3, page(7)}}));
         b.xrefStream(
             10, {Builder::Row{3, 2, 9, 0}, Builder::Row{7, 1, b.at.at(7)}, Builder::Row{9, 1, container}},
             "/Size 11 /Root 1 0 R");
     },
     true, true},
    // The cover moved into an object stream whose header's offsets descend, or that names no /Type: the
    // strictest viewers reject the stream and lose the cover.
    {"cover in an object stream whose offsets descend",
     [](Builder& b) {
         const qint64 container =
             b.object(9, objectStream({{5, kCover}, {11, "<< /Note (x) >>"}}, true, true));
         b.xrefStream(10, {Builder::Row{5, 2, 9, 0}, Builder::Row{9, 1, container}}, "/Size 12 /Root 1 0 R");
     },
     true, true},
    {"cover in an object stream of no /Type",
     [](Builder& b) {
         const qint64 container = b.object(9, objectStream({{5, kCover}, {11, "<< /Note (x) >>"}}, false));
         b.xrefStream(10, {Builder::Row{5, 2, 9, 0}, Builder::Row{9, 1, container}}, "/Size 12 /Root 1 0 R");
     },
     true, true},
    // The cover moved, unchanged, into a regular object stream: one reading.
    {"cover in a regular object stream",
     [](Builder& b) {
         const qint64 container = b.object(9, objectStream({{5, kCover}, {11, "<< /Note (x) >>"}}));
         b.xrefStream(10, {Builder::Row{5, 2, 9, 0}, Builder::Row{9, 1, container}}, "/Size 12 /Root 1 0 R");
     },
     false, false},
    // A table with a stream beside it that gives page 3 another place ("900") or that alone holds it (the
    // table freeing it): older readers read the table alone.
    {"stream beside a table gives the page another place",
     [](Builder& b) {
         b.object(7, content("900"));
         const qint64 container = b.object(9, objectStream({{3, page(7)}}));
         const qint64 beside = b.xrefStream(
             10, {Builder::Row{3, 2, 9, 0}, Builder::Row{9, 1, container}, Builder::Row{7, 1, b.at.at(7)}},
             "/Size 11", false);
         b.table({}, "/Size 11 /Root 1 0 R /XRefStm " + QByteArray::number(beside));
     },
     true, true},
    {"stream beside a table alone holds the page",
     [](Builder& b) {
         const qint64 container = b.object(9, objectStream({{3, page(4)}}));
         const qint64 beside =
             b.xrefStream(10, {Builder::Row{3, 2, 9, 0}, Builder::Row{9, 1, container}}, "/Size 11", false);
         b.table({Builder::Row{3, 0, 0}}, "/Size 11 /Root 1 0 R /XRefStm " + QByteArray::number(beside));
     },
     true, true},
    // A stream beside a table that gives only what the table gives, and an object nothing reaches: one way.
    {"stream beside a table that agrees",
     [](Builder& b) {
         const qint64 note = b.object(8, "<< /Note (nothing refers to this) >>");
         const qint64 beside = b.xrefStream(10, {Builder::Row{8, 1, note}}, "/Size 11", false);
         b.table({Builder::Row{8, 1, note}}, "/Size 11 /Root 1 0 R /XRefStm " + QByteArray::number(beside));
     },
     false, false},
};

// The cover listed again in object stream 30 (unchanged), then stream 30 written again holding another
// object only, or freed: viewers lose the cover. The analysis of the invoice as signed finds it removed.
QByteArray coverRepacked(bool freed) {
    Builder b = invoice();
    const qint64 container = b.object(30, objectStream({{5, kCover}}));
    b.xrefStream(31, {Builder::Row{5, 2, 30, 0}, Builder::Row{30, 1, container}}, "/Size 32 /Root 1 0 R");
    if (freed) {
        b.table({Builder::Row{30, 0, 0}}, "/Size 32 /Root 1 0 R");
    } else {
        const qint64 again = b.object(30, objectStream({{12, "<< /Note (x) >>"}}));
        b.xrefStream(32, {Builder::Row{30, 1, again}}, "/Size 33 /Root 1 0 R");
    }
    return b.bytes;
}

std::optional<PdfLaterChange> changeAfter(const QByteArray& pdf, qint64 signedLength, bool ownReader) {
    PdfRevisions::useOwnReaderForTests(ownReader);
    PdfRevisions revisions(pdf);
    std::optional<PdfLaterChange> change = revisions.firstChangeAfter(signedLength);
    PdfRevisions::useOwnReaderForTests(true);
    return change;
}

// The update the writer would append to `pdf` for a field on its page, unsigned.
QByteArray update(const QByteArray& pdf) {
    PdfSignatureRun run(pdf);
    PdfSignatureRequest request;
    request.fieldName = QStringLiteral("Signature1");
    request.x = 20;
    request.y = 20;
    request.w = 100;
    request.h = 30;
    request.signingTime = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    request.reservedSize = 1024;
    run.keepUnsigned(run.prepare(request));
    return run.bytes().mid(pdf.size());
}

}  // namespace

TEST(PdfReadingsTest, WriterRefusesWhatReadsTwoWaysAndAnalysisFindsItChanged) {
    const QByteArray signedBytes = invoice().bytes;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Builder b = invoice();
        c.later(b);
        const QByteArray pdf = b.bytes;
        // The writer, and its check.
        const std::optional<QString> differs = PdfRevisions(pdf).readingsDiffer();
        EXPECT_EQ(differs.has_value(), c.refused) << differs.value_or(QString()).toStdString();
        const std::optional<PAdESRefusal> refusal = PAdESUpdateCheck::refusal(
            pdf,
            {PAdESField(1, PageRotation::none, QStringLiteral("Signature1"), QByteArray(), 20, 20, 100, 30)});
        if (c.refused) {
            ASSERT_TRUE(refusal.has_value());
            EXPECT_EQ(refusal->cause, QLatin1String(PAdESUpdateCheck::kDamaged))
                << refusal->reason.toStdString();
        } else {
            EXPECT_FALSE(refusal.has_value()) << refusal->reason.toStdString();
        }
        // The analysis, in both readers.
        for (const bool own : {true, false}) {
            SCOPED_TRACE(own ? "own reader" : "qpdf");
            const std::optional<PdfLaterChange> change = changeAfter(pdf, signedBytes.size(), own);
            EXPECT_EQ(change.has_value(), c.changed) << (change ? change->toString().toStdString() : "");
        }
    }
}

// Read one way, the document is written from the reading every viewer takes: page 3 with content 4 ("100"),
// not the unlisted copy a rebuilt table would take.
TEST(PdfReadingsTest, WriterWritesFromTheOneReading) {
    Builder b = invoice();
    kCases[0].later(b);
    EXPECT_FALSE(PdfRevisions(b.bytes).rebuiltByViewers());
    const QByteArray written = update(b.bytes);
    EXPECT_TRUE(written.contains("/Contents 4 0 R")) << written.left(2000).constData();
    EXPECT_FALSE(written.contains("/Contents 7 0 R"));
}

// An object stream that held the cover written again without it, or freed: the cover is removed.
TEST(PdfReadingsTest, AContainerWrittenAgainOrFreedLosesWhatItHeld) {
    const qint64 signedLength = invoice().bytes.size();
    for (const bool freed : {false, true}) {
        for (const bool own : {true, false}) {
            SCOPED_TRACE(std::string(freed ? "freed" : "written again") + (own ? ", own reader" : ", qpdf"));
            const std::optional<PdfLaterChange> change = changeAfter(coverRepacked(freed), signedLength, own);
            ASSERT_TRUE(change.has_value());
            EXPECT_EQ(change->number, 5);
        }
        // Viewers that find no stream there draw no cover, those that rebuild the table draw it: refused.
        EXPECT_TRUE(PdfRevisions(coverRepacked(freed)).readingsDiffer().has_value());
    }
}

// A signed revision viewers already read two ways (its page twice in one object stream): a later revision
// that leaves that as it was changes nothing; one that adds a second such reading (the cover in an object
// stream of no /Type) does.
TEST(PdfReadingsTest, OnlyReadingsThatALaterRevisionMakesAreChanges) {
    Builder b = invoice();
    kCases[7].later(b);
    const QByteArray signedBytes = b.bytes;
    Builder same = b;
    const qint64 note = same.object(12, "<< /Note (validation data, say) >>");
    same.table({Builder::Row{12, 1, note}}, "/Size 13 /Root 1 0 R");
    Builder worse = b;
    const qint64 container = worse.object(20, objectStream({{5, kCover}, {22, "<< /Note (x) >>"}}, false));
    worse.xrefStream(21, {Builder::Row{5, 2, 20, 0}, Builder::Row{20, 1, container}}, "/Size 23 /Root 1 0 R");
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "own reader" : "qpdf");
        const std::optional<PdfLaterChange> unchanged = changeAfter(same.bytes, signedBytes.size(), own);
        EXPECT_FALSE(unchanged.has_value()) << unchanged->toString().toStdString();
        const std::optional<PdfLaterChange> changed = changeAfter(worse.bytes, signedBytes.size(), own);
        ASSERT_TRUE(changed.has_value());
        EXPECT_EQ(changed->number, 5) << changed->toString().toStdString();
    }
}
