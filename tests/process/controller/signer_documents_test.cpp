// The signing controller's document, page, view and field handlers driven by their events over a stack
// of fake viewers: document and page jumps, zoom steps, selection with its wait, the end of the loading
// wait, downloads into a temporary home, and confirming and showing fields with the jump flag.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "model/documents/process/velmora_document.h"
#include "model/documents/process/vistra_handle.h"
#include "model/signer/process/signer_bean.h"
#include "process/command_bar/signing_conf_command.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_bloc_singleton.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_bean.h"
#include "process/fields/field_service.h"
#include "support/fake_clock.h"
#include "support/fake_pdf_viewer_controller.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;
using namespace velmora::process;

namespace {

// Drives a SignerBloc through its events and records the name of each state it emits and the
// message of each log record. Tests fill the stack, send an event, advance a fake clock past the
// handler's wait and then compare the recorded states, the trace and the viewers. The stack, the
// signing state and the beans are process-wide singletons that handlers and tests share, so a test
// arranges a case by writing to them directly and reads the outcome from the same places.
class SignerDocumentsTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // The tests read the handlers' trace lines from the log, so records of all levels have to
        // get through.
        Logger::setRootLevel(Level::All);
        Logger::addRecordListener([this](const LogRecord& r) { lines << r.message; });
        // The fake clock goes in before the controller is created, so no timer of the controller
        // can start on real time.
        clock.install();
        bloc = SignerBloc::create();
        // Connected after create(), so states emitted during creation are not in the list. The
        // lambda uses the fixture's members, which is why the controller is closed and released in
        // TearDown while they still exist.
        QObject::connect(bloc.get(), &BlocBase::stateChanged, [this] { emitted << bloc->state()->name(); });
    }
    void TearDown() override {
        // Every timer of the handlers runs out before the controller goes.
        clock.advance(2000);
        // Delivers what the expired timers queued while the controller is still there to receive
        // it.
        QCoreApplication::processEvents();
        bloc->close();
        bloc.reset();
        ServicesTest::TearDown();
    }
    // Adds one event and drains the Qt queue, so on return the handler has run up to its first
    // timed wait. What follows such a wait needs clock.advance() and then processEvents() again.
    template <class E, class... Args>
    void send(Args&&... args) {
        bloc->add<E>(std::forward<Args>(args)...);
        QCoreApplication::processEvents();
    }
    // The trace lines with the tag, without their time detail.
    QStringList traces(const QString& tag) const {
        // The tag matches anywhere in a line. The cut keeps what stands before the time:
        // "BLC.SGN.PAGE.JUMP: 0|NOOP|MILLS:5" becomes "BLC.SGN.PAGE.JUMP: 0|NOOP", and a line
        // without the time mark stays whole.
        QStringList found;
        for (const QString& line : lines.filter(tag)) found << line.section(QStringLiteral("|MILLS:"), 0, 0);
        return found;
    }

    // The placeholder, then per entry a PDF of that many pages with a loaded viewer, or a ".p7m" (0).
    void stackOf(const QList<int>& pages, int selected = 1) {
        // The placeholder takes position 0, so the entry at i becomes document i + 1. For {2, 0,
        // 3} the stack holds k1 doc1.pdf with two pages, k2 doc2.p7m, and k3 doc3.pdf with three.
        StackService& stack = StackService::instance();
        stack.documents.clear();
        stack.documents.push_back(std::make_shared<VelmoraDocument>());
        for (int i = 0; i < pages.size(); ++i) {
            auto document = std::make_shared<VelmoraDocument>();
            document->index = i + 1;
            document->key = QStringLiteral("k%1").arg(i + 1);
            document->fileName = QStringLiteral("doc%1.%2").arg(i + 1).arg(pages[i] ? "pdf" : "p7m");
            document->isPdf = pages[i] > 0;
            document->isP7m = pages[i] == 0;
            // The content names its own file, so a test can tell which document a written copy
            // came from even after fileName has been changed.
            document->bytes = QByteArray("bytes of ") + document->fileName.toUtf8();
            document->isRendered = true;
            // An envelope, given as 0 pages, still gets a viewer of one page because of the max().
            auto viewer = std::make_shared<test::FakePdfViewerController>(
                PdfViewerParams{}, test::FakePdfViewerController::a4Pages(std::max(1, pages[i])));
            viewer->load();
            // Only a plain pointer is kept here. The viewer itself is held through the document's
            // handle, so an entry may be used only while its document is on the stack.
            viewers << viewer.get();
            document->vistraHandle = std::make_unique<VistraHandle>(document->key, viewer);
            stack.documents.push_back(document);
        }
        // Selection comes last because it looks the document up in the stack just filled.
        stack.selectByIndex(selected);
    }
    int selected() const { return StackService::instance().selectedIndex; }

    test::FakeClock clock;
    std::shared_ptr<SignerBloc> bloc;
    // State names in the order they arrived. Tests clear the list before a step so that the
    // comparison covers this step alone.
    QStringList emitted;
    QStringList lines;
    QList<test::FakePdfViewerController*> viewers;
};

// The steps run on one stack and each starts from the selection the one before it left: +1 goes
// from document 1 to 3, and -1 goes from 3 back to 1.
TEST_F(SignerDocumentsTest, DocumentJumpsSkipEnvelopesAndStopAtTheEnds) {
    stackOf({2, 0, 3});
    struct Step {
        int step;
        int selectedAfter;
        QStringList states;
    };
    // The states of a jump that moves. The first DocUploadedState comes before the waiting state,
    // so a list that only looked at the end of the jump would miss it.
    const QStringList jumped{"DocUploadedState", "DocUpoadingState", "DocUploadedState"};
    const Step steps[] = {
        {+1, 3, jumped},               // over the envelope
        {+1, 3, {}},                   // the last PDF: nothing
        {-1, 1, jumped}, {-5, 1, {}},  // the first: nothing
        {0, 1, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.step);
        emitted.clear();
        send<OnDocJumpEvent>(s.step);
        // Between the event and the end of the 300 ms wait the board is marked as waiting. Steps
        // that move nothing emit no state and skip this check.
        if (!s.states.isEmpty()) {
            EXPECT_EQ(GlobalSigningState::instance().pageWaiting, PageWaitingType::waiting);
        }
        clock.advance(300);
        QCoreApplication::processEvents();
        EXPECT_EQ(selected(), s.selectedAfter);
        EXPECT_EQ(emitted, s.states);
        // Holds for the steps without a jump as well: none of them may leave the waiting mark
        // behind.
        EXPECT_EQ(GlobalSigningState::instance().pageWaiting, PageWaitingType::none);
    }
}

// Each step starts on the page the previous one reached. A step past the end is cut to the last
// page: +5 from page 2 of 3 lands on 3, not 7.
TEST_F(SignerDocumentsTest, PageJumpsStopAtTheFirstAndLastPage) {
    stackOf({3});
    struct Step {
        int step;
        int page;
        QString detail;
    };
    // In the trace, CURR.INDEX gives the page before the step and the page count. A cut step that
    // ends on its own page is traced as SAME.PAGE, while a step of 0 stops earlier, with NOOP and
    // no page numbers.
    const Step steps[] = {
        {-1, 1, "|CURR.INDEX:1:3|TO.VIEW 1 --> 1|SAME.PAGE"},
        {+1, 2, "|CURR.INDEX:1:3|TO.VIEW 1 --> 2|TO.VIEW 1 --> 2"},
        {+5, 3, "|CURR.INDEX:2:3|TO.VIEW 2 --> 3|TO.VIEW 2 --> 3"},
        {+1, 3, "|CURR.INDEX:3:3|TO.VIEW 3 --> 3|SAME.PAGE"},
        {0, 3, "|NOOP"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.step);
        lines.clear();
        send<OnPageJumpEvent>(s.step);
        EXPECT_EQ(viewers[0]->currentPage(), s.page);
        // The viewer and the document each keep the current page, and a jump has to move both.
        EXPECT_EQ(StackService::instance().get(1)->pageSelected, s.page);
        // value(0) yields an empty string when nothing was traced, so a missing line fails the
        // comparison instead of reading past the list.
        EXPECT_EQ(traces("BLC.SGN.PAGE.JUMP").value(0),
                  "BLC.SGN.PAGE.JUMP: " + QString::number(s.step) + s.detail);
    }
    // An envelope has no pages to jump.
    stackOf({0});
    lines.clear();
    send<OnPageJumpEvent>(1);
    EXPECT_EQ(traces("BLC.SGN.PAGE.JUMP").value(0), "BLC.SGN.PAGE.JUMP: 1|DOC 1 NO.PDF");
}

TEST_F(SignerDocumentsTest, ZoomStepsThroughTheTableAndStopsAtItsEnds) {
    stackOf({1});
    ProcessConf& conf = SignerBean::instance().processConf;
    // Setting the index in the shared configuration puts the handler near the upper end of the
    // table without walking there. One step up from 8 gives 3.0, and the second step finds no
    // higher zoom.
    conf.zoomIndex = 8;
    lines.clear();
    send<OnDocZoomEvent>(true);
    EXPECT_DOUBLE_EQ(viewers[0]->zoom(), 3.0);
    // One trace line per step, naming the zoom it moved to.
    const QStringList stepped = traces("BLC.SGN.DOC.ZOOM");
    ASSERT_EQ(stepped.size(), 1) << stepped.join('\n').toStdString();
    // Only the start and the end of the line are compared; the zoom it moved from stands between
    // them and is left open.
    EXPECT_TRUE(stepped[0].startsWith("BLC.SGN.DOC.ZOOM: true|ZOOM :") && stepped[0].endsWith(" --> 3"))
        << stepped[0].toStdString();
    lines.clear();
    send<OnDocZoomEvent>(true);
    EXPECT_DOUBLE_EQ(viewers[0]->zoom(), 3.0);
    // At the upper end just the number of lines is checked. The lower end below compares the whole
    // line, which then carries no zoom part.
    EXPECT_EQ(traces("BLC.SGN.DOC.ZOOM").size(), 1);
    conf.zoomIndex = 2;
    send<OnDocZoomEvent>(false);
    EXPECT_DOUBLE_EQ(viewers[0]->zoom(), 0.7);
    lines.clear();
    send<OnDocZoomEvent>(false);
    EXPECT_DOUBLE_EQ(viewers[0]->zoom(), 0.7);
    EXPECT_EQ(traces("BLC.SGN.DOC.ZOOM"), QStringList{"BLC.SGN.DOC.ZOOM: false"});
}

// The wait is checked from both sides: at 299 ms only the first waiting state has arrived, and one
// more millisecond brings the other two, the selection and the page.
TEST_F(SignerDocumentsTest, SelectingAnotherDocumentWaits300MsThenShowsThePage) {
    stackOf({2, 3});
    emitted.clear();
    // Page 3 exists only in the second document, so the page check below cannot pass on the first
    // document's viewer.
    send<OnDocSelectEvent>(QString("k2"), 3);
    EXPECT_EQ(GlobalSigningState::instance().pageWaiting, PageWaitingType::waiting);
    EXPECT_EQ(emitted, QStringList{"DocUpoadingState"});
    clock.advance(299);
    QCoreApplication::processEvents();
    EXPECT_EQ(emitted.size(), 1);
    clock.advance(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(GlobalSigningState::instance().pageWaiting, PageWaitingType::none);
    EXPECT_EQ(emitted, (QStringList{"DocUpoadingState", "DocUpoadingState", "DocUploadedState"}));
    EXPECT_EQ(selected(), 2);
    EXPECT_EQ(viewers[1]->currentPage(), 3);
    // An unknown key ends the handler.
    emitted.clear();
    // The handler returns before any state, so no wait starts and the earlier selection is not
    // touched by a failed lookup.
    send<OnDocSelectEvent>(QString("nope"), 1);
    EXPECT_TRUE(emitted.isEmpty());
    EXPECT_EQ(traces("BLC.SGN.DOC.SELECT: nope|1").value(0), "BLC.SGN.DOC.SELECT: nope|1|NOOP");
}

TEST_F(SignerDocumentsTest, LoadingWaitEndsOnceAndStopsItsPoller) {
    struct Case {
        UploadingStateType record;
        const char* state;
    };
    for (const Case& c : {Case{UploadingStateType::completed, "LoadedState"},
                          Case{UploadingStateType::failed, "LoadingFailedState"}}) {
        SCOPED_TRACE(c.state);
        stackOf({1});
        // The upload record and the board are both set to waiting by hand, the situation the
        // handler meets while documents are still loading.
        MultidocService::instance().streamUploading.status = UploadingStateType::waiting;
        GlobalSigningState::instance().pageWaiting = PageWaitingType::waiting;
        // Starts a real poller with a callback that does nothing. The states below therefore come
        // from the events sent here, and the test can see the handler drop the subscription.
        bloc->loadingSubscription =
            MultidocService::instance().streamUploading.check([](UploadingStateType) {});
        emitted.clear();
        send<DoUploadingEvent>(UploadingStateType::waiting);
        EXPECT_EQ(emitted, QStringList{"DocUpoadingState"});
        // The record changes before the event is sent, so the record and the event agree on the
        // outcome.
        MultidocService::instance().streamUploading.status = c.record;
        send<DoUploadingEvent>(c.record);
        EXPECT_EQ(emitted, (QStringList{"DocUpoadingState", c.state}));
        // A null subscription means the poller has been let go. Were it kept, polling would go on
        // after the outcome is known.
        EXPECT_EQ(bloc->loadingSubscription, nullptr);
        EXPECT_EQ(GlobalSigningState::instance().pageWaiting, PageWaitingType::none);
    }
    // Checked after the loop, when the failed case has run as the last one.
    EXPECT_EQ(SignerBean::instance().errorCode, "A.DOCUMENT");
    EXPECT_EQ(SignerBean::instance().errorSubCode, "6");
}

TEST_F(SignerDocumentsTest, DownloadsNeverReplaceAFileNorLeaveDownloads) {
    // Created before the first download, so the download folder resolves below the temporary home
    // and not in the user's own.
    test::TempHome home;
    stackOf({1});
    // Only the last part of this name may survive. The two downloads then meet the same target:
    // the first writes x.pdf, the second x-1.pdf.
    StackService::instance().get(1)->fileName = "../../x.pdf";
    send<DoDocDownloadEvent>(std::nullopt);
    send<DoDocDownloadEvent>(std::nullopt);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    ASSERT_TRUE(downloads.startsWith(home.path()));
    EXPECT_EQ(QDir(downloads).entryList(QDir::Files), (QStringList{"x-1.pdf", "x.pdf"}));
    // The first file keeps its content when the second arrives. The text still says doc1.pdf
    // because the bytes were set before the rename.
    EXPECT_EQ(test::readFile(downloads + "/x.pdf"), "bytes of doc1.pdf");
    // Looks above the download folder, where the "../" parts of the name would have led: no file
    // in the home and no x.pdf beside it.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), QStringList{});
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(home.path()).dir().filePath("x.pdf")));

    // A name with nothing usable left is refused: traced, nothing written.
    StackService::instance().get(1)->fileName = "..";
    lines.clear();
    send<DoDocDownloadEvent>(std::nullopt);
    EXPECT_TRUE(traces("BLC.SGN.DOC.DOWNLOAD").value(0).contains("PATH.UNSAFE"));
    EXPECT_EQ(QDir(downloads).entryList(QDir::Files).size(), 2);

    // The e-mail copy is an empty file whatever the document holds.
    send<DoDocEmailDownEvent>(std::nullopt);
    // The middle of the name varies, so the file is found by pattern. Exactly one match is
    // required first, because QFileInfo also reports size 0 for a file that does not exist.
    const QStringList emails = QDir(downloads).entryList({"email_*.eml"}, QDir::Files);
    ASSERT_EQ(emails.size(), 1);
    EXPECT_EQ(QFileInfo(downloads + "/" + emails[0]).size(), 0);
}

// Adds to-do fields to the stack of documents. The order in which a test creates them is their
// order in fieldsToSign, which decides the field that follows a confirmed one.
class SignerFieldsTest : public SignerDocumentsTest {
protected:
    // A mandatory to-do field on the page of the document with that key.
    FieldService::Field todo(const QString& docKey, int page) {
        // The number continues from the length of the list, so the first field gets 1 and the
        // second 2.
        auto field = FieldBean::todo(docKey, int(FieldService::instance().fieldsToSign.size()) + 1,
                                     FieldMandatory::mandatory, QString("p%1").arg(page));
        field->setFieldAppearance(PdfFieldAppearance::todo(page, 100, 100, 120, 50));
        // The list shares the object with the test, which is how a test sees the handlers'
        // changes, such as confirmed, through its own pointer.
        FieldService::instance().fieldsToSign << field;
        return field;
    }
};

TEST_F(SignerFieldsTest, ConfirmingSelectsTheNextFieldWrapsAndSwitchesDocuments) {
    stackOf({2, 2});
    auto first = todo("k1", 1);
    auto second = todo("k2", 2);
    FieldService::instance().selectField(*first);
    ProcessConf& conf = SignerBean::instance().processConf;

    // The next field lies in the other document: the document switches with its wait.
    emitted.clear();
    send<OnFieldConfirmAction>(first->key);
    EXPECT_TRUE(first->confirmed);
    EXPECT_TRUE(conf.fieldJumping);
    // 300 ms end the wait of the document switch; only then can the field on the other document be
    // selected and its page shown.
    clock.advance(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(selected(), 2);
    EXPECT_TRUE(FieldService::instance().isFieldSelected(second->key));
    EXPECT_EQ(viewers[1]->currentPage(), 2);
    // A plain document selection ends with DocUploadedState. Here the two waiting states are
    // followed by DocSelectedState three times instead.
    EXPECT_EQ(emitted, (QStringList{"DocUpoadingState", "DocUpoadingState", "DocSelectedState",
                                    "DocSelectedState", "DocSelectedState"}));
    // The jump flag outlasts the switch itself. It has to be down 800 ms after the press, the 300
    // above and these 500.
    clock.advance(500);
    QCoreApplication::processEvents();
    EXPECT_FALSE(conf.fieldJumping);

    // From the last field the next one wraps to the first.
    send<OnFieldConfirmAction>(second->key);
    clock.advance(300);
    QCoreApplication::processEvents();
    EXPECT_TRUE(FieldService::instance().isFieldSelected(first->key));
    clock.advance(500);
    QCoreApplication::processEvents();
    EXPECT_FALSE(conf.fieldJumping);

    // A second press unconfirms without moving.
    emitted.clear();
    // The same event works as a toggle: on a confirmed field it takes the confirmation back, emits
    // a single state and keeps the selection.
    send<OnFieldConfirmAction>(first->key);
    EXPECT_FALSE(first->confirmed);
    EXPECT_EQ(emitted, QStringList{"DocSelectedState"});
    EXPECT_TRUE(FieldService::instance().isFieldSelected(first->key));

    // An unknown key: traced, no state.
    emitted.clear();
    send<OnFieldConfirmAction>(QString("nope"));
    EXPECT_TRUE(emitted.isEmpty());
}

TEST_F(SignerFieldsTest, JumpFlagClearsAlsoWhenNoJumpFollows) {
    stackOf({1});
    auto only = todo("k1", 1);
    FieldService::instance().selectField(*only);
    ProcessConf& conf = SignerBean::instance().processConf;
    // The single field is its own next: the view is brought to it again and the flag clears after it.
    send<OnFieldConfirmAction>(only->key);
    EXPECT_TRUE(conf.fieldJumping);
    // Both fields' pages belong to the open document, so there is no switch to wait for and 200 ms
    // are enough for the flag.
    clock.advance(200);
    QCoreApplication::processEvents();
    EXPECT_FALSE(conf.fieldJumping);
    // The next one is no field to sign (still being placed): no jump, and the flag clears all the same.
    auto placing = todo("k1", 1);
    placing->state = FieldState::adding;
    // Reset by hand, since the press above confirmed the field and a second one would take the
    // confirmation back instead of looking for the next field.
    only->confirmed = false;
    emitted.clear();
    send<OnFieldConfirmAction>(only->key);
    EXPECT_TRUE(only->confirmed);
    EXPECT_EQ(emitted, QStringList{"DocSelectedState"});
    // The flag goes up on confirming, before it is known whether a jump follows, so the path
    // without a jump has to clear it too.
    EXPECT_TRUE(conf.fieldJumping);
    clock.advance(200);
    QCoreApplication::processEvents();
    EXPECT_FALSE(conf.fieldJumping);
}

// Selecting a field the viewer already shows whole leaves the view where it is (a pointer on the field
// stays on it); a field wholly or partly out of view is brought into it.
TEST_F(SignerFieldsTest, SelectingAFieldInViewHoldsThePageStill) {
    stackOf({2});
    struct Case {
        const char* name;
        int page;
        double y;
        bool held;
    };
    // The second field starts at 570 and is 50 high, so it reaches 620 and crosses the lower edge
    // of the view at the top of the page.
    const Case cases[] = {
        {"in view", 1, 100, true},
        {"cut by the view's bottom edge", 1, 570, false},
        {"on the next page", 2, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the top with the horizontal position kept, so each case starts from the same
        // height whatever the one before scrolled to.
        viewers[0]->scrollTo(QPointF(viewers[0]->visibleRect().left(), 0));
        auto field = todo("k1", c.page);
        field->fieldAppearance().position.setXYWH(c.page, 100, c.y, 120, 50);
        // Laid out once with its page, as the overlays do for a visible page: its page rectangle is known.
        field->fieldAppearance().renderingPage(PageRotation::none, FieldState::todo, 842, 595, 1);
        // Taken after the scroll and before the event; comparing it with the later rectangle shows
        // whether the selection moved the view at all.
        const QRectF before = viewers[0]->visibleRect();
        lines.clear();
        send<OnFieldAddedSelectEvent>(field->key);
        EXPECT_TRUE(FieldService::instance().isFieldSelected(field->key));
        const QRectF fieldRect = viewers[0]->documentRect(c.page, QRectF(100, c.y, 120, 50));
        EXPECT_TRUE(viewers[0]->visibleRect().contains(fieldRect));
        EXPECT_EQ(viewers[0]->visibleRect() == before, c.held);
        // The trace must name the shortcut exactly when the view was held, so a view that stayed
        // put by chance does not pass.
        EXPECT_EQ(traces("BLC.SGN.FIELD.ADDED.SELECT").join('\n').contains("|IN.VIEW"), c.held);
        clock.advance(300);
        QCoreApplication::processEvents();
    }
}

TEST_F(SignerFieldsTest, FiltersStoreTheirValueAndOpenTheirPanel) {
    struct Case {
        std::function<void()> send;
        QString state;
        std::function<bool()> stored;
    };
    // Each filter gets two different values in turn, so the second check cannot pass on what the
    // first one stored. A filter emits only the showing state of its panel, with no loaded state
    // after it.
    const Case cases[] = {
        {[this] { send<OnFieldTypeSelectEvent>(FieldType::empty); }, "FieldSigningStateShowingState",
         [] { return SigningConfCommand::instance().fieldTypeSelected == FieldType::empty; }},
        {[this] { send<OnFieldTypeSelectEvent>(FieldType::sign); }, "FieldSigningStateShowingState",
         [] { return SigningConfCommand::instance().fieldTypeSelected == FieldType::sign; }},
        {[this] { send<OnSignerSelectEvent>(QString("S-1")); }, "FieldSignedStateShowingState",
         [] { return SigningConfCommand::instance().signerSelected == "S-1"; }},
        {[this] { send<OnSignerSelectEvent>(QString()); }, "FieldSignedStateShowingState",
         [] { return SigningConfCommand::instance().signerSelected.isEmpty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state.toStdString());
        emitted.clear();
        c.send();
        EXPECT_EQ(emitted, QStringList{c.state});
        EXPECT_TRUE(c.stored());
    }
}

}  // namespace
