// The process signing controller's wiring: its handlers in the order of the event table, its first
// state, the panel states and the board, closing, the singleton that reaches the current controller,
// the open-with watchers, the form's one-time-code field, and a view applying the newest state.
#include "process/controller/signer_bloc.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "clients/process_platform/calvix_config.h"
#include "clients/process_platform/client_environment.h"
#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/app/globals.h"
#include "core/bloc/state_applier.h"
#include "core/platform/browser_opener.h"
#include "core/platform/finder_channel.h"
#include "model/process_platform/oauth2_token_response.h"
#include "model/signer/process/signer_bean.h"
#include "process/controller/signer_bloc_singleton.h"
#include "process/documents/stack_service.h"
#include "support/fake_clock.h"
#include "support/recording_browser.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;
using namespace velmora::process;

namespace {

// Lets a test emit states as the handlers do.
class TestSignerBloc : public SignerBloc {
public:
    template <class S>
    void emitForTest() {
        emitNew<S>();
    }
};

class SignerBlocTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        clock.install();
        openAsPath.clear();
        EngagedParameters parameters;
        parameters.desktop({"tenant=calvix", "code=LC-1"});
        AppEngine::instance().setEngagedParameters(parameters);
        // No platform: a loading chain fails at its first call.
        calvixHost.clear();
    }
    void TearDown() override {
        openAsPath.clear();
        ServicesTest::TearDown();
    }

    test::FakeClock clock;
    QStringList lines;
};

TEST_F(SignerBlocTest, HandlersFollowTheEventTable) {
    auto bloc = SignerBloc::create();
    const auto& table = signerEventTable();
    ASSERT_EQ(table.size(), 48u);
    std::vector<std::type_index> expected;
    for (const SignerEventRow& row : table) expected.push_back(row.type);
    EXPECT_EQ(bloc->registeredEvents(), expected);
    EXPECT_EQ(signerEventName(typeid(OnFieldToAddPositioned)), "OnFieldToAddPositioned");
    EXPECT_EQ(signerStateNames().size(), 34u);

    // A handler not filled in yet writes its tag.
    bloc->add<DoNote>();
    EXPECT_EQ(
        lines.filter(QRegularExpression("SignerBloc     : BLC\\.SGN\\.NOTE\\.DO \\|MILLS:\\d+$")).size(), 1);
}

TEST_F(SignerBlocTest, StatesSnapshotTheBoard) {
    GlobalSigningState& board = GlobalSigningState::instance();
    board.processStatus = ProcessStateType::initializing;
    board.completeStatus = CompleteStatusType::analyzed;
    board.setPanel(SigningPanel::thumbnails, ModalStateType::loaded);
    auto bloc = SignerBloc::create<TestSignerBloc>();
    // Kept alive here: the controller lets go of a state once it emits the next.
    const std::shared_ptr<const SignerState> kept = bloc->state();
    const SignerState& first = *kept;
    EXPECT_STREQ(first.name(), "LanguageState");
    EXPECT_EQ(first.stamp, clock.now().toMSecsSinceEpoch());
    EXPECT_EQ(first.processStatus, ProcessStateType::initializing);
    EXPECT_EQ(first.completeStatus, CompleteStatusType::analyzed);
    EXPECT_EQ(first.thumbnailsStatus, ModalStateType::loaded);
    EXPECT_EQ(first.actionStatus, SignerActionStateType::none);

    // A marker touches the state only; a panel state writes the board first.
    bloc->emitForTest<ProcessFailedState>();
    EXPECT_EQ(bloc->state()->processStatus, ProcessStateType::failure);
    EXPECT_EQ(board.processStatus, ProcessStateType::initializing);
    EXPECT_EQ(first.processStatus, ProcessStateType::initializing) << "an emitted state never changes";

    bloc->emitForTest<InfoShowingState>();
    EXPECT_TRUE(bloc->state()->isPanelState());
    EXPECT_EQ(board.infoStatus, ModalStateType::loading);
    EXPECT_EQ(board.thumbnailsStatus, ModalStateType::hidden);
    EXPECT_EQ(bloc->state()->infoStatus, ModalStateType::loading);
    EXPECT_EQ(bloc->state()->thumbnailsStatus, ModalStateType::hidden);

    bloc->emitForTest<FieldSigningStateHiddenState>();
    for (ModalStateType status :
         {board.infoStatus, board.thumbnailsStatus, board.fieldSignedStatus, board.fieldSigningStatus})
        EXPECT_EQ(status, ModalStateType::hidden);
    bloc->emitForTest<CompleteCancelState>();
    EXPECT_FALSE(bloc->state()->isPanelState());
    EXPECT_EQ(bloc->state()->completeStatus, CompleteStatusType::none);
}

TEST_F(SignerBlocTest, ClosingStopsTheLoadingPoller) {
    auto bloc = SignerBloc::create();
    int states = 0;
    QObject::connect(bloc.get(), &BlocBase::stateChanged, [&] { ++states; });
    bloc->add<OnInitProcessEvent>();
    ASSERT_NE(bloc->processSubscription, nullptr);
    bloc->close();
    EXPECT_EQ(bloc->processSubscription, nullptr);
    const int before = states;
    GlobalSigningState::instance().processStatus = ProcessStateType::initialized;
    clock.advance(1000);
    EXPECT_EQ(states, before);
    EXPECT_TRUE(lines.filter("BLC.SGN.INIT.PAGE.START").isEmpty());
}

TEST_F(SignerBlocTest, TheSingletonReachesOnlyALiveOpenController) {
    SignerBlocSingleton& singleton = SignerBlocSingleton::instance();
    EXPECT_EQ(SignerEventSink::installed(), nullptr);
    auto first = SignerBloc::create();
    EXPECT_EQ(SignerEventSink::installed(), &singleton);
    EXPECT_EQ(singleton.bloc(), first);
    {
        auto second = SignerBloc::create();
        EXPECT_EQ(singleton.bloc(), second);
        second->close();
        singleton.add(std::make_shared<const DoNote>());
        EXPECT_TRUE(lines.filter("BLC.SGN.NOTE.DO").isEmpty());
        EXPECT_EQ(lines.filter("SIGNER.BLOC.ADD: DoNote|CLOSED.NOOP").size(), 1);
    }
    // The last controller made is gone: nothing is added anywhere.
    singleton.add(std::make_shared<const DoNote>());
    EXPECT_EQ(lines.filter("SIGNER.BLOC.ADD: DoNote|NO.BLOC.NOOP").size(), 1);
    EXPECT_TRUE(lines.filter("BLC.SGN.NOTE.DO").isEmpty());

    SignerBlocSingleton::instance().setBloc(first);
    singleton.add(std::make_shared<const DoNote>());
    EXPECT_EQ(lines.filter("BLC.SGN.NOTE.DO").size(), 1);
}

TEST_F(SignerBlocTest, TheOtpFieldIsAddedOnceAndClearedThroughTheSingleton) {
    // The completion dialog asks for the field before the page's controller is made.
    auto controller = SignerBloc::otpController();
    auto first = SignerBloc::create();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(SignerBloc::formValidator().getController("otpField"), controller);
    const auto validation = SignerBloc::formValidator().getValidation("otpField");
    ASSERT_TRUE(validation.has_value());
    EXPECT_TRUE((*validation)(QStringLiteral("12345")).has_value());
    EXPECT_FALSE((*validation)(QStringLiteral("123456")).has_value());
    controller->setText("123456");
    auto second = SignerBloc::create();
    EXPECT_EQ(SignerBloc::formValidator().getController("otpField"), controller);
    EXPECT_EQ(controller->text(), "123456");
    // The field's text is the typed code of the signer bean.
    EXPECT_EQ(SignerBean::instance().otpToSend(), "123456");
    OtpFieldClearer::installed()->clearField("otpField");
    EXPECT_EQ(controller->text(), "");
    EXPECT_EQ(SignerBean::instance().submission.otp, "");
}

TEST_F(SignerBlocTest, OpenWithWatchersHandleAPathOnceAndNeverReadIt) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/contract.pdf";
    test::writeFile(file, "%PDF-1.4");
    auto first = SignerBloc::create();
    auto second = SignerBloc::create();
    EXPECT_EQ(SignerBlocSingleton::instance().watcherCount(), 2);

    // A path that names nothing is cleared within 500 ms, silently.
    openAsPath = dir.path() + "/missing.pdf";
    clock.advance(500);
    EXPECT_EQ(openAsPath, "");
    EXPECT_TRUE(lines.filter("OPEN.WITH").isEmpty());

    lines.clear();
    openAsPath = file;
    clock.advance(500);
    EXPECT_EQ(openAsPath, "");
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    // The two channel calls trace as they run; the watcher's pass writes its line last.
    EXPECT_TRUE(lines[0].contains("OPEN.WITH.METHOD.CHANNEL: setFileName |" + file + "|MILLS:"));
    EXPECT_TRUE(lines[1].contains("OPEN.WITH.METHOD.CHANNEL: setFileLoaded |" + file + "|MILLS:"));
    EXPECT_TRUE(lines[2].contains("OPEN.WITH.WHILE: |" + file + "||LOADING " + file +
                                  "|INVOKE.METHODCHANNEL|MILLS:"));
    for (const QString& line : lines) EXPECT_TRUE(line.startsWith("FINE "));
    EXPECT_EQ(SignerBlocSingleton::instance().fileName, file);
    EXPECT_TRUE(SignerBlocSingleton::instance().fileBytes.isEmpty());

    // The finder channel's calls reach the same handler.
    FinderChannel::instance().deliver("setFileName", QStringLiteral("/x/y.pdf"));
    EXPECT_EQ(SignerBlocSingleton::instance().fileName, "/x/y.pdf");

#ifdef Q_OS_UNIX
    // A FIFO would block a read: it is cleared without being opened.
    const QString fifo = dir.path() + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    openAsPath = fifo;
    clock.advance(500);
    EXPECT_EQ(openAsPath, "");
    EXPECT_EQ(SignerBlocSingleton::instance().fileName, "/x/y.pdf");
#endif
}

TEST_F(SignerBlocTest, AViewAppliesTheNewerOfTwoStatesInOneTurn) {
    auto bloc = SignerBloc::create<TestSignerBloc>();
    QObject owner;
    QStringList applied;
    StateApplier applier(
        bloc.get(), [&] { applied << bloc->state()->name(); }, &owner);
    applier.applyNow();
    // Both in the same millisecond.
    bloc->emitForTest<ThumbnailsShowingState>();
    bloc->emitForTest<ThumbnailsLoadedState>();
    QCoreApplication::processEvents();
    EXPECT_EQ(applied, QStringList({"LanguageState", "ThumbnailsLoadedState"}));
}

}  // namespace

// "Back" tells the calling system the case is done (its success address) only when the platform holds the
// case completed by the acting signer; a case left open (her fields not all done, or a signed document
// still owed to the platform) returns through the failure address: the token's, else the brand's.
TEST_F(SignerBlocTest, BackOpensTheSuccessAddressOnlyAfterACompletedCase) {
    test::RecordingBrowser browser;
    BrowserOpener::setForTests(&browser);
    const auto restore = qScopeGuard([] { BrowserOpener::setForTests(nullptr); });
    struct Case {
        const char* name;
        const char* status;  // the acting signer's, as the platform holds the case
        bool owed;           // a signed document not yet accepted by the platform
        QString tokenError;
        QString opened;
    };
    const Case cases[] = {
        {"completed", "COMPLETED", false, "https://caller.example/ko", "https://caller.example/ok"},
        {"left open", "SENT", false, "https://caller.example/ko", "https://caller.example/ko"},
        {"a document owed", "COMPLETED", true, "https://caller.example/ko", "https://caller.example/ko"},
        {"no failure address of the token", "SENT", false, "", "https://brand.example/ko"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignerBean& signer = SignerBean::instance();
        Oauth2Token token;
        token.accessToken = "t";
        token.info = Oauth2Info{};
        token.info->redirectUriSuccess = "https://caller.example/ok";
        token.info->redirectUriError = c.tokenError;
        signer.processToken.setToken(token);
        signer.brandConf = BrandConf::fromJson({{"redirectUriSuccess", "https://brand.example/ok"},
                                                {"redirectUriFailed", "https://brand.example/ko"}});
        Recipient acting;
        acting.profile.id = "giulia.verdi";
        signer.processConf.actingRecipient = acting;
        CalvixCase held;
        held.recipients = Recipients{};
        acting.status = QString::fromLatin1(c.status);
        held.recipients->signers.push_back(acting);
        ProcessBean::instance().loaded(held);
        StackService::resetForTests();
        if (c.owed) {
            auto document = std::make_shared<VelmoraDocument>();
            document->pendingPut = true;
            StackService::instance().documents.push_back(document);
        }
        browser.opened.clear();
        auto bloc = SignerBloc::create();
        bloc->add<DoBack>();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.opened.isEmpty(); }, 5000));
        EXPECT_EQ(browser.opened.size(), 1);
        EXPECT_EQ(browser.opened.first().toString(), c.opened);
        bloc->close();
    }
}
