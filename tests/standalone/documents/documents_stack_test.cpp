// The standalone document stack and documents: counters, types and placeholder views by name, the three
// ways in (pick, drop, open with), closing documents and the next selection, go to folder.
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/platform/finder_channel.h"
#include "core/storage/file_extension.h"
#include "standalone/documents/finder_service.h"
#include "support/documents_test_support.h"
#include "support/image_ink.h"

using namespace velmora;
using namespace velmora::standalone;
using velmora::test::runTask;

namespace {

// The tests drive the document stack, the upload service and the document service as shared
// instances, running their coroutines to the end with runTask. Slot 0 of a reset stack holds a
// placeholder that is not a real document, so added documents start at index 1 and numDoc is one
// more than the number added. A closed document keeps its slot and is only marked deleted, which
// is why indexes stay valid after a close. Dialog answers have to be queued before the pick that
// uses them, and checks on the log read the lines gathered so far.
class DocumentsStackTest : public test::DocumentsTest {};

TEST_F(DocumentsStackTest, CountersBeforeTheFirstResetAfterItAndWithAClosedDocument) {
    DocumentsStack::resetForTests();
    EXPECT_TRUE(stack().isEmpty());
    // The count leaves out the placeholder, so a stack that does not even hold that one yet gives
    // 0 - 1 = -1.
    EXPECT_EQ(stack().numToRenderDoc(), -1);
    EXPECT_EQ(stack().get(0), nullptr);

    // From here the placeholder is in slot 0: it counts in numDoc and numActiveDoc, yet the stack
    // still reports itself empty and has nothing to render.
    runTask(stack().reset());
    EXPECT_EQ(stack().numDoc(), 1);
    EXPECT_EQ(stack().numActiveDoc(), 1);
    EXPECT_TRUE(stack().isEmpty());
    EXPECT_EQ(stack().numToRenderDoc(), 0);
    EXPECT_FALSE(stack().get(0)->isReal);

    const auto first = add("a.pdf", pdf());
    const auto second = add("b.pdf", pdf());
    EXPECT_EQ(first->index, 1);
    EXPECT_EQ(second->index, 2);
    // Closing marks the document and releases its bytes but leaves it in its slot. numDoc stays 3
    // (placeholder, a, b), the active count drops to 2, and one is left to render.
    stack().removeDocument(first->key);
    EXPECT_EQ(stack().numDoc(), 3);
    EXPECT_EQ(stack().numActiveDoc(), 2);
    EXPECT_FALSE(stack().isEmpty());
    EXPECT_EQ(stack().numToRenderDoc(), 1);
    EXPECT_EQ(stack().get(1), first);
    EXPECT_TRUE(first->deleted);
    EXPECT_FALSE(first->bytes);

    // The first key reported is kept and later ones are ignored, until a null key clears it for
    // the next run.
    stack().firstDocSigned(first->key);
    stack().firstDocSigned(second->key);
    EXPECT_EQ(stack().firstSignedKey, first->key);
    stack().firstDocSigned(QString());
    EXPECT_EQ(stack().firstSignedKey, QString());
}

TEST_F(DocumentsStackTest, TypeAndPlaceholderViewComeFromTheName) {
    struct Case {
        const char* name;
        bool pdf, p7m, xml;
        const char* placeholder;  // nullptr: the document shows its own pages
    };
    // Extensions match in either letter case, and xls shares the xlsx view. An XML file sets its
    // own flag but is still shown with the empty page.
    const Case cases[] = {
        {"report.PDF", true, false, false, nullptr},      {"notes.txt", false, false, false, "empty.pdf"},
        {"Budget.xlsx", false, false, false, "xlsx.pdf"}, {"old.xls", false, false, false, "xlsx.pdf"},
        {"letter.docx", false, false, false, "docx.pdf"}, {"a.p7m", false, true, false, "p7m.pdf"},
        {"invoice.XML", false, false, true, "empty.pdf"},
    };
    for (const Case& c : cases) {
        // The same meaningless bytes go in under each name, so the flags can only come from the
        // extension.
        const auto document = add(QString::fromLatin1(c.name), "content");
        SCOPED_TRACE(c.name);
        EXPECT_EQ(document->isPdf, c.pdf);
        EXPECT_EQ(document->isP7m, c.p7m);
        EXPECT_EQ(document->isXml, c.xml);
        // The original content is kept whatever is shown; a placeholder goes into bytesToView
        // alone.
        EXPECT_EQ(document->bytes, QByteArray("content"));
        if (c.placeholder)
            EXPECT_EQ(document->bytesToView, readAsset(QStringLiteral("brand/assets/data/") + c.placeholder));
        else
            EXPECT_FALSE(document->bytesToView);
    }
}

TEST_F(DocumentsStackTest, OpenWithDropsTheFileSchemeAndShowsAPlaceholderForOtherFiles) {
    const auto pdfDocument = runTask(stack().addNativeFile(QStringLiteral("file:///work/in/x.pdf"), pdf()));
    EXPECT_EQ(pdfDocument->path, QStringLiteral("/work/in/x.pdf"));
    EXPECT_EQ(pdfDocument->name, QStringLiteral("x.pdf"));
    EXPECT_EQ(pdfDocument->size, pdf().size());
    EXPECT_EQ(pdfDocument->index, 1);
    EXPECT_FALSE(pdfDocument->bytesToView);
    const auto other = runTask(stack().addNativeFile(QStringLiteral("/work/in/y.docx"), "zip"));
    EXPECT_EQ(other->bytesToView, readAsset(QStringLiteral("brand/assets/data/docx.pdf")));
    EXPECT_EQ(other->index, 2);
}

// A dropped folder or a file that cannot be read is left out and not counted; the others go in.
TEST_F(DocumentsStackTest, DropsAndPicksLeaveOutWhatCannotBeRead) {
    QDir(folder.path()).mkdir(QStringLiteral("a folder"));
    const QString good = file(QStringLiteral("good.pdf"), pdf());
    DropDetails drop;
    // The two unreadable entries come before the good one, so the count of 1 also shows that a
    // failure does not stop the rest.
    drop.files = {folder.filePath(QStringLiteral("a folder")), folder.filePath(QStringLiteral("gone.pdf")),
                  good};
    EXPECT_EQ(runTask(UploadService::instance().dropFile(drop)), 1);
    EXPECT_EQ(stack().numDoc(), 2);
    EXPECT_EQ(stack().get(1)->path, good);
    EXPECT_EQ(UploadService::instance().lastFolder, QFileInfo(good).absolutePath());
    EXPECT_EQ(UploadService::instance().status, SelectingStatusType::selecting);
    // Both failures are gathered in a single log line, which therefore holds the error mark twice.
    EXPECT_EQ(linesWith(QStringLiteral("|EXC.EXC1: ")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("SRV.UPLOAD.DROP.FILE: "))
                  .constFirst()
                  .count(QStringLiteral("|EXC.EXC1: ")),
              2);

    // good.pdf is already open from the drop, and picking it again adds a second entry: numDoc
    // goes from 2 to 3.
    dialogs.answerFiles(QStringList{folder.filePath(QStringLiteral("missing.pdf")), good});
    EXPECT_EQ(runTask(UploadService::instance().pickFile()), 1);
    EXPECT_EQ(stack().numDoc(), 3);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].title, LocaleService::translate(QStringLiteral("modal.file.open.title")));
    EXPECT_EQ(dialogs.calls[0].startFolder, QFileInfo(good).absolutePath());  // the last folder used
    // SELECTED counts the files chosen in the dialog, not the one that was taken.
    EXPECT_TRUE(linesWith(QStringLiteral("SRV.UPLOAD.PICK.FILE : false|SELECTED: 2|EXC.EXC1: ")).size() == 1)
        << lines.join('\n').toStdString();
}

// The first file picker of a run opens in the person's Documents folder (the home folder when there is
// none), titled for opening documents; later ones open where the last file came from.
TEST_F(DocumentsStackTest, TheFirstPickOpensInDocuments) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_FALSE(documents.isEmpty());
    // Cancelling leaves no last folder behind, so the second pick still has to choose between
    // Documents and home.
    dialogs.answerFiles(std::nullopt);
    runTask(UploadService::instance().pickFile());
    // The folder must be missing during the first pick and present for the second; creating it any
    // earlier would break the home folder check.
    QDir().mkpath(documents);
    dialogs.answerFiles(std::nullopt);
    runTask(UploadService::instance().pickFile());
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[0].startFolder, QDir::homePath());
    EXPECT_EQ(dialogs.calls[1].startFolder, documents);
    EXPECT_EQ(dialogs.calls[1].title, LocaleService::translate(QStringLiteral("modal.file.open.title")));
    // Both sides of the comparison above come from translate, so they would also agree on a shared
    // fallback text; this rules that one out.
    EXPECT_NE(dialogs.calls[1].title, QStringLiteral("Loading..."));
}

TEST_F(DocumentsStackTest, ASecondPickWhileTheDialogIsOpenDoesNothing) {
    dialogs.holdNextOpenFiles();
    dialogs.answerFiles(QStringList{file(QStringLiteral("a.pdf"), pdf())});
    // A QCoro task starts running when called, so the pick is already suspended in the held dialog
    // when control returns here.
    auto first = UploadService::instance().pickFile();
    ASSERT_TRUE(dialogs.isDialogHeld());
    // The second pick returns 0 at once, opening no dialog and leaving the first one waiting.
    EXPECT_EQ(runTask(UploadService::instance().pickFile()), 0);
    EXPECT_EQ(linesWith(QStringLiteral("SRV.UPLOAD.PICK.FILE : true|NOOP")).size(), 1);
    dialogs.closeHeldDialog();
    EXPECT_EQ(runTask(std::move(first)), 1);
    EXPECT_EQ(dialogs.calls.size(), 1u);
}

TEST_F(DocumentsStackTest, PresetImageUpToAMillionBytesIsTaken) {
    struct Case {
        int size;
        int taken;
    };
    // The limit is inclusive: 1000000 bytes are taken, one more is refused.
    for (const Case c : {Case{1000000, 1}, Case{1000001, 0}}) {
        // Without a fresh signer the image taken in the first case would still be there when the
        // refused one is checked.
        Signer::resetForTests();
        // A PNG of exactly that size (within the pixels a stamp shows: taken as it is).
        const QByteArray bytes = test::pngOfExactly(c.size);
        dialogs.answer(file(QStringLiteral("picture.png"), bytes));
        EXPECT_EQ(runTask(UploadService::instance().uploadSettingsImage()), c.taken) << c.size;
        const SignaturePreference& appearance = *Signer::instance().selected.workingCopy->preference;
        EXPECT_EQ(appearance.uploadedImage.size(), c.taken ? c.size : 0);
        EXPECT_EQ(appearance.imgKey.isEmpty(), !c.taken);
    }
    EXPECT_EQ(dialogs.calls.back().kind, QStringLiteral("openImage"));
    // No answer is queued for this call.
    EXPECT_EQ(runTask(UploadService::instance().uploadSettingsImage()), 0);  // cancelled
}

TEST_F(DocumentsStackTest, ClosingADocumentSelectsTheNextOneAndClosingTheLastResets) {
    struct Case {
        int selected;
        int closed;
        int expected;
    };
    // Closing the selected document moves on to the following one (2 to 3), or back when it was
    // the last (3 to 2). Closing another one leaves the selection alone (1 stays 1).
    const Case cases[] = {{2, 2, 3}, {3, 3, 2}, {1, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closed);
        runTask(stack().reset());
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) add(QString::fromLatin1(name), pdf());
        service().setDocSelected(c.selected);
        runTask(service().deleteDocument(stack().get(c.closed)->key));
        EXPECT_EQ(stack().selectedIndex, c.expected);
        EXPECT_TRUE(stack().get(c.closed)->deleted);
    }
    runTask(stack().reset());
    const auto only = add(QStringLiteral("only.pdf"), pdf());
    runTask(service().deleteDocument(only->key));
    // Lets work posted to the event loop run before counting. A closed document keeps its slot, so
    // without a reset the count would be 2; 1 means only the placeholder is left.
    QCoreApplication::processEvents();
    EXPECT_EQ(stack().numDoc(), 1);
}

// A closed signed document takes its temporary copy and its to-save flag with it.
TEST_F(DocumentsStackTest, ClosingASignedDocumentDropsItsCopyAndItsClaimToBeSaved) {
    const auto kept = add(QStringLiteral("kept.pdf"), pdf());
    const auto closed = add(QStringLiteral("closed.pdf"), pdf());
    // Puts both documents in the signed state by hand, each with a temporary copy on disk, so no
    // real signature is needed.
    for (const auto& document : {kept, closed}) {
        document->signedName = document->getSignedPdfName();
        test::runTask(shared::StoreService::instance().sandboxStoreTemporary(*document, "%PDF-signed"));
        document->signed_ = document->toSave = true;
    }
    shared::StoreService::instance().pendingSave = true;
    // Taken before closing, so the check on the file does not depend on what closing does to the
    // document's own path.
    const QString copy = closed->temporaryPath;
    ASSERT_TRUE(QFile::exists(copy));
    runTask(service().deleteDocument(closed->key));
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_FALSE(closed->toSave);
    EXPECT_TRUE(shared::StoreService::instance().pendingSave);  // kept.pdf still waits
    // The pending flag is shared by all documents, so it falls only when the last one waiting to
    // be saved is closed.
    runTask(service().deleteDocument(kept->key));
    EXPECT_FALSE(shared::StoreService::instance().pendingSave);
}

// Go to folder hands the document's own path to the finder channel.
TEST_F(DocumentsStackTest, GoToFolderSendsTheDocumentPathToTheFinderChannel) {
    // Stands in for the host side: it notes each call as the method name, a space and the
    // argument, and answers true.
    class RecordingChannel : public HostChannel {
    public:
        RecordingChannel() : HostChannel(QString::fromLatin1(FinderChannel::kChannelName)) {}
        QCoro::Task<QVariant> invokeMethod(QString method, QVariant argument) override {
            calls << method + QLatin1Char(' ') + argument.toString();
            co_return QVariant(true);
        }
        QStringList calls;
    } channel;
    FinderChannel::setForTests(&channel);
    const auto document = add(QStringLiteral("contract.pdf"), pdf());
    EXPECT_EQ(runTask(FinderService::gotoFinder(document->path)), QString());
    // The channel is a local object registered by pointer, so it must be unregistered before the
    // test returns or the pointer would dangle.
    FinderChannel::setForTests(nullptr);
    EXPECT_EQ(channel.calls, QStringList{QStringLiteral("openFinder ") + document->path});
}

}  // namespace
