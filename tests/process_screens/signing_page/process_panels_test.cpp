// The floating panels of the signing page, offscreen: the case information card and the thumbnails
// drawer opened and closed through the controller's panel events and Qt Test input, and the rows of the
// signed-fields drawer (a found signature, a document whose signatures could not be read). Images under
// build/test-output/process_pages/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/bloc/state_applier.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "model/process_case/process_bean.h"
#include "model/process_case/signing_conf_visible.h"
#include "model/signer/process/signer_bean.h"
#include "process/command_bar/signing_conf_command.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_bloc_singleton.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_bean.h"
#include "process/fields/field_service.h"
#include "process_screens/signing_page/signed_item.h"
#include "process_screens/signing_page/signing_body.h"
#include "process_screens/signing_page/signing_field_lists.h"
#include "process_screens/signing_page/signing_info.h"
#include "process_screens/signing_page/signing_page.h"
#include "process_screens/signing_page/signing_thumbnails.h"
#include "signatures/analysis/process/documents_signatures.h"
#include "signatures/cms/signature_exception.h"
#include "support/fake_clock.h"
#include "support/fake_pdf_viewer_controller.h"
#include "support/service_reset.h"
#include "support/test_env.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/widgets/bloc_provider.h"
#include "viewkit/widgets/my_button.h"

using namespace velmora;
using namespace velmora::process;

namespace {

// Shares one fake clock and one list of formatted log lines among its helpers. Tests build their
// stack with addDocument(), send panel events to a controller, wait for the widgets to follow and
// search the log through logged().
class ProcessPanelsTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // Registered right after the base setup, so records written by the rest of SetUp() are
        // kept too. The lambda writes into this fixture's own list, which logged() reads.
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        clock.install();
        // The tests compare translated texts literally, such as "Subject" or "Completed", so the
        // language is fixed before a widget is built.
        changeLanguage(LanguageTypes::english);
        AppStyle::init();
        EngagedParameters parameters;
        parameters.desktop({"tenant=calvix", "code=abc"});
        // The same parameters go to the engine and to the signer's process token, so both describe
        // one launch.
        AppEngine::instance().setEngagedParameters(parameters);
        SignerBean::instance().processToken.setEngaged(parameters);
        // The case and its page are loaded: the body lies between the bars.
        GlobalSigningState& board = GlobalSigningState::instance();
        board.processStatus = ProcessStateType::initialized;
        board.pageStatus = PageStateType::initialized;
    }
    void TearDown() override {
        // The hold is a static switch that would outlast the test that set it. Releasing it here
        // also covers a test that an ASSERT ended early.
        SigningBody::holdLoadingForTests(false);
        ServicesTest::TearDown();
    }
    static void changeLanguage(LanguageTypes language) {
        // The captured language lives in the lambda object, not in the coroutine's frame. That
        // temporary lasts until the end of this full expression, so the task has to finish inside
        // runTask().
        test::runTask([language]() -> QCoro::Task<> {
            auto change = LocaleService::instance().change(language);
            co_await std::move(change);
        }());
    }
    bool logged(const QString& text) const {
        // A plain substring search over everything logged since SetUp(). A match does not tell
        // when the line was written, so a text that an earlier step also logs proves nothing about
        // a later one.
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); });
    }
    static void shot(QWidget& widget, const QString& name) {
        // Pending layout and state changes are handled first, so the picture shows the widget as
        // it stands after the last step.
        QApplication::processEvents();
        widget.grab().save(test::testOutputDir("process_pages") + "/" + name + ".png");
    }
    // The close button of a panel's title row.
    static MyButton* closeButton(QWidget* panel) {
        // The search goes through all descendants and takes the first MyButton found. It depends
        // on the close button coming before any other MyButton in the panel's child order.
        const QList<MyButton*> buttons = panel->findChildren<MyButton*>();
        return buttons.isEmpty() ? nullptr : buttons.first();
    }
    // A document of the stack with its own fake viewer of `pages` pages, loaded.
    std::shared_ptr<VelmoraDocument> addDocument(const QString& name, bool pdf, bool rendered, int pages) {
        auto document = std::make_shared<VelmoraDocument>();
        // The index is the stack's size before the push, so it equals the document's position: the
        // first document gets 0, the second 1 and a key such as "1-contract.pdf". Tests add
        // placeholder.pdf first, which puts the documents under test at 1 and up.
        document->index = static_cast<int>(StackService::instance().documents.size());
        document->key = QString("%1-%2").arg(document->index).arg(name);
        document->fileName = name;
        document->isPdf = pdf;
        document->isRendered = rendered;
        auto viewer = std::make_shared<test::FakePdfViewerController>(
            PdfViewerParams{}, test::FakePdfViewerController::a4Pages(pages));
        viewer->load();
        document->vistraHandle = std::make_unique<VistraHandle>(document->key, viewer);
        // The stack and the caller share one object, so a test that later sets signedName,
        // isRendered or analysisFailure on it changes what the panels read.
        StackService::instance().documents.push_back(document);
        return document;
    }

    test::FakeClock clock;
    QStringList lines;
};

// A host that provides a signing controller and applies its newest state to one panel, as the page does.
template <class Panel>
class PanelHost : public QWidget {
public:
    explicit PanelHost(QSize size) : bloc(SignerBloc::create()) {
        // The panel type needs a default constructor and an applyState() that takes the
        // controller's state; the host uses nothing else of it.
        panel = new Panel;
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new BlocProviderBase(bloc, {}, panel));
        resize(size);
        // The shared layout values come from these fixed numbers, whatever size the host was
        // given.
        SigningConfVisible::instance().init(800, 1200);
        // The state is read when the lambda runs, not when it is made, so the panel gets the state
        // current at that moment.
        new StateApplier(
            bloc.get(), [this] { panel->applyState(*bloc->state()); }, this);
    }
    // A destructor's body runs before the members and the QWidget base are destroyed, so the
    // controller is closed while the panel still exists.
    ~PanelHost() override { bloc->close(); }
    std::shared_ptr<SignerBloc> bloc;
    Panel* panel;
};

CalvixActor actor(const QString& given, const QString& surname) {
    CalvixActor person;
    person.givenName = given;
    person.surName = surname;
    return person;
}

}  // namespace

TEST_F(ProcessPanelsTest, InfoCardShowsTheCaseOrTheBlankCaseAndTheStatusByItsLowerCaseText) {
    // Upper, mixed and lower case spellings each reach their own key, while an unknown status and
    // an empty one both fall back to the default key.
    const struct {
        QString status;
        QString key;
    } statuses[] = {{"DRAFT", "v3.info.status.draft"},      {"Sent", "v3.info.status.sent"},
                    {"void", "v3.info.status.void"},        {"COMPLETED", "v3.info.status.completed"},
                    {"ARCHIVED", "v3.info.status.default"}, {"", "v3.info.status.default"}};
    for (const auto& s : statuses)
        EXPECT_EQ(SigningInfo::statusKey(s.status), s.key) << s.status.toStdString();

    // Reduces the entries to their values in order, so one list comparison checks content, count
    // and order together. Labels are left out and are checked separately below.
    const auto values = [](const QList<SigningInfo::Entry>& entries) {
        QStringList list;
        for (const auto& entry : entries) list << entry.value;
        return list;
    };
    // The blank case: "-" for empty texts and for the missing owner, nothing for the empty lists.
    EXPECT_EQ(values(SigningInfo::entries(CalvixCase())),
              QStringList({"-", "", "-", "-", "", "", "-", "-", "Draft", "-"}));

    CalvixCase full;
    full.caseUuid = "c-42";
    full.name = "Lease";
    full.description = "Flat lease";
    full.note = "Sign by Friday";
    full.status = "COMPLETED";
    full.owner = actor("Anna", "Neri");
    full.documents.resize(2);
    full.documents[0].name = "lease.pdf";
    full.documents[1].name = "annex.pdf";
    Recipients recipients;
    recipients.signers.resize(2);
    recipients.signers[0].profile = actor("Mario", "Rossi");
    recipients.signers[1].profile = actor("Giulia", "Verdi");
    // The recipients are assigned as a whole after both signers are filled in; a later change to
    // the local object would not reach the case.
    full.recipients = recipients;
    const QList<SigningInfo::Entry> entries = SigningInfo::entries(full);
    // Lists are joined with ", " and names are given name then surname. Positions 6 and 7 keep
    // their "-" because nothing above fills them.
    EXPECT_EQ(values(entries),
              QStringList({"Lease", "lease.pdf, annex.pdf", "Flat lease", "Sign by Friday", "c-42",
                           "Mario Rossi, Giulia Verdi", "-", "-", "Completed", "Anna Neri"}));
    // Positions 0 and 9 are the first and last of the ten entries, so a shifted or shortened list
    // shows at one end.
    EXPECT_EQ(entries[0].labelKey, "v3.info.subject.label");
    EXPECT_EQ(entries[9].labelKey, "v3.info.owner.label");
}

TEST_F(ProcessPanelsTest, PanelsOpenOneAtATimeOnThePageAndTheirCloseButtonsHideThemAll) {
    CalvixCase loaded;
    loaded.caseUuid = "3f1c2a9e-7b41-4d2a-9a5e-0c6d8e1f2b3a";
    loaded.name = "Supply contract 2027";
    // The length matters: the ellipsis check further down needs a text that does not fit in two
    // lines of its element.
    loaded.description =
        "Supply of office furniture for the new premises, with delivery, assembly and the removal of the old "
        "furniture, under the framework agreement signed last year by both parties and its annexes";
    loaded.status = "SENT";
    loaded.owner = actor("Anna", "Neri");
    // The case is handed over before the page exists, so the card finds it when it is first shown.
    ProcessBean::instance().loaded(loaded);
    addDocument("placeholder.pdf", true, true, 1);
    addDocument("contract.pdf", true, true, 3);

    // The body is held, so the case loading does not start.
    SigningBody::holdLoadingForTests(true);
    SigningPage page;
    page.resize(1200, 800);
    page.show();
    ASSERT_NE(page.bloc(), nullptr);
    page.bloc()->add<OnShowingInfoEvent>();
    // Added events take effect while the event loop runs, which qWaitFor() keeps going for up to
    // 5000 ms. isVisibleTo() asks about the card relative to the page, not about the state of the
    // window itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.info()->card()->isVisibleTo(&page); }, 5000));
    const SigningConfVisible& layout = SigningConfVisible::instance();
    // The card sits 10 pixels in from the body's rounded top left corner and keeps a fixed size of
    // 600 by 400.
    EXPECT_EQ(page.info()->geometry(),
              QRect(qRound(layout.bodyLeft) + 10, qRound(layout.bodyTop) + 10, 600, 400));
    EXPECT_TRUE(logged("BLC.SGN.MODAL.INFO.SHOW: ModalStateType.loadingModalStateType.loaded"));
    // The elements follow the order of SigningInfo::entries(): 0 is the subject, 2 the
    // description, 3 the note, left empty here and so "-", and 8 the status.
    const QList<InfoElement*>& elements = page.info()->elements();
    EXPECT_EQ(elements[0]->label(), "Subject");
    EXPECT_EQ(elements[0]->value(), "Supply contract 2027");
    EXPECT_EQ(elements[3]->value(), "-");
    EXPECT_EQ(elements[8]->value(), "Sent for signing");
    EXPECT_EQ(elements[0]->width(), 285);
    // A long value takes two lines, the second cut with an ellipsis.
    const QStringList lines = elements[2]->valueLines();
    // This local list hides the fixture's member of the same name for the rest of the test;
    // logged() still searches the member. The ASSERT protects the access to lines[1].
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    shot(page, "panels_info_card");

    // Opening the thumbnails closes the card; the drawer hangs from the body's top right corner.
    page.bloc()->add<OnShowingThumbnailsEvent>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.thumbnails()->card()->isVisibleTo(&page); }, 5000));
    // Checked without a wait of its own: the card must already be gone by the time the drawer is
    // visible.
    EXPECT_FALSE(page.info()->card()->isVisibleTo(&page));
    // The left edge is counted back from the page's width of 1200: less bodyRight, the 10 pixel
    // margin and the drawer's 220. A bodyRight of 100 would give 870. The height loses 10 above
    // and 10 below.
    EXPECT_EQ(page.thumbnails()->geometry(),
              QRect(1200 - qRound(layout.bodyRight) - 10 - 220, qRound(layout.bodyTop) + 10, 220,
                    qRound(layout.rightHeight) - 20));
    shot(page, "panels_thumbnails");

    // The drawer's close button hides every panel.
    QTest::mouseClick(closeButton(page.thumbnails()->card()), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.thumbnails()->card()->isVisibleTo(&page); }, 5000));
    // Read after the drawer is hidden and used before another event is added, so the checks below
    // look at the state that this click led to.
    const SignerState& state = *page.bloc()->state();
    EXPECT_EQ(state.name(), std::string("ThumbnailsHiddenState"));
    EXPECT_EQ(state.infoStatus, ModalStateType::hidden);
    // The drawer's widget keeps its place over the body when its card is hidden, so it must let
    // mouse events through to what lies beneath.
    EXPECT_TRUE(page.thumbnails()->testAttribute(Qt::WA_TransparentForMouseEvents));

    // The card's close button too; its title follows the language.
    page.bloc()->add<OnChangeLanguages>(LanguageTypes::italiano);
    // Added after the language change, and the check below needs both handled: the card visible
    // and its label already Italian.
    page.bloc()->add<OnShowingInfoEvent>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.info()->card()->isVisibleTo(&page); }, 5000));
    EXPECT_EQ(page.info()->elements()[0]->label(), "Oggetto");
    shot(page, "panels_info_card_it");
    QTest::mouseClick(closeButton(page.info()->card()), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.info()->card()->isVisibleTo(&page); }, 5000));
    // Both close buttons hide all the panels, but the state's name tells which one was used:
    // ThumbnailsHiddenState earlier, InfoHiddenState here.
    EXPECT_EQ(page.bloc()->state()->name(), std::string("InfoHiddenState"));
}

TEST_F(ProcessPanelsTest, ThumbnailsListRenderedPdfsOnlyAndATapSelectsTheDocumentPage) {
    addDocument("placeholder.pdf", true, true, 1);
    auto contract = addDocument("contract.pdf", true, true, 3);
    // Stays off the list because it is not rendered, although it is a PDF; the spreadsheet after
    // it is rendered but not a PDF. With the placeholder at index 0 left out as well, two of the
    // five documents remain.
    addDocument("pending.pdf", true, false, 2);
    addDocument("table.xlsx", false, true, 1);
    auto annex = addDocument("annex.pdf", true, true, 1);
    // A signed name does not change the document's key, so its tile is still found under
    // "4-annex.pdf" below.
    annex->signedName = "annex-signed.pdf";

    PanelHost<SigningThumbnails> host(QSize(220, 700));
    host.show();
    host.bloc->add<OnShowingThumbnailsEvent>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.panel->tiles().size() == 2; }, 5000));
    const QList<ThumbnailTile*> tiles = host.panel->tiles();
    EXPECT_EQ(tiles[0]->docKey(), contract->key);
    EXPECT_EQ(tiles[1]->docKey(), annex->key);
    EXPECT_FALSE(tiles[0]->expanded());

    // Expanding a tile draws its pages as they come into view.
    QTest::mouseClick(tiles[0]->header(), Qt::LeftButton);
    // No wait is needed: mouseClick() delivers the events directly and the tile expands within
    // them. Only the page images arrive later.
    ASSERT_TRUE(tiles[0]->expanded());
    ASSERT_EQ(tiles[0]->pages().size(), 3);
    ThumbnailPage* first = tiles[0]->pages().first();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first->image().isNull(); }, 5000));
    shot(host, "panels_thumbnails_expanded");

    // A document that finishes rendering joins the list at the next panel state only.
    StackService::instance().get(2)->isRendered = true;
    host.bloc->add<DoRefreshCommand>();
    // That something does not happen cannot be waited for as a condition, so the refresh gets a
    // fixed 50 ms to act before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(host.panel->tiles().size(), 2);
    host.bloc->add<OnShowingThumbnailsEvent>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.panel->tiles().size() == 3; }, 5000));
    EXPECT_TRUE(host.panel->tiles()[0]->expanded()) << "a document still listed keeps its tile";
    // A document shown by a new viewer (signed and loaded again) gets a new tile with the new pages.
    const QString before = host.panel->tiles()[2]->listKey();
    // The newly rendered document has index 2 and took the middle place, so the annex is now tile
    // 2. The viewer is replaced inside the same handle: the document stays the same and only the
    // tile's list key changes.
    annex->vistraHandle->setViewer(std::make_shared<test::FakePdfViewerController>(
        PdfViewerParams{}, test::FakePdfViewerController::a4Pages(2)));
    host.bloc->add<OnShowingThumbnailsEvent>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.panel->tiles()[2]->listKey() != before; }, 5000));
    EXPECT_EQ(host.panel->tiles()[2]->listKey(), ThumbnailTile::listKeyOf(*annex));

    // A tap on a page sends the document and the page to the controller.
    // (Selecting another document waits on the program clock before it shows it.)
    QTest::mouseClick(host.panel->tiles()[0]->pages()[1], Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Each poll moves the fake clock 50 further, so the selection's wait runs out without
            // this test having to know its length.
            clock.advance(50);
            return logged("BLC.SGN.DOC.SELECT");
        },
        5000));
}

TEST_F(ProcessPanelsTest, ALongDocumentsThumbnailsAreAskedForAsTheyComeIntoView) {
    addDocument("placeholder.pdf", true, true, 1);
    addDocument("long.pdf", true, true, 60);
    PanelHost<SigningThumbnails> host(QSize(220, 700));
    host.show();
    host.bloc->add<OnShowingThumbnailsEvent>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.panel->tiles().size() == 1; }, 5000));
    ThumbnailTile* tile = host.panel->tiles().first();
    QTest::mouseClick(tile->header(), Qt::LeftButton);
    // Expanding creates a widget for each page at once; only the images wait until a page is in
    // view.
    ASSERT_EQ(tile->pages().size(), 60);
    // Painted once before the list's layout placed its pages (as the signing page does): every page
    // lies at the list's top then.
    for (ThumbnailPage* page : tile->pages()) page->grab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tile->pages().first()->image().isNull(); }, 5000));
    // Gives images still under way time to arrive, so that the count below is not low merely
    // because it was taken early.
    QTest::qWait(50);
    const auto drawn = [&] {
        // The list is taken once, because begin() and end() have to belong to the same list
        // object.
        const QList<ThumbnailPage*> pages = tile->pages();
        return std::count_if(pages.begin(), pages.end(),
                             [](ThumbnailPage* p) { return !p->image().isNull(); });
    };
    // The pages in the 700-pixel drawer, not the 60 pages of the list.
    EXPECT_LT(drawn(), 10);
    EXPECT_TRUE(tile->pages().last()->image().isNull());
}

TEST_F(ProcessPanelsTest, SignedRowsShowTheSignerAndVerdictAndAFailedAnalysisSaysWhy) {
    Cert cert;
    cert.serial = "1001";
    CertChain entry;
    // The serial number ties the data together: the signatures below carry "1001" too, which is
    // how a row comes to this signer's name.
    entry.serialNumber = "1001";
    entry.givenName = "Mario";
    entry.surName = "Rossi-Bianchi De Santis Della Valle";
    entry.status = "PASSED";
    entry.revocation = "GOOD";
    entry.validity = "VALID";
    entry.subjectSerialNumber = "TINIT-RSSMRA";
    cert.chain.push_back(entry);
    // Stored before the rows are built, since their names and results are checked right after
    // construction.
    DocumentsSignatures::instance().certs.push_back(cert);

    // An unverified signature gives "NV", a verified one with broken integrity "F", and "S" needs
    // both flags.
    const struct {
        bool verified;
        bool integrity;
        QString result;
    } verdicts[] = {{true, true, "S"}, {true, false, "F"}, {false, false, "NV"}};
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    QList<SignedItem*> rows;
    int taps = 0;
    for (const auto& v : verdicts) {
        DocumentSignature signature;
        signature.serial = "1001";
        signature.verification = SignatureVerification{v.verified, v.integrity};
        auto field = FieldBean::signed_("1-a.pdf", 1, "1-a.pdf-1", "Signature" + v.result, SignType::pades);
        // Fields are added in the same order as the rows, so fieldsCompleted.first() below is the
        // field of rows[0].
        FieldService::instance().fieldsCompleted << field;
        auto* row = new SignedItem(signature, field, 190, [&taps] { ++taps; });
        row->setFixedHeight(35);
        EXPECT_EQ(row->result(), v.result);
        // The whole name is expected although the row is only 190 wide: signerName() answers the
        // text before any shortening for display.
        EXPECT_EQ(row->signerName(), "Mario Rossi-Bianchi De Santis Della Valle");
        column->addWidget(row);
        rows << row;
    }
    // Serial, subject serial, subject name (none here) and the result.
    EXPECT_TRUE(logged("SIGNED.ITEM 1001|TINIT-RSSMRA|  |  S|"));
    column->addWidget(new SignedFailureItem(SignatureException("PDF.PASSWORD", "encrypted"), 190));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    // Selected: tinted with the border; hovered: tinted only; a tap runs the owner's action.
    FieldService::instance().selectField(*FieldService::instance().fieldsCompleted.first());
    // Checked right after selectField(), with no wait, so the row must follow the selection at
    // once.
    EXPECT_TRUE(rows[0]->selected());
    // From outside the row into it: the pointer may already rest where an earlier window left it.
    QTest::mouseMove(&host, QPoint(1, 1));
    QTest::mouseMove(rows[1]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows[1]->hovered(); }, 2000));
    // The rows share one counter, so a count of 1 also shows that selecting the first row and
    // hovering the second ran no action.
    QTest::mouseClick(rows[2], Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    shot(host, "panels_signed_rows");

    // Two codes have a reason of their own; any other code, here "PDF.OTHER", gets the general
    // sentence without one.
    const struct {
        QString code;
        QString text;
    } failures[] = {
        {"PDF.PASSWORD", "The signatures of this document could not be read: it is protected by a password."},
        {"PDF.READ", "The signatures of this document could not be read: the file is damaged or not a PDF."},
        {"PDF.OTHER", "The signatures of this document could not be read."}};
    for (const auto& f : failures)
        EXPECT_EQ(SignedFailureItem::text(SignatureException(f.code, "x")), f.text) << f.code.toStdString();
}

TEST_F(ProcessPanelsTest, SignedFieldsDrawerListsADocumentWhoseSignaturesCouldNotBeReadWithTheReason) {
    addDocument("placeholder.pdf", true, true, 1);
    auto locked = addDocument("locked.pdf", true, true, 1);
    // The failure is set on the document itself, before the drawer opens; no signature is added
    // for it.
    locked->analysisFailure = SignatureException("PDF.PASSWORD", "encrypted");
    auto plain = addDocument("plain.pdf", true, true, 1);
    plain->analysisFailure = SignatureException("PDF.READ", "damaged");

    PanelHost<SigningFieldSigned> host(QSize(220, 600));
    host.show();
    // Whatever the signer filter: nobody's signatures can be told apart in an unreadable document.
    for (const QString& signer : {QString(), QString("TIN-SOMEONE")}) {
        // Set before the event that opens the drawer, so the list is built with this filter: first
        // a null one, then a signer whom no signature here belongs to.
        SigningConfCommand::instance().signerSelected = signer;
        host.bloc->add<OnShowingFieldSignedEvent>();
        QWidget* list = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Fetched again at each poll, since the panel may have no list yet or may have
                // replaced it. The row waited for belongs to the document added last,
                // "signedFailure:2-plain.pdf".
                list = host.panel->list();
                return list && list->findChild<QWidget*>("signedFailure:" + plain->key);
            },
            5000))
            << signer.toStdString();
        // Looked up by type and object name together, without another wait, as both failure rows
        // belong to the same list.
        const auto* row = list->findChild<SignedFailureItem*>("signedFailure:" + locked->key);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->findChild<QLabel*>("SignedFailureText")->text(),
                  "The signatures of this document could not be read: it is protected by a password.");
        host.bloc->add<DoHideFieldSignedEvent>();
        // The drawer must be hidden before the next round, or that round could pass on the list
        // left by this one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !host.panel->isVisible(); }, 5000));
    }
    // The filter is still "TIN-SOMEONE" here, so the picture shows the drawer with a signer
    // selected.
    host.bloc->add<OnShowingFieldSignedEvent>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.panel->isVisible(); }, 5000));
    shot(host, "panels_signed_drawer_unreadable");
}
