// Saving signed files from both interfaces (through fake dialogs), the temporary signed copies, the
// document names of signed outputs, and the standalone signing progress.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <functional>
#include <optional>

#include "core/app/app_engine.h"
#include "core/localization/locale_service.h"
#include "core/storage/signed_files.h"
#include "model/store/process/store_service.h"
#include "model/store/shared/store_service.h"
#include "standalone/login/auth_bloc.h"
#include "support/fake_clock.h"
#include "support/fake_file_dialogs.h"
#include "support/pool_held.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;

namespace {

class SavingTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        Logger::addRecordListener([this](const LogRecord& r) { lines << r.message; });
        shared::StoreService::instance().init();
        process::StoreService::instance().init();
    }

    // A signed standalone document loaded from `folder`, waiting to be saved.
    static std::shared_ptr<standalone::MultidocDocument> signedDocument(const QString& folder,
                                                                        const QString& name,
                                                                        const QString& signedName) {
        auto document = std::make_shared<standalone::MultidocDocument>();
        document->setFilePath(folder + "/" + name);
        document->signedName = signedName;
        document->bytes = QByteArray("%PDF-signed ") + signedName.toUtf8();
        document->toSave = true;
        return document;
    }
    void save(std::vector<std::shared_ptr<standalone::MultidocDocument>> documents) {
        test::runTask(shared::StoreService::instance().localStoreDocuments(documents, "", &progress));
    }
    QString storeTrace() const {
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->startsWith("SRV.STORE.DOCS.STORELOCAL")) return *it;
        return {};
    }

    test::TempHome home;
    test::FakeFileDialogs dialogs;
    QStringList lines;
    standalone::SignProgressStatus progress;
};

TEST_F(SavingTest, FolderSaveNeverReplacesAFileAndCountsOn) {
    QTemporaryDir source, target;
    test::writeFile(target.path() + "/contract-signed.pdf", "mine");
    test::writeFile(target.path() + "/contract-signed-1.pdf", "mine too");
    auto document = signedDocument(source.path(), "contract.pdf", "contract-signed.pdf");
    shared::StoreService::instance().pendingSave = true;
    dialogs.answer(target.path());
    save({document});

    ASSERT_EQ(dialogs.calls.size(), 1u);  // a list of one document asks for a folder
    EXPECT_EQ(dialogs.calls[0].kind, "chooseFolder");
    EXPECT_EQ(dialogs.calls[0].title, LocaleService::translate("modal.file.sign.download.choose.folder"));
    const QString written = target.path() + "/contract-signed-2.pdf";
    EXPECT_EQ(test::readFile(written), "%PDF-signed contract-signed.pdf");
    EXPECT_EQ(test::readFile(target.path() + "/contract-signed.pdf"), "mine");
    EXPECT_EQ(test::readFile(target.path() + "/contract-signed-1.pdf"), "mine too");
    EXPECT_EQ(document->path, written);
    EXPECT_EQ(document->name, "contract-signed-2.pdf");
    EXPECT_EQ(document->signedName, "");
    EXPECT_FALSE(document->toSave);
    EXPECT_FALSE(shared::StoreService::instance().pendingSave);
    EXPECT_EQ(progress.status, standalone::SignProgressStatusType::completed);
    EXPECT_TRUE(lines.filter("ON.PROCESSING.PERCENT STORED.OK").size() == 1);
    EXPECT_TRUE(storeTrace().contains("|PICKED:" + target.path() + "|STORED: " + written));
}

TEST_F(SavingTest, UniqueNamesSplitOnTheFileNameOnlyAndOutsideNamesStayInTheFolder) {
    QTemporaryDir source, base;
    const QString target = base.path() + "/my.folder";
    QDir().mkpath(target);
    test::writeFile(target + "/contract", "mine");
    auto bare = signedDocument(source.path(), "contract", "contract");
    auto outside = signedDocument(source.path(), "x.pdf", "../../escape-signed.pdf");
    dialogs.answer(target);
    save({bare, outside});
    EXPECT_EQ(test::readFile(target + "/contract-1"), "%PDF-signed contract");  // no trailing dot
    EXPECT_TRUE(QFile::exists(target + "/escape-signed.pdf"));
    EXPECT_FALSE(QFile::exists(base.path() + "/escape-signed.pdf"));
    EXPECT_EQ(QDir(base.path()).entryList(QDir::Files), QStringList());
}

TEST_F(SavingTest, OneFlaggedDocumentAmongTwoOpensTheSaveFileDialog) {
    QTemporaryDir source, target;
    auto signedOne = signedDocument(source.path(), "a.pdf", "a-signed.pdf");
    auto plain = signedDocument(source.path(), "b.pdf", "");
    plain->toSave = false;
    const QString chosen = target.path() + "/chosen.pdf";
    test::writeFile(chosen, "old");  // the dialog confirmed replacing it
    shared::StoreService::instance().pendingSave = true;
    dialogs.answer(chosen);
    save({plain, signedOne});
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, "saveFile");
    EXPECT_EQ(dialogs.calls[0].suggestedName, "a-signed.pdf");
    EXPECT_EQ(dialogs.calls[0].startFolder, source.path() + "/");
    EXPECT_EQ(dialogs.calls[0].title, LocaleService::translate("modal.file.sign.file.saveas"));
    EXPECT_EQ(test::readFile(chosen), "%PDF-signed a-signed.pdf");
    EXPECT_FALSE(shared::StoreService::instance().pendingSave);
    EXPECT_TRUE(storeTrace().contains("|CHECK|SAME:" + source.path() +
                                      "/|PERM:false|false|PICKING...|STORED: " + chosen));
}

TEST_F(SavingTest, CancelWritesNothingAndKeepsPendingSave) {
    QTemporaryDir source;
    for (int flagged : {1, 2}) {
        auto a = signedDocument(source.path(), "a.pdf", "a-signed.pdf");
        auto b = signedDocument(source.path(), "b.pdf", "b-signed.pdf");
        b->toSave = flagged == 2;
        shared::StoreService::instance().pendingSave = true;
        dialogs.calls.clear();
        save({a, b});  // no answer queued: cancelled
        EXPECT_EQ(dialogs.calls.at(0).kind, flagged == 1 ? "saveFile" : "chooseFolder");
        EXPECT_TRUE(shared::StoreService::instance().pendingSave);
        EXPECT_TRUE(a->toSave);
        EXPECT_EQ(a->signedName, "a-signed.pdf");
        EXPECT_EQ(progress.status, standalone::SignProgressStatusType::completed);
        EXPECT_TRUE(storeTrace().contains("|CANCEL"));
    }
    EXPECT_EQ(QDir(source.path()).entryList(QDir::Files), QStringList());
}

// A document that cannot be written makes the save an error, with the system's own reason in the log; it
// keeps its flags and the workspace keeps offering to save it, in the folder loop and in the single save.
TEST_F(SavingTest, ADocumentThatCannotBeWrittenIsAnErrorAndKeepsItsFlags) {
    QTemporaryDir source, target;
    auto good = signedDocument(source.path(), "good.pdf", "good-signed.pdf");
    // A name longer than any file system allows.
    const QString longName = QString(300, QLatin1Char('x')) + ".pdf";
    auto bad = signedDocument(source.path(), "bad.pdf", longName);
    shared::StoreService::instance().pendingSave = true;
    dialogs.answer(target.path());
    save({good, bad});
    EXPECT_TRUE(QFile::exists(target.path() + "/good-signed.pdf"));
    EXPECT_FALSE(good->toSave);
    EXPECT_TRUE(bad->toSave);
    EXPECT_EQ(bad->signedName, longName);
    EXPECT_TRUE(shared::StoreService::instance().pendingSave);
    EXPECT_EQ(progress.status, standalone::SignProgressStatusType::error);
    EXPECT_EQ(lines.filter("ON.PROCESSING.PERCENT STORD.ERR").size(), 1);
    EXPECT_TRUE(lines.filter("ON.PROCESSING.PERCENT STORED.OK").isEmpty());
    EXPECT_TRUE(storeTrace().contains("|EXC.EXC:"));
    EXPECT_TRUE(storeTrace().contains("|ERROR "));
    EXPECT_EQ(lines.filter(QRegularExpression("STORELOCAL.ERROR .*File name too long")).size(), 1);
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"good-signed.pdf"});
    // The person is told what was written, where, and what was not, why.
    const auto& store = shared::StoreService::instance();
    const QStringList told = store.saveFailureText().split('\n');
    ASSERT_EQ(told.size(), 3) << store.saveFailureText().toStdString();
    EXPECT_EQ(told[0], LocaleService::translate("code.error.store.partial") + " [STORD.ERR]");
    EXPECT_EQ(told[1], LocaleService::translate("label.store.saved") + " " +
                           QDir::toNativeSeparators(target.path() + "/good-signed.pdf"));
    EXPECT_TRUE(told[2].startsWith(LocaleService::translate("label.store.not.saved") + " " + target.path() +
                                   "/" + longName))
        << told[2].toStdString();
    EXPECT_TRUE(told[2].endsWith("File name too long")) << told[2].toStdString();

    // The single-document dialog path: a chosen place that cannot be written.
    lines.clear();
    auto other = signedDocument(source.path(), "c.pdf", "c-signed.pdf");
    auto unflagged = signedDocument(source.path(), "d.pdf", "");
    unflagged->toSave = false;
    dialogs.answer(target.path() + "/missing-folder/c.pdf");
    save({other, unflagged});
    EXPECT_TRUE(other->toSave);
    EXPECT_TRUE(storeTrace().contains("|EXC.EXC:"));
    EXPECT_TRUE(shared::StoreService::instance().pendingSave);
    EXPECT_EQ(progress.status, standalone::SignProgressStatusType::error);
    EXPECT_EQ(lines.filter(QRegularExpression("STORELOCAL.ERROR .*No such file or directory")).size(), 1)
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter("Unknown error").isEmpty());
    EXPECT_TRUE(store.saveFailureText().startsWith(LocaleService::translate("code.error.store.failed") +
                                                   " [STORD.ERR]\n" +
                                                   LocaleService::translate("label.store.not.saved")))
        << store.saveFailureText().toStdString();
}

// A document is written and synced on the pool, the window's loop turning meanwhile, one document after
// the other in the list's order. The written file becomes the document's when the document still holds
// what was written; one whose content changed meanwhile (undone, signed again, closed) keeps its state, its
// copy and its flag, and the workspace still offers to save it.
TEST_F(SavingTest, DocumentsAreWrittenOnThePoolAndOneChangedMeanwhileStillWaits) {
    struct Case {
        const char* name;
        std::function<void(standalone::MultidocDocument&)> meanwhile;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"unchanged", [](standalone::MultidocDocument&) {}, true},
        {"signed again", [](standalone::MultidocDocument& d) { d.bytes = QByteArray("%PDF-signed again"); },
         false},
        {"undone",
         [](standalone::MultidocDocument& d) {
             d.bytes = d.unsignedBytes;
             d.toSave = false;
         },
         false},
        {"closed",
         [](standalone::MultidocDocument& d) {
             d.deleted = true;
             d.bytes.reset();
             d.unsignedBytes.reset();
             d.toSave = false;
         },
         false},
    };
    auto& store = shared::StoreService::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir source, target;
        auto first = signedDocument(source.path(), "a.pdf", "a-signed.pdf");
        auto second = signedDocument(source.path(), "b.pdf", "b-signed.pdf");
        second->unsignedBytes = QByteArray("%PDF-unsigned");
        test::runTask(store.sandboxStoreTemporary(*second, *second->bytes));
        const QString copy = second->temporaryPath;
        const QByteArray written = *second->bytes;
        store.pendingSave = true;
        dialogs.answer(target.path());
        // The second document's write (the first written before it) stops as it begins, its temporary file
        // just opened beside its target, until it has changed. The hook sees every write of the program (the
        // settings' writer thread too), so it stops only the one whose temporary lies beside b-signed.pdf.
        const QString firstWritten = target.path() + "/a-signed.pdf";
        const QString targetFolder = target.path();
        std::atomic<bool> stopped = false;
        QSemaphore goOn;
        signed_files::setWriteStepHookForTests([&](signed_files::WriteStep step) {
            if (step != signed_files::WriteStep::opened || stopped ||
                QDir(targetFolder).entryList({".b-signed.pdf.*.tmp"}, QDir::Files | QDir::Hidden).isEmpty())
                return;
            stopped = true;
            // Bounded: a write on the window's thread would otherwise wait here for good.
            goOn.tryAcquire(1, 5000);
        });
        const auto unhook = qScopeGuard([&] {
            signed_files::setWriteStepHookForTests(nullptr);
            goOn.release();
        });
        std::optional<QCoro::Task<>> saving;
        {
            const test::PoolHeld held;
            saving.emplace(store.localStoreDocuments({first, second}, "", &progress));
            for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            EXPECT_TRUE(store.saving());
            EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
            EXPECT_TRUE(first->toSave);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return stopped.load(); }, 10000));
        EXPECT_FALSE(first->toSave);  // the first was written before the second began
        c.meanwhile(*second);
        goOn.release();
        test::runTask(std::move(*saving));
        EXPECT_EQ(test::readFile(firstWritten), "%PDF-signed a-signed.pdf");
        EXPECT_EQ(test::readFile(target.path() + "/b-signed.pdf"), written);
        EXPECT_TRUE(storeTrace().contains("|STORED: " + target.path() +
                                          "/a-signed.pdf|STORED: " + target.path() + "/b-signed.pdf"));
        EXPECT_EQ(progress.status, standalone::SignProgressStatusType::completed);
        EXPECT_EQ(second->path == target.path() + "/b-signed.pdf", c.taken);
        EXPECT_EQ(second->temporaryPath.isEmpty(), c.taken);
        EXPECT_EQ(QFile::exists(copy), !c.taken);
        // Still waiting only when it was signed again: an undone one has nothing more to save.
        EXPECT_EQ(store.pendingSave, second->toSave);
        EXPECT_EQ(second->toSave, std::string(c.name) == "signed again");
        store.discardTemporaries();
    }
}

TEST_F(SavingTest, ProcessSaveReportsEachDocumentAndNeverReplacesAFile) {
    QTemporaryDir target;
    std::vector<std::unique_ptr<process::VelmoraDocument>> documents;
    for (const char* name : {"one.pdf", "two.pdf"}) {
        auto document = std::make_unique<process::VelmoraDocument>();
        document->setFilePath(name);
        document->signedName = document->getSignedPdfName();
        document->bytes = QByteArray("signed ") + name;
        document->pendingSave = true;
        documents.push_back(std::move(document));
    }
    auto placeholder = std::make_unique<process::VelmoraDocument>();  // empty name: never saved
    placeholder->pendingSave = true;
    documents.back()->signedName = "..\\two-signed.pdf";  // names from the platform stay in the folder
    test::writeFile(target.path() + "/one-signed.pdf", "old");
    process::StreamCompleting completing;
    process::StreamSigning signing;
    dialogs.answer(target.path());
    test::runTask(process::StoreService::instance().localStoreDocuments(
        {placeholder.get(), documents[0].get(), documents[1].get()}, "L", &completing, &signing));
    // The user's own file of that name stays; the signed one takes the next free name.
    EXPECT_EQ(test::readFile(target.path() + "/one-signed.pdf"), "old");
    EXPECT_EQ(test::readFile(target.path() + "/one-signed-1.pdf"), "signed one.pdf");
    EXPECT_EQ(test::readFile(target.path() + "/two-signed.pdf"), "signed two.pdf");
    EXPECT_EQ(lines.filter("STREAM.SIGNING.2 SAVED").size(), 2);
    // The folder dialog opens in the Documents folder.
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].startFolder, process::StoreService::documentsFolder());
    EXPECT_EQ(lines.filter("STORE.SERVICE.TOSAVE false").size(), 1);
    EXPECT_EQ(signing.status, process::SigningStatusType::completed);
    EXPECT_FALSE(documents[0]->pendingSave);
    EXPECT_EQ(documents[0]->fileName, "one-signed-1.pdf");
    EXPECT_TRUE(placeholder->pendingSave);

    // Cancel: nothing written, flags kept, still completed.
    documents[0]->pendingSave = true;
    test::runTask(process::StoreService::instance().localStoreDocuments({documents[0].get()}, "", &completing,
                                                                        &signing));
    EXPECT_TRUE(documents[0]->pendingSave);
    EXPECT_FALSE(lines.filter("ON.SAVE.STORE.SERVICE.PICKER.INTO |||RESET1|CANCEL").isEmpty());
    EXPECT_EQ(signing.status, process::SigningStatusType::completed);
    // The declined save still ends the document's progress step.
    EXPECT_EQ(lines.filter("STREAM.SIGNING.2 NOT.SAVED").size(), 1);

    // Nothing signed waits for its save (a run that failed before signing): no folder is asked for.
    const size_t asked = dialogs.calls.size();
    documents[0]->pendingSave = false;
    documents[1]->pendingSave = false;
    test::runTask(process::StoreService::instance().localStoreDocuments(
        {placeholder.get(), documents[0].get(), documents[1].get()}, "", &completing, &signing));
    EXPECT_EQ(dialogs.calls.size(), asked);
    EXPECT_FALSE(lines.filter("|NOTHING.TO.SAVE").isEmpty());
    documents[0]->pendingSave = true;

    // A document that cannot be written ends the save as failed.
    documents[0]->bytes.reset();
    dialogs.answer(target.path());
    test::runTask(process::StoreService::instance().localStoreDocuments({documents[0].get()}, "", &completing,
                                                                        &signing));
    EXPECT_EQ(signing.status, process::SigningStatusType::failed);
    EXPECT_FALSE(lines.filter("ON.PROCESSING.PERCENT STORD.ERR").isEmpty());
}

TEST_F(SavingTest, TemporaryCopiesGetFreshNamesInsideTheTemporaryFolder) {
    QTemporaryDir source;
    auto a = signedDocument(source.path(), "a.pdf", "same-signed.pdf");
    auto b = signedDocument(source.path(), "b.pdf", "../../same-signed.pdf");
    auto& store = shared::StoreService::instance();
    test::runTask(store.sandboxStoreTemporary(*a, "A"));
    test::runTask(store.sandboxStoreTemporary(*b, "B"));
    const QString tmp = home.path() + "/.velmora/tmp/";
    EXPECT_TRUE(a->temporaryPath.startsWith(tmp));
    EXPECT_TRUE(b->temporaryPath.startsWith(tmp));
    EXPECT_TRUE(a->temporaryPath.endsWith("-same-signed.pdf"));
    EXPECT_NE(a->temporaryPath, b->temporaryPath);
    EXPECT_TRUE(test::runTask(a->useTemporary()));
    EXPECT_EQ(a->bytes, QByteArray("A"));
    EXPECT_EQ(a->size, 1);
    // Undone while its copy is read on the pool: the document keeps what the undo gave it.
    std::optional<QCoro::Task<bool>> reading;
    {
        const test::PoolHeld held;
        reading.emplace(b->useTemporary());
        b->bytes = QByteArray("unsigned");
        b->temporaryPath.clear();
    }
    EXPECT_TRUE(test::runTask(std::move(*reading)));
    EXPECT_EQ(b->bytes, QByteArray("unsigned"));

    process::VelmoraDocument v;
    v.signedName = "..\\..\\x-signed.pdf";
    test::runTask(process::StoreService::instance().sandboxStoreTemporary(v, "V"));
    EXPECT_TRUE(v.tempPath.startsWith(home.path() + "/Documents/tmp/"));
    EXPECT_TRUE(v.tempPath.endsWith("-x-signed.pdf"));
    EXPECT_EQ(test::readFile(v.tempPath), "V");
}

// The copies are readable by their user alone; a newer copy of a document replaces its older one, and
// logout and exit delete the rest. A file the stores did not write is never touched.
TEST_F(SavingTest, TemporaryCopiesAreTheUsersAndGoWhenNoLongerNeeded) {
    QTemporaryDir source;
    auto& store = shared::StoreService::instance();
    auto& processStore = process::StoreService::instance();
    const QString tmp = home.path() + "/.velmora/tmp";
    const QString foreign = tmp + "/11111111-2222-4333-8444-555555555555-mine.pdf";
    test::writeFile(foreign, "not ours");

    auto document = signedDocument(source.path(), "a.pdf", "a-signed.pdf");
    test::runTask(store.sandboxStoreTemporary(*document, "first"));
    const QString first = document->temporaryPath;
    EXPECT_EQ(test::unixPermissions(first), 0600);
    test::runTask(store.sandboxStoreTemporary(*document, "second"));
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_EQ(test::readFile(document->temporaryPath), "second");

    process::VelmoraDocument v;
    v.signedName = "v-signed.pdf";
    test::runTask(processStore.sandboxStoreTemporary(v, "V"));
    EXPECT_EQ(test::unixPermissions(v.tempPath), 0600);

    // Logout: the standalone copies go.
    auto bloc = std::make_shared<standalone::AuthBloc>();
    bloc->add<standalone::OnLogoutEvent>();
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(document->temporaryPath));
    EXPECT_TRUE(QFile::exists(v.tempPath));
    // Exit: both interfaces' copies go.
    auto other = signedDocument(source.path(), "b.pdf", "b-signed.pdf");
    test::runTask(store.sandboxStoreTemporary(*other, "B"));
    AppEngine::atExit();
    EXPECT_FALSE(QFile::exists(other->temporaryPath));
    EXPECT_FALSE(QFile::exists(v.tempPath));
    EXPECT_EQ(QDir(tmp).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(foreign).fileName()});
}

TEST(MultidocDocument, NamesOfSignedOutputs) {
    struct Case {
        QString path, signedName;
        QString name, pdf, parallel, matrioska, folder;
    };
    const std::vector<Case> cases = {
        {"C:\\docs\\Contratto.PDF", "", "Contratto.PDF", "Contratto-signed.pdf", "Contratto-signed.pdf",
         "Contratto.PDF.p7m", "C:\\docs/"},
        {"/home/u/Contratto.pdf.p7m", "", "Contratto.pdf.p7m", "Contratto.pdf-signed.p7m",
         "Contratto-signed.pdf.p7m", "Contratto.pdf.p7m.p7m", "/home/u/"},
        {"/home/u/Contratto.p7m", "", "Contratto.p7m", "Contratto-signed.p7m", "Contratto-signed.p7m",
         "Contratto.p7m.p7m", "/home/u/"},
        {"/home/u/notes", "", "notes", "notes-signed", "notes-signed", "notes.p7m", "/home/u/"},
        {"a.pdf", "", "a.pdf", "a-signed.pdf", "a-signed.pdf", "a.pdf.p7m", "/"},
        // A parallel signature goes beside the outer envelope's: the content keeps its type inside every
        // level.
        {"/home/u/nested.pdf.p7m.p7m.p7m", "", "nested.pdf.p7m.p7m.p7m", "nested.pdf.p7m.p7m-signed.p7m",
         "nested-signed.pdf.p7m.p7m.p7m", "nested.pdf.p7m.p7m.p7m.p7m", "/home/u/"},
        {"/home/u/Atto.PDF.P7M.p7m", "", "Atto.PDF.P7M.p7m", "Atto.PDF.P7M-signed.p7m",
         "Atto-signed.pdf.p7m.p7m", "Atto.PDF.P7M.p7m.p7m", "/home/u/"},
        {"/home/u/x.p7m.p7m", "", "x.p7m.p7m", "x.p7m-signed.p7m", "x-signed.p7m.p7m", "x.p7m.p7m.p7m",
         "/home/u/"},
    };
    for (const auto& c : cases) {
        standalone::MultidocDocument d;
        d.setFilePath(c.path);
        d.signedName = c.signedName;
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.getSignedPdfName(), c.pdf) << c.path.toStdString();
        EXPECT_EQ(d.getSignedP7mParallel(), c.parallel) << c.path.toStdString();
        EXPECT_EQ(d.getSignedP7mMatrioska(), c.matrioska);
        EXPECT_EQ(d.filePath(), c.folder);
    }
    // A second envelope around a signed document not saved yet wraps the first envelope's file.
    standalone::MultidocDocument nested;
    nested.setFilePath("/home/u/x.pdf");
    nested.signedName = "x.pdf.p7m";
    EXPECT_EQ(nested.getSignedP7mMatrioska(), "x.pdf.p7m.p7m");
    // A signature beside that envelope's is named from the name, with the envelope's level.
    EXPECT_EQ(nested.getSignedP7mParallel(), "x-signed.pdf.p7m");
    nested.setFilePath("/home/u/x.pdf.p7m");
    nested.signedName = "x.pdf.p7m.p7m";
    EXPECT_EQ(nested.getSignedP7mParallel(), "x-signed.pdf.p7m.p7m");
    // A second parallel signature before saving is named as the first: from the name, not the signed name.
    standalone::MultidocDocument twice;
    twice.setFilePath("/home/u/x.pdf.p7m");
    twice.signedName = twice.getSignedP7mParallel();
    EXPECT_EQ(twice.signedName, "x-signed.pdf.p7m");
    EXPECT_EQ(twice.getSignedP7mParallel(), "x-signed.pdf.p7m");
    standalone::MultidocDocument d;
    d.setFilePath("/x/Atto.pdf.p7m.p7m");
    EXPECT_TRUE(d.isP7m);
    EXPECT_EQ(d.getFileNameLevel(0), "Atto.pdf.p7m.p7m");
    EXPECT_EQ(d.getFileNameLevel(1), "Atto.pdf.p7m");
    EXPECT_EQ(d.getFileNameLevel(3), "Atto.pdf");
    EXPECT_EQ(d.getFileRealNameLevel(0, 2), "Atto.pdf.p7m.p7m");
    EXPECT_EQ(d.getFileRealNameLevel(1, 2), "Atto.pdf.p7m");
    EXPECT_EQ(d.getFileRealNameLevel(2, 2), "Atto.pdf");
    d.setFilePath("/x/Relazione-finale-2024.pdf");
    EXPECT_EQ(d.getFileNameCompact(18), "Relazione-....pdf");
    EXPECT_EQ(d.getFileNameCompact(18).size(), 17);
    EXPECT_EQ(d.getFileNameCompact(70), "Relazione-finale-2024.pdf");
    d.signedName = "x.pdf.p7m";
    d.setTypeByName();
    EXPECT_TRUE(d.isP7m);
    EXPECT_FALSE(d.isPdf);
}

TEST(SignProgressStatus, StepsStopAtOneAndShowAsPercent) {
    standalone::SignProgressStatus status;
    status.init(4);
    EXPECT_DOUBLE_EQ(status.step, 0.25);
    status.percent = 0.95;
    status.step = 0.1;
    status.percentStep("PADES");
    EXPECT_DOUBLE_EQ(status.percent, 1.05);
    EXPECT_EQ(status.percentStatusTxt(), "100 %");
    status.percentStep("PADES");
    EXPECT_DOUBLE_EQ(status.percent, 1.0);
    status.percent = -0.2;
    EXPECT_EQ(status.percentStatusTxt(), "0 %");
    status.percent = 0.35;
    EXPECT_EQ(status.percentStatusTxt(), "35 %");

    test::FakeClock clock;
    clock.install();
    int readings = 0;
    auto poller = status.check([&](standalone::SignProgressStatusType s) {
        ++readings;
        return s == standalone::SignProgressStatusType::completed;
    });
    clock.advance(600);
    EXPECT_EQ(readings, 3);
    status.status = standalone::SignProgressStatusType::completed;
    clock.advance(1000);
    EXPECT_EQ(readings, 4);
    EXPECT_FALSE(poller->isActive());
}

}  // namespace
