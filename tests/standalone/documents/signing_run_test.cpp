// The standalone documents end to end against the simulator of the remote signing service: files opened,
// shown and analysed, fields placed, the signing run with its progress, the signed files saved and
// checked with pdfsig and openssl; the runs that fail (refused session, a temporary folder that cannot take
// the signed copies, which asks the service for nothing, nothing to sign), which leave every document and
// the to-save flag as they were; the runs that fail part-way, or that a logout stops, which keep what they
// signed; a signed copy that cannot be read back; undo that puts back the bytes the document was opened
// with.
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <atomic>

#include "clients/signing_service/standalone/tarvos_client.h"
#include "clients/signing_service/standalone/tarvos_config.h"
#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/localization/errors.h"
#include "core/settings/environment_properties.h"
#include "core/settings/global_settings.h"
#include "core/storage/signed_files.h"
#include "model/signer/standalone/bind_models.h"
#include "signing/standalone/signature_service.h"
#include "standalone/login/auth_bloc.h"
#include "support/documents_test_support.h"
#include "support/signing_test_support.h"
#include "support/simulator_process.h"
#include "support/stamp_images.h"

using namespace velmora;
using namespace velmora::standalone;
using Json = nlohmann::ordered_json;
using velmora::test::runTask;

namespace {

const QString kUser = QStringLiteral("mario.rossi");
const QString kPassword = QStringLiteral("Rossi.Test.2026");
const QString kSignPath = QStringLiteral("/v1/sign/signature/signCADES");
const QString kOpenPath = QStringLiteral("/v1/sign/authentication/openSignatureSession");
const QString kClosePath = QStringLiteral("/v1/sign/authentication/closeSignatureSession");

class SigningRunTest : public test::DocumentsTest {
protected:
    static void SetUpTestSuite() {
        sim = new test::SimulatorProcess(QStringLiteral("documents_signing_run"));
    }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }

    void SetUp() override {
        test::DocumentsTest::SetUp();
        AppEngine::setRevisionForTests(QStringLiteral("1.0.0.1"));
        experience = QStringLiteral("v2");
        runTask(LocaleService::instance().change(LanguageTypes::english));
        sim->clearFaults();
        sim->clearRequests();
        sim->setServices({QStringLiteral("TARVOS")});
        test::pointProgramAt(sim->base(), assets.path());
        auto& config = TarvosConfig::instance();
        config.tarvosClient = config.makeEndpoint(sim->base(), QStringLiteral("TARVOS"));
        Signer& signer = Signer::instance();
        signer.userid = kUser;
        signer.password = kPassword;
        secrets << kPassword;
        const auto account = runTask(TarvosClient::instance().getSigner(
            config.tarvosClient, &signer, QStringLiteral("true"), QStringLiteral("false")));
        ASSERT_TRUE(account.isSuccess());
        BindModels::bindGetSigner(signer, account);
        // The appearance every new field takes.
        const auto appearance = signer.fieldInstance(MySignType::pades).preference;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !appearance->completeImage.isEmpty(); }, 10000));
        appearance->ratio = 0.3;
    }

    void TearDown() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        test::writeFile(output(QString::fromLatin1(info->name()) + ".log"), lines.join('\n').toUtf8());
        for (const QString& secret : secrets)
            for (const QString& line : lines)
                EXPECT_FALSE(!secret.isEmpty() && line.contains(secret)) << line.toStdString();
        EXPECT_TRUE(service().submissionParams.otp.isEmpty());  // the typed code serves one run only
        qunsetenv("VELMORA_ASSETS_DIR");
        test::DocumentsTest::TearDown();
    }

    static QString output(const QString& name) {
        return test::testOutputDir(QStringLiteral("documents_signing_run")) + QLatin1Char('/') + name;
    }
    static int requestsTo(const QString& path) {
        int n = 0;
        for (const Json& request : sim->requests())
            if (QString::fromStdString(request["path"].get<std::string>()) == path) ++n;
        return n;
    }

    // The code the simulator sent, typed into the confirmation panel.
    void typeTheCode() {
        runTask(SignatureService::instance().prepareAuthentication());
        const QString otp = sim->lastOtp(kUser);
        secrets << otp;
        service().submissionParams.setOtp(otp, Signer::instance().session.otpRequest());
    }
    // A PAdES field on the document's current page.
    FieldsService::Handle padesField(const std::shared_ptr<MultidocDocument>& document) {
        stack().selectByKey(document->key);
        return fields().addSignPadesHandle();
    }
    // Opened and shown as the workspace does after a pick.
    QList<std::shared_ptr<MultidocDocument>> open(const QStringList& names,
                                                  const QList<QByteArray>& contents) {
        QStringList paths;
        for (int i = 0; i < names.size(); ++i) paths << file(names[i], contents[i]);
        dialogs.answerFiles(paths);
        const int before = stack().numDoc();
        stack().lastAddedCount = runTask(UploadService::instance().pickFile());
        runTask(service().analyzeDocuments());
        runTask(service().createPdfHandles());
        runTask(service().loading());
        QList<std::shared_ptr<MultidocDocument>> opened;
        for (int i = before; i < stack().numDoc(); ++i) opened << stack().get(i);
        return opened;
    }
    // A run that signs the document's one field, its save cancelled: it stays signed and waits.
    void signAndKeepUnsaved(const std::shared_ptr<MultidocDocument>& document) {
        padesField(document);
        typeTheCode();
        dialogs.answer(std::nullopt);
        runTask(service().processing());
        ASSERT_TRUE(document->signed_);
        ASSERT_TRUE(shared::StoreService::instance().pendingSave);
    }
    // What a failed run must leave as it was.
    struct Record {
        QByteArray bytes;
        QString signedName, temporaryPath;
        bool signedFlag, toSave;
    };
    static Record record(const MultidocDocument& d) {
        return {d.bytes.value_or(QByteArray()), d.signedName, d.temporaryPath, d.signed_, d.toSave};
    }
    static void expectUnchanged(const MultidocDocument& d, const Record& r) {
        EXPECT_EQ(d.bytes.value_or(QByteArray()), r.bytes) << d.name.toStdString();
        EXPECT_EQ(d.signedName, r.signedName) << d.name.toStdString();
        EXPECT_EQ(d.temporaryPath, r.temporaryPath) << d.name.toStdString();
        EXPECT_EQ(d.signed_, r.signedFlag) << d.name.toStdString();
        EXPECT_EQ(d.toSave, r.toSave) << d.name.toStdString();
    }
    // Starts the run without waiting for it; `done` turns true when it has ended.
    static void startRun(bool* done) {
        auto running = [](bool* finished) -> QCoro::Task<> {
            auto call = MultidocService::instance().processing();
            co_await std::move(call);
            *finished = true;
        };
        launch(running(done), Logger(QStringLiteral("test")));
    }
    // A run on first.pdf and second.pdf, a field each, started and left running once the first is signed
    // (the password put back: a logout clears it); `done` turns true when it has ended.
    QList<std::shared_ptr<MultidocDocument>> runOnTwoUntilTheFirstIsSigned(bool* done) {
        sim->clearRequests();
        Signer::instance().password = kPassword;
        const auto opened = open({"first.pdf", "second.pdf"}, {pdf(), pdf()});
        padesField(opened[0]);
        padesField(opened[1]);
        typeTheCode();
        dialogs.calls.clear();
        startRun(done);
        if (!QTest::qWaitFor([&] { return opened[0]->signed_; }, 20000)) return {};
        return opened;
    }
    QStringList temporaryFiles() const {
        return QDir(shared::StoreService::instance().sandboxTemporaries()).entryList(QDir::Files);
    }

    static test::SimulatorProcess* sim;
    QTemporaryDir assets;
    QStringList secrets;
};

test::SimulatorProcess* SigningRunTest::sim = nullptr;

TEST_F(SigningRunTest, OpensShowsSignsAndSavesEveryKindOfDocument) {
    // Two nested envelopes around a text file.
    const QString inner =
        file(QStringLiteral("inner.txt.p7m"), test::readFile(test::fixturePath("p7m/note.txt.p7m")));
    const QString twoLevels = folder.filePath(QStringLiteral("note.txt.p7m.p7m"));
    const auto made = test::runTool(QStringLiteral("openssl"),
                                    {"cms", "-sign", "-binary", "-nodetach", "-outform", "DER", "-in", inner,
                                     "-signer", test::fixturePath("certs/signer-valid.pem"), "-inkey",
                                     test::fixturePath("certs/signer-valid.key"), "-out", twoLevels});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    const QByteArray docx = QByteArray("PK\x03\x04 word processor file");
    const auto opened =
        open({"contract.pdf", "offer.pdf", "annex.pdf", "signed.pdf", "note.txt.p7m.p7m", "report.docx",
              "damaged.pdf"},
             {pdf(), pdf(QStringLiteral("ghostscript-ps2pdf.pdf")),
              pdf(QStringLiteral("qpdf-objstm-xrefstream.pdf")),
              test::readFile(test::fixturePath("signed-pdf/pdfsig-1sig.pdf")), test::readFile(twoLevels),
              docx, test::readFile(test::fixturePath("pdf/truncated.pdf"))});
    ASSERT_EQ(opened.size(), 7);
    const auto& contract = opened[0];
    const auto& signedPdf = opened[3];
    const auto& envelope = opened[4];
    const auto& report = opened[5];
    const auto& damaged = opened[6];

    // The wait is over: everything is shown, the first document just added is selected, the damaged one
    // shows the empty page.
    EXPECT_EQ(stack().numToRenderDoc(), 0);
    EXPECT_EQ(stack().selectedIndex, contract->index);
    EXPECT_EQ(damaged->bytesToView, readAsset(QStringLiteral("brand/assets/data/empty.pdf")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return signedPdf->analysed && envelope->analysed; }, 20000));
    ASSERT_EQ(fields().getSignedByDoc(signedPdf->key, -1).size(), 1);
    EXPECT_EQ(fields().getSignedByDoc(signedPdf->key, -1).front()->position.page(), 1);
    EXPECT_EQ(envelope->levels, 2);
    QStringList boxes;
    for (const auto& h : fields().pdfSignedHandles())
        if (h->getDocKey() == envelope->key && h->state == MySignState::cmd) boxes << h->levelName;
    EXPECT_EQ(boxes, (QStringList{"note.txt.p7m.p7m", "note.txt.p7m", "note.txt"}));
    EXPECT_EQ(fields().getSignedByDoc(envelope->key, -1).size(), 2);  // one signer per envelope
    EXPECT_EQ(stack().selectedIndex, contract->index);  // the found fields left the selection alone

    // Two fields on the first PDF, one on the second and third; an envelope for the word processor file.
    padesField(contract);
    padesField(contract);
    padesField(opened[1]);
    padesField(opened[2]);
    stack().selectByKey(report->key);
    ASSERT_TRUE(fields().addSignCadesHandle());
    typeTheCode();
    service().submissionParams.timestampPades = ConfirmTimestamp::none;
    QTemporaryDir target;
    dialogs.answer(target.path());
    lines.clear();
    runTask(service().processing());

    EXPECT_EQ(service().signProgressStatus.status, SignProgressStatusType::completed)
        << lines.join('\n').toStdString();
    EXPECT_EQ(service().signProgressStatus.count, 7);
    EXPECT_EQ(linesWith(QStringLiteral("ON.PROCESSING.PERCENT PADES")).size(), 4);
    EXPECT_EQ(linesWith(QStringLiteral("ON.PROCESSING.PERCENT CADES")).size(), 1);
    EXPECT_EQ(stack().firstSignedKey, contract->key);
    EXPECT_EQ(fields().numSigningFields(), 0);
    EXPECT_EQ(
        QDir(target.path()).entryList(QDir::Files),
        (QStringList{"annex-signed.pdf", "contract-signed.pdf", "offer-signed.pdf", "report.docx.p7m"}));
    const struct {
        const char* name;
        QStringList fieldNames;
    } pdfs[] = {{"contract-signed.pdf", {"Signature1", "Signature2"}},
                {"offer-signed.pdf", {"Signature1"}},
                {"annex-signed.pdf", {"Signature1"}}};
    for (const auto& expected : pdfs) {
        const QString path = target.filePath(QString::fromLatin1(expected.name));
        QFile::copy(path, output(QString::fromLatin1(expected.name)));
        const auto verdict = test::pdfsig(path);
        EXPECT_EQ(verdict.fieldNames, expected.fieldNames) << verdict.output.toStdString();
        EXPECT_EQ(std::count(verdict.valid.begin(), verdict.valid.end(), true),
                  static_cast<long>(expected.fieldNames.size()))
            << verdict.output.toStdString();
    }
    const QString p7m = target.filePath(QStringLiteral("report.docx.p7m"));
    const QString content = target.filePath(QStringLiteral("content"));
    const auto verified = test::runTool(QStringLiteral("openssl"), {"cms", "-verify", "-noverify", "-inform",
                                                                    "DER", "-in", p7m, "-out", content});
    EXPECT_EQ(verified.exitCode, 0) << verified.output.toStdString();
    EXPECT_EQ(test::readFile(content), docx);
    EXPECT_EQ(report->bytesToView, readAsset(QStringLiteral("brand/assets/data/p7m.pdf")));
    EXPECT_TRUE(report->isP7m);
    EXPECT_EQ(contract->path, target.filePath(QStringLiteral("contract-signed.pdf")));
    EXPECT_FALSE(shared::StoreService::instance().pendingSave);
    EXPECT_TRUE(temporaryFiles().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([] { return requestsTo(kClosePath) == 1; }, 10000));
}

// An account's preset whose image has more pixels than a stamp shows (a phone's photo, 4000 x 3000) is
// read reduced: the field draws the reduced picture, the signature embeds it (so a file signed with it
// grows by well under a megabyte per signature), and the account's own image is not rewritten.
TEST_F(SigningRunTest, AnAccountImageLargerThanTheBoundIsDrawnAndSignedReducedAndTheAccountKeepsIt) {
    OrderedJson document = runTask(GlobalSettings::parserJsonFromAssets());
    const QString photo = QString::fromLatin1(test::phonePhoto().toBase64());
    auto& preset = document["signatures"]["pades"]["preferences"][0];
    preset["layout"] = "FULL";
    preset["img.key"] = "photo";
    document["signatures"]["pades"]["images"].push_back({{"key", "photo"}, {"base64", photo.toStdString()}});
    GlobalSettings::fromJson(document);
    Signer& signer = Signer::instance();
    signer.signatureSettings.clear();
    BindModels::bindSignerSettings();
    sim->clearRequests();

    const auto contract = open({"contract.pdf"}, {pdf(QStringLiteral("libreoffice-writer.pdf"))}).front();
    const qsizetype unsignedBytes = contract->bytes->size();
    const FieldsService::Handle first = padesField(contract);
    padesField(contract);
    // What the field draws: the picture composed from the reduced image (FULL: the image itself).
    const auto preference = first->fieldSettings.preference;
    const QByteArray drawn = runTask(preference->composedImage());
    EXPECT_EQ(QImage::fromData(drawn).size(), QSize(1875, 1406));
    EXPECT_EQ(QImage::fromData(preference->uploadedImage).size(), QSize(1875, 1406));

    typeTheCode();
    dialogs.answer(std::nullopt);  // the save dialog cancelled: the signed copy waits
    runTask(service().processing());
    ASSERT_TRUE(contract->signed_) << lines.join('\n').toStdString();
    const QByteArray signedBytes = *contract->bytes;
    // Each signature carries the reduced picture, once per field, and weighs well under a megabyte.
    EXPECT_EQ(signedBytes.count("/Width 1875/Height 1406"), 2);
    EXPECT_LT((signedBytes.size() - unsignedBytes) / 2, 1000000);
    const QString kept = output(QStringLiteral("photo-preset-signed.pdf"));
    test::writeFile(kept, signedBytes);
    const auto verdict = test::pdfsig(kept);
    EXPECT_EQ(std::count(verdict.valid.begin(), verdict.valid.end(), true), 2)
        << verdict.output.toStdString();
    // The account holds its image as it was: nothing was written back.
    EXPECT_EQ(GlobalSettings::instance().padesImageByKey(QStringLiteral("photo")), photo);
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/sign/signature/setSigner")), 0);
}

TEST_F(SigningRunTest, RefusedSessionSignsNothing) {
    const auto document = open({"a.pdf"}, {pdf()}).front();
    padesField(document);
    const Record before = record(*document);
    typeTheCode();
    sim->fault({{"path", kOpenPath.toStdString()}, {"errorCode", "019"}, {"errorMessage", "Wrong code"}});
    runTask(service().processing());
    EXPECT_EQ(service().signProgressStatus.status, SignProgressStatusType::failed);
    EXPECT_EQ(Signer::instance().session.code, QStringLiteral("019"));
    EXPECT_EQ(requestsTo(kSignPath), 0);
    EXPECT_EQ(requestsTo(kClosePath), 0);  // never opened
    expectUnchanged(*document, before);
    EXPECT_EQ(fields().numSigningFields(), 1);
    EXPECT_FALSE(shared::StoreService::instance().pendingSave);
    EXPECT_EQ(linesWith(QStringLiteral("ON.PROCESSING.PERCENT FAILED")).size(), 1);
}

// A failure on the second document of a run keeps the first signed: the service made that signature and
// counted it. The first holds the content of its signed copy, has lost its signed field and waits to be
// saved; the second is as before the run, with its field; a document signed by an earlier run stays as it
// was. A session close that fails undoes nothing. A new run signs only the second document.
TEST_F(SigningRunTest, SecondDocumentRefusedKeepsTheFirstSigned) {
    const auto opened = open({"earlier.pdf", "first.pdf", "second.pdf"}, {pdf(), pdf(), pdf()});
    signAndKeepUnsaved(opened[0]);
    const Record earlier = record(*opened[0]);
    ASSERT_TRUE(QFile::exists(earlier.temporaryPath));
    ASSERT_TRUE(QTest::qWaitFor([] { return requestsTo(kClosePath) == 1; }, 10000));
    const Record second = record(*opened[2]);
    padesField(opened[1]);
    const auto secondField = padesField(opened[2]);
    typeTheCode();
    sim->clearRequests();
    Signer& signer = Signer::instance();
    signer.perm.signNumber = QStringLiteral("41");
    // The first signature passes, the second is refused; the close of the session fails as well.
    sim->fault(
        {{"path", kSignPath.toStdString()}, {"errorCode", "027"}, {"errorMessage", "Blocked"}, {"after", 1}});
    sim->fault({{"path", kClosePath.toStdString()}, {"errorCode", "009"}, {"errorMessage", "Unknown"}});
    runTask(service().processing());

    EXPECT_EQ(service().signProgressStatus.status, SignProgressStatusType::failed);
    EXPECT_EQ(signer.session.code, QStringLiteral("027"));
    EXPECT_EQ(signer.perm.signNumber, QStringLiteral("42"));
    EXPECT_EQ(service().keptByLastRun, QStringList{QStringLiteral("first.pdf")});
    const auto& first = *opened[1];
    EXPECT_TRUE(first.signed_ && first.toSave);
    EXPECT_EQ(first.signedName, QStringLiteral("first-signed.pdf"));
    ASSERT_TRUE(QFile::exists(first.temporaryPath));
    EXPECT_EQ(first.bytes.value_or(QByteArray()), test::readFile(first.temporaryPath));
    EXPECT_EQ(first.unsignedBytes, pdf());
    test::writeFile(output(QStringLiteral("kept-first.pdf")), *first.bytes);
    const auto verdict = test::pdfsig(output(QStringLiteral("kept-first.pdf")));
    EXPECT_EQ(verdict.valid, std::vector<bool>{true}) << verdict.output.toStdString();
    EXPECT_TRUE(fields().getPdfFieldByDoc(first.key).isEmpty());
    EXPECT_EQ(fields().getPdfFieldByDoc(opened[2]->key), QList<FieldsService::Handle>{secondField});
    expectUnchanged(*opened[2], second);
    expectUnchanged(*opened[0], earlier);
    EXPECT_TRUE(QFile::exists(earlier.temporaryPath));
    EXPECT_EQ(temporaryFiles().size(), 2);
    EXPECT_TRUE(shared::StoreService::instance().pendingSave);
    EXPECT_TRUE(service().canUndo());
    EXPECT_EQ(linesWith(QStringLiteral("SRV.MULTIDOC.KEPT: first.pdf")).size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([] { return requestsTo(kClosePath) == 1; }, 10000));
    EXPECT_TRUE(first.signed_ && first.toSave);

    // A new run, with a new code, signs the second document alone; the save writes all three.
    sim->clearFaults();
    typeTheCode();
    sim->clearRequests();
    QTemporaryDir target;
    dialogs.answer(target.path());
    runTask(service().processing());
    EXPECT_EQ(service().signProgressStatus.status, SignProgressStatusType::completed);
    EXPECT_TRUE(service().keptByLastRun.isEmpty());
    EXPECT_EQ(requestsTo(kSignPath), 1);
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files),
              (QStringList{"earlier-signed.pdf", "first-signed.pdf", "second-signed.pdf"}));
    for (const char* name : {"first-signed.pdf", "second-signed.pdf"}) {
        const auto saved = test::pdfsig(target.filePath(QString::fromLatin1(name)));
        EXPECT_EQ(saved.valid, std::vector<bool>{true}) << name << saved.output.toStdString();
    }
    EXPECT_FALSE(shared::StoreService::instance().pendingSave);
}

// At confirmation the writer judges each PDF's updates before a code is sent: a PDF damaged so that viewers
// may show it differently and one certified with no change allowed are refused there, by name and reason;
// the run signs the others and leaves those two as they were, with their fields. A confirmation whose every
// PDF is refused records why on the session as a refused run, and the run asks the service for nothing.
TEST_F(SigningRunTest, PdfsTheWriterRefusesAreNamedAtConfirmationAndTheOthersSign) {
    const QByteArray certified = test::readFile(
        test::fixturePath(QStringLiteral("signed-pdf/revision-cases/certified-p1-validation-data.pdf")));
    const auto opened = open({"good.pdf", "damaged.pdf", "certified.pdf"},
                             {pdf(), pdf(QStringLiteral("damaged-header-split-by-comment.pdf")), certified});
    for (const auto& document : opened) padesField(document);
    const Record damaged = record(*opened[1]);
    const Record certifiedBefore = record(*opened[2]);
    EXPECT_FALSE(runTask(service().refuseDocuments()));
    ASSERT_EQ(service().refusedDocuments.size(), 2);
    EXPECT_EQ(service().refusedDocuments[0].name, QStringLiteral("damaged.pdf"));
    EXPECT_EQ(service().refusedDocuments[0].refusal.cause, QStringLiteral("DOCUMENT.DAMAGED"));
    EXPECT_EQ(service().refusedDocuments[1].name, QStringLiteral("certified.pdf"));
    EXPECT_EQ(service().refusedDocuments[1].refusal.cause, QStringLiteral("DOCUMENT.CERTIFIED"));
    // Told in the interface's language, from the refusals' message table; the log keeps the details.
    EXPECT_EQ(service().refusedDocuments.text(RefusalReader::workspace),
              QStringLiteral("damaged.pdf: ") +
                  MessageErrors::refusal(QStringLiteral("DOCUMENT.DAMAGED"), RefusalReader::workspace) +
                  QStringLiteral("\ncertified.pdf: ") +
                  MessageErrors::refusal(QStringLiteral("DOCUMENT.CERTIFIED"), RefusalReader::workspace));
    EXPECT_TRUE(service().refusedDocuments.logText().startsWith(
        QStringLiteral("damaged.pdf: The PDF is damaged so that viewers may show it differently")));
    // The card counts what the run signs: the good PDF alone.
    EXPECT_EQ(service().runCounts().documents, 1);
    EXPECT_EQ(service().runCounts().pades, 1);

    typeTheCode();
    sim->clearRequests();
    QTemporaryDir target;
    // One document signed among several: the save asks for its file.
    dialogs.answer(target.filePath(QStringLiteral("good-signed.pdf")));
    runTask(service().processing());
    EXPECT_EQ(service().signProgressStatus.status, SignProgressStatusType::completed);
    EXPECT_EQ(requestsTo(kSignPath), 1);
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files), QStringList{"good-signed.pdf"});
    expectUnchanged(*opened[1], damaged);
    expectUnchanged(*opened[2], certifiedBefore);
    EXPECT_EQ(fields().getPdfFieldByDoc(opened[1]->key).size(), 1);
    EXPECT_EQ(fields().getPdfFieldByDoc(opened[2]->key).size(), 1);
    EXPECT_TRUE(fields().getPdfFieldByDoc(opened[0]->key).isEmpty());

    // Only the refused PDFs left: the confirmation refuses the run, and nothing reaches the service (once the
    // close of the run's session, which the run does not wait for, has reached it).
    ASSERT_TRUE(QTest::qWaitFor([] { return requestsTo(kClosePath) == 1; }, 10000));
    sim->clearRequests();
    EXPECT_TRUE(runTask(service().refuseDocuments()));
    const SignerSession& session = Signer::instance().session;
    EXPECT_EQ(session.code, QStringLiteral("C.PADES.LOCAL"));
    EXPECT_EQ(session.causeCode, QStringLiteral("DOCUMENT.REFUSED"));
    EXPECT_EQ(session.causeText, service().refusedDocuments.text(RefusalReader::workspace));
    EXPECT_EQ(service().runCounts().documents, 0);
    EXPECT_TRUE(sim->requests().empty());
}

// The same rule in the envelope pass and for the support staff's failing name: what was signed before the
// failure is kept; the document that failed and those after it are as before, with their fields. The
// failing name's signature was made and counted, and is not kept: that is what the name asks for.
TEST_F(SigningRunTest, EveryPassKeepsWhatItSignedBeforeItFailed) {
    const struct Case {
        const char* what;
        QStringList names;
        MySignType kind;
        bool refuseSecond;
        const char* code;
        const char* cause;
        const char* signNumber;
    } cases[] = {
        {"envelopes, the second refused",
         {"a.docx", "b.docx", "c.docx"},
         MySignType::cades,
         true,
         "C.CADES.SIGN",
         "027",
         "42"},
        {"the failing name", {"a.pdf", "00-error.pdf", "c.pdf"}, MySignType::pades, false, "XXXXX", "", "43"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<QByteArray> contents;
        for (const QString& name : c.names)
            contents << (name.endsWith(QLatin1String(".pdf")) ? pdf()
                                                              : QByteArray("PK\x03\x04 ") + name.toLatin1());
        const auto opened = open(c.names, contents);
        QList<Record> before;
        for (const auto& document : opened) {
            if (c.kind == MySignType::pades) {
                padesField(document);
            } else {
                stack().selectByKey(document->key);
                ASSERT_TRUE(fields().addSignCadesHandle());
            }
            before << record(*document);
        }
        typeTheCode();
        Signer::instance().perm.signNumber = QStringLiteral("41");
        sim->clearFaults();
        if (c.refuseSecond)
            sim->fault({{"path", kSignPath.toStdString()}, {"errorCode", "027"}, {"after", 1}});
        runTask(service().processing());

        EXPECT_EQ(service().signProgressStatus.status, SignProgressStatusType::failed);
        EXPECT_EQ(Signer::instance().session.code, QString::fromLatin1(c.code));
        EXPECT_EQ(Signer::instance().session.causeCode, QString::fromLatin1(c.cause));
        EXPECT_EQ(Signer::instance().perm.signNumber, QString::fromLatin1(c.signNumber));
        EXPECT_EQ(service().keptByLastRun, QStringList{c.names[0]});
        const auto& kept = *opened[0];
        EXPECT_TRUE(kept.signed_ && kept.toSave);
        EXPECT_EQ(kept.bytes.value_or(QByteArray()), test::readFile(kept.temporaryPath));
        EXPECT_EQ(kept.isP7m, c.kind == MySignType::cades);
        EXPECT_TRUE(fields().getPdfFieldByDoc(kept.key).isEmpty());
        for (int i = 1; i < opened.size(); ++i) {
            expectUnchanged(*opened[i], before[i]);
            EXPECT_EQ(fields().getPdfFieldByDoc(opened[i]->key).size(), 1) << opened[i]->name.toStdString();
        }
        EXPECT_EQ(temporaryFiles().size(), 1);
        EXPECT_TRUE(shared::StoreService::instance().pendingSave);
        // Undo works on it as after a run that ended well.
        const auto undone = runTask(service().undoSigned());
        EXPECT_EQ(undone.restored, QStringList{c.names[0]});
        expectUnchanged(kept, before[0]);
        EXPECT_FALSE(shared::StoreService::instance().pendingSave);
        for (const auto& document : opened) fields().removeFieldsByDoc(document->key);
    }
}

// A signed copy that cannot be read back when the run ends loses nothing: the document keeps the signed
// content it took when it was signed, and the save writes it.
TEST_F(SigningRunTest, ASignedCopyThatCannotBeReadBackIsSavedFromWhatTheRunKept) {
    const auto opened = open({"first.pdf", "second.pdf"}, {pdf(), pdf()});
    padesField(opened[0]);
    padesField(opened[1]);
    typeTheCode();
    QTemporaryDir target;
    dialogs.answer(target.path());
    bool done = false;
    startRun(&done);
    // The run pauses 200 ms before each document: the first copy goes while it waits for the second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened[0]->signed_; }, 20000));
    const QByteArray signedFirst = *opened[0]->bytes;
    ASSERT_TRUE(QFile::remove(opened[0]->temporaryPath));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));

    EXPECT_EQ(service().signProgressStatus.status, SignProgressStatusType::completed);
    EXPECT_EQ(linesWith(QStringLiteral("|NO.SIGNED.2 first.pdf|FROM.MEMORY")).size(), 1);
    EXPECT_EQ(test::readFile(target.filePath(QStringLiteral("first-signed.pdf"))), signedFirst);
    const auto verdict = test::pdfsig(target.filePath(QStringLiteral("first-signed.pdf")));
    EXPECT_EQ(verdict.valid, std::vector<bool>{true}) << verdict.output.toStdString();
    EXPECT_TRUE(QFile::exists(target.filePath(QStringLiteral("second-signed.pdf"))));
    EXPECT_FALSE(shared::StoreService::instance().pendingSave);
}

// A run this machine cannot carry through asks the service for nothing: no session is opened and no
// signature made (each would spend what the person authorised). The code names the kind of signature, the
// cause what is wrong and where; the documents and the to-save flag stay as they were.
TEST_F(SigningRunTest, ARunThatCannotKeepItsCopiesAsksTheServiceForNothing) {
    shared::StoreService& store = shared::StoreService::instance();
    const QString tmp = store.sandboxTemporaries();
    QTemporaryDir elsewhere;
    const struct Case {
        const char* what;
        MySignType kind;
        std::function<void()> spoil;
        const char* code;
        const char* cause;
        const char* reason;
    } cases[] = {
        {"a link made before the start", MySignType::pades,
         [&] {
             QDir(tmp).removeRecursively();
             QFile::link(elsewhere.path(), tmp);
             shared::StoreService::resetForTests();
             store.init();
         },
         "C.PADES.LOCAL", "TEMPORARY.FOLDER", "it is a link, not followed"},
        {"a link put in its place later", MySignType::cades,
         [&] {
             QDir(tmp).removeRecursively();
             QFile::link(elsewhere.path(), tmp);
         },
         "C.CADES.LOCAL", "TEMPORARY.FOLDER", "it is a link, not followed"},
        {"a file in its place", MySignType::pades,
         [&] {
             QDir(tmp).removeRecursively();
             test::writeFile(tmp, "a file where the folder should be");
         },
         "C.PADES.LOCAL", "TEMPORARY.FOLDER", "it is not a folder"},
        {"gone", MySignType::pades, [&] { QDir(tmp).removeRecursively(); }, "C.PADES.LOCAL",
         "TEMPORARY.FOLDER", "it is not there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto document = open({QStringLiteral("a.pdf")}, {pdf()}).front();
        if (c.kind == MySignType::pades) {
            padesField(document);
        } else {
            stack().selectByKey(document->key);
            ASSERT_TRUE(fields().addSignCadesHandle());
        }
        const Record before = record(*document);
        typeTheCode();
        c.spoil();
        sim->clearRequests();
        lines.clear();
        runTask(service().processing());

        const SignerSession& session = Signer::instance().session;
        EXPECT_EQ(service().signProgressStatus.status, SignProgressStatusType::failed);
        EXPECT_EQ(session.code, QString::fromLatin1(c.code));
        EXPECT_EQ(session.causeCode, QString::fromLatin1(c.cause));
        EXPECT_EQ(session.causeText, QDir::toNativeSeparators(tmp) + QStringLiteral(": ") + c.reason);
        EXPECT_EQ(requestsTo(kOpenPath), 0);
        EXPECT_EQ(requestsTo(kSignPath), 0);
        expectUnchanged(*document, before);
        EXPECT_FALSE(store.pendingSave);
        EXPECT_EQ(linesWith(QStringLiteral("SRV.MULTIDOC.LOCAL.REFUSED")).size(), 1);

        // Put right, the next start makes the folder again.
        QFile::remove(tmp);
        QDir(tmp).removeRecursively();
        shared::StoreService::resetForTests();
        store.init();
        fields().removeFieldsByDoc(document->key);
    }
}

// A document whose content is gone is refused before the session opens; a folder spoiled while the run
// waits before its second document is refused before that document's signature is asked for.
TEST_F(SigningRunTest, WhatGoesWrongOnThisMachineDuringTheRunIsCheckedBeforeEachSignature) {
    const auto opened = open({"earlier.pdf", "first.pdf", "second.pdf"}, {pdf(), pdf(), pdf()});
    signAndKeepUnsaved(opened[0]);
    // The envelope would wrap the signed copy, which someone removed.
    ASSERT_TRUE(QFile::remove(opened[0]->temporaryPath));
    stack().selectByKey(opened[0]->key);
    ASSERT_TRUE(fields().addSignCadesHandle());
    typeTheCode();
    sim->clearRequests();
    runTask(service().processing());
    const SignerSession& session = Signer::instance().session;
    EXPECT_EQ(session.code, QStringLiteral("C.CADES.LOCAL"));
    EXPECT_EQ(session.causeCode, QStringLiteral("DOCUMENT.UNREADABLE"));
    EXPECT_TRUE(session.causeText.startsWith(QDir::toNativeSeparators(opened[0]->temporaryPath)))
        << session.causeText.toStdString();
    EXPECT_EQ(requestsTo(kOpenPath), 0);
    fields().removeFieldsByDoc(opened[0]->key);

    padesField(opened[1]);
    padesField(opened[2]);
    typeTheCode();
    sim->clearRequests();
    bool done = false;
    startRun(&done);
    // The run pauses 200 ms before each document: the folder goes while it waits for the second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened[1]->signed_; }, 20000));
    const QString tmp = shared::StoreService::instance().sandboxTemporaries();
    ASSERT_TRUE(QDir(tmp).removeRecursively());
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    EXPECT_EQ(session.code, QStringLiteral("C.PADES.LOCAL"));
    EXPECT_EQ(session.causeCode, QStringLiteral("TEMPORARY.FOLDER"));
    EXPECT_EQ(requestsTo(kSignPath), 1);
    EXPECT_FALSE(opened[2]->signed_);
    // The signature made before is kept, though its copy went with the folder: the document holds it.
    EXPECT_EQ(service().keptByLastRun, QStringList{QStringLiteral("first.pdf")});
    EXPECT_TRUE(opened[1]->signed_ && opened[1]->toSave);
    EXPECT_NE(opened[1]->bytes, opened[1]->unsignedBytes);
    EXPECT_EQ(linesWith(QStringLiteral("|FROM.MEMORY first.pdf")).size(), 1);
}

// A logout from the menu, or a close of the window, during a run stops it before the next document and
// asks about the one it signed once the run has ended; going without saving then logs out (the document
// and its copy dropped) or closes the window.
TEST_F(SigningRunTest, LogoutOrCloseDuringTheRunStopsItBeforeTheNextDocumentThenAsks) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "logout");
        bool done = false;
        const auto opened = runOnTwoUntilTheFirstIsSigned(&done);
        ASSERT_EQ(opened.size(), 2);
        EXPECT_TRUE(AuthBloc::holdsClose());
        const auto login = std::make_shared<AuthBloc>();
        if (close)
            login->add<OnCloseAskedEvent>();
        else
            login->add<OnLogoutEvent>();
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));

        EXPECT_EQ(service().signProgressStatus.status, SignProgressStatusType::failed);
        EXPECT_EQ(requestsTo(kSignPath), 1);
        EXPECT_FALSE(opened[1]->signed_);
        EXPECT_TRUE(dialogs.calls.empty());  // no save dialog
        EXPECT_TRUE(QTest::qWaitFor([] { return requestsTo(kClosePath) == 1; }, 10000));
        const LeaveStatus asked = close ? LeaveStatus::askClose : LeaveStatus::askLogout;
        ASSERT_TRUE(QTest::qWaitFor([&] { return login->state()->leaveStatus == asked; }, 10000));
        EXPECT_EQ(service().keptByLastRun, QStringList{QStringLiteral("first.pdf")});
        // The run tells it was stopped, not that it failed for no known reason.
        EXPECT_EQ(Signer::instance().session.code, QString::fromLatin1(MultidocService::kStoppedCode));
        EXPECT_EQ(Signer::instance().session.causeCode, QString());
        EXPECT_NE(MessageErrors::signing(Signer::instance().session.code),
                  MessageErrors::signing(QStringLiteral("XXX")));
        EXPECT_TRUE(shared::StoreService::instance().pendingSave);
        EXPECT_EQ(AuthBloc::waitingToSave(), QStringList{QStringLiteral("first.pdf")});
        EXPECT_FALSE(temporaryFiles().isEmpty());

        login->add<OnLeaveAnswerEvent>(LeaveAnswer::withoutSaving);
        if (close) {
            // The window closes (the last case); the end of the program discards what is left.
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return login->state()->leaveStatus == LeaveStatus::closing; }, 10000));
            EXPECT_EQ(stack().getByKey(opened[0]->key), opened[0]);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return stack().numDoc() == 1; }, 10000));
            EXPECT_EQ(login->state()->type, AuthStateType::edit);
            EXPECT_FALSE(shared::StoreService::instance().pendingSave);
            EXPECT_TRUE(temporaryFiles().isEmpty());
            EXPECT_FALSE(AuthBloc::holdsClose());
        }
        EXPECT_EQ(requestsTo(kSignPath), 1);
        login->close();
    }
}

// The signed copies are read back on the pool once the run has signed: a logout meanwhile waits for the
// run, then for its save, and asks about what the save left waiting; nothing is dropped under the run.
TEST_F(SigningRunTest, ALogoutWhileTheSignedCopiesAreReadBackWaitsForTheRunAndItsSave) {
    const auto document = open({"contract.pdf"}, {pdf()}).front();
    padesField(document);
    typeTheCode();
    dialogs.calls.clear();
    dialogs.answer(std::nullopt);  // the save cancelled
    // One thread in the pool, taken as soon as the signed copy is written: the read back waits for it.
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    QSemaphore release;
    std::atomic<bool> taken = false;
    signed_files::setWriteStepHookForTests([&](signed_files::WriteStep step) {
        if (step == signed_files::WriteStep::moved && !taken.exchange(true))
            pool.start([&release] { release.tryAcquire(1, 30000); });
    });
    bool done = false;
    const auto restore = qScopeGuard([&] {
        signed_files::setWriteStepHookForTests(nullptr);
        release.release();
        if (!QTest::qWaitFor([&] { return done; }, 20000)) ADD_FAILURE() << "the run did not end";
        pool.setMaxThreadCount(threads);
    });
    startRun(&done);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !linesWith(QStringLiteral("SRV.MULTIDOC.PROCESSING: 10")).isEmpty(); }, 20000));
    EXPECT_TRUE(service().isProcessing());
    const auto login = std::make_shared<AuthBloc>();
    login->add<OnLogoutEvent>();
    QTest::qWait(300);
    EXPECT_EQ(login->state()->leaveStatus, LeaveStatus::none);
    EXPECT_EQ(stack().getByKey(document->key), document);
    EXPECT_TRUE(linesWith(QStringLiteral("SRV.MULTIDOC.PROCESSING: 11")).isEmpty());
    release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));

    EXPECT_EQ(service().signProgressStatus.status, SignProgressStatusType::completed);
    ASSERT_EQ(dialogs.calls.size(), 1u);  // the run's save, before the logout goes on
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return login->state()->leaveStatus == LeaveStatus::askLogout; }, 10000));
    EXPECT_EQ(AuthBloc::waitingToSave(), QStringList{QStringLiteral("contract.pdf")});
    EXPECT_EQ(test::readFile(document->temporaryPath), *document->bytes);
    EXPECT_EQ(linesWith(QStringLiteral("ON.LOGOUT: |STOPS.RUN|WAITS")).size(), 1);
    login->close();
}

// A run that ends while a save of earlier signed documents is under way (its dialog still open) waits for
// it: one dialog at a time, each document written once. A save to one file leaves the run's document
// waiting, and the run saves it after; a save to a folder also writes what the run signed meanwhile, and
// the run asks nothing more.
TEST_F(SigningRunTest, ARunEndingDuringASaveWaitsForItThenSavesWhatStillWaits) {
    for (const bool toFolder : {false, true}) {
        SCOPED_TRACE(toFolder ? "folder" : "one file");
        const QString tag = toFolder ? QStringLiteral("f") : QStringLiteral("s");
        QStringList names = {tag + "-earlier.pdf", tag + "-run.pdf"};
        if (toFolder) names << tag + "-other.pdf";
        const auto opened = open(names, QList<QByteArray>(names.size(), pdf()));
        ASSERT_EQ(opened.size(), names.size());
        // Signed by an earlier run whose save was cancelled: they wait to be saved.
        padesField(opened[0]);
        if (toFolder) padesField(opened[2]);
        typeTheCode();
        dialogs.answer(std::nullopt);
        runTask(service().processing());
        ASSERT_TRUE(shared::StoreService::instance().pendingSave);
        ASSERT_FALSE(opened[1]->toSave);

        // The toolbar's save, its dialog held open.
        QTemporaryDir target;
        auto& store = shared::StoreService::instance();
        dialogs.calls.clear();
        dialogs.holdNextSave();
        dialogs.answer(toFolder ? target.path() : target.filePath(tag + "-earlier-signed.pdf"));
        if (!toFolder) dialogs.answer(target.filePath(tag + "-run-signed.pdf"));
        bool saved = false;
        auto saving = [](bool* finished) -> QCoro::Task<> {
            auto call = shared::StoreService::instance().localStoreDocuments(
                DocumentsStack::instance().getDocuments(), QString(),
                &MultidocService::instance().signProgressStatus);
            co_await std::move(call);
            *finished = true;
        };
        launch(saving(&saved), Logger(QStringLiteral("test")));
        ASSERT_TRUE(dialogs.isDialogHeld());

        // A run on the other document ends meanwhile.
        padesField(opened[1]);
        typeTheCode();
        const QString waits = QStringLiteral("SRV.MULTIDOC.PROCESSING: WAITS.SAVE");
        const qsizetype waitedBefore = linesWith(waits).size();
        bool done = false;
        startRun(&done);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return done || dialogs.calls.size() > 1 || linesWith(waits).size() > waitedBefore; },
            30000));
        EXPECT_TRUE(opened[1]->signed_);
        EXPECT_EQ(dialogs.calls.size(), 1u);
        EXPECT_FALSE(done);
        EXPECT_TRUE(store.saving());

        dialogs.closeHeldDialog();
        ASSERT_TRUE(QTest::qWaitFor([&] { return done && saved; }, 30000));
        EXPECT_FALSE(store.saving());
        EXPECT_FALSE(store.pendingSave);
        EXPECT_EQ(service().signProgressStatus.status, SignProgressStatusType::completed);
        // The run's own dialog only when its document still waited, after the first one.
        ASSERT_EQ(dialogs.calls.size(), toFolder ? 1u : 2u);
        if (!toFolder) {
            EXPECT_EQ(dialogs.calls[1].suggestedName, tag + "-run-signed.pdf");
        }
        QStringList written;
        for (int i = 0; i < names.size(); ++i) {
            written << QFileInfo(names[i]).completeBaseName() + "-signed.pdf";
            EXPECT_FALSE(opened[i]->toSave) << names[i].toStdString();
            EXPECT_EQ(test::readFile(target.filePath(written.last())), *opened[i]->bytes);
        }
        written.sort();
        EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), written);
        EXPECT_EQ(linesWith(QStringLiteral("SRV.MULTIDOC.PROCESSING: SAVED.MEANWHILE")).size(),
                  toFolder ? 1 : 0);
    }
}

// The logout after inactivity and the menu's logout both wait for the run (the menu's stopped it), in
// either order: the signed document goes into Downloads and the notice says so; the menu's logout asks
// nothing and leaves the notice shown.
TEST_F(SigningRunTest, ATimeoutWhileTheLogoutWaitsForTheRunSavesWhatItSigned) {
    for (const bool timeoutFirst : {false, true}) {
        SCOPED_TRACE(timeoutFirst ? "timeout first" : "menu first");
        QDir(home.path() + QStringLiteral("/Downloads")).removeRecursively();
        lines.clear();
        bool done = false;
        const auto opened = runOnTwoUntilTheFirstIsSigned(&done);
        ASSERT_EQ(opened.size(), 2);
        const auto login = std::make_shared<AuthBloc>();
        if (timeoutFirst) login->add<OnSessionTimeoutEvent>();
        login->add<OnLogoutEvent>();
        if (!timeoutFirst) login->add<OnSessionTimeoutEvent>();
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !linesWith(QStringLiteral("ON.LOGOUT: ")).isEmpty() && stack().numDoc() == 1; },
            10000));
        EXPECT_EQ(linesWith(QStringLiteral("|TIMED.OUT")).size(), 1);
        EXPECT_EQ(login->state()->leaveStatus, LeaveStatus::timedOut);
        EXPECT_EQ(login->state()->type, AuthStateType::edit);
        EXPECT_EQ(requestsTo(kSignPath), 1);
        const QString written = home.path() + QStringLiteral("/Downloads/first-signed.pdf");
        EXPECT_EQ(login->savedAway().written, QStringList{written});
        EXPECT_TRUE(test::readFile(written).startsWith("%PDF"));
        EXPECT_TRUE(dialogs.calls.empty());  // no save dialog
        login->close();
    }
}

// A run that only has requests no pass signs (XAdES) signed nothing: it did not succeed.
TEST_F(SigningRunTest, RunThatSignedNothingEndsFailed) {
    const auto document = open({"invoice.xml"}, {"<invoice/>"}).front();
    stack().selectByKey(document->key);
    ASSERT_TRUE(fields().addSignXadesHandle());
    typeTheCode();
    runTask(service().processing());
    EXPECT_EQ(service().signProgressStatus.status, SignProgressStatusType::failed);
    EXPECT_EQ(Signer::instance().session.code, QString::fromLatin1(MultidocService::kNothingSignedCode));
    EXPECT_EQ(requestsTo(kSignPath), 0);
    EXPECT_FALSE(document->signed_);
    EXPECT_EQ(dialogs.calls.size(), 1u);
}

// Undo puts back the bytes the document had before it was signed, even when its file changed on disk.
TEST_F(SigningRunTest, UndoRestoresTheOriginalBytesAfterTheFileChangedOnDisk) {
    const auto document = open({"a.pdf"}, {pdf()}).front();
    const QByteArray original = *document->bytes;
    signAndKeepUnsaved(document);
    const QString copy = document->temporaryPath;
    EXPECT_NE(document->bytes, original);  // reloaded from the signed copy
    test::writeFile(document->path, "%PDF-1.4 changed by someone else");
    EXPECT_TRUE(service().canUndo());
    const auto outcome = runTask(service().undoSigned());
    EXPECT_EQ(outcome.restored, QStringList{document->name});
    EXPECT_TRUE(outcome.kept.isEmpty());
    EXPECT_FALSE(service().canUndo());
    EXPECT_EQ(document->bytes, original);
    EXPECT_EQ(document->signedName, QString());
    EXPECT_FALSE(document->signed_ || document->toSave || document->rendered || document->analysed);
    EXPECT_TRUE(document->isPdf);
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_FALSE(shared::StoreService::instance().pendingSave);
    // A new run signs the unsigned bytes again.
    signAndKeepUnsaved(document);
}

// A document signed and saved before keeps its state at an undo, which names it with why; the documents
// signed since are put back all the same.
TEST_F(SigningRunTest, UndoAfterAnEarlierSavePutsBackTheOthersAndNamesTheSavedOne) {
    const auto opened = open({"a.pdf", "b.pdf"}, {pdf(), pdf()});
    signAndKeepUnsaved(opened[0]);
    const QString target = folder.filePath(QStringLiteral("a-signed.pdf"));
    dialogs.answer(target);
    runTask(shared::StoreService::instance().localStoreDocuments(stack().getDocuments(), QString(), nullptr));
    ASSERT_FALSE(shared::StoreService::instance().pendingSave);
    const QByteArray savedA = *opened[0]->bytes;
    const QByteArray originalB = *opened[1]->bytes;
    EXPECT_FALSE(service().canUndo());
    signAndKeepUnsaved(opened[1]);
    EXPECT_TRUE(service().canUndo());

    const auto outcome = runTask(service().undoSigned());
    EXPECT_EQ(outcome.restored, QStringList{QStringLiteral("b.pdf")});
    ASSERT_EQ(outcome.kept.size(), 1);
    EXPECT_EQ(outcome.kept[0].name, QStringLiteral("a-signed.pdf"));
    EXPECT_EQ(outcome.kept[0].code, QString::fromLatin1(MultidocService::kUndoSavedCode));
    EXPECT_EQ(opened[1]->bytes, originalB);
    EXPECT_FALSE(opened[1]->signed_);
    EXPECT_EQ(opened[0]->bytes, savedA);
    EXPECT_EQ(test::readFile(target), savedA);
    EXPECT_FALSE(shared::StoreService::instance().pendingSave);
    EXPECT_FALSE(service().canUndo());
}

}  // namespace
