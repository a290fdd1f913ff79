// The process upload service with the fake open-file dialog.
#include "process/documents/upload_service.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/logging/logger.h"
#include "process/documents/stack_service.h"
#include "support/fake_file_dialogs.h"
#include "support/service_reset.h"
#include "support/test_env.h"

namespace velmora::process {
namespace {

using test::runTask;

// Runs the real upload and stack services, both shared instances, with only the open-file dialog
// faked. Severe log messages land in a list, so a test can tell a pick that read everything from
// one where a read failed.
class UploadServiceTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        Logger::addRecordListener([this](const LogRecord& r) {
            if (r.level == Level::Severe) severe << r.message;
        });
        // The tests count stack indexes from 1, so each has to start with an empty stack.
        runTask(stack.reset());
    }

    QString file(const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        test::writeFile(path, content);
        return path;
    }

    // The directory is deleted with the fixture, so paths from file() hold for one test only.
    QTemporaryDir dir;
    test::FakeFileDialogs dialogs;
    StackService& stack = StackService::instance();
    UploadService& upload = UploadService::instance();
    QStringList severe;
};

TEST_F(UploadServiceTest, PickedFilesGetTheNextIndexesInTheDialogsOrder) {
    // Takes index 1, so the picked files must start at 2 rather than replace it.
    runTask(stack.addFile(PickedFile::read(file("first.pdf", "%PDF-first"))));
    // The names are deliberately out of alphabetical order: c, a, b at indexes 2, 3, 4 shows that
    // nothing sorts them.
    dialogs.answerFiles(
        QStringList{file("c.pdf", "%PDF-c"), file("a.docx", "docx"), file("b.pdf", "%PDF-b")});
    // Counts the files of this pick, 3, not the 4 now on the stack.
    EXPECT_EQ(runTask(upload.pickFile()), 3);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, "openFiles");
    EXPECT_EQ(dialogs.calls[0].title, "Loading...");
    EXPECT_EQ(stack.get(2)->fileName, "c.pdf");
    EXPECT_EQ(stack.get(3)->fileName, "a.docx");
    EXPECT_EQ(stack.get(4)->fileName, "b.pdf");
    EXPECT_EQ(stack.get(3)->bytes, QByteArray("docx"));
    EXPECT_TRUE(stack.get(3)->viewBytes);
    // Returning from the pick does not finish the upload; the status changes only with
    // uploadCompleted().
    EXPECT_EQ(upload.status, ChoosingStatusType::selecting);
    upload.uploadCompleted();
    EXPECT_EQ(upload.status, ChoosingStatusType::completed);
    EXPECT_TRUE(severe.isEmpty());
}

TEST_F(UploadServiceTest, CancelAddsNothingAndLeavesSelecting) {
    dialogs.answerFiles(std::nullopt);
    EXPECT_EQ(runTask(upload.pickFile()), 0);
    // Reads 1 with nothing added and 2 after one file, so it is the next free index, not a count.
    EXPECT_EQ(stack.numActiveDoc(), 1);
    EXPECT_EQ(upload.status, ChoosingStatusType::selecting);
}

TEST_F(UploadServiceTest, CallsWhileTheDialogIsOpenReturnZeroAtOnce) {
    dialogs.holdNextOpenFiles();
    dialogs.answerFiles(QStringList{file("a.pdf", "%PDF-a")});
    // The task runs up to the open dialog before anyone waits on it, which lets the second and
    // third calls overlap it.
    QCoro::Task<int> first = upload.pickFile();
    ASSERT_TRUE(dialogs.isDialogHeld());
    EXPECT_EQ(runTask(upload.pickFile()), 0);
    EXPECT_EQ(runTask(upload.pickFile()), 0);
    EXPECT_EQ(dialogs.calls.size(), 1u);
    // Must come before waiting on the first task, which cannot end while the dialog is held.
    dialogs.closeHeldDialog();
    EXPECT_EQ(runTask(std::move(first)), 1);
    EXPECT_EQ(stack.numActiveDoc(), 2);
    // The dialog is closed: the next call opens one again.
    dialogs.answerFiles(std::nullopt);
    EXPECT_EQ(runTask(upload.pickFile()), 0);
    EXPECT_EQ(dialogs.calls.size(), 2u);
}

TEST_F(UploadServiceTest, UnreadableFileIsAddedWithWhatCouldBeRead) {
    // Only the path is built and no file is written, so reading it fails.
    const QString gone = dir.filePath("gone.pdf");
    dialogs.answerFiles(QStringList{gone, file("ok.pdf", "%PDF-ok")});
    // The unreadable file counts too, and its failure does not stop the one after it.
    EXPECT_EQ(runTask(upload.pickFile()), 2);
    VelmoraDocument* unreadable = stack.get(1);
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->fileName, "gone.pdf");
    EXPECT_FALSE(unreadable->bytes);
    EXPECT_EQ(stack.get(2)->bytes, QByteArray("%PDF-ok"));
    ASSERT_EQ(severe.size(), 1);
    EXPECT_TRUE(severe[0].startsWith("UPLOAD.YYY.LOAD.DOCUMENT.2: gone.pdf|EXC.EXC: "))
        << severe[0].toStdString();
}

}  // namespace
}  // namespace velmora::process
