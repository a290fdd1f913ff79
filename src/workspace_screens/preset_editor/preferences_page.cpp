// The preset editor.
#include "workspace_screens/preset_editor/preferences_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/brand/abstract_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/locale_service.h"
#include "core/validation/my_form_validator.h"
#include "model/signer/standalone/signer.h"
#include "standalone/documents/workspace_seams.h"
#include "standalone/events/dash_events.h"
#include "standalone/workspace_controller/omni_bloc.h"
#include "standalone_screens/shared_views/widget_vari.h"
#include "viewkit/widgets/custom_pop_menu.h"
#include "viewkit/widgets/modal_keys.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_screen_media.h"
#include "viewkit/widgets/my_snack_bar.h"
#include "viewkit/widgets/view_helpers.h"
#include "workspace_model/presets/font_img_text.h"
#include "workspace_model/presets/pattern_di_firma.h"
#include "workspace_model/state/omni_onboarding.h"
#include "workspace_screens/preset_editor/color_picker_dialog.h"
#include "workspace_screens/preset_editor/tabs_component.h"

namespace velmora::standalone {

namespace {

// A disabled control shows a faint translucent black instead of its colour.
const QColor kDisabled(0, 0, 0, 31);

// One handler is shared by every page. It lives in a function static that is made on first use,
// and the reference returned lets setHelpHandler replace it.
std::function<void(const QString&)>& helpHandler() {
    static std::function<void(const QString&)> handler;
    return handler;
}

// The preset being edited. The working copy must exist before this is called, as the pointer is
// followed without a check; the same holds for its preference in appearance().
SignatureSettings& working() {
    return *Signer::instance().selected.workingCopy;
}

SignaturePreference& appearance() {
    return *Signer::instance().selected.workingCopy->preference;
}

// For labels, which take a pixmap and not an icon.
QPixmap glyph(const IconGlyph& icon, int size, QColor color) {
    return MyIcon::toIcon(icon, size, color).pixmap(size, size);
}

// A flat button drawn with an icon and, when given, a text; its colours change in place.
QPushButton* flatButton(const QString& name) {
    auto* button = new QPushButton;
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Changes the look of an existing button, so a refresh keeps the button and its connections. The
// icon follows the text when the button's layout direction is right to left, which is how the back
// button is drawn.
void paintFlat(QPushButton* button, const IconGlyph& icon, int iconSize, QColor iconColor,
               const QString& text, QColor textColor, bool iconAfterText = false) {
    button->setIcon(MyIcon::toIcon(icon, iconSize, iconColor));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setText(text);
    button->setLayoutDirection(iconAfterText ? Qt::RightToLeft : Qt::LeftToRight);
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; color: %1; font-size: 15px; font-weight: 600;"
                       " padding: 2px 4px; }")
            .arg(textColor.name(QColor::HexArgb)));
}

// Makes the given widgets the workspace tour's targets for their steps (a null widget is left out; the
// tour skips a step whose target is gone or hidden).
void registerTourTargets(std::initializer_list<std::pair<const char*, QWidget*>> targets) {
    for (const auto& [key, widget] : targets)
        if (widget) OmniOnboarding::setFocusNode(QString::fromLatin1(key), widget);
}

QToolButton* helpIcon(const QString& name, const QString& step) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(MyIcon::toIcon(BrandImage::instance().iconTutorial, 22, QColor(palette::kBlue)));
    button->setIconSize(QSize(22, 22));
    // The handler is looked up at the click, so it may be set after the icon was made, and a click
    // without a handler does nothing. The step is captured by value because the parameter is gone
    // by then.
    QObject::connect(button, &QToolButton::clicked, button, [step] {
        if (helpHandler()) helpHandler()(step);
    });
    return button;
}

QLabel* heading() {
    auto* label = new QLabel;
    QFont font = label->font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// The colour is written with its alpha. That matters for the disabled colour, whose alpha of 31
// gives "#1f000000", a faint grey in place of solid black.
void paintSwatch(QPushButton* swatch, QColor color) {
    swatch->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border-radius: 4px; border: 1px solid #e1e3e5; }")
            .arg(color.name(QColor::HexArgb)));
}

// A field that is off becomes read-only and takes no focus, instead of being disabled, so its text
// keeps the colour given here. Clearing the selection removes a highlight left from when it could
// be edited.
void paintField(QLineEdit* field, bool enabled, QColor color) {
    field->setReadOnly(!enabled);
    field->setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    if (!enabled) field->deselect();
    field->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: white; border: 1px solid #e1e3e5;"
                                        " border-radius: 4px; padding: 4px 8px; font-size: 15px; }")
                             .arg((enabled ? color : kDisabled).name(QColor::HexArgb)));
}

// This sets only the look and the cursor. A greyed button can still receive a click, so the click
// handlers of restore and save test the state again.
void paintCommand(QPushButton* button, QRgb color, bool active) {
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 4px;"
                       " padding: 8px 18px; font-weight: 600; }")
            .arg(QColor::fromRgba(color).name(),
                 active ? QStringLiteral("white") : QStringLiteral("#9a9696")));
    button->setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// A menu popup of the kit: a row of entries, each one line 32 high, the text 16 px.
QWidget* menuEntries(const QString& name, const QStringList& labels, int weight,
                     std::function<void(int)> onChosen) {
    auto* panel = new QWidget;
    panel->setObjectName(name);
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(
        QStringLiteral("#%1 { background: white; border: 1px solid #e1e3e5; border-radius: 4px; }")
            .arg(name));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto* entry = new QPushButton(labels.at(i));
        // Entries are named after the panel and their position, for example "FontMenuPanel-0" for
        // the first font.
        entry->setObjectName(name + QStringLiteral("-%1").arg(i));
        entry->setFixedHeight(32);
        entry->setCursor(Qt::PointingHandCursor);
        entry->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 0 10px;"
                                            " font-size: 16px; font-weight: %1; background: transparent; }"
                                            "QPushButton:hover { background: #f0f0f0; }")
                                 .arg(weight));
        // The callback gets the position of the entry, not its label, so the caller must keep the
        // list in the order it passed in.
        QObject::connect(entry, &QPushButton::clicked, entry, [onChosen, i] { onChosen(i); });
        column->addWidget(entry);
    }
    return panel;
}

// Governs the signer's name, the font and the graphic colour. The rule itself belongs to the
// settings; the click handlers and refreshEditing both ask here, so that look and behaviour agree.
bool imagePartEnabled() {
    return working().isImgTextEditable();
}

// The FULL layout turns the text controls off even for an editable preset. With LEFT, for
// instance, both the text part and the custom image are on.
bool textPartEnabled() {
    return working().editable && appearance().layout != SignatureLayout::FULL;
}

// The counterpart for uploading an image: the TEXT layout turns it off.
bool customImageEnabled() {
    return working().editable && appearance().layout != SignatureLayout::TEXT;
}

}  // namespace

void PreferencesPage::setHelpHandler(std::function<void(const QString&)> handler) {
    helpHandler() = std::move(handler);
}

// Finds the slider step whose size is nearest to the given one. The comparison is strict, so a
// size halfway between steps 3 and 4 gives 3, and a size beyond either end gives that end's step.
int PreferencesPage::stepOfFontSize(int size) {
    int best = 0;
    for (int step = 0; step <= 10; ++step)
        if (qAbs(fontSizeAt(step) - size) < qAbs(fontSizeAt(best) - size)) best = step;
    return best;
}

// Sets up the timers, the card and the shared text controllers, and leaves the page hidden. The
// panels are not built here: the first redraw that has something to show builds the one for the
// current mode.
PreferencesPage::PreferencesPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PreferencesPage"));
    // This timer repeats while a save runs, and showSaving both starts and stops it.
    connect(&_savingPoll, &QTimer::timeout, this, [this] { savingPolled(); });
    // Single shot: refreshList starts it again for as long as a picture in the list is still
    // empty, so the polling ends by itself.
    _composedPoll.setSingleShot(true);
    connect(&_composedPoll, &QTimer::timeout, this, [this] {
        if (isVisible() && !_editingBuilt) refreshList();
    });
    // The name must match the object name that buildListPanel gives its close button.
    ModalKeys::attach(this, {QStringLiteral("PreferencesClose")});
    // The page covers its parent and follows its size.
    if (parent) {
        setGeometry(parent->rect());
        // The filter tells the page about the parent's resizes, which a child widget is not told
        // of otherwise.
        parent->installEventFilter(this);
    }
    _card = new QWidget(this);
    _card->setObjectName(QStringLiteral("PreferencesCard"));
    _card->setAttribute(Qt::WA_StyledBackground);
    _card->setStyleSheet(
        QStringLiteral("#PreferencesCard { background: white; border: 2px solid #235789;"
                       " border-radius: 10px; }"));
    auto* layout = new QVBoxLayout(_card);
    layout->setContentsMargins(10, 10, 10, 10);
    // The two text fields of the editor share their text with the workspace controller, which fills them
    // from the working preset.
    OmniBloc::basicValidator();
    _imgController = OmniBloc::basicValidator().getController(QStringLiteral("imgText"));
    _txtController = OmniBloc::basicValidator().getController(QStringLiteral("txtText"));
    // The validator may not hold the fields yet. A private controller stands in, so the sections
    // can use the pointers without a null check; buildEditingPanel looks again for the shared
    // ones.
    if (!_imgController) _imgController = std::make_shared<MyTextController>();
    if (!_txtController) _txtController = std::make_shared<MyTextController>();
    hide();
}

PreferencesPage::~PreferencesPage() {
    // The page registers itself with the window's close handling during its first save, so it has
    // to be taken off that list before it is gone.
    if (_windowClose) _windowClose->remove(this);
}

// Only the preferences state is kept from the signing state. Whether the list or the editor is
// shown, and what is in it, is read from the Signer on each redraw.
void PreferencesPage::applyState(const omni::SigningState& state) {
    _status = state.preferencesState;
    redraw();
}

// Brings the page in line with the state and the Signer, and may be called at any time. It hides
// the page or picks the panel, building it only on first use or when the mode changes, then places
// the card, refreshes the panel and shows the page on top. The refresh comes before show(), so old
// content does not appear.
void PreferencesPage::redraw() {
    if (parentWidget() && geometry() != parentWidget()->rect()) setGeometry(parentWidget()->rect());
    // The width class is that of the whole window, not of the page. On an xs window the page stays
    // hidden whatever the state says.
    const bool xs = MyScreenMedia::getTypeFromWidth(window()->width()) == MyScreenMediaType::xs;
    if (_status == omni::PreferencesState::hidden || xs) {
        hide();
        return;
    }
    const bool editing = Signer::instance().selected.editing;
    // The built panel is kept between redraws of the same mode, which preserves the scroll
    // position and the text cursor.
    if (!_built || editing != _editingBuilt) rebuild(editing);
    placeCard();
    if (editing)
        refreshEditing();
    else
        refreshList();
    show();
    raise();
}

// Gives the widget that a tour step points at, or null when the page is hidden, the key belongs to
// the other panel, or the widget is not visible. The null tests matter because rebuild clears the
// pointers of the panel that is not shown.
QWidget* PreferencesPage::focusTarget(const QString& key) const {
    if (!isVisible()) return nullptr;
    QWidget* target = nullptr;
    if (!_editingBuilt) {
        if (key == QLatin1String("onboard.omni.preferences.list")) target = _previews;
        if (key == QLatin1String("onboard.omni.preferences.edit")) target = _edit;
    } else {
        if (key == QLatin1String("onboard.omni.preferences.layout")) target = _cells;
        if (key == QLatin1String("onboard.omni.preferences.img")) target = _imageSection;
        if (key == QLatin1String("onboard.omni.preferences.text")) target = _textSection;
        if (key == QLatin1String("onboard.omni.preferences.other")) target = _otherSection;
        if (key == QLatin1String("onboard.omni.preferences.restore")) target = _buttons;
    }
    return target && target->isVisible() ? target : nullptr;
}

// Places the card against the right edge with a 20 px margin, 270 wide for the list and 770 for
// the editor. In a page 1200 wide the list runs from x = 910 to 1180. The editor's bottom follows
// the page height up to 900 and is fixed at 820 above that.
void PreferencesPage::placeCard() {
    const int w = width();
    const int h = height();
    const bool tall = h > 900;
    const int left = w - (_editingBuilt ? 790 : 290);
    const int right = w - 20;
    int top = tall ? 60 : 10;
    int bottom = 520;
    if (_editingBuilt) bottom = tall ? 820 : h - 10;
    // QRect takes its bottom right corner as the last pixel inside, hence the minus one. With top
    // 10 and bottom 520 the card is 510 high.
    _card->setGeometry(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
}

// Swaps the whole content of the card for the other panel. Pointers into the old panel are cleared
// first, and the build functions then set those that belong to the new one.
void PreferencesPage::rebuild(bool editing) {
    if (_content) {
        _content->hide();
        // The deletion is deferred because the old panel may hold the very button whose click is
        // still being handled; hiding it takes it out of view in the meantime.
        _content->deleteLater();
    }
    _listScroll = nullptr;
    _previews = nullptr;
    // Clearing the flag makes the next refreshList fill the new panel even when the presets are
    // the same as before.
    _listBuilt = false;
    _listShown.clear();
    _edit = nullptr;
    _cells = nullptr;
    _cellSlots.clear();
    _imageSection = _textSection = _otherSection = _buttons = nullptr;
    _saving = nullptr;
    _savingText = nullptr;
    _savingBar = nullptr;
    _formScroll = nullptr;
    _built = true;
    _editingBuilt = editing;
    _content = editing ? buildEditingPanel() : buildListPanel();
    _card->layout()->addWidget(_content);
    // Registered again after each build, since the tour would otherwise keep the widgets of the
    // panel just dropped. The pointers of the other mode are null here and are left out.
    registerTourTargets({{"onboard.omni.preferences.list", _previews},
                         {"onboard.omni.preferences.edit", _edit},
                         {"onboard.omni.preferences.layout", _cells},
                         {"onboard.omni.preferences.img", _imageSection},
                         {"onboard.omni.preferences.text", _textSection},
                         {"onboard.omni.preferences.other", _otherSection},
                         {"onboard.omni.preferences.restore", _buttons}});
}

// Builds the frame of the list: help and close, a title, the previews and the edit button. Title
// and previews start as empty placeholders, which refreshList replaces with real ones and needs in
// the layout to know where to put them.
QWidget* PreferencesPage::buildListPanel() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("PreferencesList"));
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    _listScroll = new QScrollArea;
    _listScroll->setFrameShape(QFrame::NoFrame);
    _listScroll->setWidgetResizable(true);
    _listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As wide as the panel shows it: the vertical scroll bar, when there are more presets than the card
    // holds, takes its room from the column instead of covering its right edge (the close icon, "Edit").
    auto* inner = new QWidget;
    inner->setStyleSheet(QStringLiteral("background: white;"));
    _listColumn = new QVBoxLayout(inner);
    _listColumn->setContentsMargins(0, 0, 0, 0);
    _listColumn->setSpacing(8);

    auto* row = new QHBoxLayout;
    row->addWidget(
        helpIcon(QStringLiteral("PreferencesListHelp"), QStringLiteral("onboard.omni.preferences.list")));
    row->addStretch();
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("PreferencesClose"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setIcon(MyIcon::toIcon(BrandImage::instance().iconClose, 24, QColor(palette::kBlue)));
    close->setIconSize(QSize(24, 24));
    connect(close, &QToolButton::clicked, this,
            [] { WorkspaceSeams::sendToWorkspace(std::make_shared<OnPreferencesClosingEvent>()); });
    row->addWidget(close);
    _listColumn->addLayout(row);
    _listColumn->addWidget(_title = new QWidget);
    _listColumn->addWidget(_previews = new QWidget);
    _edit = flatButton(QStringLiteral("PreferencesEdit"));
    // The button stays clickable when greyed, so the test is made at the click, against the preset
    // selected at that moment.
    connect(_edit, &QPushButton::clicked, this, [] {
        if (Signer::instance().selected.isEditable())
            WorkspaceSeams::sendToWorkspace(std::make_shared<DoPreferencesSelectedEvent>());
    });
    _listColumn->addWidget(_edit, 0, Qt::AlignRight);
    _listColumn->addStretch();
    _listScroll->setWidget(inner);
    outer->addWidget(_listScroll);
    return panel;
}

// Compares the presets with those last shown, rebuilds the title and the previews when they
// differ, and otherwise only updates the borders. The edit button is repainted in both cases.
void PreferencesPage::refreshList() {
    Signer& signer = Signer::instance();
    // The list is made again only when its presets changed (which presets, their pictures); a state that
    // changes which one is current only recolours the borders.
    QList<QPair<QString, QByteArray>> shown;
    // The byte arrays are implicitly shared, so this list copies no picture data. Keeping it in
    // _listShown also keeps the old buffers alive, so a new picture cannot turn up at an old
    // address.
    for (const auto& preset : signer.signatureSettings)
        shown.append({preset->key, preset->preference->completeImage});
    // Pictures are compared by buffer address and size, not by content, which is cheap for large
    // images. A picture with equal bytes in another buffer counts as changed and costs one
    // needless rebuild.
    const auto same = [](const QList<QPair<QString, QByteArray>>& a,
                         const QList<QPair<QString, QByteArray>>& b) {
        if (a.size() != b.size()) return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i].first != b[i].first || a[i].second.constData() != b[i].second.constData() ||
                a[i].second.size() != b[i].second.size())
                return false;
        return true;
    };
    // An empty picture is taken as one still being composed. The timer then calls refreshList
    // again to pick it up.
    const bool composing =
        std::any_of(shown.cbegin(), shown.cend(), [](const auto& p) { return p.second.isEmpty(); });
    // A timer already running is left alone; starting it anew at each state would keep pushing the
    // next look back.
    if (composing && !_composedPoll.isActive()) _composedPoll.start(kComposedPollMs);
    if (!_listBuilt || !same(shown, _listShown)) {
        _listBuilt = true;
        _listShown = shown;
        const int count = static_cast<int>(signer.signatureSettings.size());
        QWidget* title =
            tabTitle(QStringLiteral("sett.signatures.title.empty"), QStringLiteral("sett.signatures.title"),
                     QStringLiteral("title.omni.signatures.lbl.tooltip"),
                     QStringLiteral("title.omni.signatures.cmd.tooltip"), count,
                     BrandImage::instance().iconPrefPades, std::nullopt, [] {});
        title->setObjectName(QStringLiteral("PreferencesTitle"));
        // The layout hands the replaced item over to its caller.
        delete _listColumn->replaceWidget(_title, title);
        _title->hide();
        // Deferred for the same reason as in rebuild: the refresh may come from a click inside the
        // widget being replaced.
        _title->deleteLater();
        _title = title;

        QWidget* previews = pref::TabsComponent::instance().buildListPreviewPreference();
        // An empty widget takes the place of a null result, so the layout and the findChild calls
        // below have something to work on.
        if (!previews) previews = new QWidget;
        delete _listColumn->replaceWidget(_previews, previews);
        _previews->hide();
        _previews->deleteLater();
        _previews = previews;
        // The previews are a new widget now, so the tour's step for the list has to be pointed at
        // it.
        registerTourTargets({{"onboard.omni.preferences.list", _previews}});
    } else {
        // A box is found by its object name, "PresetPreview-" followed by the preset's key. A
        // preset without such a box is passed over.
        for (const auto& preset : signer.signatureSettings)
            if (auto* box =
                    _previews->findChild<pref::PreviewBox*>(QStringLiteral("PresetPreview-") + preset->key))
                box->setBorder(pref::TabsComponent::instance().listBorder(*preset));
    }

    const bool editable = signer.selected.isEditable();
    const QString text = lt(QStringLiteral("sett.signatures.edit.text"));
    paintFlat(_edit, BrandImage::instance().iconEditSignature, 22,
              QColor(editable ? palette::kGreen : palette::kWarmGrey), text,
              QColor(editable ? palette::kGreen : palette::kMidGrey));
    _edit->setToolTip(lt(QStringLiteral("sett.signatures.edit.tooltip")));
    _edit->setCursor(editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Builds the editor: a fixed head with the back button and the layout cells, and below it a
// scrolling form with the image, text and other sections and the buttons. Most values, colours and
// enabled states are left to refreshEditing, which redraw calls right after the build.
QWidget* PreferencesPage::buildEditingPanel() {
    // The controller registers its text fields when it is made, possibly after this page.
    if (const auto img = OmniBloc::basicValidator().getController(QStringLiteral("imgText")))
        _imgController = img;
    // Looked up before the sections are built, because their line edits take their first text from
    // these controllers and connect to them.
    if (const auto txt = OmniBloc::basicValidator().getController(QStringLiteral("txtText")))
        _txtController = txt;
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("PreferencesEditing"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    // The head: help, back, the six layout cells; 260 high, the form below it.
    auto* head = new QWidget;
    head->setFixedHeight(260);
    auto* headColumn = new QVBoxLayout(head);
    headColumn->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->addWidget(
        helpIcon(QStringLiteral("PreferencesLayoutHelp"), QStringLiteral("onboard.omni.preferences.layout")));
    row->addStretch();
    _back = flatButton(QStringLiteral("PreferencesBack"));
    // Back does nothing while there are unsaved changes; those must be saved or restored first.
    connect(_back, &QPushButton::clicked, this, [] {
        if (!Signer::instance().selected.changed)
            WorkspaceSeams::sendToWorkspace(std::make_shared<OnPreferencesCancelEvent>());
    });
    row->addWidget(_back);
    headColumn->addLayout(row);
    headColumn->addWidget(filledLine(palette::kPaleGrey));
    _cells = new QWidget;
    _cells->setObjectName(QStringLiteral("PreferencesLayouts"));
    auto* grid = new QGridLayout(_cells);
    grid->setContentsMargins(0, 4, 0, 4);
    grid->setSpacing(10);
    // Six empty slots in two rows of three: slot 4 goes to row 1, column 1. They hold the places
    // until refreshEditing puts the layout previews in, and the index ties each slot to an entry
    // of kOrder.
    for (int i = 0; i < 6; ++i) {
        auto* slot = new QWidget;
        slot->setFixedHeight(80);
        grid->addWidget(slot, i / 3, i % 3);
        _cellSlots << slot;
    }
    headColumn->addWidget(_cells);
    headColumn->addStretch();
    column->addWidget(head);

    auto* scroll = new QScrollArea;
    // Kept so that showSaving can scroll the buttons, and the progress above them, into view.
    _formScroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("PreferencesForm"));
    form->setStyleSheet(QStringLiteral("#PreferencesForm { background: white; }"));
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(4, 0, 8, 0);
    formColumn->setSpacing(10);
    formColumn->addWidget(_imageSection = buildImageSection());
    formColumn->addWidget(filledLine(palette::kPaleGrey));
    formColumn->addWidget(_textSection = buildTextSection());
    formColumn->addWidget(filledLine(palette::kPaleGrey));
    formColumn->addWidget(_otherSection = buildOtherSection());
    formColumn->addWidget(_buttons = buildButtons());
    formColumn->addStretch();
    scroll->setWidget(form);
    // The form takes the height that the fixed head leaves, and scrolls within it.
    column->addWidget(scroll, 1);
    return panel;
}

// Builds the controls for the drawn name: text, font, colour, upload and reset. Each handler
// writes to the working copy or sends an event, after testing for itself whether it may act,
// because some of these buttons stay enabled while they look greyed.
QWidget* PreferencesPage::buildImageSection() {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("PreferencesImage"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    auto* headings = new QHBoxLayout;
    headings->addWidget(_imgHeading = heading(), 1);
    headings->addWidget(_imgCustomHeading = heading(), 1);
    column->addLayout(headings);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    _signerName = new QLineEdit(_imgController->text());
    _signerName->setObjectName(QStringLiteral("imgText"));
    // textEdited fires for typing but not for setText, so text coming from the controller is not
    // written back to the preset. Typing updates the preset and the shared controller at once,
    // without an event.
    connect(_signerName, &QLineEdit::textEdited, this, [this](const QString& text) {
        appearance().signerName = text;
        _imgController->setText(text);
    });
    // The image event waits until Return is pressed or the field loses focus, so it is not sent
    // for each letter.
    connect(_signerName, &QLineEdit::editingFinished, this, [] {
        if (imagePartEnabled())
            WorkspaceSeams::sendToWorkspace(std::make_shared<OnPreferencesChangingImageEvent>());
    });
    // The field is the context of the connection, which therefore ends with it when the panel is
    // rebuilt, although the controller lives on. The comparison stops the echo of the user's own
    // typing from resetting the cursor.
    connect(_imgController.get(), &MyTextController::textChanged, _signerName, [this](const QString& text) {
        if (_signerName->text() != text) _signerName->setText(text);
    });
    row->addWidget(_signerName, 1);

    // The font menu: the current family and a download icon.
    auto* fontFace = new QWidget;
    auto* fontRow = new QHBoxLayout(fontFace);
    fontRow->setContentsMargins(6, 0, 6, 0);
    fontRow->addWidget(_fontLabel = new QLabel);
    fontRow->addWidget(_fontIcon = new QLabel);
    fontFace->setFixedHeight(34);
    _fontMenu = new CustomPopupMenu(
        {.child = fontFace,
         .menuBuilder = [this](QWidget*) -> QWidget* {
             const QList<FontImgText> fonts{FontImgText::fontSolonic, FontImgText::fontNanum,
                                            FontImgText::fontDancing};
             // The names shown are also the values stored: the entry chosen goes into fontFamily
             // as it stands.
             QStringList names;
             for (FontImgText font : fonts) names << fontImgTextFamily(font);
             // The menu closes first, even when the image part has been turned off since it opened
             // and the choice is then dropped.
             return menuEntries(QStringLiteral("FontMenuPanel"), names, 500, [this, names](int i) {
                 if (_closeFontMenu) _closeFontMenu();
                 if (!imagePartEnabled()) return;
                 appearance().fontFamily = names.at(i);
                 WorkspaceSeams::sendToWorkspace(std::make_shared<OnPreferencesChangingImageEvent>());
             });
         },
         .closeHandle = [this](std::function<void()> close) { _closeFontMenu = std::move(close); }});
    _fontMenu->setObjectName(QStringLiteral("PreferencesFontMenu"));
    row->addWidget(_fontMenu);

    _graphicColor = new QPushButton;
    _graphicColor->setObjectName(QStringLiteral("PreferencesGraphicColor"));
    _graphicColor->setFixedSize(34, 34);
    // The picker does not open while the workspace tour is active. refreshEditing uses the same
    // condition for the cursor.
    connect(_graphicColor, &QPushButton::clicked, this, [this] {
        if (imagePartEnabled() && !OmniOnboarding::active) pickColor(true);
    });
    row->addWidget(_graphicColor);

    _upload = new QPushButton;
    _upload->setObjectName(QStringLiteral("PreferencesUpload"));
    _upload->setFlat(true);
    _upload->setFixedSize(34, 34);
    connect(_upload, &QPushButton::clicked, this, [] {
        if (customImageEnabled() && !OmniOnboarding::active)
            WorkspaceSeams::sendToWorkspace(std::make_shared<OnPreferencesUploadImageEvent>());
    });
    row->addWidget(_upload);
    _resetImage = new QPushButton;
    _resetImage->setObjectName(QStringLiteral("PreferencesResetImage"));
    _resetImage->setFlat(true);
    _resetImage->setFixedSize(34, 34);
    // Resetting has its own condition and does not depend on whether the image part may be edited.
    connect(_resetImage, &QPushButton::clicked, this, [] {
        if (working().isImgTextResettable())
            WorkspaceSeams::sendToWorkspace(std::make_shared<OnPreferencesResetImageEvent>());
    });
    row->addWidget(_resetImage);
    column->addLayout(row);
    return section;
}

// Mirrors the image section for the signature's text: the pattern, a menu of ready patterns, the
// colour and the font size. The pattern field is tied to its controller in the same two-way
// manner.
QWidget* PreferencesPage::buildTextSection() {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("PreferencesText"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_txtHeading = heading());

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    _textPattern = new QLineEdit(_txtController->text());
    _textPattern->setObjectName(QStringLiteral("txtText"));
    // The preset takes the new pattern with each key, while the event that reports it waits for
    // editingFinished below.
    connect(_textPattern, &QLineEdit::textEdited, this, [this](const QString& text) {
        appearance().textPattern = text;
        _txtController->setText(text);
    });
    connect(_textPattern, &QLineEdit::editingFinished, this, [] {
        if (textPartEnabled())
            WorkspaceSeams::sendToWorkspace(std::make_shared<OnPreferencesChangingTextEvent>());
    });
    // This also brings a change made elsewhere, such as one by the workspace controller, into the
    // field.
    connect(_txtController.get(), &MyTextController::textChanged, _textPattern, [this](const QString& text) {
        if (_textPattern->text() != text) _textPattern->setText(text);
    });
    row->addWidget(_textPattern, 1);

    _patternIcon = new QLabel;
    _patternMenu = new CustomPopupMenu(
        {.child = _patternIcon,
         .menuBuilder = [this](QWidget*) -> QWidget* {
             QStringList patterns;
             // The loop reads the enum's values 0 to 4, so the numbering of PatternDiFirma decides
             // which patterns are offered and in what order.
             for (int i = 0; i < 5; ++i) patterns << PatternDiFirmaExt::name(static_cast<PatternDiFirma>(i));
             return menuEntries(QStringLiteral("PatternMenuPanel"), patterns, 400, [this, patterns](int i) {
                 if (_closePatternMenu) _closePatternMenu();
                 if (!textPartEnabled()) return;
                 // Only the preset is changed here; the line edit is not touched directly and
                 // takes its text from the controller.
                 appearance().textPattern = patterns.at(i);
                 WorkspaceSeams::sendToWorkspace(std::make_shared<OnPreferencesChangingTextEvent>());
             });
         },
         .closeHandle = [this](std::function<void()> close) { _closePatternMenu = std::move(close); }});
    _patternMenu->setObjectName(QStringLiteral("PreferencesPatternMenu"));
    row->addWidget(_patternMenu);

    _textColor = new QPushButton;
    _textColor->setObjectName(QStringLiteral("PreferencesTextColor"));
    _textColor->setFixedSize(34, 34);
    connect(_textColor, &QPushButton::clicked, this, [this] {
        if (textPartEnabled()) pickColor(false);
    });
    row->addWidget(_textColor);
    column->addLayout(row);

    auto* sizeRow = new QHBoxLayout;
    _fontSize = new QSlider(Qt::Horizontal);
    _fontSize->setObjectName(QStringLiteral("PreferencesFontSize"));
    // The slider works in steps 0 to 10, not in font sizes: fontSizeAt turns a step into a size
    // and stepOfFontSize turns it back.
    _fontSize->setRange(0, 10);
    _fontSize->setSingleStep(1);
    _fontSize->setPageStep(1);
    _fontSize->setTickPosition(QSlider::TicksBelow);
    // valueChanged also fires when refreshEditing sets the slider. Without the guard, showing a
    // preset would overwrite its font size and send an event as though the user had moved the
    // slider.
    connect(_fontSize, &QSlider::valueChanged, this, [this](int step) {
        if (_updating) return;
        appearance().fontSize = fontSizeAt(step);
        _fontSizeLabel->setText(QString::number(fontSizeAt(step)));
        WorkspaceSeams::sendToWorkspace(std::make_shared<OnPreferencesChangingTextEvent>());
    });
    sizeRow->addWidget(_fontSize, 1);
    sizeRow->addWidget(_fontSizeLabel = new QLabel);
    _fontSizeLabel->setObjectName(QStringLiteral("PreferencesFontSizeLabel"));
    _fontSizeLabel->setFixedWidth(30);
    column->addLayout(sizeRow);
    return section;
}

// Builds three check boxes with one helper. Scale is stored in the preset's appearance, reason and
// time stamp in its settings.
QWidget* PreferencesPage::buildOtherSection() {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("PreferencesOther"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    QLabel* title = heading();
    title->setText(lt(QStringLiteral("sett.signatures.other.default.title")));
    column->addWidget(title);
    // Makes a row of box and text. The setter gets the new value before the event is sent, so
    // whoever handles the event finds the preset already changed. The text label is handed out on
    // request, which the time stamp row uses to grey it.
    auto box = [&](const QString& name, const QString& key, std::function<void(bool)> set, QLabel** label) {
        auto* row = new QHBoxLayout;
        auto* check = new QCheckBox;
        check->setObjectName(name);
        check->setStyleSheet(
            QStringLiteral("QCheckBox::indicator:checked { background: %1; border: 1px solid %1; "
                           "border-radius: 2px; }")
                .arg(QColor::fromRgba(palette::kGreen).name()));
        auto* text = new QLabel(lt(key));
        row->addWidget(check);
        row->addWidget(text, 1);
        column->addLayout(row);
        // clicked comes from the user and not from setChecked, so a refresh does not set this off.
        connect(check, &QCheckBox::clicked, this, [this, check, set](bool value) {
            if (_updating) return;
            set(value);
            WorkspaceSeams::sendToWorkspace(std::make_shared<OnPreferencesChangingOthersEvent>());
            (void)check;
        });
        if (label) *label = text;
        return check;
    };
    _scale = box(
        QStringLiteral("PreferencesScale"), QStringLiteral("sett.signatures.other.scale.title"),
        [](bool v) { appearance().scale = v; }, nullptr);
    _reason = box(
        QStringLiteral("PreferencesReason"), QStringLiteral("sett.signatures.other.reason.title"),
        [](bool v) { working().reason = v; }, nullptr);
    _tsp = box(
        QStringLiteral("PreferencesTsp"), QStringLiteral("sett.signatures.other.tsp.title"),
        [](bool v) { working().tsp = v; }, &_tspLabel);
    return section;
}

// Builds the progress display, hidden at first, above the restore and save buttons. showSaving
// fills and shows it.
QWidget* PreferencesPage::buildButtons() {
    auto* buttons = new QWidget;
    buttons->setObjectName(QStringLiteral("PreferencesButtons"));
    auto* column = new QVBoxLayout(buttons);
    column->setContentsMargins(0, 6, 0, 6);
    // A save under way: how far it has gone, over the buttons.
    _saving = new QWidget;
    _saving->setObjectName(QStringLiteral("PreferencesSaving"));
    auto* savingColumn = new QVBoxLayout(_saving);
    savingColumn->setContentsMargins(0, 0, 0, 0);
    savingColumn->setSpacing(4);
    _savingText = new QLabel;
    _savingText->setObjectName(QStringLiteral("PreferencesSavingText"));
    // The text can gain a second line about the pending close, and translations differ in length,
    // so it has to wrap.
    _savingText->setWordWrap(true);
    _savingText->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 600;").arg(QColor(palette::kBlue).name()));
    _savingBar = new QProgressBar;
    _savingBar->setObjectName(QStringLiteral("PreferencesSavingBar"));
    _savingBar->setTextVisible(false);
    _savingBar->setFixedHeight(8);
    savingColumn->addWidget(_savingText);
    savingColumn->addWidget(_savingBar);
    _saving->hide();
    column->addWidget(_saving);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    row->addStretch();
    _restore = new QPushButton;
    _restore->setObjectName(QStringLiteral("PreferencesRestore"));
    // Both conditions are tested at the click because refreshEditing shows the lack of changes by
    // colour alone and leaves the button enabled. The same test guards save, where it also
    // prevents a second save on top of a running one.
    connect(_restore, &QPushButton::clicked, this, [] {
        const Signer& signer = Signer::instance();
        if (signer.selected.changed && !signer.presetSave.running())
            WorkspaceSeams::sendToWorkspace(std::make_shared<OnPreferencesRestoreEvent>());
    });
    _save = new QPushButton;
    _save->setObjectName(QStringLiteral("PreferencesSave"));
    connect(_save, &QPushButton::clicked, this, [] {
        const Signer& signer = Signer::instance();
        if (signer.selected.changed && !signer.presetSave.running())
            WorkspaceSeams::sendToWorkspace(std::make_shared<OnPreferencesSavingEvent>());
    });
    row->addWidget(_restore);
    row->addWidget(_save);
    return buttons;
}

// Carries the working preset into the controls and sets what may be used. It needs the editing
// panel built and a working copy present. It covers the head, the image, text and other sections
// and the buttons in turn, then locks them during a save and updates the progress.
void PreferencesPage::refreshEditing() {
    // Marks the changes below as coming from the preset, so that the slider's and the boxes'
    // handlers do not treat them as the user's.
    _updating = true;
    Signer& signer = Signer::instance();
    const SignatureSettings& copy = working();
    const SignaturePreference& look = appearance();
    const bool changed = signer.selected.changed;
    // While a save runs nothing of the preset changes: what is saved is what the person sees.
    const bool saving = signer.presetSave.running();
    const BrandImage& images = BrandImage::instance();

    // Back: inert while changed.
    const QString backText = lt(QStringLiteral("sett.signatures.back.text"));
    // Without a translated text the button is an icon alone and uses blue or pale grey; with a
    // text the icon goes with the green or grey of the words.
    const QColor backIcon = backText.isEmpty() ? QColor(changed ? palette::kPaleGrey : palette::kBlue)
                                               : QColor(changed ? palette::kWarmGrey : palette::kGreen);
    paintFlat(_back, images.iconBack, 22, backIcon, backText,
              QColor(changed ? palette::kMidGrey : palette::kGreen), true);
    _back->setCursor(changed ? Qt::ArrowCursor : Qt::PointingHandCursor);

    // The six layout cells, in their order.
    static const SignatureLayout kOrder[] = {SignatureLayout::FULL,   SignatureLayout::TOP,
                                             SignatureLayout::BOTTOM, SignatureLayout::LEFT,
                                             SignatureLayout::RIGHT,  SignatureLayout::TEXT};
    auto* grid = static_cast<QGridLayout*>(_cells->layout());
    // May be empty, in which case no cell counts as the current layout.
    const auto current = signer.getSelectedSettings();
    for (int i = 0; i < 6; ++i) {
        // A cell is made again only when its preview or whether it is the current layout changed.
        const QByteArray preview = signer.getPreviewByKey(kOrder[i]).value_or(QByteArray());
        const bool isCurrent = current && current->preference->layout == kOrder[i];
        if (auto* shown = qobject_cast<pref::PreviewBox*>(_cellSlots.at(i));
            shown && shown->png().constData() == preview.constData() &&
            shown->png().size() == preview.size() && !shown->veiled() == isCurrent)
            continue;
        // On the first pass the slots are plain widgets, the cast above gives null, and so a
        // preview is made for each. Later only changed cells get here, which avoids flicker and
        // repeated decoding.
        QWidget* cell = pref::TabsComponent::instance().buildSelectecPref(kOrder[i]);
        delete grid->replaceWidget(_cellSlots.at(i), cell);
        _cellSlots.at(i)->hide();
        _cellSlots.at(i)->deleteLater();
        // The new cell must take the old one's place in the list, because the next refresh
        // compares against it and replaces it.
        _cellSlots[i] = cell;
    }

    // Image section.
    const bool image = imagePartEnabled() && !saving;
    const bool custom = customImageEnabled() && !saving;
    _imgHeading->setText(lt(image ? QStringLiteral("sett.signatures.img.default.title")
                                  : QStringLiteral("sett.signatures.img.default.noop")));
    _imgCustomHeading->setText(lt(custom ? QStringLiteral("sett.signatures.img.custom.title")
                                         : QStringLiteral("sett.signatures.img.custom.noop")));
    const QColor graphic = QColor::fromRgba(look.graphicColor);
    paintField(_signerName, image, graphic);
    _fontMenu->setEnabled(image);
    // The label shows the family name in its own default font, not in the family it names.
    _fontLabel->setText(look.fontFamily);
    QFont fontFace = _fontLabel->font();
    fontFace.setPixelSize(15);
    _fontLabel->setFont(fontFace);
    _fontLabel->setStyleSheet(
        QStringLiteral("color: %1;").arg((image ? QColor(Qt::black) : kDisabled).name(QColor::HexArgb)));
    _fontIcon->setPixmap(glyph(images.iconDownload, 18, image ? graphic : kDisabled));
    paintSwatch(_graphicColor, image ? graphic : kDisabled);
    const bool colourActs = image && !OmniOnboarding::active;
    _graphicColor->setCursor(colourActs ? Qt::PointingHandCursor : Qt::ArrowCursor);
    _upload->setIcon(
        MyIcon::toIcon(images.iconUploadImg, 24, QColor(custom ? palette::kGreen : palette::kDarkRed)));
    _upload->setIconSize(QSize(24, 24));
    _upload->setCursor(custom && !OmniOnboarding::active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const bool resettable = copy.isImgTextResettable();
    _resetImage->setIcon(MyIcon::toIcon(images.iconRestoreImg, 24,
                                        QColor(resettable ? palette::kDarkRed : palette::kWarmGrey)));
    _resetImage->setIconSize(QSize(24, 24));
    _resetImage->setCursor(resettable ? Qt::PointingHandCursor : Qt::ArrowCursor);

    // Text section.
    const bool text = textPartEnabled() && !saving;
    _txtHeading->setText(lt(text ? QStringLiteral("sett.signatures.txt.default.title")
                                 : QStringLiteral("sett.signatures.txt.default.noop")));
    const QColor textColour = QColor::fromRgba(look.textColor);
    paintField(_textPattern, text, textColour);
    _patternMenu->setEnabled(text);
    _patternIcon->setPixmap(glyph(images.iconListTxt, 32, text ? QColor(palette::kBlue) : kDisabled));
    paintSwatch(_textColor, text ? textColour : kDisabled);
    // The size has a stricter rule than the rest of the text part: with the TEXT layout the
    // pattern and the colour can be changed, but not the size.
    const bool sizeActs =
        copy.editable && look.layout != SignatureLayout::FULL && look.layout != SignatureLayout::TEXT;
    _fontSize->setEnabled(sizeActs);
    // A stored size that falls between two steps puts the slider on the nearest one, while the
    // label below shows the stored number. As _updating is set, the preset keeps its own size.
    _fontSize->setValue(stepOfFontSize(look.fontSize));
    _fontSizeLabel->setText(QString::number(look.fontSize));

    // Other section: the boxes act whatever the editable flag says; time stamps may be off for the signer.
    _scale->setChecked(look.scale);
    _reason->setChecked(copy.reason);
    const bool noTimestamp = signer.perm.disabledTimestamp();
    // When time stamps are disabled for the signer the box appears unchecked, but the preset's own
    // tsp value is left as it is.
    _tsp->setChecked(!noTimestamp && copy.tsp);
    _tsp->setEnabled(!noTimestamp);
    _tspLabel->setStyleSheet(noTimestamp ? QStringLiteral("color: #9a9696;") : QString());

    // Restore and save light up while changed, and not while a save runs.
    const bool acts = changed && !saving;
    _restore->setText(lt(QStringLiteral("sett.signatures.cmd.restore")));
    _save->setText(lt(QStringLiteral("sett.signatures.cmd.save")));
    paintCommand(_restore, acts ? palette::kBlue : palette::kPaleGrey, acts);
    paintCommand(_save, acts ? palette::kGreen : palette::kPaleGrey, acts);
    // Disabling a section also disables what is inside it. When it is enabled again, Qt keeps
    // children off that were disabled by themselves, such as the slider or the time stamp box.
    for (QWidget* part : {static_cast<QWidget*>(_back), _cells, _imageSection, _textSection, _otherSection,
                          static_cast<QWidget*>(_restore), static_cast<QWidget*>(_save)})
        part->setEnabled(!saving);
    _updating = false;
    // Comes last, so a save that started or ended since the last refresh also starts or stops the
    // poll and the progress display.
    showSaving();
}

// Matches the progress display, the poll and the pending close to the save. With no save running
// it stops the poll, hides the display and carries out a close asked for meanwhile. With one
// running it starts the poll, registers for the window's close and shows how far the save has
// gone. It may be called repeatedly.
void PreferencesPage::showSaving() {
    const Signer::PresetSave& save = Signer::instance().presetSave;
    if (!save.running()) {
        _savingPoll.stop();
        if (_saving && _saving->isVisible()) _saving->hide();
        // A close asked during the save happens now, whichever sees the save over first: the poll, or the
        // page following the controller's state (a failed save's state comes before the poll's next look,
        // and stops it). Once this turn has ended: the close may take the page with it.
        if (_closeAsked && _windowClose) {
            // Cleared before the timer is set, so a second call in the same turn does not ask for
            // the close again.
            _closeAsked = false;
            QTimer::singleShot(0, _windowClose, [close = _windowClose] {
                if (close) close->closeAgain();
            });
        }
        return;
    }
    // Started only when idle, since a restart on each call would put off the next look.
    if (!_savingPoll.isActive()) _savingPoll.start(kSavingPollMs);
    // The close of the window waits for the save.
    if (!_windowClose && window()) {
        // Done once, at the first save that gets here. The page stays registered afterwards, and
        // mayClose lets the window go when no save is running.
        _windowClose = &WindowClose::of(window());
        _windowClose->add(this, WindowClose::Turn::work);
    }
    // In the list panel there is no progress display, but the poll and the close handling above
    // still have to work.
    if (!_saving) return;
    using Stage = Signer::PresetSave::Stage;
    QString text;
    // The total must be above zero, both for the division and because no share can be shown
    // without it; otherwise the busy bar is used.
    if (save.stage == Stage::sending && save.total > 0) {
        // A whole number, rounded down: 512 of 2048 gives 25, and 2047 of 2048 gives 99, so 100 is
        // shown only once everything is sent.
        const int percent = int(save.sent * 100 / save.total);
        text = LocaleService::translateParams(QStringLiteral("sett.signatures.saving.sending"),
                                              {QString::number(percent)});
        _savingBar->setRange(0, 100);
        _savingBar->setValue(percent);
    } else {
        text = lt(save.stage == Stage::checking ? QStringLiteral("sett.signatures.saving.checking")
                                                : QStringLiteral("sett.signatures.saving.waiting"));
        // A busy bar: how long the service takes is not known.
        _savingBar->setRange(0, 0);
    }
    if (_closeAsked) text += QLatin1Char('\n') + lt(QStringLiteral("sett.signatures.saving.closing"));
    // Most looks of the poll bring the same text, and setting it only on a change spares the
    // layout.
    if (_savingText->text() != text) _savingText->setText(text);
    if (!_saving->isVisible()) {
        _saving->show();
        // Scrolls the form when the display first appears; later polls leave the user's scroll
        // position alone.
        if (_formScroll) _formScroll->ensureWidgetVisible(_buttons);
    }
}

// Called by the poll. While the save runs it only updates the progress, as rebuilding the look of
// the whole editor at each tick is not needed.
void PreferencesPage::savingPolled() {
    if (Signer::instance().presetSave.running()) {
        showSaving();
        return;
    }
    // The save is over: the page follows the controller's state; a close asked meanwhile happens now.
    if (_editingBuilt && isVisible()) refreshEditing();
    // Needed also after refreshEditing, which is skipped when the list is shown or the page is
    // hidden: this call then stops the poll and carries out the pending close.
    showSaving();
}

// Opens the picker and sends the matching event on confirm. The colours tried on the way change
// the working copy and the page but send nothing, so the event goes out once per choice.
void PreferencesPage::pickColor(bool graphic) {
    colorPickerDialog(graphic ? QStringLiteral("img") : QStringLiteral("txt"), [graphic](bool confirmed) {
        if (!confirmed) return;
        if (graphic)
            WorkspaceSeams::sendToWorkspace(std::make_shared<OnPreferencesChangingImageEvent>());
        else
            WorkspaceSeams::sendToWorkspace(std::make_shared<OnPreferencesChangingTextEvent>());
    });
}

// Runs the picker for the graphic colour ("img") or else for the text colour. Each colour tried is
// written straight to the working copy so the page can show it, and cancelling writes the first
// colour back. One picker is open at a time; a second call does nothing and does not call done.
void PreferencesPage::colorPickerDialog(const QString& which, std::function<void(bool)> done) {
    if (_picker) return;
    const bool graphic = which == QLatin1String("img");
    // Read before the picker opens, because the working copy is overwritten by the first colour
    // tried.
    const QRgb remembered = graphic ? appearance().graphicColor : appearance().textColor;
    QPointer<PreferencesPage> self(this);
    // Looks the working copy up at each call and holds no reference to it, so it writes to
    // whichever copy is current by then.
    const auto put = [graphic](QRgb color) {
        if (graphic)
            appearance().graphicColor = color;
        else
            appearance().textColor = color;
    };
    _picker = new ColorPickerDialog(
        this, QColor::fromRgba(remembered),
        [self, put](QColor color) {
            if (!self) return;
            put(color.rgba());
            self->redraw();
        },
        [self, put, remembered, done = std::move(done)](bool confirmed) {
            if (!self) return;
            // The first colour is restored before done runs, so done finds the preset in its final
            // state for either answer.
            if (!confirmed) {
                put(remembered);
                self->redraw();
            }
            if (done) done(confirmed);
        });
}

bool PreferencesPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // The event goes on to the base class and is not swallowed, so the parent still handles its
    // own resize.
    return QWidget::eventFilter(watched, event);
}

// Answers whether the window may close now. During a save the answer is no, and the first request
// is remembered so that showSaving can repeat the close when the save ends.
bool PreferencesPage::mayClose() {
    // A close of the window while the presets are being saved waits for the save, then happens: the save
    // is not cut off where it stands, and the person is told.
    if (!Signer::instance().presetSave.running()) return true;
    // Further tries to close during the same save are refused without showing the message again.
    if (!_closeAsked) {
        _closeAsked = true;
        MySnackBar::show(window(), {.text = lt(QStringLiteral("sett.signatures.saving.closing")),
                                    .backgroundColor = QColor::fromRgba(palette::kNearBlack),
                                    .width = 520,
                                    .durationMs = 8000});
        // Adds the line about closing to the progress text at once, without waiting for the next
        // poll.
        showSaving();
    }
    return false;
}

void PreferencesPage::paintEvent(QPaintEvent*) {
    paintVeil(this, palette::kSlate, 0.4);
}

void PreferencesPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The card has no place until a panel is built, because its width depends on the mode.
    if (_built) placeCard();
    // The open picker covers the page and does not follow it by itself; its own resizeEvent then
    // centres the card again.
    if (_picker) _picker->setGeometry(rect());
}

// The veil takes every pointer input over the workspace.
void PreferencesPage::mousePressEvent(QMouseEvent* event) {
    // Qt passes a mouse event that a widget ignores on to its parent, so accepting it here keeps
    // the click from reaching the workspace below. The release and wheel handlers do the same.
    event->accept();
}

void PreferencesPage::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void PreferencesPage::wheelEvent(QWheelEvent* event) {
    event->accept();
}

}  // namespace velmora::standalone
