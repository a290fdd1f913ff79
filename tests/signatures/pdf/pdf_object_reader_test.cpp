// The reader of a file's revisions: each revision sees its objects through its own table (classic tables,
// cross-reference streams, object streams, /Prev chains, free entries), anything odd is refused rather than
// guessed, and the revision check reaches the same verdicts whether this reader or the full library reads
// the file.
#include "signatures/pdf/pdf_object_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "signatures/pdf/pdf_revisions.h"

using namespace velmora;

namespace {

// One revision to append: objects written as they stand, objects packed in one object stream, object
// numbers given a free entry, and whether its section is a compressed cross-reference stream.
struct Revision {
    std::map<int, QByteArray> objects;
    std::map<int, QByteArray> packed = {};
    std::vector<int> freed = {};
    bool stream = false;
    QByteArray trailerExtra = {};
};

// Builds a file of revisions, each ending with its section, "startxref" and "%%EOF".
class PdfBuilder {
public:
    PdfBuilder() : _bytes("%PDF-1.7\n") {}

    PdfBuilder& add(const Revision& revision) {
        std::map<int, QByteArray> rows;  // object number -> row of its section
        for (const auto& [number, body] : revision.objects) {
            rows[number] = row(1, _bytes.size(), 0, revision.stream);
            _bytes += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
        }
        int next = 100 + 10 * _revisions;
        if (!revision.packed.empty()) {
            const int container = next++;
            QByteArray header, data;
            int index = 0;
            for (const auto& [number, body] : revision.packed) {
                header += QByteArray::number(number) + ' ' + QByteArray::number(data.size()) + ' ';
                data += body + '\n';
                rows[number] = row(2, container, index++, true);
            }
            const QByteArray compressed = qCompress(header + data).mid(4);
            rows[container] = row(1, _bytes.size(), 0, true);
            _bytes += QByteArray::number(container) + " 0 obj\n<< /Type /ObjStm /N " +
                      QByteArray::number(revision.packed.size()) + " /First " +
                      QByteArray::number(header.size()) + " /Filter /FlateDecode /Length " +
                      QByteArray::number(compressed.size()) + " >>\nstream\n" + compressed +
                      "\nendstream\nendobj\n";
        }
        for (const int number : revision.freed) rows[number] = row(0, 0, 1, revision.stream);
        for (const auto& [number, text] : rows) _size = std::max(_size, number + 1);
        QByteArray trailer = "/Size " + QByteArray::number(std::max(_size, next + 1)) + " /Root 1 0 R";
        if (_last >= 0) trailer += " /Prev " + QByteArray::number(_last);
        trailer += revision.trailerExtra;
        const qint64 section = _bytes.size();
        if (!revision.stream) {
            _bytes += "xref\n";
            if (_last < 0) _bytes += "0 1\n0000000000 65535 f\r\n";
            for (const auto& [number, text] : rows) _bytes += QByteArray::number(number) + " 1\n" + text;
            _bytes += "trailer\n<< " + trailer + " >>\n";
        } else {
            const int self = next;
            rows[self] = row(1, section, 0, true);
            QByteArray index, data;
            for (const auto& [number, text] : rows) {
                index += QByteArray::number(number) + " 1 ";
                data += text;
            }
            // PNG "up" rows of 1 + 7 bytes, as writers of cross-reference streams use.
            QByteArray predicted, previous(7, '\0');
            for (qsizetype at = 0; at < data.size(); at += 7) {
                predicted += '\2';
                for (int i = 0; i < 7; ++i) predicted += char(data[at + i] - previous[i]);
                previous = data.mid(at, 7);
            }
            const QByteArray compressed = qCompress(predicted).mid(4);
            _bytes += QByteArray::number(self) + " 0 obj\n<< /Type /XRef /W [1 4 2] /Index [" + index + "] " +
                      trailer + " /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 7 >> /Length " +
                      QByteArray::number(compressed.size()) + " >>\nstream\n" + compressed +
                      "\nendstream\nendobj\n";
        }
        _bytes += "startxref\n" + QByteArray::number(section) + "\n%%EOF\n";
        _last = section;
        _ends.push_back({section, _bytes.size()});
        ++_revisions;
        return *this;
    }

    const QByteArray& bytes() const { return _bytes; }
    // Where revision `index` (0-based) has its section, and where it ends.
    std::pair<qint64, qint64> revision(int index) const { return _ends[std::size_t(index)]; }

    // A classic table row, or a cross-reference stream's row of widths 1, 4, 2.
    static QByteArray row(int type, qint64 field1, int field2, bool stream) {
        if (stream) {
            QByteArray out(1, char(type));
            for (int shift = 24; shift >= 0; shift -= 8) out += char((field1 >> shift) & 0xff);
            out += char((field2 >> 8) & 0xff);
            out += char(field2 & 0xff);
            return out;
        }
        return QByteArray::number(field1).rightJustified(10, '0') + ' ' +
               QByteArray::number(field2).rightJustified(5, '0') + (type == 0 ? " f\r\n" : " n\r\n");
    }

private:
    QByteArray _bytes;
    qint64 _last = -1;
    int _size = 1;
    int _revisions = 0;
    std::vector<std::pair<qint64, qint64>> _ends;
};

// A value written out compactly: dictionaries by their keys that are not null, references as "n g R".
std::string describe(const PdfObject& value, bool top = true) {
    if (!top && value.isIndirect())
        return std::to_string(value.getObjGen().number) + ' ' + std::to_string(value.getObjGen().generation) +
               " R";
    if (value.isNull()) return "null";
    if (value.isBool()) return value.getBoolValue() ? "true" : "false";
    if (value.isNumber()) return value.isInteger() ? std::to_string(value.getIntValue()) : "real";
    if (value.isName()) return value.getName();
    if (value.isString()) return "(" + value.getStringValue() + ")";
    if (value.isStream()) {
        const QByteArrayView data = value.rawStreamData();
        return "stream " + std::string(data.data(), std::size_t(data.size()));
    }
    std::string out;
    if (value.isArray()) {
        for (const PdfObject& item : value.getArrayAsVector())
            out += (out.empty() ? "" : " ") + describe(item, false);
        return "[" + out + "]";
    }
    for (const std::string& key : value.getKeys())
        out += (out.empty() ? "" : " ") + key + ' ' + describe(value.getKey(key), false);
    return "<<" + out + ">>";
}

const std::map<int, QByteArray> kFirstObjects = {
    {1, "<< /Type /Catalog /Pages 2 0 R >>"},
    {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
    {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
    {4, "<< /Length 5 >>\nstream\nhello\nendstream"},
    {5, "<< /Note (a\\(b\\)\\101) /Name /A#20B /Hex <41 42 4> % a comment\n /Gone null >>"},
};

TEST(PdfObjectReaderTest, EachRevisionSeesItsOwnObjects) {
    PdfBuilder builder;
    builder
        .add({kFirstObjects})
        // A classic section over the first: object 5 redefined, object 4 freed.
        .add({{{5, "<< /Note (changed) >>"}}, {}, {4}})
        // A cross-reference stream with an object stream.
        .add({{}, {{6, "<< /Packed true /Ref 5 0 R /List [1 -2 /N] >>"}}, {}, true});
    PdfObjectReader reader(builder.bytes());
    struct Case {
        int revision;
        int object;
        std::string expected;
    };
    const Case cases[] = {
        {0, 3, "<</Contents 4 0 R /Parent 2 0 R /Type /Page>>"},
        {0, 4, "stream hello"},
        {0, 5, "<</Hex (AB@) /Name /A B /Note (a(b)A)>>"},
        {0, 6, "null"},
        {1, 5, "<</Note (changed)>>"},
        // The freed stream is gone, and so is the page's key that refers to it.
        {1, 4, "null"},
        {1, 3, "<</Parent 2 0 R /Type /Page>>"},
        {2, 6, "<</List [1 -2 /N] /Packed true /Ref 5 0 R>>"},
        {2, 5, "<</Note (changed)>>"},
        {2, 2, "<</Count 1 /Kids [3 0 R] /Type /Pages>>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "revision " << c.revision + 1 << ", object " << c.object);
        const auto [section, end] = builder.revision(c.revision);
        const PdfRevisionView& view = reader.revision(section, end);
        EXPECT_EQ(describe(view.object({c.object, 0})), c.expected);
        EXPECT_EQ(view.table().count({c.object, 0}) > 0, c.expected != "null");
        EXPECT_EQ(describe(view.trailer().getKey("/Root"), false), "1 0 R");
    }
}

TEST(PdfObjectReaderTest, RefusesWhatItDoesNotExpect) {
    struct Case {
        const char* name;
        QByteArray object3;
        // Applied to the finished file.
        std::function<void(QByteArray&)> edit = [](QByteArray&) {};
        QByteArray trailerExtra = {};
    };
    QByteArray deep = "<< /Deep ";
    for (int i = 0; i < 40; ++i) deep += '[';
    for (int i = 0; i < 40; ++i) deep += ']';
    deep += " >>";
    const Case cases[] = {
        {"unknown keyword", "<< /A foo >>"},
        {"odd name escape", "<< /A#zz 1 >>"},
        {"unbalanced string", "<< /A (open >>"},
        {"deep nesting", deep},
        {"encrypted file", "<< >>", {}, " /Encrypt 9 0 R"},
        {"broken table row", "<< >>", [](QByteArray& pdf) { pdf.replace(" 00000 n\r\n", " 0000x n\r\n"); }},
        {"object not where its row says", "<< >>",
         [](QByteArray& pdf) { pdf.replace("3 0 obj", "7 0 obj"); }},
        {"/Prev that loops", "<< >>", {}, " /Prev 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, QByteArray> objects = kFirstObjects;
        objects[3] = c.object3;
        PdfBuilder builder;
        builder.add({objects, {}, {}, false, c.trailerExtra});
        QByteArray pdf = builder.bytes();
        if (c.edit) c.edit(pdf);
        const auto [section, end] = builder.revision(0);
        if (QByteArray(c.name) == "/Prev that loops")
            pdf.replace("/Prev 0", "/Prev " + QByteArray::number(section));
        PdfObjectReader reader(pdf);
        EXPECT_THROW(
            {
                const PdfRevisionView& view = reader.revision(section, end);
                describe(view.object({3, 0}));
            },
            PdfReaderUnexpected);
    }
}

// Where readers part ways on what is written, the reader reads it as every renderer does, or refuses it as
// syntax: a key written twice reads where both values read alike (one reference, one number spelled two
// ways), and a stream whose /Length ends before its endstream keyword reads up to the keyword.
TEST(PdfObjectReaderTest, ReadsWhatEveryRendererReadsOneWayAndRefusesTheRest) {
    struct Case {
        const char* name;
        QByteArray object3;
        // What object 3 reads as; none where it is refused as syntax readers read each their own way.
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"one reference twice", "<< /Contents 4 0 R /Contents 4 0 R >>", "<</Contents 4 0 R>>"},
        {"one number spelled two ways",
         "<< /Box [0 0 595.303937007874 842] /Box [0 0 595.3039370079 842.0] >>", "<</Box [0 0 real 842]>>"},
        {"one dictionary twice", "<< /R << /F 4 0 R >> /R <</F 4 0 R>> >>", "<</R <</F 4 0 R>>>>"},
        {"two references", "<< /Contents 4 0 R /Contents 5 0 R >>", std::nullopt},
        {"two numbers", "<< /Box [0 0 595.3 842] /Box [0 0 595.4 842] >>", std::nullopt},
        {"a string written two ways", "<< /T (AB) /T <4142> >>", std::nullopt},
        {"a stream short of its keyword", "<< /Length 3 >>\nstream\nhello\nendstream", "stream hello"},
        {"a stream whose keyword begins inside its data", "<< /Length 8 >>\nstream\nhello\nendstream",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, QByteArray> objects = kFirstObjects;
        objects[3] = c.object3;
        PdfBuilder builder;
        builder.add({objects});
        PdfObjectReader reader(builder.bytes());
        const auto [section, end] = builder.revision(0);
        const PdfRevisionView& view = reader.revision(section, end);
        if (c.expected) {
            EXPECT_EQ(describe(view.object({3, 0})), *c.expected);
        } else {
            EXPECT_THROW(describe(view.object({3, 0})), PdfReaderUnexpected);
        }
    }
}

// The tables of a file's revisions share their entries: each copy, changed, reads like a map of its own,
// and the map it was copied from does not change with it.
TEST(PdfObjectReaderTest, SharedTablesReadLikeMapsOfTheirOwn) {
    std::vector<PdfSharedMap<int, int>> shared(1);
    std::vector<std::map<int, int>> plain(1);
    unsigned state = 7;
    const auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
    for (int step = 0; step < 2000; ++step) {
        if (step % 50 == 0) {
            // A new revision's table: a copy of the last one.
            shared.push_back(shared.back());
            plain.push_back(plain.back());
        }
        const int key = int(next() % 300);
        if (next() % 3 == 0) {
            shared.back().erase(key);
            plain.back().erase(key);
        } else {
            shared.back().set(key, step);
            plain.back()[key] = step;
        }
    }
    for (std::size_t i = 0; i < shared.size(); ++i) {
        SCOPED_TRACE(i);
        using Entries = std::vector<std::pair<int, int>>;
        ASSERT_EQ(Entries(shared[i].begin(), shared[i].end()), Entries(plain[i].begin(), plain[i].end()));
        for (int key = -1; key <= 300; ++key) {
            ASSERT_EQ(shared[i].count(key), plain[i].count(key));
            const auto found = shared[i].lower_bound(key);
            const auto expected = plain[i].lower_bound(key);
            ASSERT_EQ(found == shared[i].end(), expected == plain[i].end());
            if (expected != plain[i].end()) {
                ASSERT_EQ(found->first, expected->first);
            }
        }
    }
}

// A compressed object is read from the slot of its object stream that its row names, and only when that slot
// holds its number, as viewers read it: otherwise it is missing (null), wherever else the stream holds it.
// The stream's objects are listed slot by slot, as its header writes them.
TEST(PdfObjectReaderTest, ReadsACompressedObjectOnlyFromTheSlotItsRowNames) {
    struct Case {
        const char* name;
        // The slot object 9's row names, and whether the stream holds object 9 (after object 41).
        int slot;
        bool held;
        bool found;
    };
    const Case cases[] = {
        {"its own slot", 1, true, true},
        {"a slot that holds another number", 0, true, false},
        {"a slot that holds another number, the object held nowhere", 0, false, false},
        {"a slot the stream does not have", 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray header = "41 0 ";
        QByteArray data = "<< /Note (unused) >>\n";
        if (c.held) {
            header += "9 " + QByteArray::number(data.size()) + ' ';
            data += "<< /Annotation true >>\n";
        }
        QByteArray pdf = "%PDF-1.7\n";
        std::vector<std::pair<int, QByteArray>> rows;
        const auto row = [&](int number, int type, qint64 field1, int field2) {
            rows.emplace_back(number, PdfBuilder::row(type, field1, field2, true));
        };
        row(1, 1, pdf.size(), 0);
        pdf += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
        row(9, 2, 10, c.slot);
        row(10, 1, pdf.size(), 0);
        pdf += "10 0 obj\n<< /Type /ObjStm /N " + QByteArray::number(c.held ? 2 : 1) + " /First " +
               QByteArray::number(header.size()) + " /Length " +
               QByteArray::number(header.size() + data.size()) + " >>\nstream\n" + header + data +
               "\nendstream\nendobj\n";
        const qint64 section = pdf.size();
        row(11, 1, section, 0);
        row(41, 2, 10, 0);
        QByteArray index, table;
        for (const auto& [number, text] : rows) {
            index += QByteArray::number(number) + " 1 ";
            table += text;
        }
        pdf += "11 0 obj\n<< /Type /XRef /W [1 4 2] /Index [" + index + "] /Size 42 /Root 1 0 R /Length " +
               QByteArray::number(table.size()) + " >>\nstream\n" + table +
               "\nendstream\nendobj\nstartxref\n" + QByteArray::number(section) + "\n%%EOF\n";
        PdfObjectReader reader(pdf);
        const PdfRevisionView& view = reader.latest();
        EXPECT_EQ(view.object({9, 0}).isMissing(), !c.found);
        EXPECT_EQ(describe(view.object({9, 0})), c.found ? "<</Annotation true>>" : "null");
        EXPECT_EQ(describe(view.object({41, 0})), "<</Note (unused)>>");
        std::vector<int> slots;
        for (const auto& [number, value] : view.objectStreamMembers({10, 0})) slots.push_back(number);
        EXPECT_EQ(slots, c.held ? std::vector<int>({41, 9}) : std::vector<int>({41}));
    }
}

// A startxref that names no section (0, beyond the file, none at all) is refused, never read as an empty
// chain: the revision cannot be read through its chain, and viewers rebuild the object table.
TEST(PdfObjectReaderTest, AStartxrefThatNamesNoSectionIsRefused) {
    const QByteArray body =
        "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
        "trailer\n<< /Size 3 /Root 1 0 R >>\n";
    const QByteArray endings[] = {"startxref\n0\n%%EOF\n", "startxref\n99999\n%%EOF\n", "%%EOF\n"};
    for (const QByteArray& ending : endings) {
        SCOPED_TRACE(ending.toStdString());
        const QByteArray pdf = body + ending;
        PdfObjectReader reader(pdf);
        EXPECT_THROW(reader.latest(), PdfReaderUnexpected);
        EXPECT_THROW(reader.revision(0, pdf.size()), PdfReaderUnexpected);
        EXPECT_EQ(reader.chainFromLastStartxref(), PdfChainReading::fails);
        PdfRevisions revisions(pdf);
        EXPECT_TRUE(revisions.rebuiltByViewers());
        EXPECT_FALSE(revisions.withRebuiltTable().isEmpty());
    }
}

// Cross-reference data that gives an object two different entries is told, with the object: readers may
// take either. A hybrid file's table that frees what the stream beside it holds compressed, or an object
// listed twice alike, is not.
TEST(PdfObjectReaderTest, TellsAnObjectGivenTwoEntries) {
    struct Row {
        int number;
        int type;
        qint64 field1;
    };
    struct Case {
        const char* name;
        std::vector<Row> table;
        // Rows of a cross-reference stream beside the table (none: no /XRefStm).
        std::vector<Row> stream;
        std::string expected;
    };
    QByteArray pdf = "%PDF-1.7\n";
    const qint64 a = pdf.size();
    pdf += "4 0 obj\n(a)\nendobj\n";
    const qint64 b = pdf.size();
    pdf += "4 0 obj\n(b)\nendobj\n";
    const Case cases[] = {
        {"listed twice",
         {{4, 1, a}, {4, 1, b}},
         {},
         "4 listed twice with different entries in one cross-reference section"},
        {"listed twice alike", {{4, 1, a}, {4, 1, a}}, {}, ""},
        {"in use in the table, elsewhere in the stream",
         {{4, 1, a}},
         {{4, 1, b}},
         "4 given another entry by the cross-reference stream beside its table"},
        {"in use in the table, free in the stream",
         {{4, 1, a}},
         {{4, 0, 0}},
         "4 given another entry by the cross-reference stream beside its table"},
        {"free in the table, compressed in the stream", {{4, 0, 0}}, {{4, 2, 7}}, ""},
        {"listed twice in the stream",
         {},
         {{4, 1, a}, {4, 1, b}},
         "4 listed twice with different entries in one cross-reference section"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray file = pdf;
        QByteArray extra;
        if (!c.stream.empty()) {
            QByteArray index, data;
            for (const Row& row : c.stream) {
                index += QByteArray::number(row.number) + " 1 ";
                data += char(row.type);
                for (int shift = 24; shift >= 0; shift -= 8) data += char((row.field1 >> shift) & 0xff);
                data += QByteArray(2, '\0');
            }
            extra = " /XRefStm " + QByteArray::number(file.size());
            file += "9 0 obj\n<< /Type /XRef /W [1 4 2] /Index [" + index + "] /Size 10 /Length " +
                    QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
        }
        const qint64 section = file.size();
        file += "xref\n";
        for (const Row& row : c.table)
            file += QByteArray::number(row.number) + " 1\n" +
                    QByteArray::number(row.field1).rightJustified(10, '0') +
                    (row.type == 0 ? " 00001 f\r\n" : " 00000 n\r\n");
        file += "trailer\n<< /Size 10 /Root 1 0 R" + extra + " >>\nstartxref\n" +
                QByteArray::number(section) + "\n%%EOF\n";
        PdfObjectReader reader(file);
        const std::optional<PdfAmbiguousEntry> found = reader.ambiguousEntry(section, 0);
        EXPECT_EQ(found ? std::to_string(found->number) + ' ' + found->what : std::string(), c.expected);
    }
}

// What a viewer of a revision's bytes makes of that revision's own chain: it reads while each offset names a
// section within those bytes; a /Prev of 0 (no section) fails for the revision that writes it and for every
// revision whose chain passes over it, whichever is asked first; a section past the bytes asked about fails
// there, though the whole file reads.
TEST(PdfObjectReaderTest, TellsWhetherAViewerCanFollowARevisionsChain) {
    PdfBuilder builder;
    builder.add({kFirstObjects})
        .add({{{5, "<< /Note (second) >>"}}})
        .add({{{5, "<< /Note (third) >>"}}})
        .add({{}, {{6, "<< /Packed true >>"}}, {}, true});
    QByteArray broken = builder.bytes();
    const QByteArray prev = "/Prev " + QByteArray::number(builder.revision(0).first);
    const qsizetype at = broken.indexOf(prev, builder.revision(0).second);
    ASSERT_GT(at, 0);
    broken.replace(at, prev.size(), QByteArray("/Prev 0").leftJustified(prev.size(), ' '));
    struct Case {
        const QByteArray* file;
        // The revision whose chain is followed, and the revision whose end bounds the bytes read.
        int revision;
        int within;
        PdfChainReading expected;
    };
    const QByteArray& clean = builder.bytes();
    const Case cases[] = {
        {&clean, 0, 0, PdfChainReading::reads},  {&clean, 2, 2, PdfChainReading::reads},
        {&clean, 3, 3, PdfChainReading::reads},  {&clean, 3, 2, PdfChainReading::fails},
        {&broken, 3, 3, PdfChainReading::fails}, {&broken, 1, 1, PdfChainReading::fails},
        {&broken, 2, 2, PdfChainReading::fails}, {&broken, 0, 0, PdfChainReading::reads},
    };
    PdfObjectReader cleanReader(clean);
    PdfObjectReader brokenReader(broken);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.file == &clean ? "clean" : "broken") << ", revision "
                                        << c.revision + 1 << " within revision " << c.within + 1);
        PdfObjectReader& reader = c.file == &clean ? cleanReader : brokenReader;
        EXPECT_EQ(reader.chainFrom(builder.revision(c.revision).first, builder.revision(c.within).second),
                  c.expected);
    }
    EXPECT_EQ(brokenReader.chainFromLastStartxref(), PdfChainReading::fails);
}

// The revision check gives the same verdicts through this reader and, where it refuses a file, through
// the full library.
TEST(PdfObjectReaderTest, RevisionCheckJudgesLaterRevisions) {
    QByteArray deep = "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Deep ";
    for (int i = 0; i < 40; ++i) deep += '[';
    for (int i = 0; i < 40; ++i) deep += ']';
    deep += " >>";
    struct Case {
        const char* name;
        Revision later;
        // The change expected, empty: none.
        QString expected;
    };
    const Case cases[] = {
        {"document information only", {{{7, "<< /Producer (x) >>"}}, {}, {}, false, " /Info 7 0 R"}, ""},
        {"page content replaced",
         {{{3, "<< /Type /Page /Parent 2 0 R /Contents 9 0 R >>"},
           {9, "<< /Length 0 >>\nstream\n\nendstream"}}},
         "object 3 0 in revision 2: page changed in /Contents"},
        {"page redefined in an object stream",
         {{}, {{3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>"}}, {}, true},
         "object 3 0 in revision 2: page changed in /Contents"},
        {"content stream freed", {{}, {}, {4}}, "object 4 0 in revision 2: removed"},
        {"a page the reader refuses (read by the full library)",
         {{{3, deep}}},
         "object 3 0 in revision 2: page changed in /Deep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder builder;
        builder.add({kFirstObjects}).add(c.later).add({{{8, "<< /Later true >>"}}});
        PdfRevisions revisions(builder.bytes());
        const std::optional<PdfLaterChange> change = revisions.firstChangeAfter(builder.revision(0).second);
        EXPECT_EQ(change ? change->toString() : QString(), c.expected);
        EXPECT_FALSE(revisions.firstChangeAfter(builder.revision(1).second).has_value());
    }
}

}  // namespace
