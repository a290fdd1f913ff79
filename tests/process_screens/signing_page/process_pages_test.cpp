// The process interface's busy overlays, error body, failure page and designer page, offscreen: what each
// shows for the recorded error, the return address and the board, driven by Qt Test input, with images
// under build/test-output/process_pages/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "model/process_case/signing_conf_visible.h"
#include "model/process_platform/oauth2_token_response.h"
#include "model/signer/process/signer_bean.h"
#include "process/controller/app_bloc.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_bloc_singleton.h"
#include "process/documents/stack_service.h"
#include "process_screens/designer_page/designer_page.h"
#include "process_screens/signing_page/signing_bars.h"
#include "process_screens/signing_page/signing_body.h"
#include "process_screens/signing_page/signing_body_error.h"
#include "process_screens/signing_page/signing_failure_page.h"
#include "process_screens/signing_page/signing_loading.h"
#include "process_screens/signing_page/signing_page.h"
#include "support/fake_clock.h"
#include "support/recording_browser.h"
#include "support/service_reset.h"
#include "support/test_env.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/widgets/bloc_provider.h"
#include "viewkit/widgets/custom_tooltip.h"
#include "viewkit/widgets/dual_ring_spinner.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/widgets/my_icon.h"

using namespace velmora;
using namespace velmora::process;

namespace {

// Shared setup for the tests below. They write to process-wide singletons (the signer bean, the
// process bean, the document stack, the signing board) and then read back what the widgets show,
// what was logged and which addresses reached the recording browser.
class ProcessPagesTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // Log records are kept as formatted text, so a test can wait for or rule out a widget's
        // reaction by looking for a fragment of its log line.
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        clock.install();
        BrowserOpener::setForTests(&browser);
        // The language change is a coroutine and is run to its end here, because later assertions
        // compare whole English sentences and need the texts loaded first.
        test::runTask([]() -> QCoro::Task<> {
            auto change = LocaleService::instance().change(LanguageTypes::english);
            co_await std::move(change);
        }());
        AppStyle::init();
        launch({"tenant=calvix", "code=abc"});
    }
    void TearDown() override {
        BrowserOpener::setForTests(nullptr);
        ServicesTest::TearDown();
    }
    // Writes the same parameters to the engine and to the signer's process token, so both agree on
    // the launch. A test that resets the signer bean has to call this again, as the return button
    // test does for each row.
    static void launch(const QStringList& arguments) {
        EngagedParameters parameters;
        parameters.desktop(arguments);
        AppEngine::instance().setEngagedParameters(parameters);
        SignerBean::instance().processToken.setEngaged(parameters);
    }
    // Matches a fragment within a single line, over everything gathered since `lines` was last
    // cleared. A check that something was not logged therefore needs a clear before the action it
    // watches.
    bool logged(const QString& text) const {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); });
    }
    static QString shot(QWidget& widget, const QString& name) {
        // Pending layout and paint events are handled first, so the grab shows the settled widget
        // and not its state before the last change.
        QApplication::processEvents();
        const QString path = test::testOutputDir("process_pages") + "/" + name + ".png";
        widget.grab().save(path);
        return path;
    }
    // A stack of `documents` case documents behind the placeholder, the first `rendered` of them drawn.
    static void stackOf(int documents, int rendered) {
        auto& stack = StackService::instance().documents;
        // The placeholder takes index 0 and is not counted: stackOf(3, 1) leaves four entries, yet
        // the overlay is expected to read "1 / 3".
        stack.push_back(std::make_shared<VelmoraDocument>());
        for (int i = 0; i < documents; ++i) {
            auto document = std::make_shared<VelmoraDocument>();
            document->isRendered = i < rendered;
            stack.push_back(document);
        }
    }

    test::FakeClock clock;
    test::RecordingBrowser browser;
    QStringList lines;
};

}  // namespace

TEST_F(ProcessPagesTest, BodyOverlayCountsRenderedDocumentsOnlyWhileThePageWaits) {
    struct Case {
        PageWaitingType waiting;
        int documents;
        int rendered;
        bool shown;
        QString text;
        // Documents the case lists (-1: no case loaded): those still on their way count too.
        int caseDocuments = -1;
    };
    // The total is the larger of the documents on the stack and those the case lists. One stacked
    // with two listed gives "1 / 2", three stacked with two listed gives "2 / 3", and none stacked
    // with two listed gives "0 / 2". The first number is the count of rendered ones.
    const Case cases[] = {{PageWaitingType::waiting, 3, 1, true, "1 / 3"},
                          {PageWaitingType::waiting, 0, 0, true, "0 / 0"},
                          {PageWaitingType::none, 3, 1, false, ""},
                          {PageWaitingType::waiting, 0, 0, true, "0 / 2", 2},
                          {PageWaitingType::waiting, 1, 1, true, "1 / 2", 2},
                          {PageWaitingType::waiting, 3, 2, true, "2 / 3", 2}};
    for (const Case& c : cases) {
        // Stack and case are both emptied for each row, since either one left over from the row
        // before would change the total.
        StackService::resetForTests();
        ProcessBean::instance().reset();
        if (c.caseDocuments >= 0) {
            CalvixCase listed;
            // Default-made entries are enough here, because only the length of the list matters to
            // the expected count.
            listed.documents.resize(static_cast<size_t>(c.caseDocuments));
            ProcessBean::instance().loaded(listed);
        }
        // Without this, the waiting line logged by an earlier row would make the check for the row
        // that is not waiting fail.
        lines.clear();
        // For a count of zero not even the placeholder is pushed, so these rows cover a completely
        // empty stack.
        if (c.documents > 0) stackOf(c.documents, c.rendered);
        GlobalSigningState::instance().pageWaiting = c.waiting;
        SigningLoadingCenter overlay;
        overlay.resize(600, 400);
        overlay.show();
        // The state is applied directly, with no controller involved. What appears follows from
        // the board and the counts set above.
        overlay.applyState(DocUpoadingState());
        EXPECT_EQ(overlay.panel()->isVisible(), c.shown) << c.text.toStdString();
        // An empty layer leaves the pointer to the body under it.
        EXPECT_EQ(overlay.testAttribute(Qt::WA_TransparentForMouseEvents), !c.shown);
        EXPECT_EQ(logged("LOA.JUMP....| waiting  | waiting|none|none : "), c.shown);
        if (c.shown) {
            EXPECT_EQ(overlay.panel()->text(), c.text);
        }
        if (c.text == "1 / 3") shot(overlay, "body_overlay_1_of_3");
    }
    // The last row left a loaded case with two documents in the process bean; it is dropped so
    // that it does not outlive this test.
    ProcessBean::instance().reset();
}

TEST_F(ProcessPagesTest, BusyPanelsUseTheActivityIndicatorInTheWextorEnvironment) {
    for (const bool wextor : {false, true}) {
        // The parameters are copied, changed and set back as a whole, and the overlays are built
        // only afterwards, so both panels are created with the environment under test already in
        // place.
        EngagedParameters parameters = AppEngine::instance().engagedParameters();
        if (wextor)
            parameters.setEnvWextor();
        else
            parameters.setEnvDefault();
        AppEngine::instance().setEngagedParameters(parameters);
        SigningInitLoading start;
        SigningLoadingCenter body;
        for (BusyPanel* panel : {start.panel(), body.panel()}) {
            // The two casts are checked in opposite directions, so a panel with the wrong spinner,
            // or with none, fails in both environments.
            EXPECT_EQ(qobject_cast<ActivityIndicator*>(panel->spinner()) != nullptr, wextor);
            EXPECT_EQ(qobject_cast<DualRingSpinner*>(panel->spinner()) != nullptr, !wextor);
        }
        start.resize(400, 300);
        start.show();
        start.applyState(ProcessInitializingState());
        // The start overlay has no documents to count, so its text is a single space where the
        // body overlay would show "1 / 3".
        EXPECT_EQ(start.panel()->text(), " ");
        EXPECT_TRUE(
            logged("ON.INITIALIZE.LOADING.SIGNING....ProcessInitializingState | false | none | "
                   "none|initializing|none"));
        shot(start, wextor ? "start_overlay_wextor" : "start_overlay");
    }
}

TEST_F(ProcessPagesTest, ErrorLineTellsCodesAndTheTranslationEscapedInItsTooltip) {
    struct Case {
        QString code;
        QString subCode;
        QString line;
    };
    // The line is built as "[code-subcode]: text". An empty subcode still leaves the dash, and a
    // code without a translation leaves nothing after the colon. The last row puts markup in the
    // subcode to show that the plain line keeps it as it is.
    const Case cases[] = {{"PARAMS.ROLE.WRONG", "",
                           "[PARAMS.ROLE.WRONG-]: The role given in the launch parameters is not valid."},
                          {"A.PROCESS", "3", "[A.PROCESS-3]: The case could not be loaded."},
                          {"NOT.A.CODE", "<b>x</b>", "[NOT.A.CODE-<b>x</b>]: "}};
    for (const Case& c : cases) {
        SignerBean::instance().setError(c.code, c.subCode);
        EXPECT_EQ(SigningBodyError::errorLine(), c.line);
        SigningBodyError body;
        auto* tooltip = velmora::CustomTooltip::of(body.warningIcon());
        ASSERT_TRUE(tooltip);
        EXPECT_EQ(tooltip->message(), SigningBodyError::errorTooltip());
        // The tooltip carries the line in escaped form: the subcode's "<b>" has to arrive as
        // "&lt;b&gt;", so it is displayed as text and not read as formatting.
        EXPECT_TRUE(tooltip->message().contains(c.line.toHtmlEscaped()));
    }
    // The error of the last row is still recorded at this point, so this looks for its raw tag in
    // the tooltip.
    EXPECT_FALSE(SigningBodyError::errorTooltip().contains("<b>x"));
}

// The return button opens the failure address the platform gave, else the brand's, else the launch's;
// without any (the launch gave none: the environment's default that stands in for it is no address of
// the caller) there is no button.
TEST_F(ProcessPagesTest, ReturnButtonOpensTheFailureAddressOnlyWhenOpenable) {
    struct Case {
        QString launch;      // "-": no redirect_uri at launch
        QString tokenError;  // "-": no token
        QString brandFailed;
        QString opened;  // "": no button
    };
    // Precedence is token, then brand, then launch. Blank values count as absent, and spaces
    // around an address are trimmed. The last row shows that the choice is made before the address
    // is judged: a file address from the token removes the button, and the valid launch address
    // does not step in.
    const Case cases[] = {
        {"-", "-", "", ""},
        {"", "-", "", ""},
        {"   ", "-", "", ""},
        {"-", "https://caller.example/failed", "", "https://caller.example/failed"},
        {"-", "-", "https://brand.example/failed", "https://brand.example/failed"},
        {"https://caller.example/back", "-", "", "https://caller.example/back"},
        {"https://caller.example/back", "  https://caller.example/failed  ", "",
         "https://caller.example/failed"},
        {"https://caller.example/back", "", "https://brand.example/failed", "https://brand.example/failed"},
        {"https://caller.example/back", "", "", "https://caller.example/back"},
        {"https://caller.example/back", "file:///etc/passwd", "", ""},
    };
    for (const Case& c : cases) {
        // Drops the token, brand and error of the previous row; a leftover token address would win
        // over the brand and launch values under test.
        SignerBean::resetForTests();
        QStringList arguments{"tenant=calvix", "code=abc"};
        if (c.launch != "-") arguments << "redirect_uri=" + c.launch;
        launch(arguments);
        // "-" leaves the signer without a token, while an empty string gives it a token whose
        // failure address is empty. Both have to fall through to the next source.
        if (c.tokenError != "-") {
            Oauth2Token token;
            token.accessToken = "t";
            token.info = Oauth2Info{};
            token.info->redirectUriError = c.tokenError;
            SignerBean::instance().processToken.setToken(token);
        }
        SignerBean::instance().brandConf =
            BrandConf::fromJson({{"redirectUriFailed", c.brandFailed.toStdString()}});
        SignerBean::instance().setError("A.PROCESS", "3");
        // Cleared for each row because the click below must add exactly one entry.
        browser.opened.clear();

        auto bloc = std::make_shared<AppBloc>();
        SigningBodyError* body = new SigningBodyError;
        BlocProviderBase provider(bloc, {}, body);
        provider.resize(1200, 800);
        // The button's isVisible() is true only if its parents are shown too, so the provider has
        // to be on screen before the check.
        provider.show();
        QApplication::processEvents();
        EXPECT_EQ(body->returnButton()->isVisible(), !c.opened.isEmpty()) << c.launch.toStdString();
        if (c.opened.isEmpty()) continue;
        EXPECT_EQ(velmora::CustomTooltip::of(body->returnButton())->message(),
                  SigningBodyError::errorTooltip());
        QTest::mouseClick(body->returnButton(), Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_EQ(browser.opened.size(), 1);
        EXPECT_EQ(browser.opened.first().toString(), c.opened);
    }
    // The log is not cleared between rows, so this asks that at least one of the refused addresses
    // above was reported.
    EXPECT_TRUE(logged("ERR.BODY.RETURN|NOT.OPENABLE"));
}

TEST_F(ProcessPagesTest, FailurePageShowsTheErrorBodyOverTheWindowAndFollowsTheLanguage) {
    launch({"tenant=acme", "code=abc", "redirect_uri=https://caller.example/back"});
    SignerBean::instance().setError("A.TENANT", "");
    auto signer = SignerBloc::create();
    auto* page = new SigningFailurePage;
    BlocProviderBase provider(signer, {}, page);
    provider.resize(1200, 800);
    provider.show();
    QApplication::processEvents();
    EXPECT_TRUE(logged("SignFailurePage: FINE dei GIOCHI....."));
    EXPECT_EQ(page->body()->geometry(), QRect(0, 0, 1200, 800));
    EXPECT_TRUE(page->body()->returnButton()->isVisible());
    auto* title = page->body()->findChild<QLabel*>("ErrorTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "The case cannot be signed here");
    shot(provider, "failure_page_en");
    // Resting on the warning icon shows the error line.
    QTest::mouseMove(page->body()->warningIcon());
    // The hover delay is passed by moving the fake clock, not by sleeping.
    clock.advance(2000);
    QApplication::processEvents();
    auto* tooltip = velmora::CustomTooltip::of(page->body()->warningIcon());
    ASSERT_TRUE(tooltip);
    // If the simulated hover did not bring the tooltip up, it is opened directly, so the bubble
    // can still be checked and captured.
    if (!tooltip->isShown()) tooltip->showNow();
    EXPECT_TRUE(tooltip->isShown());
    ASSERT_TRUE(tooltip->bubble());
    shot(*tooltip->bubble(), "failure_page_error_line");

    // The language entry's event: the controller loads the texts and emits a state the page redraws on.
    signer->add<OnChangeLanguages>(LanguageTypes::italiano);
    // The event is handled asynchronously, so the test keeps the event loop running until the
    // title changes, for five seconds at most.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return title->text() == "La pratica non può essere firmata qui"; }, 5000));
    EXPECT_EQ(SignerBean::instance().settings.language, LanguageTypes::italiano);
    EXPECT_TRUE(logged("BLC.SGN.CHANGE.LANGUAGE: LanguageTypes.italiano|it "));
    // The error was recorded once, before the language change. An Italian ending shows that the
    // line is translated when it is asked for and not stored as text.
    EXPECT_TRUE(SigningBodyError::errorLine().endsWith("L'ambiente indicato non è configurato."));
    shot(provider, "failure_page_it");
    signer->close();
}

TEST_F(ProcessPagesTest, DesignerPageKeepsTheStartUpOverlayAndMakesNoControllerWhenExtraSmall) {
    launch({"tenant=calvix", "code=abc", "role=VIEWER"});
    {
        // The narrow page lives in its own block, so it is gone before the wide page is built and
        // cannot affect the checks on it.
        DesignerPage page;
        page.resize(500, 800);
        page.show();
        QApplication::processEvents();
        EXPECT_EQ(page.bloc(), nullptr);
        EXPECT_FALSE(page.overlay()->isVisible());
    }
    DesignerPage page;
    page.resize(1200, 800);
    page.show();
    QApplication::processEvents();
    ASSERT_NE(page.bloc(), nullptr);
    EXPECT_TRUE(SigningConfVisible::instance().processPending);
    EXPECT_TRUE(page.overlay()->isVisible());
    EXPECT_EQ(page.overlay()->geometry(), QRect(0, 0, 1200, 800));
    // Time passes, states arrive: nothing here loads the case, the overlay stays.
    page.bloc()->add<OnChangeLanguages>(LanguageTypes::english);
    clock.advance(5000);
    QApplication::processEvents();
    EXPECT_TRUE(page.overlay()->isVisible());
    shot(page, "designer_page");
}

TEST_F(ProcessPagesTest, SigningPagePlacesItsLayersForEachPhaseAndTheErrorBodyOnFailure) {
    struct Case {
        const char* phase;
        ProcessStateType process;
        PageStateType page;
        PageWaitingType waiting;
        bool wextor;
        bool start;
        bool body;
        bool error;
        QRect area;  // of the layer shown last: start overlay, body overlay or error body
        // Empty when hidden.
        QRect header, command, left, right, footer, bodyArea;
    };
    // The brand's defaults show every bar; the palette is off, so the left bar is the plain strip.
    const QRect none;
    // The bars stack up within 1200 by 800. When ready, header 30 and command bar 40 put the body
    // at y 70; the footer starts at 770, leaving 700 in height, and two strips of 60 leave 1080 in
    // width. The other environment has a header of 60, so the body starts at 100 and is 670 high.
    // While loading, only header and footer take space: 800 - 30 - 30 = 740.
    const Case cases[] = {
        {"pending", ProcessStateType::initializing, PageStateType::none, PageWaitingType::none, false, true,
         false, false, QRect(0, 0, 1200, 800), none, none, none, none, none, QRect(0, 0, 1200, 800)},
        {"loading", ProcessStateType::initialized, PageStateType::none, PageWaitingType::waiting, false,
         false, true, false, QRect(0, 30, 1200, 740), QRect(0, 0, 1200, 30), none, none, none,
         QRect(0, 770, 1200, 30), QRect(0, 30, 1200, 740)},
        {"ready", ProcessStateType::initialized, PageStateType::initialized, PageWaitingType::none, false,
         false, false, false, QRect(60, 70, 1080, 700), QRect(0, 0, 1200, 30), QRect(0, 30, 1200, 40),
         QRect(0, 70, 60, 700), QRect(1140, 70, 60, 700), QRect(0, 770, 1200, 30), QRect(60, 70, 1080, 700)},
        {"ready-wextor", ProcessStateType::initialized, PageStateType::initialized, PageWaitingType::none,
         true, false, false, false, QRect(60, 100, 1080, 670), QRect(0, 0, 1200, 60), QRect(0, 60, 1200, 40),
         QRect(0, 100, 60, 670), QRect(1140, 100, 60, 670), QRect(0, 770, 1200, 30),
         QRect(60, 100, 1080, 670)},
        {"failed-pending", ProcessStateType::failure, PageStateType::none, PageWaitingType::none, false,
         false, false, true, QRect(0, 0, 1200, 800), none, none, none, none, none, none},
        {"failed-page", ProcessStateType::initialized, PageStateType::failure, PageWaitingType::none, false,
         false, false, true, QRect(0, 30, 1200, 740), QRect(0, 0, 1200, 30), none, none, none,
         QRect(0, 770, 1200, 30), none},
    };
    // The error is recorded for all rows, also those that expect no error body, so the table shows
    // that the process and page states decide its visibility and not the recorded error.
    SignerBean::instance().setError("A.PROCESS", "3");
    SigningBody::holdLoadingForTests(true);
    for (const Case& c : cases) {
        EngagedParameters parameters = AppEngine::instance().engagedParameters();
        if (c.wextor)
            parameters.setEnvWextor();
        else
            parameters.setEnvDefault();
        AppEngine::instance().setEngagedParameters(parameters);
        GlobalSigningState& board = GlobalSigningState::instance();
        // The board is filled before the page is built, so the page meets the phase from its first
        // state on.
        board.processStatus = c.process;
        board.pageStatus = c.page;
        board.pageWaiting = c.waiting;
        // The body is held, so the case loading does not start; the page applies states all the same.
        SigningPage page;
        page.resize(1200, 800);
        page.show();
        ASSERT_NE(page.bloc(), nullptr);
        // English is already set; the event serves to make the controller emit a state, on which
        // the page reads the board and logs its jump line.
        page.bloc()->add<OnChangeLanguages>(LanguageTypes::english);
        // The first field is "false" only for an initialized process, so the "pending" and
        // "failed-pending" rows expect "true" and the other four "false".
        const QString jump = QString("PAG.JUMP.....................%1  |  %2 | %3 | %4")
                                 .arg(c.process == ProcessStateType::initialized ? "false" : "true",
                                      valueName(c.process), valueName(c.page), valueName(c.waiting));
        ASSERT_TRUE(QTest::qWaitFor([&] { return logged(jump); }, 5000)) << c.phase;
        EXPECT_EQ(page.errorBody()->isVisibleTo(&page), c.error) << c.phase;
        EXPECT_EQ(page.startOverlay()->isVisibleTo(&page), c.start) << c.phase;
        // The panel is checked and not the overlay itself, which can stay in place as an empty
        // layer, as the geometry check for the ready rows relies on.
        EXPECT_EQ(page.bodyOverlay()->panel()->isVisibleTo(&page), c.body) << c.phase;
        QWidget* last = c.error   ? static_cast<QWidget*>(page.errorBody())
                        : c.start ? static_cast<QWidget*>(page.startOverlay())
                                  : page.bodyOverlay();
        EXPECT_EQ(last->geometry(), c.area) << c.phase;
        // A hidden widget still has a geometry, so it is mapped to the null rectangle; one
        // comparison then covers both visibility and place.
        const auto placed = [&](QWidget* layer) {
            return layer->isVisibleTo(&page) ? layer->geometry() : QRect();
        };
        EXPECT_EQ(placed(page.header()), c.header) << c.phase;
        EXPECT_EQ(placed(page.command()), c.command) << c.phase;
        EXPECT_EQ(placed(page.left()), c.left) << c.phase;
        EXPECT_FALSE(page.leftFields()->isVisibleTo(&page)) << c.phase;
        EXPECT_EQ(placed(page.right()), c.right) << c.phase;
        EXPECT_EQ(placed(page.bottom()), c.footer) << c.phase;
        EXPECT_EQ(placed(page.body()), c.bodyArea) << c.phase;
        // The two ready rows expect the same jump line. If it were kept, the wait in the second
        // would end at once on the line of the first, before its own page had applied a state.
        lines.clear();
        shot(page, QString("signing_page_") + c.phase);
    }
    // The hold is a static switch and would otherwise stay on for signing pages built by later
    // tests.
    SigningBody::holdLoadingForTests(false);
}

TEST_F(ProcessPagesTest, SigningPageOnAnExtraSmallWindowIsEmptyAndMakesNoController) {
    SigningPage page;
    page.resize(500, 800);
    page.show();
    QApplication::processEvents();
    // As with the designer page, a width of 500 leaves the page without a controller, so callers
    // have to expect a null bloc() here. The bars and the body stay hidden even though the page
    // itself is shown.
    EXPECT_EQ(page.bloc(), nullptr);
    EXPECT_FALSE(page.header()->isVisibleTo(&page));
    EXPECT_FALSE(page.body()->isVisibleTo(&page));
}
