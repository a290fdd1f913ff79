// The workspace controller driven by its events, as the workspace page sends them: the states it emits and
// the day's trace lines for opening, selecting, saving and undoing documents; fields and found signatures;
// a signing run against the simulator of the remote signing service; the preset editor's save; the
// open-with channel and its watcher.
#include "standalone/workspace_controller/omni_bloc.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "clients/signing_service/standalone/tarvos_client.h"
#include "clients/signing_service/standalone/tarvos_config.h"
#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/platform/finder_channel.h"
#include "core/settings/environment_properties.h"
#include "core/settings/global_settings.h"
#include "core/settings/settings_limits.h"
#include "core/storage/file_dialogs.h"
#include "core/utils/platform_information.h"
#include "model/signer/standalone/bind_models.h"
#include "signing/standalone/signature_service.h"
#include "standalone/documents/upload_service.h"
#include "standalone/workspace_controller/method_channel_omni_bloc.h"
#include "support/documents_test_support.h"
#include "support/preset_images.h"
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
const QString kSetSignerPath = QStringLiteral("/v1/sign/signature/setSigner");
const QString kOpenPath = QStringLiteral("/v1/sign/authentication/openSignatureSession");

// The workspace layout a settings document (Base64, as sent or stored) holds active; "" for none.
QString activeLayout(const std::string& base64) {
    const Json document =
        Json::parse(QByteArray::fromBase64(QByteArray::fromStdString(base64)).toStdString(), nullptr, false);
    if (!document.is_object() || !document.contains("dash")) return QString();
    for (const Json& menu : document["dash"]["omnimenu"])
        if (menu.value("active", false)) return QString::fromStdString(menu.value("key", std::string()));
    return QString();
}

// The suite's simulator keeps what a test saves for the tests after it: the account's settings, as the
// service holds them when this is made, go back however the test ends (an empty object where it had none).
struct SettingsPutBack {
    SettingsPutBack() {
        const auto stored = runTask(
            TarvosClient::instance().getSigner(TarvosConfig::instance().tarvosClient, &Signer::instance(),
                                               QStringLiteral("true"), QStringLiteral("true")));
        read = stored.isSuccess();
        settingsB64 = stored.settingsB64.isEmpty() ? QStringLiteral("e30=") : stored.settingsB64;
    }
    ~SettingsPutBack() {
        if (read) runTask(TarvosClient::instance().setSigner(&Signer::instance(), settingsB64));
    }
    bool read = false;
    QString settingsB64;
};

class OmniBlocTest : public test::DocumentsTest {
protected:
    static void SetUpTestSuite() { sim = new test::SimulatorProcess(QStringLiteral("workspace_controller")); }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }

    void SetUp() override {
        test::DocumentsTest::SetUp();
        openAsPath.clear();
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
        const auto account = runTask(TarvosClient::instance().getSigner(
            config.tarvosClient, &signer, QStringLiteral("true"), QStringLiteral("true")));
        ASSERT_TRUE(account.isSuccess());
        BindModels::bindGetSigner(signer, account);
        PlatformInformation::init();
        OrderedJson document = account.settingsB64.isEmpty()
                                   ? OrderedJson::object()
                                   : GlobalSettings::parserJsonFromServer(account.settingsB64);
        if (document.empty()) document = runTask(GlobalSettings::parserJsonFromAssets());
        GlobalSettings::fromJson(document);
        BindModels::bindSignerSettings();
        // The presets' images are composed on the pool; a new field takes a copy of the preset chosen.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return std::all_of(
                    signer.signatureSettings.begin(), signer.signatureSettings.end(),
                    [](const auto& preset) { return !preset->preference->completeImage.isEmpty(); });
            },
            10000));
        const auto appearance = signer.fieldInstance(MySignType::pades).preference;
        ASSERT_FALSE(appearance->completeImage.isEmpty());
        appearance->ratio = 0.3;
        bloc = OmniBloc::create();
        QObject::connect(bloc.get(), &BlocBase::stateChanged, [this] { states << bloc->state()->name(); });
    }

    void TearDown() override {
        bloc->close();
        MethodChannelOmniBloc::instance().stop();
        // The watcher ends its pass.
        EXPECT_TRUE(QTest::qWaitFor([] { return !MethodChannelOmniBloc::instance().isWatching(); }, 2000));
        openAsPath.clear();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        test::writeFile(output(QString::fromLatin1(info->name()) + ".log"), lines.join('\n').toUtf8());
        for (const QString& line : lines) EXPECT_FALSE(line.contains(kPassword)) << line.toStdString();
        bloc.reset();
        qunsetenv("VELMORA_ASSETS_DIR");
        test::DocumentsTest::TearDown();
    }

    static QString output(const QString& name) {
        return test::testOutputDir(QStringLiteral("workspace_controller")) + QLatin1Char('/') + name;
    }
    static int requestsTo(const QString& path) {
        int n = 0;
        for (const Json& request : sim->requests())
            if (QString::fromStdString(request["path"].get<std::string>()) == path) ++n;
        return n;
    }
    template <class E, class... Args>
    void send(Args&&... args) {
        bloc->add<E>(std::forward<Args>(args)...);
    }
    // Waits until the controller emitted a state of that class (after `from` states).
    bool waitFor(const QString& name, int from = 0, int ms = 10000) {
        return QTest::qWaitFor([&] { return states.mid(from).contains(name); }, ms);
    }
    // Files opened through the file dialog and shown.
    QList<std::shared_ptr<MultidocDocument>> open(const QStringList& names) {
        QStringList paths;
        for (const QString& name : names) paths << file(name, pdf());
        dialogs.answerFiles(paths);
        const int before = stack().numDoc();
        const int from = states.size();
        send<OnUploadEvent>();
        EXPECT_TRUE(waitFor(QStringLiteral("LoadedState"), from)) << states.join(' ').toStdString();
        QList<std::shared_ptr<MultidocDocument>> opened;
        for (int i = before; i < stack().numDoc(); ++i) opened << stack().get(i);
        return opened;
    }
    // The code the simulator sent, typed into the confirmation panel.
    void typeTheCode() {
        service().submissionParams.setOtp(sim->lastOtp(kUser), Signer::instance().session.otpRequest());
    }

    static test::SimulatorProcess* sim;
    QTemporaryDir assets;
    std::shared_ptr<OmniBloc> bloc;
    QStringList states;
};

test::SimulatorProcess* OmniBlocTest::sim = nullptr;

TEST_F(OmniBlocTest, HandlersAreRegisteredInTheOrderOfTheEventTable) {
    EXPECT_EQ(bloc->registeredEvents(), dashEventRegistration(kOmniBloc));
    EXPECT_EQ(bloc->state()->name(), QStringLiteral("LanguageState"));
    for (const char* name : {"imgText", "txtText", "textReason"})
        EXPECT_TRUE(OmniBloc::basicValidator().getController(QString::fromLatin1(name))) << name;
}

TEST_F(OmniBlocTest, OpeningFilesLeadsThroughPickingAndRenderingToLoaded) {
    const auto opened = open({"a.pdf", "b.pdf"});
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(states.first(), QStringLiteral("DocUploaingState"));
    EXPECT_TRUE(states.contains(QStringLiteral("LoadingState")));
    EXPECT_EQ(linesWith(QStringLiteral("BLC.OMN.UPLOAD: |SELECTING")).size(), 2);  // written twice
    EXPECT_EQ(linesWith(QStringLiteral("BLC.OMN.LOADING: |COMPLETED|OmniStateType.completed|")).size(), 1);
    EXPECT_FALSE(bloc->uploadingPolling());
    EXPECT_FALSE(bloc->selectingPolling());

    // A dialog closed without a file: the poll stops, nothing is loaded.
    states.clear();
    dialogs.answerFiles(std::nullopt);
    send<OnUploadEvent>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return linesWith(QStringLiteral("BLC.OMN.UPLOAD: ")).size() == 4; }));
    EXPECT_FALSE(states.contains(QStringLiteral("LoadingState")));
    EXPECT_FALSE(bloc->selectingPolling());
    EXPECT_EQ(stack().numActiveDoc(), 3);
}

TEST_F(OmniBlocTest, SelectingDocumentsAndTheirEdgeCases) {
    const auto opened = open({"a.pdf", "b.pdf"});
    ASSERT_EQ(opened.size(), 2);
    stack().selectByKey(opened[0]->key);
    const struct {
        QString key;
        const char* detail;
        bool emits;
    } cases[] = {{opened[0]->key, "|NOOP", false},
                 {QStringLiteral("no-such-doc"), "|NOT.FOUND", false},
                 {opened[1]->key, "|FOUND|SELECTED true|false", true}};
    for (const auto& c : cases) {
        lines.clear();
        states.clear();
        send<OnDocSelectEvent>(c.key, 1);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !linesWith(QStringLiteral("BLC.OMN.SELECT.DOC: ")).isEmpty();
        })) << c.detail;
        EXPECT_TRUE(
            linesWith(QStringLiteral("BLC.OMN.SELECT.DOC: ")).front().contains(QString::fromLatin1(c.detail)))
            << c.detail;
        const QStringList expected = c.emits ? QStringList{"LoadingState", "LoadedState"} : QStringList{};
        EXPECT_EQ(states, expected) << c.detail;
    }
    EXPECT_EQ(stack().selectedKey, opened[1]->key);

    // Save and undo with nothing signed: save traces "|NOOP", neither emits.
    states.clear();
    lines.clear();
    send<OnSaveDocumentsEvent>();
    send<OnUndoDocumentsEvent>();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !linesWith(QStringLiteral("BLC.OMN.SAVE.DOC: |NOOP")).isEmpty(); }));
    QTest::qWait(50);
    EXPECT_TRUE(states.isEmpty());
    EXPECT_TRUE(linesWith(QStringLiteral("BLC.OMN.UNDO.DOC")).isEmpty());
}

TEST_F(OmniBlocTest, FieldsAreAddedChangedSelectedAndRemovedWithTheirReasonTexts) {
    const auto opened = open({"a.pdf", "b.pdf"});
    stack().selectByKey(opened[0]->key);
    states.clear();
    send<OnFieldAddEvent>(opened[0]->key, MySignType::pades);
    ASSERT_TRUE(waitFor(QStringLiteral("FieldSettingState")));
    EXPECT_EQ(states, (QStringList{"FieldsUpdableState", "FieldSettingState"}));
    ASSERT_EQ(fields().numSigningFieldsPades(), 1);
    const auto field = fields().pdfFieldHandles().front();
    EXPECT_TRUE(OmniBloc::basicValidator().getController(OmniBloc::reasonFieldName(field->key)));

    // Option toggles work on the selected field only.
    fields().selectField(*field);
    const bool tsp = field->fieldSettings.tsp;
    send<OnFieldTspChangeEvent>();
    send<OnFieldReasonTextChangeEvent>(QStringLiteral("Approved"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return field->fieldSettings.reasonText == QStringLiteral("Approved"); }));
    EXPECT_NE(field->fieldSettings.tsp, tsp);
    fields().unselectField();
    states.clear();
    send<OnFieldScaleChangeEvent>();
    QTest::qWait(20);
    EXPECT_TRUE(states.isEmpty());

    // Selecting the field from the other document switches document first.
    stack().selectByKey(opened[1]->key);
    lines.clear();
    states.clear();
    send<OnFieldSelectEvent>(field->key);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !linesWith(QStringLiteral("BLC.OMN.SELECT.FIELD: ")).isEmpty(); }));
    EXPECT_TRUE(linesWith(QStringLiteral("BLC.OMN.SELECT.FIELD: |added|CHANGE.DOC|")).size() == 1)
        << lines.join('\n').toStdString();
    EXPECT_EQ(states, (QStringList{"FieldSelectedState", "FieldSelectedState"}));
    EXPECT_EQ(stack().selectedKey, opened[0]->key);
    EXPECT_EQ(fields().getFieldSigningSelected(), field);
    // A field to sign is no found signature.
    lines.clear();
    send<OnSignedDetailEvent>(field->key);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !linesWith(QStringLiteral("BLC.OMN.SELECT.SIGNED.DETAIL: |NOT.FOUND|NOOP")).isEmpty();
    }));

    // Removing the field drops its reason text with it.
    send<OnFieldRemoveEvent>(field->key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fields().numSigningFields() == 0; }));
    EXPECT_FALSE(OmniBloc::basicValidator().getController(OmniBloc::reasonFieldName(field->key)));
}

TEST_F(OmniBlocTest, ExtractionWritesExactlyTheContentOfTheChosenLevel) {
    // A text file in two nested envelopes.
    const QString inner =
        file(QStringLiteral("inner.txt.p7m"), test::readFile(test::fixturePath("p7m/note.txt.p7m")));
    const QString twoLevels = folder.filePath(QStringLiteral("note.txt.p7m.p7m"));
    const auto made = test::runTool(QStringLiteral("openssl"),
                                    {"cms", "-sign", "-binary", "-nodetach", "-outform", "DER", "-in", inner,
                                     "-signer", test::fixturePath("certs/signer-valid.pem"), "-inkey",
                                     test::fixturePath("certs/signer-valid.key"), "-out", twoLevels});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    dialogs.answerFiles(QStringList{twoLevels});
    send<OnUploadEvent>();
    ASSERT_TRUE(waitFor(QStringLiteral("LoadedState")));
    const auto envelope = stack().get(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return envelope->analysed; }, 20000));
    FieldsService::Handle box;
    for (const auto& h : fields().pdfSignedHandles())
        if (h->getDocKey() == envelope->key && h->type == MySignType::cmd) box = h;
    ASSERT_TRUE(box);

    const struct {
        int level;
        QByteArray content;
    } levels[] = {{1, test::readFile(inner)}, {2, test::readFile(test::fixturePath("p7m/note.txt"))}};
    for (const auto& level : levels) {
        const QString target = folder.filePath(QStringLiteral("level-%1").arg(level.level));
        dialogs.answer(target);
        lines.clear();
        send<OnP7mExtractEvent>(box->key, level.level);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !linesWith(QStringLiteral("BLC.OMN.EXTRACT: |cmd|")).isEmpty();
        })) << level.level;
        EXPECT_EQ(test::readFile(target), level.content) << level.level;
    }
}

TEST_F(OmniBlocTest, ANewBodyKeepsSignedUnsavedWork) {
    const auto opened = open({"a.pdf"});
    stack().selectByKey(opened[0]->key);
    ASSERT_TRUE(fields().addSignPadesHandle());
    ASSERT_TRUE(fields().addSignPadesHandle());
    const QByteArray unsignedBytes = opened[0]->bytes.value_or(QByteArray());
    const QByteArray signedBytes = unsignedBytes + "%signed";
    opened[0]->unsignedBytes = unsignedBytes;
    opened[0]->bytes = signedBytes;
    opened[0]->signed_ = true;
    opened[0]->toSave = true;
    shared::StoreService::instance().pendingSave = true;

    // Every document is shown already: the new body draws them at once, with no loading wait.
    states.clear();
    lines.clear();
    send<OnInitEvent>(UploadingStatusType::waiting);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !linesWith(QStringLiteral("OB.INIT.END")).isEmpty(); }));
    EXPECT_EQ(linesWith(QStringLiteral("BLC.OMN.INIT: |RENDERED")).size(), 1);
    QTest::qWait(800);
    EXPECT_TRUE(states.isEmpty()) << states.join(' ').toStdString();
    // A document still rendering: the body waits for it, then shows what is loaded.
    opened[0]->rendered = false;
    send<OnInitEvent>(UploadingStatusType::waiting);
    ASSERT_TRUE(waitFor(QStringLiteral("LoadingState")));
    opened[0]->rendered = true;
    ASSERT_TRUE(waitFor(QStringLiteral("LoadedState")));
    EXPECT_EQ(stack().numActiveDoc(), 2);
    EXPECT_EQ(stack().get(1)->bytes, signedBytes);
    EXPECT_EQ(fields().numSigningFields(), 2);
    EXPECT_TRUE(shared::StoreService::instance().pendingSave);

    // Undo puts the document back as it was before signing; nothing is left to tell or to save.
    send<OnUndoDocumentsEvent>();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !linesWith(QStringLiteral("BLC.OMN.UNDO.DOC: initialized")).isEmpty(); }));
    EXPECT_FALSE(shared::StoreService::instance().pendingSave);
    EXPECT_TRUE(linesWith(QStringLiteral("NOT.RESTORED")).isEmpty());
    EXPECT_EQ(stack().get(1)->bytes, unsignedBytes);
    EXPECT_FALSE(stack().get(1)->signed_);

    // On an empty stack the init does nothing but trace.
    runTask(stack().reset());
    lines.clear();
    states.clear();
    send<OnInitEvent>(UploadingStatusType::waiting);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !linesWith(QStringLiteral("OB.INIT.END")).isEmpty(); }));
    EXPECT_EQ(linesWith(QStringLiteral("BLC.OMN.INIT: |NOOP")).size(), 1);
    EXPECT_TRUE(states.isEmpty());
}

TEST_F(OmniBlocTest, SigningRunWithAGoodCodeReloadsTheSignedCopies) {
    const auto document = open({"contract.pdf"}).front();
    stack().selectByKey(document->key);
    ASSERT_TRUE(fields().addSignPadesHandle());

    states.clear();
    send<AuthenticationEvent>();
    ASSERT_TRUE(waitFor(QStringLiteral("AuthenticationState")));
    const QString otp = sim->lastOtp(kUser);
    ASSERT_FALSE(otp.isEmpty());
    // A code still pending is not requested again.
    send<AuthenticationEvent>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return states.count(QStringLiteral("AuthenticationState")) == 2; }));
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/sign/authentication/sendMeOTP")), 1);

    typeTheCode();
    dialogs.answer(std::nullopt);  // the save dialog cancelled: the signed copy waits
    send<ProcessEvent>(SignProgressStatusType::processing);
    ASSERT_TRUE(waitFor(QStringLiteral("SignedState"), 0, 30000)) << states.join(' ').toStdString();
    const int signedAt = int(states.indexOf(QStringLiteral("SignedState")));
    ASSERT_TRUE(waitFor(QStringLiteral("LoadedState"), signedAt, 30000)) << states.join(' ').toStdString();
    // The check shown (as it starts, then for the one PDF), the code asked for; the panel's second
    // confirmation, for the same documents, checks nothing again.
    EXPECT_EQ(states.mid(0, 4),
              (QStringList{"CheckingState", "CheckingState", "AuthenticationState", "AuthenticationState"}));
    EXPECT_TRUE(states.contains(QStringLiteral("ProcessingState")));
    EXPECT_TRUE(document->signed_);
    EXPECT_FALSE(document->temporaryPath.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(document->temporaryPath));
    // The poll sees the run signed (COMPLETED1) or, when saving ended within one period, completed.
    EXPECT_FALSE(linesWith(QStringLiteral("BLC.OMN.PROCESSING: |COMPLETED")).isEmpty());

    // Undo puts the unsigned bytes back and clears the flag.
    ASSERT_TRUE(shared::StoreService::instance().pendingSave);
    send<OnUndoDocumentsEvent>();
    ASSERT_TRUE(QTest::qWaitFor([] { return !shared::StoreService::instance().pendingSave; }, 10000));
    EXPECT_EQ(document->bytes, pdf());
}

// A confirmation asked for again while its documents are checked starts nothing, and no run starts before
// the check has told which PDFs it leaves out: one check, one code.
TEST_F(OmniBlocTest, AConfirmationWhileTheDocumentsAreCheckedStartsNoSecondCheckNorARun) {
    const auto document = open({"contract.pdf"}).front();
    stack().selectByKey(document->key);
    ASSERT_TRUE(fields().addSignPadesHandle());
    states.clear();
    lines.clear();
    send<AuthenticationEvent>();
    send<AuthenticationEvent>();
    send<ProcessEvent>(SignProgressStatusType::processing);
    ASSERT_TRUE(waitFor(QStringLiteral("AuthenticationState"))) << states.join(' ').toStdString();
    EXPECT_EQ(states.first(), QStringLiteral("CheckingState"));
    EXPECT_FALSE(states.contains(QStringLiteral("ProcessingState"))) << states.join(' ').toStdString();
    EXPECT_EQ(linesWith(QStringLiteral("SRV.MULTIDOC.CHECK: ")).size(), 1);
    EXPECT_EQ(linesWith(QStringLiteral("BLC.OMN.AUTHENTICATION: |BUSY")).size(), 1);
    EXPECT_EQ(linesWith(QStringLiteral("BLC.OMN.PROCESS: |CHECKING")).size(), 1);
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/sign/authentication/sendMeOTP")), 1);
    EXPECT_FALSE(document->signed_);
}

// A code typed for the code sent first, kept while the pending time ran out and a new code was sent
// (a choice in the panel asks for one), is never sent: the run stops with "019" before a session is asked
// for. The new code, typed for it, signs.
TEST_F(OmniBlocTest, ACodeTypedBeforeANewCodeWasSentIsNeverSent) {
    const auto document = open({"contract.pdf"}).front();
    stack().selectByKey(document->key);
    ASSERT_TRUE(fields().addSignPadesHandle());
    send<AuthenticationEvent>();
    ASSERT_TRUE(waitFor(QStringLiteral("AuthenticationState")));
    typeTheCode();
    const QString first = sim->lastOtp(kUser);

    SignerSession& session = Signer::instance().session;
    session.lastSms = session.lastSms.addSecs(-SignerSession::kSmsPendingMinutes * 60);
    states.clear();
    send<AuthenticationEvent>();
    ASSERT_TRUE(waitFor(QStringLiteral("AuthenticationState")));
    ASSERT_EQ(requestsTo(QStringLiteral("/v1/sign/authentication/sendMeOTP")), 2);
    ASSERT_NE(sim->lastOtp(kUser), first);

    states.clear();
    send<ProcessEvent>(SignProgressStatusType::processing);
    ASSERT_TRUE(waitFor(QStringLiteral("FailedState"), 0, 30000)) << states.join(' ').toStdString();
    EXPECT_EQ(session.code, QStringLiteral("019"));
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/sign/authentication/openSignatureSession")), 0);

    typeTheCode();
    dialogs.answer(std::nullopt);
    states.clear();
    send<ProcessEvent>(SignProgressStatusType::processing);
    ASSERT_TRUE(waitFor(QStringLiteral("SignedState"), 0, 30000)) << states.join(' ').toStdString();
    EXPECT_TRUE(document->signed_);
}

TEST_F(OmniBlocTest, AWrongCodeFailsAndClosingThePanelStopsThePoll) {
    const auto document = open({"contract.pdf"}).front();
    stack().selectByKey(document->key);
    ASSERT_TRUE(fields().addSignPadesHandle());
    send<AuthenticationEvent>();
    ASSERT_TRUE(waitFor(QStringLiteral("AuthenticationState")));
    // The code typed in the card reaches the run through the controller.
    send<OnOtpTypedEvent>(QStringLiteral("000000"), Signer::instance().session.otpRequest());
    states.clear();
    send<ProcessEvent>(SignProgressStatusType::processing);
    ASSERT_TRUE(waitFor(QStringLiteral("FailedState"), 0, 30000)) << states.join(' ').toStdString();
    EXPECT_EQ(Signer::instance().session.code, QStringLiteral("019"));
    EXPECT_EQ(linesWith(QStringLiteral("BLC.OMN.PROCESSING: |FAILED|OmniStateType.failed|")).size(), 1);
    EXPECT_FALSE(bloc->progressPolling());

    // A run in progress: closing the panel ends the poll, no state follows.
    send<ProcessEvent>(SignProgressStatusType::processing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bloc->progressPolling(); }));
    send<SigningClosingEvent>();
    ASSERT_TRUE(waitFor(QStringLiteral("SigningCloseState")));
    EXPECT_FALSE(bloc->progressPolling());
    const int after = int(states.size());
    QTest::qWait(600);
    EXPECT_EQ(states.size(), after) << states.mid(after).join(' ').toStdString();
}

// A run whose second document is refused keeps the first signed: the panel stays on the failure while the
// workspace shows the signed content, and the toolbar's save writes it. A new run, with a new code, asks the
// service for the second document's signature alone.
TEST_F(OmniBlocTest, AfterAPartlyFailedRunSaveWritesTheSignedOneAndANewRunSignsOnlyTheRest) {
    const auto opened = open({"a.pdf", "b.pdf"});
    for (const auto& document : opened) {
        stack().selectByKey(document->key);
        ASSERT_TRUE(fields().addSignPadesHandle());
    }
    const QString signPath = QStringLiteral("/v1/sign/signature/signCADES");
    send<AuthenticationEvent>();
    ASSERT_TRUE(waitFor(QStringLiteral("AuthenticationState")));
    typeTheCode();
    sim->fault({{"path", signPath.toStdString()}, {"errorCode", "027"}, {"after", 1}});
    states.clear();
    lines.clear();
    send<ProcessEvent>(SignProgressStatusType::processing);
    // The failure, then the documents shown again with the panel still on it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return states.count(QStringLiteral("FailedState")) == 2; }, 30000))
        << states.join(' ').toStdString();
    EXPECT_FALSE(states.contains(QStringLiteral("SignedState")));
    EXPECT_EQ(linesWith(QStringLiteral("|FAILED|OmniStateType.failed|")).size(), 1);
    EXPECT_EQ(linesWith(QStringLiteral("|KEPT|a.pdf|")).size(), 1);
    EXPECT_EQ(Signer::instance().session.code, QStringLiteral("027"));
    EXPECT_TRUE(opened[0]->signed_ && opened[0]->toSave);
    EXPECT_FALSE(opened[1]->signed_);
    EXPECT_EQ(fields().numSigningFields(), 1);
    EXPECT_EQ(requestsTo(signPath), 2);
    ASSERT_TRUE(shared::StoreService::instance().pendingSave);
    EXPECT_EQ(dialogs.calls.size(), 1u);  // the file dialog of the opening; no save was asked for yet

    // The card cancelled, the toolbar's save writes the signed document (the only one to save among two).
    send<SigningClosingEvent>();
    ASSERT_TRUE(waitFor(QStringLiteral("SigningCloseState")));
    QTemporaryDir target;
    const QString savedA = target.filePath(QStringLiteral("a-signed.pdf"));
    dialogs.answer(savedA);
    send<OnSaveDocumentsEvent>();
    ASSERT_TRUE(QTest::qWaitFor([] { return !shared::StoreService::instance().pendingSave; }, 10000));
    const auto verdict = test::pdfsig(savedA);
    EXPECT_EQ(verdict.valid, std::vector<bool>{true}) << verdict.output.toStdString();
    EXPECT_EQ(test::readFile(savedA), opened[0]->bytes.value_or(QByteArray()));

    // A new confirmation sends a new code: the first was used by the run's session.
    sim->clearFaults();
    sim->clearRequests();
    states.clear();
    send<AuthenticationEvent>();
    ASSERT_TRUE(waitFor(QStringLiteral("AuthenticationState")));
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/sign/authentication/sendMeOTP")), 1);
    typeTheCode();
    const QString savedB = target.filePath(QStringLiteral("b-signed.pdf"));
    dialogs.answer(savedB);
    send<ProcessEvent>(SignProgressStatusType::processing);
    ASSERT_TRUE(waitFor(QStringLiteral("SignedState"), 0, 30000)) << states.join(' ').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(savedB); }, 10000));
    EXPECT_EQ(requestsTo(signPath), 1);
    EXPECT_EQ(test::pdfsig(savedB).valid, std::vector<bool>{true});
    EXPECT_EQ(test::pdfsig(savedA).valid, std::vector<bool>{true});  // never signed twice
    EXPECT_EQ(fields().numSigningFields(), 0);
}

// A temporary folder that cannot take the signed copies (here a link put in its place) is found before a
// code is sent: the panel opens on the failure, naming the folder, and a confirmation asks the service for
// nothing either. Once the folder is put right, the confirmation sends its code again.
TEST_F(OmniBlocTest, ATemporaryFolderThatCannotTakeTheCopiesIsToldBeforeACodeIsSent) {
    const auto document = open({"contract.pdf"}).front();
    stack().selectByKey(document->key);
    ASSERT_TRUE(fields().addSignPadesHandle());
    shared::StoreService& store = shared::StoreService::instance();
    const QString tmp = store.sandboxTemporaries();
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir(tmp).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), tmp));
    sim->clearRequests();

    states.clear();
    send<AuthenticationEvent>();
    ASSERT_TRUE(waitFor(QStringLiteral("FailedState"))) << states.join(' ').toStdString();
    const SignerSession& session = Signer::instance().session;
    EXPECT_EQ(session.code, QStringLiteral("C.PADES.LOCAL"));
    EXPECT_EQ(session.causeCode, QStringLiteral("TEMPORARY.FOLDER"));
    EXPECT_EQ(session.causeText, tmp + QStringLiteral(": it is a link, not followed"));
    EXPECT_EQ(linesWith(QStringLiteral("BLC.OMN.AUTHENTICATION: |REFUSED|C.PADES.LOCAL|")).size(), 1);

    send<OnOtpTypedEvent>(QStringLiteral("123456"), session.otpRequest());
    states.clear();
    send<ProcessEvent>(SignProgressStatusType::processing);
    ASSERT_TRUE(waitFor(QStringLiteral("FailedState"), 0, 30000)) << states.join(' ').toStdString();
    EXPECT_EQ(session.code, QStringLiteral("C.PADES.LOCAL"));
    EXPECT_TRUE(sim->requests().empty()) << sim->requests().dump();
    EXPECT_FALSE(document->signed_);

    ASSERT_TRUE(QFile::remove(tmp));
    store.init();
    states.clear();
    send<AuthenticationEvent>();
    ASSERT_TRUE(waitFor(QStringLiteral("AuthenticationState"))) << states.join(' ').toStdString();
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/sign/authentication/sendMeOTP")), 1);
}

TEST_F(OmniBlocTest, RefusedPresetSaveRestoresPresetAndSettingsAndKeepsTheEdit) {
    Signer& signer = Signer::instance();
    ASSERT_FALSE(signer.signatureSettings.isEmpty());
    const QString key = signer.signatureSettings.front()->key;
    send<OnPreferencesSelectingEvent>(key);
    ASSERT_TRUE(waitFor(QStringLiteral("PreferenceSelectingState")));
    send<DoPreferencesSelectedEvent>();
    ASSERT_TRUE(waitFor(QStringLiteral("PreferenceSelectedState")));
    const QString nameBefore = signer.signatureSettings.front()->preference->signerName;
    const QString settingsBefore = GlobalSettings::instance().toBase64Json();

    signer.selected.workingCopy->preference->signerName = QStringLiteral("Dott. M. Rossi");
    send<OnPreferencesChangingImageEvent>();
    ASSERT_TRUE(waitFor(QStringLiteral("PreferenceChangingState")));
    EXPECT_TRUE(signer.selected.changed);

    sim->fault({{"path", kSetSignerPath.toStdString()}, {"errorCode", "500"}, {"errorMessage", "Refused"}});
    states.clear();
    send<OnPreferencesSavingEvent>();
    ASSERT_TRUE(waitFor(QStringLiteral("PreferenceFailedState")));
    EXPECT_EQ(requestsTo(kSetSignerPath), 1);
    // The page tells it with the service's code.
    EXPECT_EQ(bloc->presetSaveFailures, 1);
    EXPECT_EQ(bloc->lastPresetSaveFailure.code, QStringLiteral("500"));
    EXPECT_EQ(bloc->lastPresetSaveFailure.message, QStringLiteral("Refused"));
    EXPECT_EQ(signer.signatureSettings.front()->preference->signerName, nameBefore);
    EXPECT_EQ(GlobalSettings::instance().toBase64Json(), settingsBefore);
    EXPECT_EQ(signer.selected.workingCopy->preference->signerName, QStringLiteral("Dott. M. Rossi"));
    EXPECT_TRUE(signer.selected.changed);

    // Accepted: the preset takes the edit, and the sent document carries it.
    sim->clearFaults();
    sim->clearRequests();
    states.clear();
    send<OnPreferencesSavingEvent>();
    ASSERT_TRUE(waitFor(QStringLiteral("PreferenceSavingState")));
    EXPECT_EQ(signer.signatureSettings.front()->preference->signerName, QStringLiteral("Dott. M. Rossi"));
    const Json request = sim->requests().back();
    const QByteArray sent =
        QByteArray::fromBase64(QByteArray::fromStdString(request["body"]["SettingsB64"].get<std::string>()));
    EXPECT_TRUE(sent.contains("Dott. M. Rossi"));

    // An image over the limit is refused and changes nothing; it is counted, and one state lets the
    // workspace tell the person.
    QByteArray big(1000001, 'x');
    dialogs.answer(file(QStringLiteral("big.png"), big));
    states.clear();
    const QString nameKept = signer.selected.workingCopy->preference->signerName;
    send<OnPreferencesUploadImageEvent>();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !linesWith(QStringLiteral("BLC.OMN.PREFER.IMG.UPL: ")).isEmpty(); }));
    EXPECT_EQ(linesWith(QStringLiteral("|TO.BIG")).size(), 1);
    EXPECT_EQ(UploadService::instance().imagesTooLarge, 1);
    EXPECT_EQ(UploadService::instance().lastImageTooLarge, big.size());
    EXPECT_TRUE(QTest::qWaitFor([&] { return states.contains(QStringLiteral("PreferenceChangingState")); }));
    EXPECT_EQ(states.size(), 1);
    EXPECT_TRUE(signer.selected.workingCopy->preference->uploadedImage.isEmpty());
    EXPECT_EQ(signer.selected.workingCopy->preference->signerName, nameKept);
}

// A save whose answer is lost is settled by what the service holds before the person is told: the program
// keeps its copy when the service stored the save; when the service shows an older copy, or cannot be
// asked, the edit stays (not confirmed) and the older copy is not put back as if final. One save at a time: a
// second press while one runs starts no second upload.
TEST_F(OmniBlocTest, APresetSaveWhoseAnswerIsLostIsSettledByWhatTheServiceHolds) {
    Signer& signer = Signer::instance();
    ASSERT_FALSE(signer.signatureSettings.isEmpty());
    const QString key = signer.signatureSettings.front()->key;
    const QString getSignerPath = QStringLiteral("/v1/sign/signature/getSigner");
    struct Case {
        const char* name;
        std::vector<Json> faults;
        const char* state;
        QString code;  // of the failure told; "" when saved
        bool kept;     // the preset and the settings hold the edit afterwards
    };
    const std::vector<Case> cases = {
        {"stored, the answer lost",
         {{{"path", kSetSignerPath.toStdString()}, {"drop", true}, {"times", 1}}},
         "PreferenceSavingState",
         "",
         true},
        // The service holds the older copy: the save may still be on its way, so the older copy is not
        // put back as if final and the edit stays.
        {"not stored, the answer lost",
         {{{"path", kSetSignerPath.toStdString()}, {"httpStatus", 502}, {"drop", true}, {"times", 1}}},
         "PreferenceFailedState",
         QString::fromLatin1(OmniBloc::kSettingsUnconfirmedCode),
         true},
        {"the read-back answers success without settings",
         {{{"path", kSetSignerPath.toStdString()}, {"httpStatus", 502}, {"drop", true}, {"times", 1}},
          {{"path", getSignerPath.toStdString()},
           {"body", R"({"success":true,"userId":"mario.rossi"})"},
           {"times", 1}}},
         "PreferenceFailedState",
         QString::fromLatin1(OmniBloc::kSettingsUnconfirmedCode),
         true},
        {"the settings cannot be read back",
         {{{"path", kSetSignerPath.toStdString()}, {"drop", true}, {"times", 1}},
          {{"path", getSignerPath.toStdString()}, {"httpStatus", 500}, {"times", 1}}},
         "PreferenceFailedState",
         QString::fromLatin1(OmniBloc::kSettingsUnconfirmedCode),
         true},
    };
    int edit = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        send<OnPreferencesSelectingEvent>(key);
        ASSERT_TRUE(waitFor(QStringLiteral("PreferenceSelectingState")));
        send<DoPreferencesSelectedEvent>();
        ASSERT_TRUE(waitFor(QStringLiteral("PreferenceSelectedState")));
        const QString nameBefore = signer.signatureSettings.front()->preference->signerName;
        const QString name = QStringLiteral("Edit %1").arg(++edit);
        signer.selected.workingCopy->preference->signerName = name;
        send<OnPreferencesChangingImageEvent>();
        ASSERT_TRUE(waitFor(QStringLiteral("PreferenceChangingState")));
        sim->clearFaults();
        for (const Json& fault : c.faults) sim->fault(fault);
        sim->clearRequests();
        states.clear();
        const int failuresBefore = bloc->presetSaveFailures;
        send<OnPreferencesSavingEvent>();
        send<OnPreferencesSavingEvent>();
        ASSERT_TRUE(waitFor(QString::fromLatin1(c.state)));
        EXPECT_FALSE(signer.presetSave.running());
        EXPECT_EQ(requestsTo(kSetSignerPath), 1);
        EXPECT_EQ(linesWith(QStringLiteral("BLC.OMN.PREFER.SAVE: |BUSY")).size(), edit);
        EXPECT_EQ(signer.signatureSettings.front()->preference->signerName, c.kept ? name : nameBefore);
        for (const auto& preference : GlobalSettings::instance().signatures->pades->preferences) {
            if (preference.key != key) continue;
            EXPECT_EQ(preference.signerName, c.kept ? name : nameBefore);
        }
        if (c.code.isEmpty()) {
            EXPECT_EQ(bloc->presetSaveFailures, failuresBefore);
        } else {
            EXPECT_EQ(bloc->presetSaveFailures, failuresBefore + 1);
            EXPECT_EQ(bloc->lastPresetSaveFailure.code, c.code);
            EXPECT_TRUE(signer.selected.changed);
            EXPECT_EQ(signer.selected.workingCopy->preference->signerName, name);
        }
        sim->clearFaults();
        send<OnPreferencesCancelEvent>();
        ASSERT_TRUE(waitFor(QStringLiteral("PreferenceSelectingState")));
    }
}

// The service sends the settings back with the account at every login. A save whose document would be
// larger than the program reads there is refused with its code and sends nothing; at the largest the
// program lets a person save (images at the editor's limit in every preset it allows), the document is
// sent and read back with the account.
TEST_F(OmniBlocTest, PresetSaveIsRefusedWhenTheSettingsCouldNotBeReadBackAtLogin) {
    Signer& signer = Signer::instance();
    GlobalSettings& settings = GlobalSettings::instance();
    const SettingsPutBack putBack;
    ASSERT_TRUE(putBack.read);
    ASSERT_TRUE(settings.signatures && settings.signatures->pades);
    // One preset more than the settings hold images at the limit, each with such an image.
    test::offerPresetsWithImagesAtTheLimit(SettingsLimits::kMaxFullImages + 1);
    const QString key = signer.signatureSettings.front()->key;
    send<OnPreferencesSelectingEvent>(key);
    ASSERT_TRUE(waitFor(QStringLiteral("PreferenceSelectingState"), 0, 30000));
    send<DoPreferencesSelectedEvent>();
    ASSERT_TRUE(waitFor(QStringLiteral("PreferenceSelectedState")));
    const QString settingsBefore = settings.toBase64Json();

    states.clear();
    send<OnPreferencesSavingEvent>();
    ASSERT_TRUE(waitFor(QStringLiteral("PreferenceFailedState")));
    EXPECT_EQ(requestsTo(kSetSignerPath), 0);
    EXPECT_EQ(bloc->presetSaveFailures, 1);
    EXPECT_EQ(bloc->lastPresetSaveFailure.code, QString::fromLatin1(OmniBloc::kSettingsTooLargeCode));
    EXPECT_GT(bloc->lastPresetSaveFailure.documentBytes, SettingsLimits::kMaxText);
    EXPECT_EQ(settings.toBase64Json(), settingsBefore);

    // One image fewer: the largest document the program writes is sent, and read back with the account.
    signer.signatureSettings.back()->preference->uploadedImage.clear();
    states.clear();
    send<OnPreferencesSavingEvent>();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return states.contains(QStringLiteral("PreferenceSavingState")) ||
                   states.contains(QStringLiteral("PreferenceFailedState"));
        },
        60000));
    ASSERT_TRUE(states.contains(QStringLiteral("PreferenceSavingState")))
        << states.join(' ').toStdString() << ": " << bloc->lastPresetSaveFailure.code.toStdString() << ' '
        << bloc->lastPresetSaveFailure.message.toStdString();
    const QString sent =
        QString::fromStdString(sim->requests().back()["body"]["SettingsB64"].get<std::string>());
    EXPECT_LE(sent.size(), SettingsLimits::kMaxText);
    EXPECT_GT(sent.size(), SettingsLimits::kMaxText * 4 / 5);
    const auto account = runTask(TarvosClient::instance().getSigner(
        TarvosConfig::instance().tarvosClient, &signer, QStringLiteral("true"), QStringLiteral("true")));
    ASSERT_TRUE(account.isSuccess()) << account.errorCode.value_or(QString()).toStdString();
    const OrderedJson document = GlobalSettings::parserJsonFromServer(account.settingsB64);
    EXPECT_EQ(document["signatures"]["pades"]["images"].size(), std::size_t(SettingsLimits::kMaxFullImages));
}

// An image chosen in the preset editor enters the program sized for what a stamp shows: an A4 scan and a
// phone's photo are stored reduced (1875 pixels at most on the longer side, in their own kind), looking
// as they did at a stamp's size, and the save sends the reduced image.
TEST_F(OmniBlocTest, AnImageChosenInTheEditorIsStoredReducedWithItsLook) {
    Signer& signer = Signer::instance();
    const SettingsPutBack putBack;
    ASSERT_TRUE(putBack.read);
    const QString key = signer.signatureSettings.front()->key;
    send<OnPreferencesSelectingEvent>(key);
    ASSERT_TRUE(waitFor(QStringLiteral("PreferenceSelectingState")));
    send<DoPreferencesSelectedEvent>();
    ASSERT_TRUE(waitFor(QStringLiteral("PreferenceSelectedState")));
    // The look at a stamp's size: both drawn 600 pixels on their longer side, compared pixel by pixel.
    const auto looksAlike = [](const QByteArray& a, const QByteArray& b) {
        const QImage x = QImage::fromData(a).convertToFormat(QImage::Format_ARGB32);
        const QSize stamp = x.size().scaled(600, 600, Qt::KeepAspectRatio);
        const QImage p = x.scaled(stamp, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage q = QImage::fromData(b)
                             .convertToFormat(QImage::Format_ARGB32)
                             .scaled(stamp, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double sum = 0;
        for (int y = 0; y < stamp.height(); ++y)
            for (int x0 = 0; x0 < stamp.width(); ++x0)
                sum += std::abs(qGray(p.pixel(x0, y)) - qGray(q.pixel(x0, y)));
        return sum / (stamp.width() * stamp.height());
    };
    const struct {
        const char* name;
        QByteArray image;
        QSize reduced;
    } cases[] = {{"scan.png", test::a4SignatureScan(), {1326, 1875}},
                 {"photo.jpg", test::phonePhoto(), {1875, 1406}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.answer(file(QString::fromLatin1(c.name), c.image));
        states.clear();
        send<OnPreferencesUploadImageEvent>();
        ASSERT_TRUE(waitFor(QStringLiteral("PreferenceChangingState"), 0, 30000));
        const QByteArray taken = signer.selected.workingCopy->preference->uploadedImage;
        EXPECT_EQ(QImage::fromData(taken).size(), c.reduced);
        EXPECT_LT(looksAlike(taken, c.image), 1.5);
        // The editor's previews are made from the reduced image.
        ASSERT_TRUE(signer.getPreviewByKey(SignatureLayout::FULL));
        EXPECT_EQ(*signer.getPreviewByKey(SignatureLayout::FULL), taken);

        sim->clearRequests();
        states.clear();
        send<OnPreferencesSavingEvent>();
        ASSERT_TRUE(waitFor(QStringLiteral("PreferenceSavingState"), 0, 30000));
        const Json request = sim->requests().back();
        const Json sent =
            Json::parse(QByteArray::fromBase64(
                            QByteArray::fromStdString(request["body"]["SettingsB64"].get<std::string>()))
                            .toStdString());
        std::string imageKey;
        for (const Json& preference : sent["signatures"]["pades"]["preferences"])
            if (preference["key"] == key.toStdString()) imageKey = preference["img.key"].get<std::string>();
        QByteArray saved;
        for (const Json& image : sent["signatures"]["pades"]["images"])
            if (image["key"] == imageKey)
                saved = QByteArray::fromBase64(QByteArray::fromStdString(image["base64"].get<std::string>()));
        EXPECT_EQ(saved, taken);
        send<DoPreferencesSelectedEvent>();
        ASSERT_TRUE(waitFor(QStringLiteral("PreferenceSelectedState")));
    }
}

TEST_F(OmniBlocTest, LayoutChangeIsWrittenBackToTheService) {
    send<OmniChangeEvent>(QStringLiteral("onlyleft"));
    ASSERT_TRUE(waitFor(QStringLiteral("OmniChangeState")));
    ASSERT_TRUE(QTest::qWaitFor([] { return requestsTo(kSetSignerPath) == 1; }, 10000));
    const Json request = sim->requests().back();
    EXPECT_EQ(activeLayout(request["body"]["SettingsB64"].get<std::string>()), "onlyleft");
}

// A layout write whose answer is lost after it went out whole is settled by what the service holds, as a
// preset save is: read back, it is saved when the service holds it, and told (SEVERE) when it does not.
TEST_F(OmniBlocTest, ALayoutWriteWhoseAnswerIsLostIsSettledByWhatTheServiceHolds) {
    const QString getSignerPath = QStringLiteral("/v1/sign/signature/getSigner");
    struct Case {
        const char* name;
        Json fault;
        QString layout;
        const char* settled;  // the line that tells how it was settled
    };
    const std::vector<Case> cases = {
        {"stored, the answer lost",
         {{"path", kSetSignerPath.toStdString()}, {"drop", true}, {"times", 1}},
         "left",
         "TARVOS.SET.SIGNER.SETTLE "},
        {"not stored, the answer lost",
         {{"path", kSetSignerPath.toStdString()}, {"httpStatus", 502}, {"drop", true}, {"times", 1}},
         "onlyleft",
         "BLC.OMN.LAYOUT.SAVE: |UNKNOWN|READ.BACK|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim->clearFaults();
        sim->fault(c.fault);
        sim->clearRequests();
        lines.clear();
        send<OmniChangeEvent>(c.layout);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !linesWith(QString::fromLatin1(c.settled)).isEmpty(); }, 20000));
        EXPECT_EQ(requestsTo(kSetSignerPath), 1);
        EXPECT_EQ(requestsTo(getSignerPath), 1);  // read back once
        const auto held = runTask(
            TarvosClient::instance().getSigner(TarvosConfig::instance().tarvosClient, &Signer::instance(),
                                               QStringLiteral("false"), QStringLiteral("true")));
        const bool isStored = QString::fromLatin1(c.settled).startsWith(QLatin1String("TARVOS"));
        EXPECT_EQ(activeLayout(held.settingsB64.toStdString()) == c.layout, isStored);
        EXPECT_EQ(
            linesWith(QStringLiteral("TARVOS.SET.SIGNER.SETTLE ")).filter(QStringLiteral("|HELD")).size(),
            isStored ? 1 : 0);
        EXPECT_EQ(linesWith(QStringLiteral("BLC.OMN.LAYOUT.SAVE: |UNKNOWN")).size(), isStored ? 0 : 1);
    }
}

// Writes of the settings take turns: a layout write asked while one is under way waits for it, and of two
// that wait, the later goes alone (it sends the document as it stands then); a preset save waits as well.
TEST_F(OmniBlocTest, SettingsWritesTakeTurnsAndALaterLayoutWriteSupersedesAWaitingOne) {
    Signer& signer = Signer::instance();
    ASSERT_FALSE(signer.signatureSettings.isEmpty());
    sim->fault({{"path", kSetSignerPath.toStdString()}, {"delayMs", 5000}, {"times", 1}});
    sim->clearRequests();
    send<OmniChangeEvent>(QStringLiteral("onlyleft"));
    send<OmniChangeEvent>(QStringLiteral("onlyright"));
    send<OmniChangeEvent>(QStringLiteral("right"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return states.count(QStringLiteral("OmniChangeState")) == 3; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo(kSetSignerPath) == 1; }, 10000));
    // The first waits for its delayed answer; the other two wait for their turn.
    EXPECT_EQ(signer.settingsWrites.waiting(), 2);
    EXPECT_EQ(requestsTo(kSetSignerPath), 1);
    // A preset save pressed now waits too.
    send<OnPreferencesSelectingEvent>(signer.signatureSettings.front()->key);
    ASSERT_TRUE(waitFor(QStringLiteral("PreferenceSelectingState")));
    send<DoPreferencesSelectedEvent>();
    ASSERT_TRUE(waitFor(QStringLiteral("PreferenceSelectedState")));
    signer.selected.workingCopy->preference->signerName = QStringLiteral("Turned");
    send<OnPreferencesChangingImageEvent>();
    ASSERT_TRUE(waitFor(QStringLiteral("PreferenceChangingState")));
    send<OnPreferencesSavingEvent>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return signer.settingsWrites.waiting() == 3; }, 10000));
    EXPECT_TRUE(signer.presetSave.running());
    EXPECT_EQ(requestsTo(kSetSignerPath), 1);

    ASSERT_TRUE(waitFor(QStringLiteral("PreferenceSavingState"), 0, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !signer.settingsWrites.busy(); }, 10000));
    EXPECT_EQ(linesWith(QStringLiteral("BLC.OMN.LAYOUT.SAVE: |SUPERSEDED")).size(), 1);
    QStringList layouts;
    for (const Json& request : sim->requests())
        if (QString::fromStdString(request["path"].get<std::string>()) == kSetSignerPath)
            layouts << activeLayout(request["body"]["SettingsB64"].get<std::string>());
    // The first layout, the last one (the one between gave way), then the preset save, in that order.
    EXPECT_EQ(layouts, QStringList({"onlyleft", "right", "right"}));
}

TEST_F(OmniBlocTest, OpenWithAddsAFileAndRefusesWhatIsNoRegularFile) {
    const QString path = file(QStringLiteral("opened.pdf"), pdf());
    openAsPath = path;
    ASSERT_TRUE(waitFor(QStringLiteral("LoadedState"))) << states.join(' ').toStdString();
    EXPECT_EQ(stack().numActiveDoc(), 2);
    EXPECT_EQ(stack().get(1)->path, path);
    EXPECT_TRUE(openAsPath.isEmpty());
    EXPECT_EQ(
        linesWith(QStringLiteral("OPEN.WITH.METHOD.CHANNEL: setFileLoaded |") + path + "|LOADED ").size(), 1);

    // A FIFO, a folder, a missing file and one past the bound are cleared without blocking, nothing is
    // added, and each refusal reaches the controller with its code (the page tells it). A launch
    // parameter handed over by a second start names no file the person chose: it is not told.
    const QString fifo = folder.filePath(QStringLiteral("pipe.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = folder.filePath(QStringLiteral("big.pdf"));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(PickedFile::kMaxBytes + 1));
    }
    const struct {
        QString path;
        const char* code;
    } refusedCases[] = {{fifo, "FILE.NOT.REGULAR"},
                        {folder.path(), "FILE.NOT.REGULAR"},
                        {folder.filePath(QStringLiteral("none.pdf")), "FILE.MISSING"},
                        {big, "FILE.TOO.LARGE"},
                        {QStringLiteral("tenant=calvix"), nullptr}};
    MethodChannelOmniBloc& channel = MethodChannelOmniBloc::instance();
    for (const auto& refused : refusedCases) {
        SCOPED_TRACE(refused.path.toStdString());
        const int before = channel.refusals;
        openAsPath = refused.path;
        ASSERT_TRUE(QTest::qWaitFor([] { return openAsPath.isEmpty(); }, 3000));
        if (!refused.code) {
            QTest::qWait(100);
            EXPECT_EQ(channel.refusals, before);
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return channel.refusals == before + 1; }, 3000));
        EXPECT_EQ(channel.lastRefusal.code, QString::fromLatin1(refused.code));
        EXPECT_EQ(channel.lastRefusal.path, refused.path);
        EXPECT_FALSE(channel.lastRefusal.reason.isEmpty());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !linesWith(QStringLiteral("BLC.OMN.OPEN.REFUSED: ") + refused.code).isEmpty(); },
            3000));
    }
    EXPECT_EQ(linesWith(QStringLiteral("|REFUSED.NOT.FILE")).size(), 2);
    EXPECT_EQ(stack().numActiveDoc(), 2);

    // A second workspace keeps the one watcher; logout stops it within one pass.
    const auto second = OmniBloc::create();
    EXPECT_EQ(MethodChannelOmniBloc::instance().watchers(), 1);
    WorkspaceSeams::stopOpenWith();
    EXPECT_TRUE(QTest::qWaitFor([] { return !MethodChannelOmniBloc::instance().isWatching(); }, 1500));
    second->close();
}

}  // namespace
