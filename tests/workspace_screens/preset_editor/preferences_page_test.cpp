// The preset editor over a stand-in workspace, driven with the mouse and keyboard: list and editing modes
// with their geometry, the controls' enablement per preset, the font-size slider, the colour picker, the
// commands, and the previews composed once per change by the workspace controller. Screens are written
// under build/test-output/preferences_page/.
#include "workspace_screens/preset_editor/preferences_page.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "model/signer/standalone/signer.h"
#include "standalone/workspace_controller/method_channel_omni_bloc.h"
#include "standalone/workspace_controller/omni_bloc.h"
#include "support/qt_wait.h"
#include "viewkit/widgets/custom_pop_menu.h"
#include "workspace_model/state/omni_onboarding.h"
#include "workspace_screens/preset_editor/color_picker_dialog.h"
#include "workspace_screens/preset_editor/tabs_component.h"
#include "workspace_screens/workspace_view_support.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

std::shared_ptr<SignatureSettings> preset(const QString& key, const char* layout, bool editable) {
    auto p = std::make_shared<SignatureSettings>();
    p->key = key;
    p->editable = editable;
    p->preference->setLayout(QString::fromLatin1(layout));
    p->preference->setSignerName(std::nullopt, QStringLiteral("Anna"), QStringLiteral("Bianchi"));
    p->preference->textPattern = QStringLiteral("Firmato da %n %s");
    p->preference->fontFamily = QStringLiteral("Nanum");
    test::runTask(p->preference->initImage(key, std::nullopt));
    return p;
}

QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(20, 60, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class PreferencesPageTest : public test::WorkspaceViewTest {
protected:
    void SetUp() override {
        WorkspaceViewTest::SetUp();
        Signer& signer = Signer::instance();
        signer.givenName = QStringLiteral("Anna");
        signer.surname = QStringLiteral("Bianchi");
        signer.signatureSettings = {preset("def-l", "LEFT", true), preset("def-t", "TEXT", true),
                                    preset("def-f", "FULL", false)};
        page = new PreferencesPage(&host);
    }
    void TearDown() override {
        delete page;
        if (bloc) {
            bloc->close();
            MethodChannelOmniBloc::instance().stop();
            EXPECT_TRUE(
                QTest::qWaitFor([] { return !MethodChannelOmniBloc::instance().isWatching(); }, 2000));
        }
        WorkspaceViewTest::TearDown();
    }

    // The real workspace controller behind the page: events are recorded and handed to it, and each of its
    // states is applied to the page.
    void useController() {
        MethodChannelOmniBloc::resetForTests();
        bloc = OmniBloc::create();
        WorkspaceSeams::setWorkspaceEvents([this](std::shared_ptr<const DashEvent> event) {
            events << event;
            bloc->add(std::move(event));
        });
        QObject::connect(bloc.get(), &BlocBase::stateChanged, page, [this] {
            states << bloc->state()->name();
            page->applyState(*bloc->state());
        });
    }
    // Sends an event as the menus do and waits for the controller's answer.
    template <class E, class... Args>
    void sendAndWait(const QString& state, Args&&... args) {
        states.clear();
        bloc->add<E>(std::forward<Args>(args)...);
        VTRY_VERIFY2(states.contains(state), qPrintable(states.join(' ')));
        QApplication::processEvents();
    }
    // Applies a state of this class to the page without a controller.
    template <class S>
    void apply() {
        S state;
        state.update();
        page->applyState(state);
        QApplication::processEvents();
    }
    // The working preset becomes a copy of the preset with this key, in editing mode.
    void editing(const QString& key) {
        Signer& signer = Signer::instance();
        signer.setSelectedPreview(key);
        test::runTask(signer.initMapPreferences());
        signer.selected.editing = true;
        signer.selected.setActual();
        apply<omni::PreferenceSelectedState>();
    }
    template <typename T = QWidget>
    T* find(const QString& name) const {
        // A replaced panel waits hidden for its deletion: only the shown one counts.
        for (T* widget : page->findChildren<T*>(name))
            if (widget->isVisibleTo(page)) return widget;
        return nullptr;
    }
    void click(QWidget* widget) {
        ASSERT_TRUE(widget) << "no widget";
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QApplication::processEvents();
    }
    int sent(const QString& name) const { return int(eventNames().count(name)); }
    QRect cardRect() const { return QRect(page->card()->mapTo(&host, QPoint()), page->card()->size()); }

    PreferencesPage* page = nullptr;
    std::shared_ptr<OmniBloc> bloc;
    QStringList states;
};

TEST_F(PreferencesPageTest, ListAndEditingModesWithTheirGeometry) {
    useController();
    sendAndWait<OnPreferencesLoadingEvent>("PreferenceLoadingState");
    ASSERT_TRUE(page->shown());
    EXPECT_FALSE(page->editing());
    // Tall window: the list card from y 60 to 520, 290 to 20 from the right edge.
    EXPECT_EQ(cardRect(), QRect(QPoint(1280 - 290, 60), QPoint(1280 - 21, 519)));
    ASSERT_TRUE(find("PresetPreview-def-l"));
    EXPECT_EQ(find<pref::PreviewBox>("PresetPreview-def-l")->border(), pref::TabsComponent::kPlain);
    // Nothing picked: the edit control does nothing.
    click(find("PreferencesEdit"));
    EXPECT_EQ(sent("DoPreferencesSelectedEvent"), 0);
    shoot(&host, "preferences_page", "list-nothing-picked");

    click(find("PresetPreview-def-l"));
    VTRY_VERIFY(states.contains("PreferenceSelectingState"));
    // The previews are composed in the background: the list is built again once they are done.
    VTRY_VERIFY(find<pref::PreviewBox>("PresetPreview-def-l") &&
                find<pref::PreviewBox>("PresetPreview-def-l")->border() == pref::TabsComponent::kCurrent);
    EXPECT_EQ(Signer::instance().selectedPrefKey, "def-l");
    shoot(&host, "preferences_page", "list-picked");

    click(find("PreferencesEdit"));
    VTRY_VERIFY(page->editing());
    EXPECT_EQ(cardRect(), QRect(QPoint(1280 - 790, 60), QPoint(1280 - 21, 819)));
    // The six layout cells, the working layout marked and unveiled.
    for (const char* layout : {"FULL", "TOP", "BOTTOM", "LEFT", "RIGHT", "TEXT"}) {
        auto* cell = find<pref::PreviewBox>(QStringLiteral("LayoutCell-") + layout);
        ASSERT_TRUE(cell) << layout;
        // Its picture is read on the pool.
        EXPECT_TRUE(QTest::qWaitFor([&] { return cell->hasImage(); }, 5000)) << layout;
        EXPECT_EQ(cell->veiled(), QString(layout) != "LEFT") << layout;
    }
    const int left = find("LayoutCell-FULL")->mapTo(&host, QPoint()).x();
    EXPECT_LT(left, find("LayoutCell-TOP")->mapTo(&host, QPoint()).x());
    EXPECT_EQ(find("LayoutCell-LEFT")->mapTo(&host, QPoint()).x(), left);
    shoot(&host, "preferences_page", "editing");

    // A lower window: the editing card runs to 10 above the bottom.
    host.resize(1280, 800);
    QApplication::processEvents();
    EXPECT_EQ(cardRect(), QRect(QPoint(1280 - 790, 10), QPoint(1280 - 21, 789)));

    // A layout cell: the working layout changes and marks the copy changed; back is then inert.
    click(find("LayoutCell-TOP"));
    VTRY_VERIFY(find<pref::PreviewBox>("LayoutCell-TOP") &&
                !find<pref::PreviewBox>("LayoutCell-TOP")->veiled());
    EXPECT_TRUE(Signer::instance().selected.changed);
    click(find("PreferencesBack"));
    EXPECT_EQ(sent("OnPreferencesCancelEvent"), 0);
    // Restore clears the change, then back returns to the list.
    click(find("PreferencesRestore"));
    VTRY_VERIFY(!Signer::instance().selected.changed);
    click(find("PreferencesBack"));
    VTRY_VERIFY(!page->editing());
    EXPECT_EQ(cardRect(), QRect(QPoint(1280 - 290, 10), QPoint(1280 - 21, 519)));

    click(find("PreferencesClose"));
    VTRY_VERIFY(!page->shown());
}

TEST_F(PreferencesPageTest, EmptyListShowsTheEmptyTitle) {
    Signer::instance().signatureSettings.clear();
    apply<omni::PreferenceLoadingState>();
    ASSERT_TRUE(page->shown());
    EXPECT_FALSE(find("PresetPreviewList"));
    QStringList texts;
    for (QLabel* label : page->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(LocaleService::translate("sett.signatures.title.empty").toUpper()))
        << texts.join('|').toStdString();
    // Extra-small windows get no editor.
    host.resize(500, 800);
    apply<omni::PreferenceLoadingState>();
    EXPECT_FALSE(page->shown());
}

TEST_F(PreferencesPageTest, ControlsFollowEditableLayoutAndOwnImage) {
    struct Case {
        const char* name;
        const char* key;
        bool ownImage;
        bool image;  // signer name, font menu, graphic colour
        bool upload;
        bool reset;
        bool text;  // pattern field, pattern menu, text colour
        bool slider;
    };
    const Case cases[] = {
        {"editable LEFT", "def-l", false, true, true, false, true, true},
        {"TEXT", "def-t", false, false, false, false, true, false},
        {"not editable FULL", "def-f", false, false, false, false, false, false},
        {"own image", "def-l", true, false, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        if (c.ownImage) Signer::instance().signatureSettings[0]->preference->uploadedImage = png(40, 20);
        editing(c.key);
        ASSERT_TRUE(page->editing());
        EXPECT_EQ(!page->signerNameField()->isReadOnly(), c.image);
        EXPECT_EQ(find<CustomPopupMenu>("PreferencesFontMenu")->isEnabled(), c.image);
        EXPECT_EQ(!page->textPatternField()->isReadOnly(), c.text);
        EXPECT_EQ(find<CustomPopupMenu>("PreferencesPatternMenu")->isEnabled(), c.text);
        EXPECT_EQ(page->fontSizeSlider()->isEnabled(), c.slider);

        click(find("PreferencesGraphicColor"));
        EXPECT_EQ(page->colorPicker() != nullptr, c.image);
        if (page->colorPicker()) click(page->colorPicker()->cancelButton());
        VTRY_VERIFY(!page->colorPicker());
        click(find("PreferencesTextColor"));
        EXPECT_EQ(page->colorPicker() != nullptr, c.text);
        if (page->colorPicker()) click(page->colorPicker()->cancelButton());
        VTRY_VERIFY(!page->colorPicker());
        click(find("PreferencesUpload"));
        click(find("PreferencesResetImage"));
        EXPECT_EQ(sent("OnPreferencesUploadImageEvent"), c.upload ? 1 : 0);
        EXPECT_EQ(sent("OnPreferencesResetImageEvent"), c.reset ? 1 : 0);
        // The check boxes act whatever the preset allows.
        click(find<QCheckBox>("PreferencesScale"));
        EXPECT_EQ(sent("OnPreferencesChangingOthersEvent"), 1);
        EXPECT_TRUE(Signer::instance().selected.workingCopy->preference->scale);
        if (c.ownImage) shoot(&host, "preferences_page", "own-image");
        if (QString(c.key) == "def-t") shoot(&host, "preferences_page", "text-preset");
    }

    // While the tour runs, the upload control and the graphic colour do nothing.
    Signer::instance().signatureSettings[0]->preference->uploadedImage.clear();
    editing("def-l");
    events.clear();
    OmniOnboarding::active = true;
    click(find("PreferencesUpload"));
    click(find("PreferencesGraphicColor"));
    EXPECT_EQ(sent("OnPreferencesUploadImageEvent"), 0);
    EXPECT_FALSE(page->colorPicker());
}

TEST_F(PreferencesPageTest, SliderStoresElevenSizesOneEventPerStep) {
    Signer::instance().signatureSettings[0]->preference->fontSize = 2;
    editing("def-l");
    QSlider* slider = page->fontSizeSlider();
    ASSERT_EQ(slider->value(), 0);
    slider->setFocus();
    QList<int> sizes;
    for (int step = 0; step < 12; ++step) {  // one past the end: no further event
        QTest::keyClick(slider, Qt::Key_Right);
        sizes << Signer::instance().selected.workingCopy->preference->fontSize;
    }
    EXPECT_EQ(sizes, (QList<int>{3, 5, 7, 9, 11, 12, 14, 16, 18, 20, 20, 20}));
    EXPECT_EQ(sent("OnPreferencesChangingTextEvent"), 10);
    for (int step = 0; step <= 10; ++step)
        EXPECT_EQ(PreferencesPage::stepOfFontSize(PreferencesPage::fontSizeAt(step)), step);
}

TEST_F(PreferencesPageTest, ColourPickerPutsColoursLiveAndCancelRestores) {
    editing("def-l");
    SignaturePreference& look = *Signer::instance().selected.workingCopy->preference;
    const QRgb before = look.graphicColor;
    click(find("PreferencesGraphicColor"));
    ASSERT_TRUE(page->colorPicker());
    VTRY_VERIFY(!page->colorPicker()->entering());
    const auto& palette = ColorPickerDialog::palette();
    click(page->colorPicker()->primaryButtons().at(0));
    EXPECT_EQ(look.graphicColor, palette.at(0).primary);
    click(page->colorPicker()->shadeButtons().at(8));
    EXPECT_EQ(look.graphicColor, palette.at(0).shades.at(8));
    shoot(&host, "preferences_page", "colour-picker");
    click(page->colorPicker()->cancelButton());
    VTRY_VERIFY(!page->colorPicker());
    EXPECT_EQ(look.graphicColor, before);
    EXPECT_TRUE(events.isEmpty());

    click(find("PreferencesTextColor"));
    ASSERT_TRUE(page->colorPicker());
    click(page->colorPicker()->primaryButtons().at(5));
    click(page->colorPicker()->confirmButton());
    VTRY_VERIFY(!page->colorPicker());
    EXPECT_EQ(look.textColor, palette.at(5).primary);
    EXPECT_EQ(eventNames(), QStringList{"OnPreferencesChangingTextEvent"});
}

TEST_F(PreferencesPageTest, CommandsActOnlyWhileChanged) {
    editing("def-l");
    // Unchanged: restore and save do nothing, back leaves editing.
    click(find("PreferencesRestore"));
    click(find("PreferencesSave"));
    EXPECT_TRUE(events.isEmpty());
    Signer::instance().selected.changed = true;
    apply<omni::PreferenceChangingState>();
    click(find("PreferencesBack"));
    click(find("PreferencesRestore"));
    click(find("PreferencesSave"));
    EXPECT_EQ(eventNames(), (QStringList{"OnPreferencesRestoreEvent", "OnPreferencesSavingEvent"}));
    // A changed copy keeps its preset: the list does not switch.
    Signer::instance().selected.editing = false;
    apply<omni::PreferenceChangingState>();
    events.clear();
    click(find("PresetPreview-def-t"));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(find<pref::PreviewBox>("PresetPreview-def-t")->border(), pref::TabsComponent::kChanged);
    // With time stamps off for the signer, a time-stamped preset shows the box unchecked and inert.
    Signer::instance().selected.changed = false;
    Signer::instance().perm.timestamp = QStringLiteral("disabled");
    Signer::instance().signatureSettings[0]->tsp = true;
    editing("def-l");
    EXPECT_FALSE(find<QCheckBox>("PreferencesTsp")->isChecked());
    click(find<QCheckBox>("PreferencesTsp"));
    EXPECT_EQ(sent("OnPreferencesChangingOthersEvent"), 0);
}

TEST_F(PreferencesPageTest, TypedNameComposesThePreviewsOncePerChange) {
    useController();
    sendAndWait<OnPreferencesLoadingEvent>("PreferenceLoadingState");
    sendAndWait<OnPreferencesSelectingEvent>("PreferenceSelectingState", QStringLiteral("def-l"));
    sendAndWait<DoPreferencesSelectedEvent>("PreferenceSelectedState");
    ASSERT_TRUE(page->editing());
    QLineEdit* name = page->signerNameField();
    EXPECT_EQ(name->text(), "Anna Bianchi");
    const auto compositions = [this] {
        return int(linesWith("INIT.MAP.PREFERENCES").filter("|SIZE: 6").size());
    };
    const int before = compositions();

    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "A. Bianchi");
    QApplication::processEvents();
    // Typing changes the working copy only.
    EXPECT_EQ(Signer::instance().selected.workingCopy->preference->signerName, "A. Bianchi");
    EXPECT_EQ(sent("OnPreferencesChangingImageEvent"), 0);
    EXPECT_FALSE(Signer::instance().selected.changed);
    QTest::keyClick(name, Qt::Key_Return);
    VTRY_VERIFY(states.contains("PreferenceChangingState"));
    EXPECT_TRUE(Signer::instance().selected.changed);
    EXPECT_EQ(compositions(), before + 1);
    EXPECT_EQ(name->text(), "A. Bianchi");
    // Focus leaving with nothing changed composes nothing more.
    page->textPatternField()->setFocus();
    QApplication::processEvents();
    QTest::qWait(50);
    EXPECT_EQ(compositions(), before + 1);
    shoot(&host, "preferences_page", "changed");
}

TEST_F(PreferencesPageTest, UploadRefusesLargeOrUnknownImages) {
    useController();
    sendAndWait<OnPreferencesLoadingEvent>("PreferenceLoadingState");
    sendAndWait<OnPreferencesSelectingEvent>("PreferenceSelectingState", QStringLiteral("def-l"));
    sendAndWait<DoPreferencesSelectedEvent>("PreferenceSelectedState");
    // `told`: a state follows all the same, so that the workspace says why (an image too large).
    struct Case {
        QString name;
        QByteArray bytes;
        bool taken;
        bool told;
    };
    const Case cases[] = {
        {"note.png", "just some text", false, false},
        {"big.png", png(40, 20) + QByteArray(1000001, 'x'), false, true},
        {"sign.gif", QByteArray("GIF89a") + QByteArray(20, '\0'), false, false},
        {"sign.png", png(40, 20), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        dialogs.answer(file(c.name, c.bytes));
        states.clear();
        click(find("PreferencesUpload"));
        VTRY_VERIFY(linesWith("BLC.OMN.PREFER.IMG.UPL").size() > 0);
        VTRY_COMPARE(states.contains("PreferenceChangingState"), c.taken || c.told);
        EXPECT_EQ(Signer::instance().selected.workingCopy->preference->uploadedImage.isEmpty(), !c.taken);
        lines.clear();
    }
}

}  // namespace
