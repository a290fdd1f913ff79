// Closing the process window while a completion run is under way, against the simulator: the close is
// held and the run goes on to its end, at whichever call it was closed (each call held back by the
// simulator for a moment); the simulator then holds the completed case with every signed document, the
// remote session was closed, no folder was asked for, and no temporary signed copy is left. After the
// bounded wait the window closes while the run still signs, with the run's state recorded, but never
// between the documents' puts and the case's put.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "clients/process_platform/calvix_config.h"
#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/bloc/launch.h"
#include "core/localization/locale_service.h"
#include "core/platform/end_requests.h"
#include "core/settings/global_settings.h"
#include "core/storage/temporaries_journal.h"
#include "model/signer/process/signer_bean.h"
#include "model/store/process/store_service.h"
#include "model/store/shared/store_service.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_bloc_singleton.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_service.h"
#include "process/services/process_service.h"
#include "process_screens/signing_page/run_close_guard.h"
#include "support/fake_file_dialogs.h"
#include "support/process_field_placing.h"
#include "support/process_simulator.h"
#include "support/service_reset.h"
#include "support/signing_page_fixture.h"
#include "support/simulator_process.h"
#include "support/test_env.h"
#include "viewkit/window/app_window.h"

using namespace velmora;
using namespace velmora::process;
using Json = nlohmann::ordered_json;

namespace {

const QString kOpenRoute = QStringLiteral("/api/v2/signature/session/open");
const QString kSignRoute = QStringLiteral("/api/v2/signature/sign/cades");
const QString kDocPutRoute = QStringLiteral("/api/v2/external/case/doc/put");
const QString kCasePutRoute = QStringLiteral("/api/v2/external/case/put");
const QString kCloseRoute = QStringLiteral("/api/v2/signature/session/close");
const QString kSignerPassword = QStringLiteral("Verdi.Test.2026");
const QString kCase = QStringLiteral("case-two-1");

class RunCloseTest : public test::ServicesTest {
protected:
    static void SetUpTestSuite() { sim = new test::SimulatorProcess(QStringLiteral("process_run_close")); }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }

    void SetUp() override {
        ServicesTest::SetUp();
        output = test::testOutputDir(QStringLiteral("process_run_close/") +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        test::startProcessAt(*sim);
        StoreService::instance().init();
    }
    void TearDown() override {
        // A run left going by a test ends before the next one starts.
        EXPECT_TRUE(QTest::qWaitFor([] { return !MultidocService::instance().isCompleting(); }, 30000));
        test::writeFile(output + "/run.log", lines.join('\n').toUtf8());
        SignerBlocSingleton::resetForTests();
        StoreService::instance().discardTemporaries();
        ServicesTest::TearDown();
    }

    // A fresh two-signer case (nothing returned yet), loaded by the loading chain, a field placed on its
    // first two documents, the code and password typed.
    void prepare() {
        QDir(sim->stateFolder() + "/platform/cases/" + kCase + "/returned").removeRecursively();
        SignerBean::resetForTests();
        GlobalSigningState::resetForTests();
        GlobalSettings::resetForTests();
        StackService::resetForTests();
        FieldService::resetForTests();
        test::engageProcessLaunch(QStringLiteral("LC-TWO-1"));
        auto bloc = SignerBloc::create();
        bloc->add<OnInitProcessEvent>();
        const GlobalSigningState& board = GlobalSigningState::instance();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return board.processStatus == ProcessStateType::initialized; }, 15000));
        bloc->close();
        // The page start goes on after the hand-over (it fetches the case's documents): it ends before
        // the stack is made here.
        ASSERT_TRUE(QTest::qWaitFor([] { return launchedTasksRunning() == 0; }, 15000));
        test::runTask(StackService::instance().reset());
        ASSERT_EQ(test::runTask(ProcessService::instance().getDocuments()), 3);
        test::placeProcessField(1, 1.0);
        test::placeProcessField(2, 1.0);
        SignerBean& signer = SignerBean::instance();
        ASSERT_EQ(test::runTask(ProcessService::instance().sendOtp()), QString());
        signer.submission.password = kSignerPassword;
        signer.typeOtp(sim->lastOtp(QStringLiteral("giulia.verdi")));
        sim->clearRequests();
    }

    static int requestsTo(const QString& path) {
        int count = 0;
        for (const Json& request : sim->requests())
            if (QString::fromStdString(request["path"].get<std::string>()) == path) ++count;
        return count;
    }
    static QString returned() { return sim->stateFolder() + "/platform/cases/" + kCase + "/returned"; }
    static QStringList returnedDocuments() {
        return QDir(returned()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    }
    static QString caseStatus() {
        if (!QFile::exists(returned() + "/case.json")) return QStringLiteral("SENT");
        const QByteArray bytes = test::readFile(returned() + "/case.json");
        const Json json = Json::parse(bytes.toStdString());
        return QString::fromStdString(json["recipients"]["signers"][0]["status"].get<std::string>());
    }
    static QStringList temporaries() {
        return QDir(StoreService::instance().sandboxTemporaries()).entryList(QDir::Files);
    }
    // This run's journal in the home's data folder, as the program starts it; answers that folder.
    static QString startJournal() {
        const QString runs = QDir::homePath() + "/.velmora/tmp";
        QDir().mkpath(runs);
        TemporariesJournal::resetForTests();
        TemporariesJournal::instance().start(runs);
        return runs;
    }
    static QStringList filesIn(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    // The run started in the background, as the completion handler starts it.
    static void startRun() {
        launch(MultidocService::instance().executeComplete(), Logger(QStringLiteral("RunCloseTest")));
    }

    static test::SimulatorProcess* sim;
    test::TempHome home;
    test::FakeFileDialogs dialogs;
    QString output;
    QStringList lines;
};

test::SimulatorProcess* RunCloseTest::sim = nullptr;

}  // namespace

TEST_F(RunCloseTest, AtEveryCallOfTheRunTheCloseWaitsForItsEnd) {
    const struct {
        const char* name;
        QString path;
        int after;
    } steps[] = {
        {"session-open", kOpenRoute, 0},     {"first-signature", kSignRoute, 0},
        {"second-signature", kSignRoute, 1}, {"first-put", kDocPutRoute, 0},
        {"second-put", kDocPutRoute, 1},     {"case-put", kCasePutRoute, 0},
        {"session-close", kCloseRoute, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        prepare();
        if (HasFatalFailure()) return;
        sim->fault(
            {{"path", step.path.toStdString()}, {"after", step.after}, {"times", 1}, {"delayMs", 3000}});
        QWidget window;
        window.resize(800, 600);
        auto* guard = new RunCloseGuard(&window);
        window.show();
        startRun();
        // The call held back by the simulator is under way: the window is closed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo(step.path) > step.after; }, 20000));
        ASSERT_TRUE(MultidocService::instance().isCompleting());
        EXPECT_FALSE(window.close());
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(guard->closeHeld());
        EXPECT_TRUE(guard->notice()->isVisible());
        EXPECT_EQ(guard->notice()->findChild<QLabel*>("RunCloseText")->text(),
                  LocaleService::translate("v3.complete.closing"));
        if (QString(step.name) == "first-put") window.grab().save(output + "/closing.png");
        // It closes by itself once the run has ended.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 30000));
        EXPECT_FALSE(MultidocService::instance().isCompleting());
        EXPECT_TRUE(SignerBean::instance().session.success)
            << SignerBean::instance().session.errorCode.toStdString();
        EXPECT_EQ(caseStatus(), "COMPLETED");
        EXPECT_EQ(returnedDocuments().size(), 2) << returnedDocuments().join(',').toStdString();
        EXPECT_EQ(requestsTo(kCloseRoute), 1);
        EXPECT_TRUE(dialogs.calls.empty());
        EXPECT_TRUE(temporaries().isEmpty()) << temporaries().join(',').toStdString();
        MultidocService::resetForTests();
    }
}

TEST_F(RunCloseTest, AfterTheBoundedWaitTheWindowClosesUnlessThePutsAwaitTheCase) {
    // Closed while the first signature is held back past the bound: the window closes with the run's
    // state recorded; nothing has reached the platform, and the run, ending later, still completes it.
    prepare();
    if (HasFatalFailure()) return;
    sim->fault({{"path", kSignRoute.toStdString()}, {"times", 1}, {"delayMs", 5000}});
    {
        QWidget window;
        auto* guard = new RunCloseGuard(&window, 300);
        window.show();
        startRun();
        ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo(kSignRoute) > 0; }, 20000));
        window.close();
        ASSERT_TRUE(guard->closeHeld());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000));
        EXPECT_TRUE(MultidocService::instance().isCompleting());
        EXPECT_TRUE(returnedDocuments().isEmpty());
        EXPECT_EQ(caseStatus(), "SENT");
        const QStringList recorded = lines.filter("CLOSE.WAIT.EXPIRED");
        ASSERT_EQ(recorded.size(), 1);
        EXPECT_TRUE(recorded[0].contains("RUNNING:true|SESSION.OPEN:true|SIGNED.NOT.PUT:0|PUTS.BEGUN:false"))
            << recorded[0].toStdString();
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return !MultidocService::instance().isCompleting(); }, 30000));
    EXPECT_EQ(caseStatus(), "COMPLETED");
    MultidocService::resetForTests();

    // Closed while the case's put is held back past the bound: the documents are on the platform, so
    // the window waits for the case's answer.
    prepare();
    if (HasFatalFailure()) return;
    sim->fault({{"path", kCasePutRoute.toStdString()}, {"times", 1}, {"delayMs", 4000}});
    QWidget window;
    auto* guard = new RunCloseGuard(&window, 300);
    window.show();
    startRun();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo(kCasePutRoute) > 0; }, 20000));
    window.close();
    ASSERT_TRUE(guard->closeHeld());
    QTest::qWait(1200);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(MultidocService::instance().nextRunNeeds().returns);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 30000));
    EXPECT_EQ(caseStatus(), "COMPLETED");
    EXPECT_EQ(returnedDocuments().size(), 2);
    EXPECT_TRUE(temporaries().isEmpty());
}

// A run that ended, its documents saved or the save declined, needs its signed copies no more: none is
// left in Documents/tmp, and every signed document still holds its signed content. At the program's end
// the journal and the lock go too, and the data folder's tmp is left empty.
TEST_F(RunCloseTest, ARunSavedOrDeclinedLeavesNoTemporaryBehind) {
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "saved" : "declined");
        const QString runs = startJournal();
        prepare();
        if (HasFatalFailure()) return;
        QTemporaryDir chosen;
        dialogs.answer(save ? std::optional<QString>(chosen.path()) : std::nullopt);
        test::runTask(MultidocService::instance().executeComplete());
        EXPECT_TRUE(SignerBean::instance().session.success)
            << SignerBean::instance().session.errorCode.toStdString();
        EXPECT_EQ(returnedDocuments().size(), 2);
        EXPECT_TRUE(temporaries().isEmpty()) << temporaries().join(',').toStdString();
        EXPECT_EQ(filesIn(chosen.path()).size(), save ? 2 : 0);
        int signedDocuments = 0;
        for (const auto& document : StackService::instance().documents) {
            if (document->signedName.isEmpty()) continue;
            ++signedDocuments;
            EXPECT_TRUE(document->tempPath.isEmpty());
            ASSERT_TRUE(document->bytes);
            EXPECT_TRUE(document->bytes->startsWith("%PDF"));
            EXPECT_TRUE(document->bytes->contains("/ByteRange"));
        }
        EXPECT_EQ(signedDocuments, 2);
        // The program's end: what its journal still names, then the journal and the lock.
        StoreService::instance().discardTemporaries();
        EXPECT_TRUE(TemporariesJournal::instance().finish().isEmpty());
        EXPECT_EQ(filesIn(runs), QStringList());
        MultidocService::resetForTests();
    }
}

// SIGTERM while a run signs ends the program the way closing the window does: the close guard holds it
// until the run has ended, the window then closes, and nothing is left in either temporary folder.
TEST_F(RunCloseTest, SigtermMidRunEndsThroughTheCloseGuard) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "POSIX signals";
#else
    const QString runs = startJournal();
    prepare();
    if (HasFatalFailure()) return;
    sim->fault({{"path", kSignRoute.toStdString()}, {"times", 1}, {"delayMs", 3000}});
    QWidget window;
    window.resize(800, 600);
    auto* guard = new RunCloseGuard(&window);
    window.show();
    platform::EndRequests::instance().listen();
    const QMetaObject::Connection ending =
        QObject::connect(&platform::EndRequests::instance(), &platform::EndRequests::requested, &window,
                         [&window] { AppWindow::endLikeClose(&window); });
    startRun();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo(kSignRoute) > 0; }, 20000));
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard->closeHeld(); }, 5000));
    EXPECT_TRUE(window.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 30000));
    QObject::disconnect(ending);
    EXPECT_EQ(caseStatus(), "COMPLETED");
    EXPECT_TRUE(temporaries().isEmpty()) << temporaries().join(',').toStdString();
    // The program's end, as the closed window leads to it.
    StoreService::instance().discardTemporaries();
    EXPECT_TRUE(TemporariesJournal::instance().finish().isEmpty());
    EXPECT_EQ(filesIn(runs), QStringList());
    MultidocService::resetForTests();
#endif
}

// A case past the documents' memory budget keeps each content in a file of the program's own (user-only,
// named in the journal) and not in memory; each is read back when it is signed, put and saved, and the
// platform and the chosen folder get the whole signed documents.
TEST_F(RunCloseTest, ContentsPastTheMemoryBudgetAreSignedFromTheirFiles) {
    struct Budget {
        Budget() { VelmoraDocument::setMemoryBudgetForTests(0); }
        ~Budget() { VelmoraDocument::setMemoryBudgetForTests(-1); }
    } budget;
    shared::StoreService::instance().init();
    const QString runs = startJournal();
    prepare();
    if (HasFatalFailure()) return;
    const QString journal = QString::fromUtf8(test::readFile(TemporariesJournal::instance().journalPath()));
    int inFiles = 0;
    for (const auto& document : StackService::instance().documents) {
        if (document->index < 1) continue;
        ++inFiles;
        EXPECT_TRUE(document->contentInFile()) << document->fileName.toStdString();
        EXPECT_FALSE(document->bytes.has_value());
        EXPECT_GT(document->size, 0);
        EXPECT_EQ(QFileInfo(document->contentFile()).absolutePath(), runs);
        EXPECT_EQ(test::unixPermissions(document->contentFile()), 0600);
        EXPECT_TRUE(journal.contains("{\"copy\":\"" + document->contentFile() + "\"}\n"))
            << journal.toStdString();
    }
    EXPECT_EQ(inFiles, 3);

    QTemporaryDir chosen;
    dialogs.answer(chosen.path());
    test::runTask(MultidocService::instance().executeComplete());
    EXPECT_TRUE(SignerBean::instance().session.success)
        << SignerBean::instance().session.errorCode.toStdString();
    EXPECT_EQ(caseStatus(), "COMPLETED");
    QSet<QByteArray> returnedContents;
    for (const QString& name : returnedDocuments())
        returnedContents << test::readFile(returned() + "/" + name);
    ASSERT_EQ(returnedContents.size(), 2);
    const QStringList savedFiles = filesIn(chosen.path());
    ASSERT_EQ(savedFiles.size(), 2);
    for (const QString& name : savedFiles) {
        const QByteArray saved = test::readFile(chosen.path() + "/" + name);
        EXPECT_TRUE(returnedContents.contains(saved)) << name.toStdString();
        EXPECT_TRUE(saved.startsWith("%PDF") && saved.contains("/ByteRange")) << name.toStdString();
    }
    // Signed, the documents are in files again, not in memory.
    for (const auto& document : StackService::instance().documents) {
        if (document->index >= 1) {
            EXPECT_TRUE(document->contentInFile() && !document->bytes);
        }
    }
    MultidocService::resetForTests();
}

TEST_F(RunCloseTest, WithoutARunTheWindowClosesAtOnce) {
    QWidget window;
    auto* guard = new RunCloseGuard(&window);
    window.show();
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(guard->closeHeld());
    EXPECT_FALSE(window.isVisible());
}
