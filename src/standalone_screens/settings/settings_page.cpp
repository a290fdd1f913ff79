// Settings page.
#include "standalone_screens/settings/settings_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/brand/abstract_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/locale_service.h"
#include "core/utils/platform_information.h"
#include "model/signer/standalone/signer.h"
#include "standalone/login/auth_bloc.h"
#include "viewkit/widgets/bloc_provider.h"
#include "viewkit/widgets/custom_pop_menu.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_image.h"
#include "viewkit/widgets/my_text.h"
#include "viewkit/widgets/view_helpers.h"

namespace velmora::standalone {

namespace {

// Builds the settings page, a bar of two tabs above a stack with the application information and
// the log settings. A tab press only asks the tab controller for an index; its indexChanged signal
// then switches the stack and recolours the tabs. On the log tab a chosen level goes to
// SignerSettings, then to the label, and an event tells the AuthBloc found from the page. The
// download button also works through an event to that controller.
MyText* centred(const QString& text, MyTextOptions options = {}) {
    options.textAlign = Qt::AlignCenter;
    options.softWrap = true;
    return MyText::bodyMedium(text, options);
}

// One tab of the bar: its icon on the indicator colour when selected.
QWidget* tabButton(const QString& name, const IconGlyph& glyph, int height, std::function<void()> onPressed) {
    auto* tab = new QWidget;
    // Without this the Window colour that markTab() sets would not be painted.
    tab->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* button = new MyButton({.buttonType = MyButtonType::text,
                                 .onPressed = std::move(onPressed),
                                 .borderRadiusAll = 0,
                                 .child = new MyIcon(glyph, 28, QColor::fromRgba(palette::kGreen))});
    button->setObjectName(name);
    button->setMinimumHeight(height);
    layout->addWidget(button);
    return tab;
}

void markTab(QWidget* tab, bool selected) {
    QPalette p = tab->palette();
    p.setColor(QPalette::Window, selected ? QColor::fromRgba(palette::kBlue) : QColor(Qt::transparent));
    tab->setPalette(p);
}

}  // namespace

// The words serve as row label, as part of the row's object name and as the value handed to
// SignerSettings, so changing one changes all three.
QString text(LogLevelText level) {
    switch (level) {
        case LogLevelText::levelDebug:
            return QStringLiteral("debug");
        case LogLevelText::levelInfo:
            return QStringLiteral("info");
        case LogLevelText::levelError:
            return QStringLiteral("error");
    }
    // Reached for a value outside the enumerators, which then counts as info. Leaving out a
    // default case lets the compiler warn when a new level is not handled.
    return QStringLiteral("info");
}

QScrollArea* SettingsPage::inScrollArea(SettingsPage* page) {
    auto* scroll = new QScrollArea;
    // The page follows the viewport's width and grows to fill it; scrolling starts when the page
    // needs more height than there is.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    QPalette white = scroll->viewport()->palette();
    white.setColor(QPalette::Window, Qt::white);
    scroll->viewport()->setPalette(white);
    // The scroll area takes ownership of the page, so deleting the scroll area deletes the page
    // too.
    scroll->setWidget(page);
    return scroll;
}

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SettingsPage"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    const BrandImage& images = BrandImage::instance();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    TabController* controller = tabs();
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("SettingsTabBar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(0);
    // The two minimum heights share one row, so the bar is at least 55 high.
    QWidget* infoTab = tabButton(QStringLiteral("SettingsTab:info"), images.iconInfo, 55,
                                 [controller] { controller->animateTo(0); });
    QWidget* logTab = tabButton(QStringLiteral("SettingsTab:log"), images.iconCloudUpload, 35,
                                [controller] { controller->animateTo(1); });
    barRow->addWidget(infoTab, 1);
    barRow->addWidget(logTab, 1);
    column->addWidget(bar);
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dp = divider->palette();
    dp.setColor(QPalette::Window, QColor::fromRgba(palette::kDividerGrey));
    divider->setPalette(dp);
    column->addWidget(divider);
    column->addSpacing(16);

    _views = new QStackedWidget;
    // The order of these two calls fixes the indexes: 0 is the information and 1 the log, as the
    // tab buttons and show() expect.
    _views->addWidget(buildInformation());
    _views->addWidget(buildLog());
    column->addWidget(_views, 1);

    // For index 1 the stack turns to the log, the information tab becomes transparent and the log
    // tab blue. One function does both, so view and marking cannot differ.
    auto show = [this, infoTab, logTab](int index) {
        _views->setCurrentIndex(index);
        markTab(infoTab, index == 0);
        markTab(logTab, index == 1);
    };
    // With the page as context, the connection ends when the page is destroyed, even if the
    // controller lives on.
    connect(controller, &TabController::indexChanged, this, show);
    // Connecting emits nothing, and animateTo() ignores the index already selected, so the first
    // tab has to be shown by hand.
    show(controller->index());
}

QWidget* SettingsPage::buildInformation() {
    const Signer& signer = Signer::instance();
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("SettingsInformation"));
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    auto* head = new QVBoxLayout;
    head->setSpacing(4);
    head->addWidget(new MyImage(QStringLiteral("brand/assets/logo/velmora-w100.png"), 100, 27), 0,
                    Qt::AlignHCenter);
    head->addWidget(centred(lt("modal.settings.info.1"), {.fontSize = 16}));
    column->addLayout(head);
    column->addWidget(centred(lt("modal.settings.info.2")));
    // The parameters are positional: the version comes first, then the system name.
    column->addWidget(centred(LocaleService::translateParams(
        QStringLiteral("modal.settings.info.3"),
        {PlatformInformation::getApplicationVersion(), PlatformInformation::systemName()})));
    // Read once while the tab is built; a later login does not change this line until a new page
    // is made.
    column->addWidget(centred(LocaleService::translateParams(QStringLiteral("modal.settings.info.4"),
                                                             {signer.lastLogin, signer.lastCode})));
    column->addWidget(centred(lt("modal.settings.info.5"), {.fontSize = 12}));
    column->addStretch();
    return tab;
}

QWidget* SettingsPage::buildLog() {
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("SettingsLog"));
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(centred(lt("modal.settings.log.1")));
    column->addWidget(centred(lt("modal.settings.log.2")));
    column->addSpacing(20);

    auto* levelRow = new QHBoxLayout;
    levelRow->setSpacing(8);
    levelRow->addStretch();
    levelRow->addWidget(MyText::bodyMedium(lt("modal.settings.log.3")));
    auto* box = new QWidget;
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(8, 4, 8, 4);
    // Kept in a member so that chooseLevel() can rewrite the label without rebuilding the row.
    _levelText = MyText::bodyMedium(SignerSettings::instance().logLevel, {.fontWeight = 500});
    boxRow->addWidget(_levelText);
    boxRow->addWidget(
        new MyIcon(BrandImage::instance().iconCloudUpload, 20, QColor::fromRgba(palette::kGreen)));
    // The menu builder makes a new list when it is called. The close function handed over by the
    // popup is stored so that a press on a row can close it.
    _levelChooser = new CustomPopupMenu(
        {.child = box,
         .menuBuilder = [this](QWidget*) { return buildLevelList(); },
         .closeHandle = [this](std::function<void()> close) { _closeLevels = std::move(close); }});
    _levelChooser->setObjectName(QStringLiteral("LogLevelChooser"));
    _levelChooser->setToolTip(lt("modal.settings.log.level.tooltip"));
    levelRow->addWidget(_levelChooser);
    levelRow->addStretch();
    column->addLayout(levelRow);
    column->addSpacing(20);
    column->addWidget(centred(lt("modal.settings.log.4")));
    column->addSpacing(20);

    auto* download = new MyButton(
        {.buttonType = MyButtonType::elevated,
         .onPressed =
             [this] {
                 // The controller is looked up at the press and not in the constructor, because
                 // the page can be made without a parent and placed under its owner later. When
                 // none is found, the press does nothing.
                 if (auto bloc = lookupBloc<AuthBloc>(this)) bloc->add<OnDownloadLog>();
             },
         .padding = QMarginsF(16, 8, 16, 8),
         .backgroundColor = QColor::fromRgba(palette::kBlue),
         .child = MyText::labelLarge(lt("modal.settings.log.download"), {.color = QColor(Qt::white)})});
    download->setObjectName(QStringLiteral("LogDownloadButton"));
    download->setToolTip(lt("modal.settings.log.download.tooltip"));
    column->addWidget(download, 0, Qt::AlignHCenter);
    column->addStretch();
    return tab;
}

QWidget* SettingsPage::buildLevelList() {
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("LogLevelList"));
    list->setAutoFillBackground(true);
    QPalette p = list->palette();
    p.setColor(QPalette::Window, Qt::white);
    list->setPalette(p);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    for (const LogLevelText level : kLogLevelTexts) {
        // Each row captures its level by value, since the loop variable is gone by the time the
        // row is pressed.
        auto* row =
            new MyButton({.buttonType = MyButtonType::text,
                          .onPressed = [this, level] { chooseLevel(level); },
                          .padding = QMarginsF(16, 0, 16, 0),
                          .child = MyText::bodyMedium(text(level), {.fontWeight = 500, .fontSize = 16})});
        // The level makes each name distinct, for example "LogLevel:debug".
        row->setObjectName(QStringLiteral("LogLevel:") + text(level));
        row->setFixedHeight(32);
        column->addWidget(row);
    }
    return list;
}

// Returns the text on the label, which is what the user sees, not a fresh read of the settings.
QString SettingsPage::shownLevel() const {
    return _levelText->text();
}

void SettingsPage::chooseLevel(LogLevelText level) {
    // The function is empty until the popup has handed one over, and calling an empty
    // std::function throws.
    if (_closeLevels) _closeLevels();
    SignerSettings::instance().setLogLevel(text(level));
    // The label takes the level back from the settings instead of using the chosen word, so it
    // shows what they hold after the call.
    _levelText->setText(SignerSettings::instance().logLevel);
    // Sent after the level is stored, so a handler that reads the settings finds the new one.
    // Without a controller the level is still set and shown, and no event goes out.
    if (auto bloc = lookupBloc<AuthBloc>(this)) bloc->add<OnChangeLogLevel>();
}

}  // namespace velmora::standalone
