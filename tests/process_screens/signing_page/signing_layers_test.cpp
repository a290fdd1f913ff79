// The signing page's frame and body layers, offscreen: command entries and popups send their events to
// the controller above them only when they may, the bars follow the command and layout models, the field
// drawers list and filter the documents' fields, the body borrows the selected viewer and starts the
// loading once, and the placement layer trails the pointer and hands the press over. Images under
// build/test-output/process_pages/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QTest>

#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "model/documents/process/vistra_handle.h"
#include "model/process_case/process_bean.h"
#include "model/process_case/signing_conf_visible.h"
#include "model/signer/process/signer_bean.h"
#include "process/command_bar/signing_conf_command.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_bloc_singleton.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_bean.h"
#include "process/fields/field_service.h"
#include "process_screens/signing_page/command_row.h"
#include "process_screens/signing_page/signing_bars.h"
#include "process_screens/signing_page/signing_body.h"
#include "process_screens/signing_page/signing_field_lists.h"
#include "signatures/analysis/process/documents_signatures.h"
#include "support/fake_clock.h"
#include "support/fake_pdf_viewer_controller.h"
#include "support/service_reset.h"
#include "support/test_env.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/widgets/bloc_provider.h"
#include "viewkit/widgets/custom_pop_menu.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_text.h"

using namespace velmora;
using namespace velmora::process;

namespace {

// A controller whose handlers only record the events they get.
class LayerRecordingBloc : public SignerBloc {
public:
    // Feeds the controller's event list through three recorders, one for each number of event
    // fields. Each of them drops the group, types and field names and leaves a record call, so an
    // event added to the list is recorded here without further work. The macros are undefined
    // right after use to keep them out of the rest of the file.
    LayerRecordingBloc() {
#define VELMORA_RECORD0(Name, group) record<Name>();
#define VELMORA_RECORD1(Name, group, T, f) record<Name>();
#define VELMORA_RECORD2(Name, group, T1, f1, T2, f2) record<Name>();
        VELMORA_SIGNER_EVENTS(VELMORA_RECORD0, VELMORA_RECORD1, VELMORA_RECORD2)
#undef VELMORA_RECORD0
#undef VELMORA_RECORD1
#undef VELMORA_RECORD2
    }
    // Names come in order of arrival. Dereferencing inside typeid gives the event's dynamic type;
    // typeid on the pointer itself would give the same type for every event.
    QStringList names() const {
        QStringList all;
        for (const auto& e : events) all << signerEventName(std::type_index(typeid(*e)));
        return all;
    }
    // Searches from the newest event backwards, so an older event of the same type is passed over.
    // The result is null when no event of that type was recorded, which is why the tests assert on
    // it before they read its fields.
    template <class E>
    std::shared_ptr<const E> last() const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (auto found = std::dynamic_pointer_cast<const E>(*it)) return found;
        return nullptr;
    }
    // Holds the sent objects themselves and not copies, so a test can compare pointers to prove
    // that an entry sent its own event. It grows until a test clears it, so tests clear it just
    // before the action they measure.
    std::vector<std::shared_ptr<const SignerEvent>> events;

private:
    // Registers a handler for one event type. The handler is a coroutine because the controller
    // expects a task, but it awaits nothing: it stores the event and ends, and no real signing
    // work follows. State that a real handler would change must therefore be changed by the test.
    template <class E>
    void record() {
        on<E>([this](std::shared_ptr<const E> event) -> QCoro::Task<> {
            events.push_back(event);
            co_return;
        });
    }
};

// A viewer whose widget is a plain box.
class WidgetViewer : public test::FakePdfViewerController {
public:
    // The box starts without a parent, so until a body borrows it only this object owns it.
    WidgetViewer() : _widget(new QWidget) { _widget->setObjectName("viewerWidget"); }
    // Deletes the widget whatever its parent is at that time. A body must have given it back
    // before dying, since Qt deletes children with their parent and the widget would then be
    // deleted twice.
    ~WidgetViewer() override { delete _widget; }
    QWidget* widget() override { return _widget; }

private:
    QWidget* _widget;
};

// Gives each test an offscreen window of 1200 by 800 with a recording controller above the layers.
// The page's models are singletons, so tests set them directly, call applyState on a layer and
// then look at its widgets and at the recorded events.
class SigningLayersTest : public test::ServicesTest {
protected:
    // The services are reset and the clock is replaced first, then language, style and parameters
    // are set, and only then are the controller and widgets built, so nothing is created against
    // leftover state.
    void SetUp() override {
        ServicesTest::SetUp();
        clock.install();
        // Runs the asynchronous language change to its end, because later checks compare visible
        // texts with English ones.
        test::runTask([]() -> QCoro::Task<> {
            auto change = LocaleService::instance().change(LanguageTypes::english);
            co_await std::move(change);
        }());
        AppStyle::init();
        EngagedParameters parameters;
        parameters.desktop({"tenant=calvix", "code=abc"});
        // The same parameters go to the engine and to the signer's token, so both describe one
        // engaged process.
        AppEngine::instance().setEngagedParameters(parameters);
        SignerBean::instance().processToken.setEngaged(parameters);
        SignerBean::instance().settings.language = LanguageTypes::english;
        bloc = SignerBloc::create<LayerRecordingBloc>();
        host = std::make_unique<QWidget>();
        host->resize(1200, 800);
        // The host is the provider's parent and deletes it, together with the layers mounted
        // inside it.
        provider = new BlocProviderBase(bloc, {}, new QWidget, host.get());
        provider->setGeometry(host->rect());
    }
    // The widgets go first, while the controller still exists, so no layer is left with a closed
    // controller above it. The services are reset last, after everything that reads them has gone.
    void TearDown() override {
        host.reset();
        bloc->close();
        ServicesTest::TearDown();
    }
    // A layer inside the provider, so that its controls find the recording controller.
    template <class W>
    W* mount(QRect at) {
        // The provider's child becomes the parent, so Qt deletes the layer with the host unless a
        // test deletes it earlier. A layer mounted before showHost appears with the host; one
        // added to a visible parent stays hidden until it is shown itself.
        auto* layer = new W(provider->child());
        layer->setGeometry(at);
        return layer;
    }
    // Handles the pending events after showing, so that the layers have had their show and layout
    // events before a test clicks or checks visibility.
    void showHost() {
        host->show();
        QApplication::processEvents();
    }
    // Lets pending layout and paint work finish before grabbing the widget. The tests compare no
    // pixels; the images are there to be looked at.
    static QString shot(QWidget& widget, const QString& name) {
        QApplication::processEvents();
        const QString path = test::testOutputDir("process_pages") + "/" + name + ".png";
        widget.grab().save(path);
        return path;
    }
    // The page ready with the default brand: header, command bar, both side bars and footer.
    static void pageReady(double width = 1200) {
        // Both statuses are set before the layout and command models are initialised. Calling this
        // again recomputes both models from the current singletons, which the bars test uses after
        // it changes the palette's collapsed flag.
        GlobalSigningState& board = GlobalSigningState::instance();
        board.processStatus = ProcessStateType::initialized;
        board.pageStatus = PageStateType::initialized;
        SigningConfVisible::instance().init(800, width);
        SigningConfCommand::instance().init();
    }
    // Placeholder, then documents "A" and "B".
    static void twoDocuments() {
        // Appends to the shared stack, so the fixed positions used below hold only if the stack
        // was empty: 0 is the placeholder, 1 is "A" and 2 is "B".
        auto& stack = StackService::instance().documents;
        stack.push_back(std::make_shared<VelmoraDocument>());
        for (const char* key : {"A", "B"}) {
            auto document = std::make_shared<VelmoraDocument>();
            document->key = key;
            document->fileName = QString(key) + ".pdf";
            stack.push_back(document);
        }
        for (int i = 0; i < 3; ++i) stack[i]->setIndex(i);
        // The keys are written again once the indexes are set, so the tests can count on "A" and
        // "B" whatever setIndex does to the document.
        StackService::instance().documents[1]->key = "A";
        StackService::instance().documents[2]->key = "B";
    }
    // Adds an unsigned field straight to the service's list, without going through the controller.
    // Its name joins document and page, as in "A-3", so two fields on one page of a document would
    // share a name.
    static std::shared_ptr<FieldBean> toSign(const QString& doc, FieldType type, SignType signType,
                                             FieldMandatory mandatory, int page) {
        // The number follows the length of the whole list and not of one document: with two fields
        // already present the next one gets 3, even if it belongs to another document.
        auto field = FieldBean::todo(doc, int(FieldService::instance().fieldsToSign.size()) + 1, mandatory,
                                     doc + "-" + QString::number(page));
        field->type = type;
        field->signType = signType;
        field->setFieldAppearance(PdfFieldAppearance::todo(page, 10, 10, 100, 40));
        FieldService::instance().fieldsToSign << field;
        return field;
    }
    // Builds a completed field and the certificate behind it, joined by the certificate's serial:
    // "Ada2" gives "Ada2-serial" in both the certificate and the signature. The subject is kept
    // apart from the name because the drawer filters by it, so two certificates with the same
    // subject count as one signer. Call rebuildSignerFieldsKeys after adding fields this way.
    static std::shared_ptr<FieldBean> signedBy(const QString& doc, const QString& name,
                                               const QString& subject) {
        Cert cert;
        cert.serial = name + "-serial";
        CertChain entry;
        entry.serialNumber = cert.serial;
        entry.subjectSerialNumber = subject;
        entry.givenName = name;
        entry.surName = "Rossi";
        cert.chain.push_back(entry);
        DocumentsSignatures::instance().certs.push_back(cert);
        auto field = FieldBean::signed_(doc, 1, doc + "-1", name, SignType::pades);
        DocumentSignature signature;
        signature.name = name;
        signature.serial = cert.serial;
        field->signature = signature;
        FieldService::instance().fieldsCompleted << field;
        return field;
    }
    // Reads the shown documents back from widget names. The 13 characters cut off are the length
    // of "documentTile:", so "documentTile:A" gives "A"; a changed prefix needs a changed number.
    // A null list gives no keys.
    static QStringList tileKeys(QWidget* list) {
        QStringList keys;
        if (!list) return keys;
        for (QWidget* w : list->findChildren<QWidget*>())
            if (w->objectName().startsWith("documentTile:")) keys << w->objectName().mid(13);
        return keys;
    }
    // Works like tileKeys with a prefix of the caller's choice, and returns the rows of all
    // documents as one flat list. The tests compare its order as well as its content.
    static QStringList rowKeys(QWidget* list, const QString& prefix) {
        QStringList keys;
        if (!list) return keys;
        for (QWidget* w : list->findChildren<QWidget*>())
            if (w->objectName().startsWith(prefix)) keys << w->objectName().mid(prefix.size());
        return keys;
    }
    // The cast is unchecked and holds because SetUp creates the controller as a
    // LayerRecordingBloc.
    LayerRecordingBloc& recorded() { return static_cast<LayerRecordingBloc&>(*bloc); }
    // Clicks the middle of the widget and then handles pending events, so the recorded events can
    // be read on return. The assertion on a null widget leaves only this helper: the test is
    // marked as failed but runs on.
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QApplication::processEvents();
    }

    test::FakeClock clock;
    std::shared_ptr<SignerBloc> bloc;
    std::unique_ptr<QWidget> host;
    // Owned by the host, so this pointer is no longer valid once TearDown has reset the host.
    BlocProviderBase* provider = nullptr;
};

}  // namespace

// Each case makes a row with one entry, taps it and then applies its list twice more to count how
// often the views are made.
TEST_F(SigningLayersTest, CommandEntriesSendTheirEventOnlyWhenEnabledAndRedrawOnlyWhenTheirLookChanges) {
    struct Case {
        const char* name;
        CommandItemType type;
        bool enabled;
        bool withEvent;
        CommandStyle style;
        // The last two fields are the expected results. Tapping sends only with both an event and
        // the enabled flag. A disabled command entry also loses its icon, while a disabled side
        // entry keeps it.
        bool sends;
        bool iconShown;
    };
    const Case cases[] = {
        {"enabled item", CommandItemType::item, true, true, CommandStyle::command, true, true},
        {"disabled item", CommandItemType::item, false, true, CommandStyle::command, false, false},
        {"item without event", CommandItemType::item, true, false, CommandStyle::command, false, true},
        {"side icon", CommandItemType::item, true, true, CommandStyle::side, true, true},
        {"disabled side icon", CommandItemType::item, false, true, CommandStyle::side, false, true},
        {"icon button", CommandItemType::buttoms, true, true, CommandStyle::command, true, true},
    };
    showHost();
    for (const Case& c : cases) {
        recorded().events.clear();
        auto* row = new CommandRow(Qt::Horizontal, c.style, provider->child());
        row->setGeometry(0, 0, 400, 40);
        // The host is already visible here, so a new child stays hidden until it is shown
        // explicitly.
        row->show();
        CommandItem item;
        item.type = c.type;
        item.enabled = c.enabled;
        item.icon = IconGlyph{IconGlyph::Font::materialIcons, 0xE3C9, IconGlyph::Variant::regular};
        item.plainText = "Complete";
        if (c.withEvent) item.event = std::make_shared<const DoComplete>();
        row->setItems({item});
        QApplication::processEvents();
        click(row->itemView(0));
        EXPECT_EQ(recorded().names(), c.sends ? QStringList{"DoComplete"} : QStringList{}) << c.name;
        EXPECT_EQ(row->itemView(0)->findChild<MyIcon*>() != nullptr, c.iconShown) << c.name;
        // The same look again only takes the new list; another look makes the views again.
        const int builds = row->builds();
        row->setItems({item});
        EXPECT_EQ(row->builds(), builds) << c.name;
        // Flipping the enabled flag changes the look in either direction, so exactly one more
        // build is expected for enabled and disabled cases alike.
        item.enabled = !item.enabled;
        row->setItems({item});
        EXPECT_EQ(row->builds(), builds + 1) << c.name;
        // Every case places its row at the same spot, so the old one must go before the next is
        // made.
        delete row;
    }
}

// The widths 900 and 901 pin the limit: the title needs more than 900. The other cases pin the
// order of the texts: the description, then the name if that is empty, then a translated text if
// both are.
TEST_F(SigningLayersTest, CommandBarShowsTheCaseTitleOnlyOnWideWindows) {
    struct Case {
        double width;
        QString description;
        QString name;
        bool shown;
        QString title;
    };
    const QString empty = LocaleService::translate("v3.info.case.name.empty");
    const Case cases[] = {{900, "Contract", "C-1", false, ""},
                          {901, "Contract", "C-1", true, "Contract"},
                          {1200, "", "C-1", true, "C-1"},
                          {1200, "", "", true, empty}};
    auto* bar = mount<SigningCommand>(QRect(0, 30, 1200, 40));
    showHost();
    for (const Case& c : cases) {
        CalvixCase loaded;
        loaded.description = c.description;
        loaded.name = c.name;
        ProcessBean::instance().calvixCase = loaded;
        pageReady(c.width);
        bar->applyState();
        // isVisible is also false while a parent is hidden, so the host has to be shown before
        // this loop for the check to mean anything.
        EXPECT_EQ(bar->title()->isVisible(), c.shown) << c.width;
        if (c.shown) {
            EXPECT_EQ(bar->title()->text(), c.title) << c.width;
        }
    }
    // The case lives in a singleton, so it is taken out again once the test has finished with it.
    ProcessBean::instance().calvixCase.reset();
}

TEST_F(SigningLayersTest, BarsDrawTheCommandModelAndSendTheirEntriesEvents) {
    twoDocuments();
    CalvixCase loaded;
    loaded.name = "Lease 2026";
    ProcessBean::instance().calvixCase = loaded;
    // Set before pageReady, so that the models are initialised with editable fields already
    // allowed.
    SignerBean::instance().processConf.editableFields = true;
    pageReady();
    // A reference to the shared layout, so its sizes change when pageReady runs again. The
    // geometries computed from it below are plain numbers and have to be set anew.
    const SigningConfVisible& layout = SigningConfVisible::instance();
    auto* header = mount<SigningHeader>(QRect(0, 0, 1200, int(layout.headerHeight)));
    auto* command = mount<SigningCommand>(QRect(0, 30, 1200, 40));
    auto* palette = mount<SigningLeftFields>(QRect(0, 70, int(layout.leftWidth), int(layout.leftHeight)));
    auto* right = mount<SigningRight>(QRect(1140, 70, 60, int(layout.rightHeight)));
    auto* bottom = mount<SigningBottom>(QRect(0, 770, 1200, 30));
    for (auto refresh : std::initializer_list<std::function<void()>>{
             [&] { header->applyState(); }, [&] { command->applyState(); }, [&] { palette->applyState(); },
             [&] { right->applyState(); }, [&] { bottom->applyState(); }})
        refresh();
    showHost();
    const SigningConfCommand& model = SigningConfCommand::instance();
    EXPECT_EQ(command->start()->items().size(), model.commandStart.size());
    EXPECT_EQ(right->panels()->items().size(), model.rightPanels.size());
    EXPECT_EQ(right->navigation()->items().size(), model.rightNavigation.size());
    // Collapsed palette: icons above, the plain list below.
    EXPECT_EQ(palette->upper()->items().size(), model.paletteCollapsed.size());
    EXPECT_EQ(palette->lower()->items().size(), model.leftPlain.size());
    EXPECT_EQ(header->languageLabel()->text(), "English");
    EXPECT_EQ(bottom->text()->text(), LocaleService::translate("v3.footer.left.text"));
    shot(*host, "signing_bars_collapsed");

    // Each right-column entry: the panels and navigation send their events, the counters and the
    // folder nothing.
    for (CommandRow* row : {right->panels(), right->navigation()}) {
        for (int i = 0; i < row->items().size(); ++i) {
            // A copy, so the entry can still be compared after the tap even if the row has
            // received a new list meanwhile.
            const CommandItem item = row->items()[i];
            if (item.type == CommandItemType::divider) continue;
            recorded().events.clear();
            click(row->itemView(i));
            // The entry's own sendsOnTap rule decides the expected count, and the exact size also
            // catches an entry that sends twice.
            ASSERT_EQ(recorded().events.size(), item.sendsOnTap() ? 1u : 0u) << i;
            if (item.sendsOnTap()) {
                // Compares pointers: the controller must receive the very event object held by the
                // entry, not an equal one.
                EXPECT_EQ(recorded().events.front(), item.event);
            }
        }
    }
    // The collapsed palette's toggle lives in the expanded palette: expand it by the model and collapse
    // it by its own entry.
    SigningConfVisible::instance().leftCollapsed = false;
    // Initialises the models again with the flag switched off; the new width and entries are then
    // given to the palette by hand in the next two lines.
    pageReady();
    palette->setGeometry(0, 70, int(SigningConfVisible::instance().leftWidth), int(layout.leftHeight));
    palette->applyState();
    EXPECT_EQ(palette->upper()->items().size(), model.paletteExpanded.size());
    recorded().events.clear();
    // The toggle is the last entry of the lower list, so an entry added after it would break this
    // index.
    const int toggle = int(palette->lower()->items().size()) - 1;
    click(palette->lower()->itemView(toggle));
    ASSERT_NE(recorded().last<OnLeftPanelCollapseEvent>(), nullptr);
    // The event carries the wanted state and not the current one: tapping in the expanded palette
    // asks for collapsed. The recorder changes no model, so the palette is still expanded in the
    // image below.
    EXPECT_TRUE(recorded().last<OnLeftPanelCollapseEvent>()->collapsed);
    shot(*host, "signing_bars_expanded");
    // A progress state that changes nothing makes no entry view again.
    const int builds = command->start()->builds() + right->panels()->builds() + right->navigation()->builds();
    // Makes the command model anew with the same content. The bars must compare looks and not
    // notice a mere renewal, so the sum of the three build counters has to stay the same.
    SigningConfCommand::instance().init();
    command->applyState();
    right->applyState();
    EXPECT_EQ(command->start()->builds() + right->panels()->builds() + right->navigation()->builds(), builds);
    ProcessBean::instance().calvixCase.reset();
}

TEST_F(SigningLayersTest, LanguagePopupMarksTheCurrentLanguageAndSendsTheChosenOne) {
    pageReady();
    auto* header = mount<SigningHeader>(QRect(0, 0, 1200, 30));
    header->applyState();
    showHost();
    MyCustomPopupMenu* popup = header->languages()->menu();
    click(popup->button());
    ASSERT_TRUE(popup->isOpen());
    // Searches the popup's current entries on every call instead of keeping pointers, since the
    // popup is closed and opened again between the choices.
    const auto entry = [&](const QString& value) -> QWidget* {
        for (QWidget* e : popup->entries())
            if (e->property("popupValue").toString() == value) return e;
        return nullptr;
    };
    ASSERT_TRUE(entry("en") && entry("it"));
    // The text colour is the mark of the current language: English must have it and Italian must
    // not.
    EXPECT_EQ(entry("en")->findChild<MyText*>()->palette().color(QPalette::WindowText), QColor(0xFF1E8B3C));
    EXPECT_NE(entry("it")->findChild<MyText*>()->palette().color(QPalette::WindowText), QColor(0xFF1E8B3C));
    shot(*host, "signing_header_languages");
    // The current language still sends its event; every choice closes the popup.
    for (const auto& [value, language] :
         {std::pair{"en", LanguageTypes::english}, std::pair{"it", LanguageTypes::italiano}}) {
        // The popup is still open from above on the first pass; the first choice closes it, so the
        // second pass has to open it again.
        if (!popup->isOpen()) click(popup->button());
        recorded().events.clear();
        click(entry(value));
        EXPECT_FALSE(popup->isOpen()) << value;
        ASSERT_NE(recorded().last<OnChangeLanguages>(), nullptr) << value;
        EXPECT_EQ(recorded().last<OnChangeLanguages>()->language, language) << value;
    }
}

// Four fields are added but at most three are listed, because the one with the cmd sign type must
// not appear under any filter.
TEST_F(SigningLayersTest, FieldsToSignDrawerFiltersByTypeAndLeavesCommandFieldsOut) {
    twoDocuments();
    const auto aSign = toSign("A", FieldType::sign, SignType::pades, FieldMandatory::mandatory, 3);
    toSign("A", FieldType::sign, SignType::cmd, FieldMandatory::mandatory, 1);
    const auto aDate = toSign("A", FieldType::date, SignType::pades, FieldMandatory::optional, 2);
    const auto bSign = toSign("B", FieldType::sign, SignType::cades, FieldMandatory::optional, 3);
    // The signer's two names are what an unsigned signature field shows, checked below as "Giulia
    // Verdi".
    SignerBean::instance().givenName = "Giulia";
    SignerBean::instance().surname = "Verdi";
    pageReady();
    GlobalSigningState::instance().setPanel(SigningPanel::fieldSigning, ModalStateType::loaded);
    auto* drawer = mount<SigningFieldSigning>(QRect(900, 80, 220, 500));
    showHost();
    struct Case {
        FieldType filter;
        QStringList documents;
        QStringList rows;
    };
    // Without a filter the rows follow the order of adding within a document and not the page: the
    // signature on page 3 comes before the date on page 2. The date filter leaves only "A", since
    // a document without a matching field loses its tile too, and the stamp filter leaves nothing.
    const Case cases[] = {{FieldType::empty, {"A", "B"}, {aSign->key, aDate->key, bSign->key}},
                          {FieldType::date, {"A"}, {aDate->key}},
                          {FieldType::stamp, {}, {}}};
    for (const Case& c : cases) {
        SigningConfCommand::instance().fieldTypeSelected = c.filter;
        drawer->applyState(LanguageState());
        EXPECT_TRUE(drawer->isVisible());
        EXPECT_EQ(tileKeys(drawer->list()), c.documents) << int(c.filter);
        EXPECT_EQ(rowKeys(drawer->list(), "fieldRow:"), c.rows) << int(c.filter);
    }
    // Back to no filter, because the steps below need the rows of both documents.
    SigningConfCommand::instance().fieldTypeSelected = FieldType::empty;
    drawer->applyState(LanguageState());
    // Page lines and names; a tap on a row selects its field.
    EXPECT_EQ(FieldList::pageLine(*aSign), "* Pag. 3");
    // The star marks a mandatory field, so this optional one on the same page number has none.
    EXPECT_EQ(FieldList::pageLine(*bSign), "Pag. 3");
    EXPECT_EQ(FieldList::nameOf(*aSign), "Giulia Verdi");
    // A confirmation and a selection show in the rows as they stand: the row the keyboard is on stays.
    QWidget* row = drawer->list()->findChild<QWidget*>("fieldRow:" + aSign->key);
    // Gives the row the keyboard focus before the state changes. If the drawer made its rows anew,
    // the focus would be lost, which the checks on the build count, the pointer and the focus
    // would show.
    row->setFocus(Qt::TabFocusReason);
    const int builds = drawer->builds();
    aSign->confirmed = true;
    FieldService::instance().selectedToSignKey = aSign->key;
    drawer->applyState(LanguageState());
    EXPECT_EQ(drawer->builds(), builds);
    ASSERT_EQ(drawer->list()->findChild<QWidget*>("fieldRow:" + aSign->key), row);
    EXPECT_TRUE(row->hasFocus());
    recorded().events.clear();
    click(row);
    ASSERT_NE(recorded().last<OnFieldAddedSelectEvent>(), nullptr);
    EXPECT_EQ(recorded().last<OnFieldAddedSelectEvent>()->fieldKey, aSign->key);
    // Return on the focused row leads to its field as the tap does; Down goes to the next row of a field
    // (the date field gives an empty row).
    recorded().events.clear();
    // Focus is set again so that the key press does not depend on where the click left it.
    row->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row, Qt::Key_Return);
    ASSERT_NE(recorded().last<OnFieldAddedSelectEvent>(), nullptr);
    EXPECT_EQ(recorded().last<OnFieldAddedSelectEvent>()->fieldKey, aSign->key);
    QTest::keyClick(row, Qt::Key_Down);
    // Starting from the signature in "A", Down passes over the date field and crosses into the
    // next document, landing on the signature in "B".
    EXPECT_EQ(QApplication::focusWidget(), drawer->list()->findChild<QWidget*>("fieldRow:" + bSign->key));
    shot(*drawer, "drawer_fields_to_sign");
    // The filter popup offers all, a separator and the four types; the close button hides the drawer.
    EXPECT_EQ(drawer->filter()->items().size(), 6);
    recorded().events.clear();
    click(drawer->findChild<QWidget*>("TitleModalClose"));
    EXPECT_EQ(recorded().names(), QStringList{"DoHideFieldSigningEvent"});
    // The close button only sends its event, and the recorder does not act on it, so the test sets
    // the hidden state itself to see the drawer follow.
    GlobalSigningState::instance().setPanel(SigningPanel::fieldSigning, ModalStateType::hidden);
    drawer->applyState(LanguageState());
    EXPECT_FALSE(drawer->isVisible());
}

// Three completed fields belong to two signers: "Ada" and "Ada2" have different certificates but
// the same subject, while "Bea" has her own.
TEST_F(SigningLayersTest, SignedFieldsDrawerFiltersBySignerAndDisablesItsFilterWithoutSigners) {
    twoDocuments();
    pageReady();
    GlobalSigningState::instance().setPanel(SigningPanel::fieldSigned, ModalStateType::loaded);
    auto* drawer = mount<SigningFieldSigned>(QRect(900, 80, 220, 500));
    showHost();
    // No signature: only "all" and the separator, the filter disabled, the download icon grey.
    drawer->applyState(LanguageState());
    EXPECT_FALSE(drawer->filter()->enabled());
    EXPECT_EQ(drawer->filter()->items().size(), 2);
    EXPECT_TRUE(tileKeys(drawer->list()).isEmpty());
    const auto ada = signedBy("A", "Ada", "TIN-ADA");
    const auto bea = signedBy("A", "Bea", "TIN-BEA");
    const auto bAda = signedBy("B", "Ada2", "TIN-ADA");
    // The fields were pushed straight into the service's list, so the keys that group them by
    // signer have to be rebuilt before the drawer is refreshed.
    FieldService::instance().rebuildSignerFieldsKeys();
    struct Case {
        QString signer;
        QStringList documents;
        QStringList rows;
    };
    // An empty signer shows everything. "TIN-BEA" leaves one row and drops the tile of "B". An
    // unknown signer empties the list, yet the filter stays enabled, because that depends on there
    // being signers and not on there being matches.
    const Case cases[] = {{"", {"A", "B"}, {ada->key, bea->key, bAda->key}},
                          {"TIN-BEA", {"A"}, {bea->key}},
                          {"TIN-NOBODY", {}, {}}};
    for (const Case& c : cases) {
        SigningConfCommand::instance().signerSelected = c.signer;
        drawer->applyState(LanguageState());
        EXPECT_TRUE(drawer->filter()->enabled());
        EXPECT_EQ(tileKeys(drawer->list()), c.documents) << c.signer.toStdString();
        EXPECT_EQ(rowKeys(drawer->list(), "signedRow:"), c.rows) << c.signer.toStdString();
    }
    SigningConfCommand::instance().signerSelected.clear();
    drawer->applyState(LanguageState());
    recorded().events.clear();
    click(drawer->list()->findChild<QWidget*>("signedRow:" + bea->key));
    ASSERT_NE(recorded().last<OnFieldSignedSelectEvent>(), nullptr);
    EXPECT_EQ(recorded().last<OnFieldSignedSelectEvent>()->fieldKey, bea->key);
    // Choosing a signer in the popup sends its serial.
    click(drawer->filter()->menu()->button());
    // Cleared after the popup is opened, so that only the choice itself is recorded.
    recorded().events.clear();
    // Found by subject and not by name, as both Ada certificates share one value. If no entry
    // matches, the pointer stays null and click reports the failure.
    QWidget* ada2 = nullptr;
    for (QWidget* e : drawer->filter()->menu()->entries())
        if (e->property("popupValue").toString() == "TIN-ADA") ada2 = e;
    click(ada2);
    ASSERT_NE(recorded().last<OnSignerSelectEvent>(), nullptr);
    EXPECT_EQ(recorded().last<OnSignerSelectEvent>()->signerKey, "TIN-ADA");
    shot(*drawer, "drawer_signed_fields");
    // A state that changes nothing makes no row again.
    const int builds = drawer->builds();
    drawer->applyState(LanguageState());
    EXPECT_EQ(drawer->builds(), builds);
}

// Only document "A" gets a viewer. The handle and the test share it, so the widget is still there
// for the checks after the body has been deleted.
TEST_F(SigningLayersTest, BodyShowsTheSelectedViewerAndStartsTheLoadingOnce) {
    twoDocuments();
    auto viewer = std::make_shared<WidgetViewer>();
    QWidget* viewerWidget = viewer->widget();
    StackService::instance().documents[1]->vistraHandle = std::make_unique<VistraHandle>("A", viewer);
    auto* body = mount<SigningBody>(QRect(60, 70, 1080, 700));
    showHost();
    // The body's event may arrive on a later turn of the event loop, so the test waits up to two
    // seconds for it instead of expecting it right after the show.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !recorded().events.empty(); }, 2000));
    EXPECT_EQ(recorded().names(), QStringList{"OnInitProcessEvent"});
    struct Case {
        int selected;
        QWidget* shown;
    };
    // The placeholder and a document without viewer show nothing.
    const Case cases[] = {{0, nullptr}, {1, viewerWidget}, {2, nullptr}, {1, viewerWidget}};
    // The selection goes from the placeholder to "A", to "B" and back to "A". The last step proves
    // that a widget let go for a document without viewer can be borrowed again.
    for (const Case& c : cases) {
        StackService::instance().selectedIndex = c.selected;
        body->showSelected();
        EXPECT_EQ(body->shown(), c.shown) << c.selected;
        if (c.shown) {
            // Borrowing means that the body becomes the widget's parent and stretches it over its
            // whole area, placed at its own origin and not at the body's position on the page.
            EXPECT_EQ(viewerWidget->parentWidget(), body);
            EXPECT_EQ(viewerWidget->geometry(), QRect(0, 0, 1080, 700));
        }
    }
    // Hiding and showing again gives the body a second show event, which must not start the
    // loading a second time.
    body->hide();
    body->show();
    QApplication::processEvents();
    EXPECT_EQ(recorded().names(), QStringList{"OnInitProcessEvent"}) << "sent once";
    // The viewer goes back to its owner with the body.
    delete body;
    // A widget still parented to the body would have been deleted with it. Having no parent shows
    // that the body released it first, which the viewer needs because it deletes the widget
    // itself.
    EXPECT_EQ(viewerWidget->parentWidget(), nullptr);
}

TEST_F(SigningLayersTest, PlacementLayerTrailsThePointerAndHandsThePressOver) {
    twoDocuments();
    FieldService& fields = FieldService::instance();
    auto* hover = mount<SigningBodyHover>(QRect(60, 70, 1080, 700));
    showHost();
    // With no field being added, the layer has to stay hidden, or it would lie over the body and
    // take its mouse input.
    hover->applyState();
    EXPECT_FALSE(hover->isVisible()) << "nothing is being placed";
    auto field = FieldBean::adding("A", 1, "A-1");
    // The negative position lies outside the layer, so the field has no visible place before the
    // first pointer move.
    field->setFieldAppearance(PdfFieldAppearance::adding(1, -400, -400));
    auto* view = new QWidget;
    view->resize(120, 50);
    // The field, its view, the progress flag and the kind are all set before applyState, so the
    // layer sees a complete placement and not a half-started one.
    fields.addingField = field;
    fields.addingPage = view;
    fields.addingInProgress = true;
    SigningConfCommand::instance().fieldKindAdding = "SIGN";
    hover->applyState();
    ASSERT_TRUE(hover->isVisible());
    // The layer takes the parentless view as its child, so view positions below are relative to
    // the layer.
    EXPECT_EQ(view->parentWidget(), hover);
    EXPECT_FALSE(view->isVisible()) << "off the page until the pointer moves";
    QTest::mouseMove(hover, QPoint(200, 150));
    QApplication::processEvents();
    EXPECT_TRUE(view->isVisible());
    // The view trails the pointer by 5 in each direction: a move to 200, 150 puts its corner at
    // 205, 155.
    EXPECT_EQ(view->pos(), QPoint(205, 155));
    QTest::mousePress(hover, Qt::LeftButton, {}, QPoint(300, 250));
    QApplication::processEvents();
    // The recorder changes nothing, so it is the press on the layer that ends the progress flag.
    EXPECT_FALSE(fields.addingInProgress);
    ASSERT_NE(recorded().last<OnFieldToAddPositioned>(), nullptr);
    // The event carries the pointer's own position in the layer, 300 and 250, without the offset
    // of 5 used for drawing the view.
    EXPECT_EQ(recorded().last<OnFieldToAddPositioned>()->x, 300);
    EXPECT_EQ(recorded().last<OnFieldToAddPositioned>()->y, 250);
    // Placed: the layer hides and lets go of the view.
    QPointer<QWidget> gone(view);
    // Ends the placement in the service and clears the kind before the layer is refreshed, so
    // applyState finds nothing left to place.
    fields.addingDone();
    SigningConfCommand::instance().fieldKindAdding.clear();
    hover->applyState();
    EXPECT_FALSE(hover->isVisible());
    // The view may be deleted only on a later turn of the event loop, so the test waits for the
    // guarded pointer to become null and does not touch the raw one again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 2000));
}
