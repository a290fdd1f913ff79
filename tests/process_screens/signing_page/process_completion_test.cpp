// The process completion run against the simulator: a case loaded by the loading chain, fields placed on
// two of its documents, the run signs them through the platform, puts documents and case back and saves
// the signed copies in the folder the (fake) dialog answers; the case's second signer then gets the case
// as the first put it back and signs in turn. A refused signature leaves the first document signed and
// not put; the next run puts it first. A put whose answer was lost is settled by what the platform holds,
// and a field to do that the returned document holds signed by this signer's own certificate is done at
// the next start (anyone else's signature over it, whatever its /Reason says, leaves it to do). A PDF the
// writer refuses before the code is sent is left unsigned, and the case's field on it open. Secrets leave
// memory and the log.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>

#include "clients/process_platform/calvix_client.h"
#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/settings/global_settings.h"
#include "core/settings/installation_settings.h"
#include "model/signer/process/signer_bean.h"
#include "model/store/process/store_service.h"
#include "process/command_bar/signing_conf_command.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_bloc_singleton.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_page_geometry.h"
#include "process/fields/field_service.h"
#include "process/services/process_service.h"
#include "support/fake_file_dialogs.h"
#include "support/image_ink.h"
#include "support/process_field_placing.h"
#include "support/process_simulator.h"
#include "support/recording_browser.h"
#include "support/service_reset.h"
#include "support/signing_page_fixture.h"
#include "support/signing_test_support.h"
#include "support/simulator_process.h"
#include "support/test_env.h"

using namespace velmora;
using namespace velmora::process;
using Json = nlohmann::ordered_json;
using test::runTask;

namespace {

const QString kSignPath = QStringLiteral("/api/v2/signature/sign/cades");
const QString kOpenPath = QStringLiteral("/api/v2/signature/session/open");
const QString kDocPutPath = QStringLiteral("/api/v2/external/case/doc/put");
const QString kCasePutPath = QStringLiteral("/api/v2/external/case/put");
const QString kPassword = QStringLiteral("Verdi.Test.2026");

class ProcessCompletionTest : public test::ServicesTest {
protected:
    static void SetUpTestSuite() { sim = new test::SimulatorProcess(QStringLiteral("process_completion")); }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }

    void SetUp() override {
        ServicesTest::SetUp();
        start(true);
        folder = test::testOutputDir(QStringLiteral("process_completion")) + QLatin1Char('/') +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        load(QStringLiteral("LC-TWO-1"));
    }

    // The program's start: a fresh log listener, the platform at the simulator (with the cases as it made
    // them when `freshCases`), a fresh store.
    void start(bool freshCases) {
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        test::startProcessAt(*sim, freshCases);
        StoreService::instance().init();
    }

    void TearDown() override {
        test::writeFile(folder + QStringLiteral("/run.log"), lines.join('\n').toUtf8());
        for (const QString& secret : secrets)
            for (const QString& line : lines)
                EXPECT_FALSE(!secret.isEmpty() && line.contains(secret)) << line.toStdString();
        for (const QString& line : lines.filter(QStringLiteral("PROCESSB64"))) {
            EXPECT_FALSE(line.contains(QStringLiteral("AY7654321"))) << line.toStdString();
            EXPECT_FALSE(line.contains(QStringLiteral("VRDGLI80A41H501K"))) << line.toStdString();
        }
        SignerBlocSingleton::resetForTests();
        StoreService::instance().discardTemporaries();
        ServicesTest::TearDown();
    }

    // The loading chain brings the case, its documents, the account and the presets.
    void load(const QString& code) {
        test::engageProcessLaunch(code);
        auto bloc = SignerBloc::create();
        bloc->add<OnInitProcessEvent>();
        const GlobalSigningState& board = GlobalSigningState::instance();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return board.processStatus == ProcessStateType::initialized; }, 15000));
        bloc->close();
        // The signing page's start brings the documents: the placeholder, then the case's documents.
        runTask(StackService::instance().reset());
        ASSERT_EQ(runTask(ProcessService::instance().getDocuments()), 3);
        if (auto token = CalvixClient::instance().accessToken) secrets << *token;
        secrets << code << kPassword;
        sim->clearRequests();
    }

    // Laid out last at zoom 1.5: the painted rectangle is not in page units.
    static void placeField(int index) { test::placeProcessField(index, 1.5); }

    // The signer asks for the code and types it with the password.
    void typeCredentials(const QString& user = QStringLiteral("giulia.verdi")) {
        SignerBean& signer = SignerBean::instance();
        ASSERT_EQ(runTask(ProcessService::instance().sendOtp()), QString());
        signer.submission.password = kPassword;
        signer.typeOtp(sim->lastOtp(user));
        secrets << signer.submission.otp;
    }

    void complete(const QString& user = QStringLiteral("giulia.verdi")) {
        typeCredentials(user);
        dialogs.answer(folder);
        runTask(MultidocService::instance().executeComplete());
    }

    static int requestsTo(const QString& path) { return sim->requestsTo(path); }
    static QStringList requestPaths() {
        QStringList paths;
        for (const Json& request : sim->requests())
            paths << QString::fromStdString(request["path"].get<std::string>());
        return paths;
    }
    static Json returnedCase() {
        const QByteArray bytes = test::readFile(
            sim->stateFolder() + QStringLiteral("/platform/cases/case-two-1/returned/case.json"));
        return bytes.isEmpty() ? Json() : Json::parse(bytes.toStdString());
    }
    static void expectSecretsCleared() {
        const SignerBean& signer = SignerBean::instance();
        EXPECT_TRUE(signer.submission.password.isEmpty());
        EXPECT_TRUE(signer.submission.otp.isEmpty());
        EXPECT_TRUE(signer.password.isEmpty());
        EXPECT_TRUE(signer.signaturePassword.isEmpty());
        EXPECT_TRUE(signer.signatureToken.isEmpty());
        EXPECT_FALSE(signer.session.isSessionOpen());
    }
    static void expectValidSigned(const QString& path) {
        const auto verdicts = test::pdfsig(path);
        ASSERT_EQ(verdicts.valid.size(), 1u) << path.toStdString() << verdicts.output.toStdString();
        EXPECT_TRUE(verdicts.valid[0]) << verdicts.output.toStdString();
        EXPECT_EQ(test::qpdfCheck(path).exitCode, 0) << path.toStdString();
    }

    static test::SimulatorProcess* sim;
    // The temporary signed copies go under this home's Documents folder.
    test::TempHome home;
    test::FakeFileDialogs dialogs;
    QString folder;
    QStringList lines;
    QStringList secrets;
};

test::SimulatorProcess* ProcessCompletionTest::sim = nullptr;

TEST_F(ProcessCompletionTest, TwoDocumentsSignedPutAndSavedThenTheSecondSignerSignsInTurn) {
    placeField(1);
    placeField(2);
    complete();
    const SignerBean& signer = SignerBean::instance();
    EXPECT_TRUE(signer.session.success) << signer.session.errorCode.toStdString();
    EXPECT_EQ(requestsTo(kOpenPath), 1);
    EXPECT_EQ(requestsTo(kSignPath), 2);
    EXPECT_EQ(requestsTo(kDocPutPath), 2);
    EXPECT_EQ(requestsTo(kCasePutPath), 1);
    expectSecretsCleared();
    // The progress counts the run's steps exactly: the session, two signatures, two saves; it ends full.
    EXPECT_EQ(lines.filter(QStringLiteral("EXECUTE.COMPLETE 01 ... -> 5")).size(), 1);
    EXPECT_EQ(MultidocService::instance().streamCompleting.percentStatusTxt(), QStringLiteral("100 %"));

    const QStringList saved = QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    EXPECT_EQ(saved, (QStringList{"allegato-c-signed.pdf", "contratto-signed.pdf"}));
    for (const QString& name : saved) expectValidSigned(folder + QLatin1Char('/') + name);

    // Only the acting signer and its sign fields are completed; the other signer is sent back as read.
    const Json returned = returnedCase();
    ASSERT_TRUE(returned.is_object());
    const Json& signers = returned["recipients"]["signers"];
    ASSERT_EQ(signers.size(), 2u);
    EXPECT_EQ(signers[0]["profile"]["id"], "giulia.verdi");
    EXPECT_EQ(signers[0]["status"], "COMPLETED");
    EXPECT_EQ(signers[0]["fields"]["signFields"][0]["status"], "COMPLETED");
    EXPECT_EQ(signers[1]["status"], "SENT");
    EXPECT_EQ(signers[1]["fields"]["signFields"][0]["status"], "TODO");
    EXPECT_EQ(signers[0]["identification"]["data"]["tin"], "VRDGLI80A41H501K");
    // The case as logged masks every actor's contacts, an id that is an e-mail address included.
    const QStringList logged = lines.filter(QStringLiteral("PROCESSB64"));
    ASSERT_EQ(logged.size(), 1);
    for (const char* clear : {"giulia.verdi@example.test", "luca.neri@example.test", "owner@example.test",
                              "+393330000001", "+393330000002"})
        EXPECT_FALSE(logged[0].contains(QLatin1String(clear))) << clear;
    EXPECT_TRUE(logged[0].contains(QStringLiteral("\"gi**********@example.test\"")));
    EXPECT_TRUE(logged[0].contains(QStringLiteral("\"+3933*****01\"")));
    // The platform moves the case on to the next signer.
    EXPECT_EQ(returned["recipients"]["currentId"], "luca.neri");

    // The second signer, started with his own launch code, gets the case as it was put back: he is its
    // signer (not a viewer), and the contract comes with the first signature in it. He signs it in turn,
    // with the seal account of his electronic signature.
    test::resetServices();
    start(false);
    ASSERT_NO_FATAL_FAILURE(load(QStringLiteral("LC-TWO-2")));
    SignerBean& second = SignerBean::instance();
    ASSERT_TRUE(second.processConf.actingRecipient.has_value());
    EXPECT_EQ(second.processConf.actingRecipient->profile.id, QStringLiteral("luca.neri"));
    const auto& contract = StackService::instance().documents.at(1);
    ASSERT_EQ(contract->fileName, QStringLiteral("contratto.pdf"));
    {
        const VelmoraDocument::ContentHold hold = runTask(contract->holdContent());
        ASSERT_TRUE(contract->bytes);
        const QString received = folder + QStringLiteral("/received-by-the-second-signer.pdf");
        test::writeFile(received, *contract->bytes);
        expectValidSigned(received);
    }
    InstallationSettings::instance().sealPassword = QStringLiteral("Seal.Test.2026");
    secrets << InstallationSettings::instance().sealPassword;
    test::placeProcessField(1, 1.5, 420);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    complete(QStringLiteral("luca.neri"));
    EXPECT_TRUE(second.session.success) << second.session.errorCode.toStdString();
    const QString bothSigned = folder + QStringLiteral("/contratto-signed.pdf");
    const auto verdicts = test::pdfsig(bothSigned);
    ASSERT_EQ(verdicts.valid.size(), 2u) << verdicts.output.toStdString();
    EXPECT_TRUE(verdicts.valid[0] && verdicts.valid[1]) << verdicts.output.toStdString();
    const Json last = returnedCase();
    EXPECT_EQ(last["recipients"]["signers"][1]["status"], "COMPLETED");
    EXPECT_EQ(last["recipients"]["currentId"], "");
    EXPECT_EQ(last["status"], "COMPLETED");
}

// Before the code is sent, each PDF's updates are judged: the contract, damaged so that viewers may show it
// differently, is refused and named; the run signs, puts back and saves the other document alone, and the
// case goes back with the signer's field on the contract, and so the signer, not completed.
TEST_F(ProcessCompletionTest, APdfTheWriterRefusesIsLeftUnsignedWithItsCaseFieldOpen) {
    const auto& contract = StackService::instance().documents.at(1);
    ASSERT_EQ(contract->fileName, QStringLiteral("contratto.pdf"));
    const QByteArray damaged =
        test::readFile(test::fixturePath(QStringLiteral("pdf/damaged-header-split-by-comment.pdf")));
    runTask(contract->setContent(damaged));
    placeField(1);
    placeField(2);
    MultidocService& service = MultidocService::instance();
    runTask(service.refuseDocuments());
    ASSERT_EQ(service.refusedDocuments.size(), 1);
    EXPECT_EQ(service.refusedDocuments[0].name, QStringLiteral("contratto.pdf"));
    EXPECT_EQ(service.refusedDocuments[0].refusal.cause, QStringLiteral("DOCUMENT.DAMAGED"));
    EXPECT_TRUE(service.nextRunNeeds().signs);
    EXPECT_EQ(requestsTo(kSignPath), 0);

    complete();
    const SignerBean& signer = SignerBean::instance();
    EXPECT_TRUE(signer.session.success) << signer.session.errorCode.toStdString();
    EXPECT_EQ(requestsTo(kSignPath), 1);
    EXPECT_EQ(requestsTo(kDocPutPath), 1);
    EXPECT_EQ(requestsTo(kCasePutPath), 1);
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files),
              QStringList{"allegato-c-signed.pdf"});
    {
        const VelmoraDocument::ContentHold hold = runTask(contract->holdContent());
        EXPECT_EQ(contract->bytes.value_or(QByteArray()), damaged);
    }
    const Json returned = returnedCase();
    ASSERT_TRUE(returned.is_object());
    const Json& giulia = returned["recipients"]["signers"][0];
    EXPECT_EQ(giulia["fields"]["signFields"][0]["documentId"], contract->documentId.toStdString());
    EXPECT_EQ(giulia["fields"]["signFields"][0]["status"], "TODO");
    EXPECT_EQ(giulia["status"], "SENT");
    // What the end tells: the document signed and returned, the platform holding it and the case.
    EXPECT_EQ(service.lastRun.signedNames, QStringList{"allegato-c.pdf"});
    EXPECT_EQ(service.lastRun.returnedNames, QStringList{"allegato-c.pdf"});
    EXPECT_TRUE(service.lastRun.caseReturned);
    const MultidocService::PlatformHolding holding = service.platformHolding();
    EXPECT_EQ(holding.received, QStringList{"allegato-c.pdf"});
    EXPECT_TRUE(holding.notReceived.isEmpty());
    EXPECT_FALSE(holding.caseOwed);
    // Only the refused contract's field is left: completing again would only refuse it again.
    EXPECT_TRUE(service.onlyRefusedLeft());
}

// Every PDF the run would sign refused: the confirmation names it and why, and sends no code.
TEST_F(ProcessCompletionTest, AConfirmationWhoseEveryPdfIsRefusedSendsNoCode) {
    const auto& contract = StackService::instance().documents.at(1);
    runTask(contract->setContent(
        test::readFile(test::fixturePath(QStringLiteral("pdf/damaged-header-split-by-comment.pdf")))));
    placeField(1);
    const QString lastCode = sim->lastOtp(QStringLiteral("giulia.verdi"));
    auto bloc = SignerBloc::create();
    // Asked twice at once: one check runs, the second asking starts nothing.
    bloc->add<DoComplete>();
    bloc->add<DoComplete>();
    const GlobalSigningState& board = GlobalSigningState::instance();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return board.completeStatus == CompleteStatusType::notprocessable; }, 15000));
    QTest::qWait(300);
    bloc->close();
    EXPECT_EQ(lines.filter(QStringLiteral("SRV.MULTIDOC.CHECK: ")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("BLC.SGN.COMPLETE.DO |BUSY")).size(), 1);
    EXPECT_TRUE(MultidocService::instance().onlyRefusedLeft());
    const SignerSession& session = SignerBean::instance().session;
    EXPECT_EQ(session.errorCode, QStringLiteral("DOCUMENT.REFUSED"));
    EXPECT_TRUE(session.errorMessage.startsWith(
        QStringLiteral("contratto.pdf: The PDF is damaged so that viewers may show it differently")))
        << session.errorMessage.toStdString();
    EXPECT_TRUE(sim->requests().empty()) << requestPaths().join(' ').toStdString();
    EXPECT_EQ(sim->lastOtp(QStringLiteral("giulia.verdi")), lastCode);
    EXPECT_EQ(lines.filter(QStringLiteral("|REFUSED.DOCUMENT|contratto.pdf|DOCUMENT.DAMAGED")).size(), 1);
}

TEST_F(ProcessCompletionTest, ARefusedSignatureKeepsTheFirstDocumentUnputUntilTheNextRun) {
    placeField(1);
    placeField(2);
    sim->fault({{"path", kSignPath.toStdString()}, {"after", 1}, {"times", 1}, {"errorCode", "T.SIGN.DOWN"}});
    complete();
    const SignerBean& signer = SignerBean::instance();
    EXPECT_FALSE(signer.session.success);
    EXPECT_EQ(signer.session.errorCode, QStringLiteral("C010"));
    EXPECT_EQ(requestsTo(kDocPutPath), 0);
    EXPECT_EQ(requestsTo(kCasePutPath), 0);
    expectSecretsCleared();
    // The first document is signed and offered for saving; it waits to be put.
    const auto& first = StackService::instance().documents.at(1);
    EXPECT_TRUE(first->pendingPut);
    // The second still needs a signature and the code went with the first: a new code is asked for at once.
    EXPECT_TRUE(MultidocService::instance().nextRunNeeds().signs);
    EXPECT_TRUE(signer.session.otpExpired);
    EXPECT_EQ(signer.session.otpGone, SignerSession::OtpGone::usedUp);
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files),
              QStringList{"contratto-signed.pdf"});

    // The next run puts the first document, signs and puts the second, then puts the case once.
    sim->clearRequests();
    complete();
    EXPECT_TRUE(signer.session.success) << signer.session.errorCode.toStdString();
    QStringList puts = requestPaths().filter(QStringLiteral("/put"));
    EXPECT_EQ(puts, (QStringList{kDocPutPath, kDocPutPath, kCasePutPath}));
    EXPECT_EQ(requestsTo(kSignPath), 1);
    EXPECT_FALSE(first->pendingPut);
    expectValidSigned(folder + QStringLiteral("/allegato-c-signed.pdf"));
}

TEST_F(ProcessCompletionTest, ARefusedDocumentPutFailsWithItsCodeAndIsPutByTheNextRun) {
    placeField(1);
    sim->fault({{"path", kDocPutPath.toStdString()}, {"times", 1}, {"errorCode", "D.REFUSED"}});
    complete();
    const SignerBean& signer = SignerBean::instance();
    EXPECT_FALSE(signer.session.success);
    EXPECT_EQ(signer.session.errorCode, QStringLiteral("A.PUTDOC"));
    EXPECT_EQ(signer.session.errorMessage, QStringLiteral("Error D.REFUSED"));
    EXPECT_EQ(requestsTo(kCasePutPath), 0);

    // Signed, not returned: the next run only returns it, with no code and no session, and "Completa"
    // stays offered for it.
    EXPECT_TRUE(MultidocService::instance().nextRunNeeds().onlyReturns());
    EXPECT_FALSE(signer.session.otpExpired);
    SigningConfCommand::instance().init();
    const auto completeEntry =
        std::find_if(SigningConfCommand::instance().commandEnd.begin(),
                     SigningConfCommand::instance().commandEnd.end(), [](const CommandItem& item) {
                         return std::dynamic_pointer_cast<const DoComplete>(item.event) != nullptr;
                     });
    ASSERT_NE(completeEntry, SigningConfCommand::instance().commandEnd.end());
    EXPECT_TRUE(completeEntry->enabled);

    sim->clearRequests();
    dialogs.answer(folder);
    runTask(MultidocService::instance().executeComplete());
    EXPECT_TRUE(signer.session.success) << signer.session.errorCode.toStdString();
    EXPECT_EQ(requestPaths(), (QStringList{kDocPutPath, kCasePutPath}));
    EXPECT_FALSE(MultidocService::instance().nextRunNeeds().returns);
    // What the platform keeps holds the one signature.
    const QString returned = sim->stateFolder() + QStringLiteral("/platform/cases/case-two-1/returned/");
    const QStringList pdfs = QDir(returned).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    ASSERT_EQ(pdfs.size(), 1) << pdfs.join(' ').toStdString();
    expectValidSigned(returned + pdfs[0]);
}

// A put whose answer is lost (the connection dropped as the answer was due) leaves unknown whether the
// platform holds what was put: the next run reads the case back, downloads each document still owed and
// puts only what the platform does not hold. The document stored before its answer was lost is not put a
// second time; one the platform never stored is; a case stored before its answer was lost is not put
// again, and nothing is.
TEST_F(ProcessCompletionTest, AReturnWhoseAnswerWasLostIsSettledByWhatThePlatformHolds) {
    const QString caseGet = QStringLiteral("/api/v2/cases/case/case-two-1/get");
    const QString download = QStringLiteral("/api/v2/documents/case/case-two-1/document/doc-1/download");
    const struct {
        const char* name;
        Json fault;
        QString failure;
        QStringList retried;
    } cases[] = {
        {"document-stored-answer-lost",
         {{"path", kDocPutPath.toStdString()}, {"times", 1}, {"drop", true}},
         "A.PUTDOC",
         {caseGet, download, kCasePutPath}},
        {"document-not-stored-answer-lost",
         {{"path", kDocPutPath.toStdString()}, {"times", 1}, {"drop", true}, {"errorCode", "D.DOWN"}},
         "A.PUTDOC",
         {caseGet, download, kDocPutPath, kCasePutPath}},
        {"case-stored-answer-lost",
         {{"path", kCasePutPath.toStdString()}, {"times", 1}, {"drop", true}},
         "A.PUTPROC",
         {caseGet}},
    };
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) {
            test::resetServices();
            start(true);
            ASSERT_NO_FATAL_FAILURE(load(QStringLiteral("LC-TWO-1")));
        }
        first = false;
        placeField(1);
        sim->fault(c.fault);
        complete();
        const SignerSession& session = SignerBean::instance().session;
        EXPECT_FALSE(session.success);
        EXPECT_EQ(session.errorCode, c.failure);
        // Signed, its return unsettled: the next run only returns, with no code and no session.
        EXPECT_TRUE(MultidocService::instance().nextRunNeeds().onlyReturns());

        sim->clearRequests();
        dialogs.answer(folder);
        runTask(MultidocService::instance().executeComplete());
        EXPECT_TRUE(session.success) << session.errorCode.toStdString();
        EXPECT_EQ(requestPaths(), c.retried);
        EXPECT_FALSE(MultidocService::instance().nextRunNeeds().returns);
        EXPECT_EQ(returnedCase()["recipients"]["signers"][0]["status"], "COMPLETED");
        const QString returned = sim->stateFolder() + QStringLiteral("/platform/cases/case-two-1/returned/");
        const QStringList pdfs = QDir(returned).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        ASSERT_EQ(pdfs.size(), 1) << pdfs.join(' ').toStdString();
        expectValidSigned(returned + pdfs[0]);
    }
}

// The return of a signed document went through while its answer was lost, and the program ended before
// the case was put (the platform holds the document with the signer's signature in the field the case
// still has to do). The next start finds that field signed: it is done, not a field to sign again, and
// "Completa" returns the case alone, with no code and nothing signed twice. Whatever the origin of the
// case's rectangles (the brand's natural coordinates, or from the page's bottom). The case's next signer
// gets his own field to do: the signature covers another place and names another signer.
TEST_F(ProcessCompletionTest, AFieldToDoTheReturnedDocumentHoldsSignedIsDoneAtTheNextStart) {
    for (const bool natural : {true, false}) {
        SCOPED_TRACE(natural ? "natural coordinates" : "from the page's bottom");
        const auto startFor = [&](const QString& code, bool freshCases) {
            test::resetServices();
            start(freshCases);
            ASSERT_NO_FATAL_FAILURE(load(code));
            if (!natural) {
                SignerBean::instance().brandConf = BrandConf::fromJson(
                    {{"tenantCode", "calvix"}, {"brandCode", "velmora"}, {"naturalCoords", "false"}});
            }
            runTask(MultidocService::instance().setTodoFields());
        };
        ASSERT_NO_FATAL_FAILURE(startFor(QStringLiteral("LC-TWO-1"), true));
        FieldService& fields = FieldService::instance();
        ASSERT_EQ(fields.fieldsToSign.size(), 1);
        const FieldService::Field todo = fields.fieldsToSign[0];
        ASSERT_EQ(todo->state, FieldState::todo);
        // Laid out with its page as the viewer lays it out, and confirmed.
        const auto& contract = StackService::instance().documents.at(1);
        fields.addPdfPageBean(PdfPageBean::real(1, contract->fileName, 1));
        todo->fieldAppearance().renderingPage(PageRotation::none, FieldState::todo, 842, 595, 1);
        todo->confirmed = true;
        sim->fault({{"path", kDocPutPath.toStdString()}, {"times", 1}, {"drop", true}});
        complete();
        EXPECT_EQ(SignerBean::instance().session.errorCode, QStringLiteral("A.PUTDOC"));

        // The next start: the document comes as the platform holds it, signed in the field to do.
        ASSERT_NO_FATAL_FAILURE(startFor(QStringLiteral("LC-TWO-1"), false));
        ASSERT_EQ(FieldService::instance().fieldsToSign.size(), 1);
        const qsizetype before = lines.size();
        runTask(MultidocService::instance().analyzeDocuments());
        EXPECT_TRUE(FieldService::instance().fieldsToSign.isEmpty());
        EXPECT_EQ(lines.mid(before).filter(QStringLiteral("SRV.MULTIDOC.TODO.SIGNED|DONE:d-1:1")).size(), 1);
        EXPECT_TRUE(MultidocService::instance().nextRunNeeds().onlyReturns());
        runTask(MultidocService::instance().executeComplete());
        const SignerSession& session = SignerBean::instance().session;
        EXPECT_TRUE(session.success) << session.errorCode.toStdString();
        EXPECT_EQ(requestPaths().filter(QStringLiteral("/put")), QStringList{kCasePutPath});
        EXPECT_EQ(requestsTo(kOpenPath), 0);
        EXPECT_EQ(requestsTo(kSignPath), 0);
        EXPECT_EQ(returnedCase()["recipients"]["signers"][0]["status"], "COMPLETED");
        const QString returned = sim->stateFolder() + QStringLiteral("/platform/cases/case-two-1/returned/");
        ASSERT_EQ(QDir(returned).entryList({QStringLiteral("*.pdf")}, QDir::Files).size(), 1);
        expectValidSigned(returned + QDir(returned).entryList({QStringLiteral("*.pdf")}, QDir::Files)[0]);

        // The second signer's field stays to do.
        ASSERT_NO_FATAL_FAILURE(startFor(QStringLiteral("LC-TWO-2"), false));
        runTask(MultidocService::instance().analyzeDocuments());
        ASSERT_EQ(FieldService::instance().fieldsToSign.size(), 1);
        EXPECT_EQ(FieldService::instance().fieldsToSign[0]->state, FieldState::todo);
        EXPECT_FALSE(MultidocService::instance().nextRunNeeds().returns);
    }
}

// Whose signature covers a field to do is told by the certificate it was made with, never by its /Reason
// alone. The second signer of the two-signer case signs with the installation's seal (an electronic
// signature): his field counts as done at his start only under a seal signature that names him. The
// first signer, with a qualified certificate of her own, can put an intact signature with his name as its
// reason over his field: it stays his field to do. So does a seal signature over it that names another.
TEST_F(ProcessCompletionTest, OnlyTheSignersOwnSignatureInAFieldToDoMakesItDone) {
    const struct {
        const char* name;
        // The first signer's program also signs over the second signer's field, with his name.
        bool forgedByTheFirst;
        // The name the second signer's own run writes into the /Reason; none: he does not sign.
        std::optional<std::pair<QString, QString>> secondSignsAs;
        bool done;
    } cases[] = {
        {"the first signer's signature naming him", true, std::nullopt, false},
        {"his own seal signature, the case's put lost", false, std::pair{QString("Luca"), QString("Neri")},
         true},
        {"a seal signature naming another", false, std::pair{QString("Marta"), QString("Bianchi")}, false},
    };
    const auto startFor = [&](const QString& code, bool freshCases) {
        test::resetServices();
        start(freshCases);
        ASSERT_NO_FATAL_FAILURE(load(code));
        runTask(MultidocService::instance().setTodoFields());
        ASSERT_EQ(FieldService::instance().fieldsToSign.size(), 1);
    };
    // The one field to do, laid out on its page as the viewer lays it out, and confirmed.
    const auto confirmTodo = [] {
        FieldService& fields = FieldService::instance();
        const FieldService::Field todo = fields.fieldsToSign[0];
        ASSERT_EQ(todo->state, FieldState::todo);
        fields.addPdfPageBean(PdfPageBean::real(1, StackService::instance().documents.at(1)->fileName, 1));
        todo->fieldAppearance().renderingPage(PageRotation::none, FieldState::todo, 842, 595, 1);
        todo->confirmed = true;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startFor(QStringLiteral("LC-TWO-1"), true));
        ASSERT_NO_FATAL_FAILURE(confirmTodo());
        if (c.forgedByTheFirst) {
            // Over the second signer's field (72, 500, 200 x 60 on the contract's first page).
            test::placeProcessField(1, 1, 500);
            SignerBean::instance().givenName = QStringLiteral("Luca");
            SignerBean::instance().surname = QStringLiteral("Neri");
        }
        complete();
        ASSERT_TRUE(SignerBean::instance().session.success)
            << SignerBean::instance().session.errorCode.toStdString();

        ASSERT_NO_FATAL_FAILURE(startFor(QStringLiteral("LC-TWO-2"), false));
        if (c.secondSignsAs) {
            InstallationSettings::instance().sealPassword = QStringLiteral("Seal.Test.2026");
            secrets << InstallationSettings::instance().sealPassword;
            ASSERT_NO_FATAL_FAILURE(confirmTodo());
            SignerBean::instance().givenName = c.secondSignsAs->first;
            SignerBean::instance().surname = c.secondSignsAs->second;
            sim->fault({{"path", kDocPutPath.toStdString()}, {"times", 1}, {"drop", true}});
            complete(QStringLiteral("luca.neri"));
            EXPECT_EQ(SignerBean::instance().session.errorCode, QStringLiteral("A.PUTDOC"));
            ASSERT_NO_FATAL_FAILURE(startFor(QStringLiteral("LC-TWO-2"), false));
        }
        const qsizetype before = lines.size();
        runTask(MultidocService::instance().analyzeDocuments());
        const QList<FieldService::Field>& left = FieldService::instance().fieldsToSign;
        EXPECT_EQ(lines.mid(before).filter(QStringLiteral("SRV.MULTIDOC.TODO.SIGNED|DONE:d-1:1")).size(),
                  c.done ? 1 : 0);
        EXPECT_EQ(MultidocService::instance().nextRunNeeds().onlyReturns(), c.done);
        if (c.done) {
            EXPECT_TRUE(left.isEmpty());
        } else {
            ASSERT_EQ(left.size(), 1);
            EXPECT_EQ(left[0]->state, FieldState::todo);
        }
    }
}

// A put that ends on a slow link (its failed answer carries "A.SLOWLINK", as the platform client gives it
// for a call whose bytes still moved at its ceiling) is told as a slow link, not as a refused return.
TEST_F(ProcessCompletionTest, AReturnEndedByASlowLinkIsToldAsOne) {
    placeField(1);
    sim->fault({{"path", kDocPutPath.toStdString()}, {"times", 1}, {"errorCode", "A.SLOWLINK"}});
    complete();
    const SignerBean& signer = SignerBean::instance();
    EXPECT_FALSE(signer.session.success);
    EXPECT_EQ(signer.session.errorCode, QStringLiteral("A.SLOWLINK"));
    EXPECT_EQ(signer.session.errorMessage, QStringLiteral("A.PUTDOC A.SLOWLINK"));
    EXPECT_EQ(requestsTo(kCasePutPath), 0);
    EXPECT_TRUE(MultidocService::instance().nextRunNeeds().onlyReturns());
}

// A run holds what it signs in memory until its local save (the signed copies in the process's temporary
// folder, and the files of documents past the memory budget, are only its spare), so it needs no folder of
// its own before it asks for a signature: with the temporary folder refused (a link) and no folder for
// contents past the budget, a run signs once, returns document and case, and saves the signed copy.
TEST_F(ProcessCompletionTest, ARunWithItsTemporaryFoldersRefusedSignsOnceReturnsAndSaves) {
    const QString tmp = StoreService::documentsFolder() + QStringLiteral("/tmp");
    QDir(tmp).removeRecursively();
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, tmp));
    StoreService::resetForTests();
    StoreService::instance().init();
    ASSERT_FALSE(StoreService::instance().temporaryFolderRefusal().isEmpty());
    VelmoraDocument::setMemoryBudgetForTests(1);
    placeField(1);
    complete();
    VelmoraDocument::setMemoryBudgetForTests(-1);
    const SignerBean& signer = SignerBean::instance();
    EXPECT_TRUE(signer.session.success) << signer.session.errorCode.toStdString();
    EXPECT_EQ(requestsTo(kSignPath), 1);
    EXPECT_EQ(requestPaths().filter(QStringLiteral("/put")), (QStringList{kDocPutPath, kCasePutPath}));
    expectValidSigned(folder + QStringLiteral("/contratto-signed.pdf"));
    EXPECT_TRUE(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// A confirmation never goes without a whole code: the controller refuses it before anything is asked of
// the platform, and the run itself refuses it ("019") before the signature token or a session.
TEST_F(ProcessCompletionTest, NoRunStartsWithoutAWholeCode) {
    placeField(1);
    ASSERT_EQ(runTask(ProcessService::instance().sendOtp()), QString());
    secrets << sim->lastOtp(QStringLiteral("giulia.verdi"));
    SignerBean& signer = SignerBean::instance();
    signer.submission.password = kPassword;
    sim->clearRequests();
    for (const QString& typed : {QString(), QStringLiteral("12345")}) {
        signer.typeOtp(typed);
        auto bloc = SignerBloc::create();
        bloc->add<DoConfirmComplete>();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !lines.filter("BLC.SGN.COMPLETE.CONFIRM |NO.CODE").isEmpty(); }, 5000));
        lines.clear();
        bloc->close();
        EXPECT_EQ(GlobalSigningState::instance().completeStatus, CompleteStatusType::none);
    }
    runTask(MultidocService::instance().executeComplete());
    EXPECT_EQ(signer.session.errorCode, QStringLiteral("019"));
    EXPECT_TRUE(sim->requests().empty()) << requestPaths().join(' ').toStdString();
}

TEST_F(ProcessCompletionTest, ASecondConfirmDuringARunIsRefused) {
    placeField(1);
    typeCredentials();
    dialogs.answer(folder);
    auto bloc = SignerBloc::create();
    bloc->add<DoConfirmComplete>();
    bloc->add<DoConfirmComplete>();
    bloc->add<DoComplete>();
    const GlobalSigningState& board = GlobalSigningState::instance();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return board.completeStatus == CompleteStatusType::signed_ ||
                   board.completeStatus == CompleteStatusType::failure;
        },
        30000));
    bloc->close();
    EXPECT_EQ(board.completeStatus, CompleteStatusType::signed_)
        << SignerBean::instance().session.errorCode.toStdString();
    EXPECT_EQ(requestsTo(kOpenPath), 1);
    EXPECT_EQ(requestsTo(kCasePutPath), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("BLC.SGN.COMPLETE.CONFIRM |BUSY")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("BLC.SGN.COMPLETE.DO |BUSY")).size(), 1);
    expectSecretsCleared();
}

// The dialog's handlers on a case whose code goes by SMS: asking for the code, a new code, a call, then
// closing, which clears what was typed.
TEST_F(ProcessCompletionTest, NewCodeCallAndCancelHandlers) {
    const QString sendPath = QStringLiteral("/api/v2/authentication/session/otp/send");
    const QString callPath = QStringLiteral("/api/v2/authentication/session/opt/call");
    placeField(1);
    auto bloc = SignerBloc::create();
    const GlobalSigningState& board = GlobalSigningState::instance();
    SignerBean& signer = SignerBean::instance();
    const auto stateIs = [&](const char* name) {
        return QString::fromLatin1(bloc->state()->name()) == QLatin1String(name);
    };

    bloc->add<DoComplete>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.completeStatus == CompleteStatusType::analyzed; }, 15000))
        << signer.session.errorCode.toStdString();
    EXPECT_EQ(requestsTo(sendPath), 1);
    const QString first = sim->lastOtp(QStringLiteral("giulia.verdi"));
    secrets << first;
    ASSERT_TRUE(signer.session.otpSentAt.has_value());

    // A new code: sent again, the countdown starts from the new send.
    signer.session.otpSendStarted();
    bloc->add<NewOtpEvent>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo(sendPath) == 2 && stateIs("CompleteAnalyzedState"); },
                                15000));
    secrets << sim->lastOtp(QStringLiteral("giulia.verdi"));
    EXPECT_EQ(signer.session.otpDevice, QStringLiteral("OTPSMS"));

    // A call: asked once, its time kept for the next offer.
    EXPECT_FALSE(signer.session.otpCalledAt.has_value());
    bloc->add<CallOtpEvent>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return signer.session.otpCalledAt.has_value(); }, 15000));
    EXPECT_EQ(requestsTo(callPath), 1);

    // Closing: the dialog's status goes back to none and the typed secrets leave memory.
    signer.submission.password = kPassword;
    signer.typeOtp(first);
    SignerBloc::formValidator().getController(QString::fromLatin1(SignerBloc::kOtpField))->setText(first);
    bloc->add<DoCancelComplete>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateIs("CompleteCancelState"); }, 15000));
    EXPECT_EQ(board.completeStatus, CompleteStatusType::none);
    EXPECT_TRUE(signer.submission.password.isEmpty());
    EXPECT_TRUE(signer.submission.otp.isEmpty());
    EXPECT_TRUE(SignerBloc::formValidator()
                    .getController(QString::fromLatin1(SignerBloc::kOtpField))
                    ->text()
                    .isEmpty());
    EXPECT_EQ(requestsTo(kOpenPath), 0);
    bloc->close();
}

// The demonstration sign-in with a digital identity: the request reaches the platform with the launch's
// codes, its callback and a fresh client id; the identity provider's page opens with the platform's
// answer, which that page takes. A refused request opens nothing; a failed call logs its request with the
// launch parameters masked.
TEST_F(ProcessCompletionTest, DemoIdentitySignInAsksThePlatformAndOpensItsPage) {
    const QString spidPath = QStringLiteral("/api/v2/authentication/spid/login/request");
    test::RecordingBrowser browser;
    BrowserOpener::setForTests(&browser);
    auto bloc = SignerBloc::create();
    bloc->add<DoSPIDLogin>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.opened.isEmpty(); }, 15000))
        << lines.filter(QStringLiteral("SPID")).join('\n').toStdString();

    ASSERT_EQ(requestsTo(spidPath), 1);
    Json sent;
    for (const Json& request : sim->requests())
        if (request["path"] == spidPath.toStdString()) sent = request["body"];
    QStringList keys;
    for (const auto& [key, value] : sent.items()) keys << QString::fromStdString(key);
    EXPECT_EQ(keys, (QStringList{"clientCode", "customerCode", "identType", "spidProvider", "callbackUri",
                                 "redirectUri", "clientUUID", "clientEmail", "paramsB64"}));
    EXPECT_EQ(sent["clientCode"], "CALVIX");
    EXPECT_EQ(sent["customerCode"], "VELMORA");
    EXPECT_EQ(sent["identType"], "SPID");
    EXPECT_EQ(sent["callbackUri"], (sim->base() + QStringLiteral("/spidsign/authorize")).toStdString());
    EXPECT_EQ(sent["clientEmail"], SignerBean::instance().email.toStdString());
    EXPECT_FALSE(SignerBean::instance().email.isEmpty());
    const QString clientId = QString::fromStdString(sent["clientUUID"].get<std::string>());
    EXPECT_FALSE(QUuid(clientId).isNull());
    // The launch parameters hold the launch code: the request log shows them masked.
    EXPECT_EQ(sent["paramsB64"], "********");

    const QUrl page = browser.opened.constFirst();
    EXPECT_EQ(page.toString(QUrl::RemoveQuery), sim->base() + QStringLiteral("/spidsign/login"));
    const QUrlQuery query(page);
    const QString authRequest = query.queryItemValue(QStringLiteral("authrequest"), QUrl::FullyDecoded);
    EXPECT_TRUE(QString::fromUtf8(QByteArray::fromBase64(authRequest.toLatin1())).contains(clientId));
    QNetworkAccessManager network;
    const auto status = [&](const QUrl& url) {
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    EXPECT_EQ(status(page), 200);
    QUrl forged = page;
    forged.setQuery(QStringLiteral("authrequest=") +
                    QString::fromLatin1(QUrl::toPercentEncoding(authRequest)) +
                    QStringLiteral("&signature=AAAA"));
    EXPECT_EQ(status(forged), 400);

    // Refused: traced with its code, no page.
    sim->fault({{"path", spidPath.toStdString()}, {"times", 1}, {"errorCode", "A.SPID.DOWN"}});
    bloc->add<DoSPIDLogin>();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !lines.filter(QStringLiteral("BLC.SGN.SPID.LOGIN |ERROR.1:A.SPID.DOWN")).isEmpty(); },
        15000));
    // The call fails: its SEVERE line shows the request without the launch parameters.
    sim->fault({{"path", spidPath.toStdString()}, {"times", 1}, {"httpStatus", 500}});
    bloc->add<DoSPIDLogin>();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return lines.filter(QStringLiteral("BLC.SGN.SPID.LOGIN |ERROR.1:")).size() == 2; }, 15000));
    const QStringList failed = lines.filter(QStringLiteral("CLX.CLIENT.SPID.LOGIN CALVIX|"));
    ASSERT_FALSE(failed.filter(QStringLiteral("SEVERE")).isEmpty()) << failed.join('\n').toStdString();
    EXPECT_TRUE(failed.filter(QStringLiteral("SEVERE"))
                    .constLast()
                    .contains(QStringLiteral("\"paramsB64\":\"********\"")))
        << failed.join('\n').toStdString();
    EXPECT_EQ(browser.opened.size(), 1);
    bloc->close();
    BrowserOpener::setForTests(nullptr);
}

// The signed rectangle comes from the page rectangle, turned to the page as shown, whatever zoom the
// field was painted at last.
TEST(SignedRectTest, PageRectangleTurnedToThePageAsShown) {
    const struct {
        PageRotation rotation;
        QRectF expected;
    } cases[] = {
        {PageRotation::none, {72, 600, 200, 60}},
        {PageRotation::rotate90, {842 - 660, 72, 60, 200}},
        {PageRotation::rotate180, {595 - 272, 842 - 660, 200, 60}},
        {PageRotation::rotate270, {600, 595 - 272, 60, 200}},
    };
    for (const auto& c : cases) {
        auto field = FieldBean::adding(QStringLiteral("k"), 1, QStringLiteral("1-a.pdf-1"));
        PdfFieldAppearance appearance = PdfFieldAppearance::adding(1, 0, 0);
        // Page as shown: 595 x 842 unturned, 842 x 595 turned a quarter.
        const bool quarter = c.rotation == PageRotation::rotate90 || c.rotation == PageRotation::rotate270;
        appearance.added(1, c.rotation, quarter ? 595 : 842, quarter ? 842 : 595, 1.5, 72, 600, 272, 660);
        field->setFieldAppearance(appearance);
        EXPECT_EQ(MultidocService::signedRectAsShown(*field, c.rotation), c.expected)
            << static_cast<int>(c.rotation);
    }
}

// The signature's ink goes into the field whole and in its own proportions: centred, a thin margin from
// the field's edges, on a transparent canvas of the field's proportions, which the appearance fills; the
// image's own transparent margins are left out.
TEST(SignedImageTest, KeepsItsProportionsInTheField) {
    const struct {
        const char* name;
        QByteArray image;
        double w;
        double h;
    } cases[] = {
        {"a squarer field", test::inkedImage({400, 100}, {0, 0, 400, 100}), 150, 60},
        {"a wider field", test::inkedImage({400, 100}, {0, 0, 400, 100}), 400, 50},
        {"an image with transparent margins", test::inkedImage({800, 200}, {0, 50, 400, 100}), 150, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage out = QImage::fromData(MultidocService::imageInProportions(c.image, c.w, c.h));
        ASSERT_FALSE(out.isNull());
        EXPECT_NEAR(double(out.width()) / out.height(), c.w / c.h, 0.02);
        const QRect ink = test::inkBox(out, test::isOpaqueInk);
        // The ink keeps its 4 : 1, centred, and fills the field within the margins in one direction.
        EXPECT_NEAR(double(ink.width()) / ink.height(), 4.0, 0.1);
        EXPECT_NEAR(ink.left(), out.width() - 1 - ink.right(), 2);
        EXPECT_NEAR(ink.top(), out.height() - 1 - ink.bottom(), 2);
        const double margin = FieldPageGeometry::kInkMargin * std::min(c.w, c.h) / c.w * out.width();
        EXPECT_TRUE(std::abs(ink.left() - margin) < 2 || std::abs(ink.top() - margin) < 2)
            << ink.left() << "," << ink.top() << " margin " << margin;
    }
    EXPECT_EQ(MultidocService::imageInProportions("not an image", 200, 50), QByteArray("not an image"));
}

}  // namespace
