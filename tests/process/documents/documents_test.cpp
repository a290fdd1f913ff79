// Document names, types and keys of both interfaces; the process document record and the stack.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/brand/assets.h"
#include "core/logging/logger.h"
#include "core/storage/file_extension.h"
#include "model/documents/process/velmora_document.h"
#include "model/documents/standalone/multidoc_document.h"
#include "model/process_platform/calvix_document.h"
#include "process/documents/stack_service.h"
#include "support/fake_clock.h"
#include "support/fake_pdf_viewer_controller.h"
#include "support/service_reset.h"
#include "support/test_env.h"

namespace velmora::process {
namespace {

using test::runTask;

// Both separators count whatever the platform, and a drive prefix such as "C:" is cut as well. The
// extension starts at the last dot and keeps its case; a leading dot starts none, so ".profile" is
// all name. A final dot is dropped, and ".." leaves an empty name.
TEST(DocumentNamesTest, BothInterfacesTakeOnePlainFileNameFromAPath) {
    struct Case {
        QString path, name, ext, withoutExt;
    };
    for (const Case& c : {
             Case{"C:\\docs\\Report.PDF", "Report.PDF", ".PDF", "Report"},
             Case{"/home/user/a.b.pdf", "a.b.pdf", ".pdf", "a.b"},
             Case{"contract", "contract", "", "contract"},
             Case{"archive.tar.gz", "archive.tar.gz", ".gz", "archive.tar"},
             Case{".profile", ".profile", "", ".profile"},
             Case{"trailing.", "trailing", "", "trailing"},
             Case{"../x/../../a.pdf", "a.pdf", ".pdf", "a"},
             Case{"C:evil.pdf", "evil.pdf", ".pdf", "evil"},
             Case{"..", "", "", ""},
         }) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(FileExtention::name(c.path), c.name);
        EXPECT_EQ(FileExtention::ext(c.name), c.ext);
        EXPECT_EQ(FileExtention::nameWithoutExt(c.path), c.withoutExt);
        // The two document types must agree with the helper on the name. The process document also
        // keeps the path exactly as given, which is checked last.
        VelmoraDocument process;
        process.setFilePath(c.path);
        standalone::MultidocDocument standalone;
        standalone.setFilePath(c.path);
        EXPECT_EQ(process.fileName, c.name);
        EXPECT_EQ(standalone.name, c.name);
        EXPECT_EQ(process.path, c.path);
    }
}

TEST(DocumentNamesTest, PageAndFieldKeys) {
    EXPECT_EQ(buildPageKey(2, "a-b.pdf", 3), "2-a-b.pdf-3");
    // The page is the part after the last dash, so the dashes inside "a-b.pdf" stay and only the 3
    // turns into 5.
    EXPECT_EQ(changePageKey("2-a-b.pdf-3", 5), "2-a-b.pdf-5");
    EXPECT_EQ(changePageKey("1-contract.pdf-1", 3), "1-contract.pdf-3");
    EXPECT_EQ(buildFieldKey("K1", "1-c|d.pdf-1", "Signature1"), "K1|1-c|d.pdf-1|Signature1");
    // The document key ends at the first bar. The further bar inside the file name therefore does
    // no harm, as long as the document key itself contains none.
    EXPECT_EQ(docKeyOfFieldKey("K1|1-c|d.pdf-1|Signature1"), "K1");
}

using VelmoraDocumentTest = test::ServicesTest;

// When a signed name is present it decides type and extension: "offer.pdf" signed as
// "offer.pdf.p7m" counts as an envelope. The extension comes back in lower case, so "Report.PDF"
// leads to "Report-signed.pdf".
TEST_F(VelmoraDocumentTest, TypeAndNamesFollowTheSignedNameFirst) {
    struct Case {
        QString fileName, signedName;
        bool pdf, p7m, xml;
        QString ext, withoutExt, signedPdfName;
    };
    for (const Case& c : {
             Case{"Report.PDF", "", true, false, false, ".pdf", "Report", "Report-signed.pdf"},
             Case{"Report.pdf.p7m", "", false, true, false, ".p7m", "Report.pdf", "Report.pdf-signed.p7m"},
             Case{"data.xml", "", false, false, true, ".xml", "data", "data-signed.xml"},
             Case{"a.b.pdf", "", true, false, false, ".pdf", "a.b", "a.b-signed.pdf"},
             Case{"contract", "", false, false, false, "", "contract", "contract-signed"},
             Case{"offer.pdf", "offer.pdf.p7m", false, true, false, ".p7m", "offer.pdf", "offer-signed.p7m"},
             Case{"a", "a.pdf.p7m", false, true, false, ".p7m", "a.pdf", "a"},
         }) {
        SCOPED_TRACE((c.fileName + "/" + c.signedName).toStdString());
        VelmoraDocument d;
        d.setFilePath("C:\\case\\" + c.fileName);
        d.signedName = c.signedName;
        // setFilePath already sets the type, but signedName is assigned afterwards, so the type
        // has to be worked out again.
        d.setTypeByName();
        EXPECT_EQ(d.isPdf, c.pdf);
        EXPECT_EQ(d.isP7m, c.p7m);
        EXPECT_EQ(d.isXml, c.xml);
        EXPECT_EQ(d.fileExt(), c.ext);
        EXPECT_EQ(d.fileWithoutExt(), c.withoutExt);
        EXPECT_EQ(d.getSignedPdfName(), c.signedPdfName);
        // The folder part keeps its own separators and gets a "/" at the end.
        EXPECT_EQ(d.filePath(), "C:\\case/");
    }
    // Any other ending leaves the XML flag as it was.
    VelmoraDocument d;
    d.setFilePath("data.xml");
    d.setFilePath("notes.txt");
    EXPECT_TRUE(d.isXml);
    EXPECT_FALSE(d.isPdf || d.isP7m);
}

// One level removes one trailing ".p7m" in either case. Cutting stops when the name no longer ends
// in it, so level 3 gives the same "a.pdf" as level 2, and a name that is only ".p7m" stays
// because nothing would be left.
TEST_F(VelmoraDocumentTest, FileNameLevelsCutTrailingEnvelopes) {
    struct Case {
        QString name;
        int levels;
        QString expected;
    };
    for (const Case& c : {Case{"a.pdf.p7m.p7m", 0, "a.pdf.p7m.p7m"}, Case{"a.pdf.p7m.p7m", 1, "a.pdf.p7m"},
                          Case{"a.pdf.p7m.p7m", 2, "a.pdf"}, Case{"a.pdf.p7m.p7m", 3, "a.pdf"},
                          Case{"X.P7M", 1, "X"}, Case{".p7m", 1, ".p7m"}}) {
        VelmoraDocument d;
        d.setFilePath(c.name);
        EXPECT_EQ(d.getFileNameLevel(c.levels), c.expected) << c.name.toStdString() << " " << c.levels;
    }
}

TEST_F(VelmoraDocumentTest, EnvelopedPdfBecomesTheViewOfAPdfP7m) {
    const QByteArray envelope = test::readFile(test::fixturePath("p7m/doc.pdf.p7m"));
    VelmoraDocument d;
    d.setFilePath("Report.pdf.p7m");
    // The PDF inside the envelope becomes what is shown. Setting the envelope to nullopt takes
    // that view away again, so a view never outlasts the envelope it came from here.
    d.setPkcs7(Pkcs7::fromBytes(envelope));
    EXPECT_EQ(d.viewBytes, test::readFile(test::fixturePath("p7m/doc.pdf")));
    d.setPkcs7(std::nullopt);
    EXPECT_FALSE(d.viewBytes);

    VelmoraDocument text;
    text.setFilePath("note.txt.p7m");
    text.viewBytes = QByteArray("placeholder");
    // The envelope is accepted, yet its content is not a PDF, so the view set before remains in
    // place.
    text.setPkcs7(Pkcs7::fromBytes(test::readFile(test::fixturePath("p7m/note.txt.p7m"))));
    EXPECT_TRUE(text.pkcs7);
    EXPECT_EQ(text.viewBytes, QByteArray("placeholder"));
}

TEST_F(VelmoraDocumentTest, PageFlagsAndTemporaryCopy) {
    VelmoraDocument d;
    d.pageCount = 1;
    // The flags follow from page and count: page 1 of 1 has no neighbour, page 2 of 3 has both.
    // The count must be set first, since the selection works with it.
    d.setPageSelected(1);
    EXPECT_FALSE(d.hasPreviousPage || d.hasNextPage);
    d.pageCount = 3;
    d.setPageSelected(2);
    EXPECT_TRUE(d.hasPreviousPage && d.hasNextPage);

    QTemporaryDir dir;
    d.bytes = QByteArray("old");
    d.tempPath = dir.filePath("signed.pdf");
    QStringList lines;
    // The listener writes to a local list by reference, so the logger is reset at the end of the
    // test, before that list goes.
    Logger::addRecordListener([&](const LogRecord& r) {
        if (r.level == Level::Severe) lines << r.message;
    });
    runTask(d.useTemporary());  // missing copy: logged, bytes kept
    EXPECT_EQ(d.bytes, QByteArray("old"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("SIGNANDRELOAD.LOADED.ERROR "));
    test::writeFile(d.tempPath, "signed bytes");
    runTask(d.useTemporary());
    EXPECT_EQ(d.bytes, QByteArray("signed bytes"));
    // The size follows the new content: "signed bytes" has 12 characters.
    EXPECT_EQ(d.size, 12);
    Logger::resetForTests();
}

TEST_F(VelmoraDocumentTest, RenderedTakesThePageCountFromItsViewerAndUnrenderedLoadsAnew) {
    // The view name is built with the time, so the test needs control of the clock to get two
    // different names.
    test::FakeClock clock;
    clock.install();
    VelmoraDocument d;
    d.setFilePath("a.pdf");
    d.rendered(true);  // no viewer yet
    EXPECT_EQ(d.pageCount, 0);
    auto viewer = std::make_shared<test::FakePdfViewerController>(PdfViewerParams{},
                                                                  test::FakePdfViewerController::a4Pages(3));
    d.vistraHandle = std::make_unique<VistraHandle>(d.key, viewer);
    // Loaded before rendered(true) is called, so the viewer can report its three pages. The
    // earlier call without a viewer left the count at 0.
    viewer->load();
    d.rendered(true);
    EXPECT_TRUE(d.isRendered);
    EXPECT_EQ(d.pageCount, 3);
    const QString shown = d.viewName;
    // One millisecond is enough to make the next view name differ from the one shown before.
    clock.advance(1);
    d.rendered(false);
    EXPECT_FALSE(d.isRendered);
    EXPECT_NE(d.viewName, shown);
    EXPECT_TRUE(d.viewName.endsWith("Z-a.pdf"));
}

// Runs each test on the shared stack after a reset, so it starts with the placeholder at position
// 0 and the first added document gets index 1. Severe log messages are collected from before the
// reset on, which lets a test assert that adding documents caused none.
class StackServiceTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        Logger::addRecordListener([this](const LogRecord& r) {
            if (r.level == Level::Severe) severe << r.message;
        });
        runTask(stack.reset());
    }

    // Adds a document the way the platform hands it over, with its content as Base64 text. The
    // returned pointer refers to an entry of the stack and is not the caller's to delete.
    VelmoraDocument* addCase(const QString& name, const QByteArray& content, const QString& id = "id") {
        CalvixDocument document;
        document.documentId = id;
        document.name = name;
        document.contentB64 = QString::fromLatin1(content.toBase64());
        return stack.addCalvixDoc(document);
    }

    StackService& stack = StackService::instance();
    QStringList severe;
};

// The placeholder counts as an active entry, but neither as a document nor as something to render,
// so one entry and an empty stack go together.
TEST_F(StackServiceTest, ResetLeavesThePlaceholderAlone) {
    EXPECT_EQ(stack.numActiveDoc(), 1);
    EXPECT_TRUE(stack.isEmpty());
    EXPECT_EQ(stack.numToRenderDoc(), 0);
    VelmoraDocument* placeholder = stack.get(0);
    ASSERT_TRUE(placeholder);
    EXPECT_FALSE(placeholder->isDocument);
    EXPECT_EQ(placeholder->bytes, readAsset("brand/assets/data/empty.pdf"));
}

TEST_F(StackServiceTest, CountersSelectionAndFirstSignedOverThreeDocuments) {
    // Elements of a braced list are evaluated from left to right, so A, B and C land at 1, 2 and 3
    // and keys[i - 1] belongs to index i.
    const QString keys[] = {addCase("a.pdf", "%PDF-a", "A")->key, addCase("b.pdf", "%PDF-b", "B")->key,
                            addCase("c.pdf", "%PDF-c", "C")->key};
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(stack.get(i)->key, keys[i - 1]);
    EXPECT_EQ(stack.getByDocumentId("B")->index, 2);
    EXPECT_FALSE(stack.getByDocumentId("Z"));
    EXPECT_FALSE(stack.isEmpty());
    EXPECT_EQ(stack.numToRenderDoc(), 3);
    stack.get(0)->isRendered = true;  // the placeholder's viewer counts for nothing
    EXPECT_EQ(stack.numRenderedDoc(), 0);
    EXPECT_EQ(stack.numToRenderDoc(), 3);
    stack.get(2)->isRendered = true;
    EXPECT_EQ(stack.numRenderedDoc(), 1);
    EXPECT_EQ(stack.numToRenderDoc(), 2);

    struct Case {
        int index;
        bool found, previous, next;
        int selected;
    };
    // The order of the rows matters for the last one: index 7 finds nothing and leaves selection
    // and flags as the row before it set them, on document 3.
    for (const Case& c : {Case{2, true, true, true, 2}, Case{1, true, false, true, 1},
                          Case{3, true, true, false, 3}, Case{7, false, true, false, 3}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(stack.selectByIndex(c.index) != nullptr, c.found);
        EXPECT_EQ(stack.hasPrevious, c.previous);
        EXPECT_EQ(stack.hasNext, c.next);
        EXPECT_EQ(stack.selectedIndex, c.selected);
        EXPECT_EQ(stack.selectedKey, keys[c.selected - 1]);
    }
    // A failed lookup by key behaves like one by index: a null result and an unchanged selection.
    EXPECT_FALSE(stack.selectByKey("unknown"));
    EXPECT_EQ(stack.selectedIndex, 3);
    EXPECT_EQ(stack.selectByKey(keys[0])->index, 1);
    EXPECT_EQ(stack.selectedKey, keys[0]);

    // The first key stays once it is set, so the second call changes nothing. An empty key clears
    // it, and after that the next signed document can become the first.
    stack.firstDocSigned(keys[0]);
    stack.firstDocSigned(keys[1]);
    EXPECT_EQ(stack.firstSignedKey, keys[0]);
    stack.firstDocSigned("");
    EXPECT_EQ(stack.firstSignedKey, "");
    stack.firstDocSigned(keys[2]);
    EXPECT_EQ(stack.firstSignedKey, keys[2]);
}

TEST_F(StackServiceTest, CaseDocumentsShowThemselvesOrTheirPlaceholder) {
    struct Case {
        QString name;
        QString asset;  // "" for a PDF, shown from its own bytes
    };
    // The ending is matched without regard to case, old and new office formats share one
    // placeholder, and an ending with no placeholder of its own falls back to empty.pdf.
    for (const Case& c :
         {Case{"a.pdf", ""}, Case{"b.p7m", "p7m.pdf"}, Case{"c.docx", "docx.pdf"}, Case{"c.doc", "docx.pdf"},
          Case{"d.XLSX", "xlsx.pdf"}, Case{"d.xls", "xlsx.pdf"}, Case{"e.txt", "empty.pdf"}}) {
        SCOPED_TRACE(c.name.toStdString());
        VelmoraDocument* d = addCase(c.name, "content");
        // The document's own bytes are kept untouched next to the placeholder, which goes into
        // viewBytes only. The size counts the own content, 7 for "content".
        EXPECT_EQ(d->bytes, QByteArray("content"));
        EXPECT_EQ(d->size, 7);
        if (c.asset.isEmpty())
            EXPECT_FALSE(d->viewBytes);
        else
            EXPECT_EQ(d->viewBytes, readAsset("brand/assets/data/" + c.asset));
    }
    EXPECT_TRUE(severe.isEmpty());
}

TEST_F(StackServiceTest, OutsideNamesBecomePlainFileNamesAndBrokenContentIsStillAdded) {
    VelmoraDocument* traversal = addCase("../x/../../a.pdf", "%PDF-1.4");
    EXPECT_EQ(traversal->fileName, "a.pdf");
    EXPECT_EQ(traversal->path, "../x/../../a.pdf");
    // The parts are the size, the name, the first four bytes, the name without extension, the
    // extension and the folder as it was given.
    EXPECT_EQ(traversal->trace(), "8|a.pdf|%PDF|a|.pdf|../x/../../");

    VelmoraDocument* dots = addCase("..", "%PDF-1.4");
    EXPECT_EQ(dots->index, 2);
    // The path ".." yields no file name, so one is made from the index, here 2. It ends in .pdf,
    // so the document counts as a PDF and needs no placeholder view.
    EXPECT_EQ(dots->fileName, "document-2.pdf");
    EXPECT_TRUE(dots->isPdf);
    EXPECT_FALSE(dots->viewBytes);

    CalvixDocument broken;
    broken.name = "broken.pdf";
    // The "@" signs do not belong to the Base64 alphabet, so decoding fails. The document still
    // takes its place at index 3, but without bytes.
    broken.contentB64 = "@@not base64@@";
    VelmoraDocument* added = stack.addCalvixDoc(broken);
    EXPECT_EQ(added->index, 3);
    EXPECT_FALSE(added->bytes);
    // Without bytes the trace shows size 0 and leaves out the part with the first four bytes.
    EXPECT_EQ(added->trace(), "0|broken.pdf|broken|.pdf|/");
    ASSERT_EQ(severe.size(), 1);
    // The 14 is the length of the encoded text that could not be read.
    EXPECT_TRUE(severe[0].startsWith("UPLOAD.YYY.LOAD.DOCUMENT.4: 14|EXC.EXC: ")) << severe[0].toStdString();
    // The placeholder and the three documents added above, the broken one included.
    EXPECT_EQ(stack.numActiveDoc(), 4);
}

}  // namespace
}  // namespace velmora::process
