/*
 * Runs the workspace's bottom bar from one cycle: a new state or a button press ends in
 * applyState(), which refreshes the shared menus, compares key() with the key of the last build
 * and replaces the content only when they differ. A press first changes _state and tells the
 * controller, whose listeners get the final height at once. The bar's own height gets there
 * separately, through animateTo() and setBoxHeight(). Content is built at its full height and
 * pinned to the bottom edge, so the movement only uncovers it. The lists and counts come from the
 * shared document, field and store services.
 */
#include "workspace_screens/page/omni_footer.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "core/bloc/state_applier.h"
#include "core/brand/abstract_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/locale_service.h"
#include "model/store/shared/store_service.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/documents/fields_service.h"
#include "standalone/menus/dash_menu.h"
#include "standalone_screens/shared_views/widget_vari.h"
#include "viewkit/widgets/my_icon.h"
#include "workspace_screens/page/tabs_component.h"

namespace velmora::standalone {

namespace {

// A footer icon button with its tooltip: as high as the bar's tab row.
IconButton* footerButton(const IconGlyph& glyph, int size, QColor color, const QString& tooltipKey,
                         std::function<void()> onPress) {
    auto* button = new IconButton(glyph, size, color, color, std::move(onPress));
    // The extra 12 pixels leave room around the glyph: a 24-pixel icon gets a button at least 36
    // wide.
    button->setMinimumSize(size + 12, 40);
    customTooltip(std::nullopt, std::nullopt, tooltipKey, std::nullopt, button);
    return button;
}

}  // namespace

// With the default sizes this gives 56 + 300 = 356. Opening again while open returns the same
// height and emits nothing.
double OmniFooterController::open() {
    set(closedHeight + sheetHeight);
    return _height;
}

double OmniFooterController::close() {
    set(closedHeight);
    return _height;
}

// The new height is stored before the signal goes out, so a slot that calls height() already reads
// the new value. An unchanged height stays silent.
void OmniFooterController::set(double height) {
    if (height == _height) return;
    _height = height;
    Q_EMIT heightChanged(height);
}

OmniFooterBar::OmniFooterBar(std::shared_ptr<OmniStates> bloc, MyScreenMediaType widthClass,
                             OmniFooterController* controller, double closedHeight, double sheetHeight,
                             QWidget* parent)
    : QWidget(parent),
      _bloc(std::move(bloc)),
      _widthClass(widthClass),
      _controller(controller),
      _closedHeight(closedHeight),
      _sheetHeight(sheetHeight) {
    setObjectName(QStringLiteral("omniFooterBar"));
    _state.menus = &OmniMenus::instance();
    // The animation must exist before the first applyState() below: on narrow windows that call
    // builds the content and reaches animateTo(), which uses it.
    _animation = new QVariantAnimation(this);
    _animation->setDuration(kHeightAnimationMs);
    _animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setBoxHeight(value.toInt()); });
    applyState();
    if (_bloc)
        new StateApplier(
            _bloc.get(), [this] { applyState(); }, this);
}

// Lists the values that decide what is built, so equal keys mean the present widgets can stay. For
// example, an open documents sheet with numActiveDoc() at 2, three fields, no pending save and
// language 0 gives "0:1100:2:3:0:0". Whatever else build() comes to depend on must be added here,
// or its changes will not show. The wide strip shows nothing variable, so its key is constant and
// it is built once.
QString OmniFooterBar::key() const {
    if (_widthClass != MyScreenMediaType::xs) return QStringLiteral("wide");
    const DocumentsStack& stack = DocumentsStack::instance();
    const FieldsService& fields = FieldsService::instance();
    return QStringLiteral("%1:%2%3%4%5:%6:%7:%8:%9")
        .arg(stack.isEmpty())
        .arg(_state.sheetOpen)
        .arg(_state.showDocuments)
        .arg(_state.showSigningFields)
        .arg(_state.showThumbnails)
        .arg(stack.numActiveDoc())
        .arg(fields.numSigningFields() + fields.numSignedFields())
        .arg(shared::StoreService::instance().pendingSave)
        .arg(int(LocaleService::instance().currentLanguage()));
}

void OmniFooterBar::applyState() {
    // Done even when no rebuild follows: the popup's builder reads layoutsMobile when it runs, so
    // it gets the refreshed entries from a button that was kept.
    OmniMenus::instance().reset();
    if (_widthClass == MyScreenMediaType::xs) OmniMenus::instance().resetMobile();
    const QString now = key();
    if (_builds == 0 || now != _built) {
        _built = now;
        build();
    }
    // Runs after each pass, rebuilt or not, because the CAdES count is not part of the key.
    afterBuild();
}

void OmniFooterBar::build() {
    ++_builds;
    // A press on a tab or close button leads here while that button's handler is still running,
    // and the button lives in this content. Deleting it directly would destroy it under its own
    // press.
    retireContent(_content);
    _content = nullptr;
    // These lists hold plain pointers into the old content, so they are emptied before anything
    // can read them.
    _tabButtons.clear();
    _panels.clear();
    _sheet = nullptr;
    if (_widthClass != MyScreenMediaType::xs) {
        _targetHeight = 20;
        setFixedHeight(20);
        update();
        return;
    }
    buildSmall();
}

// Leaves a movement alone when it already heads for this target, so a rebuild halfway through
// opening does not restart it. A new target starts from the present height: closing at 200 pixels
// runs from 200 to 56, without a jump.
void OmniFooterBar::animateTo(int target) {
    if (target == _targetHeight && (animating() || minimumHeight() == target)) return;
    _targetHeight = target;
    // Stopped first, or the old run would keep overwriting the height set below.
    _animation->stop();
    // A footer not on screen takes its height at once: there is nothing to watch.
    if (!isVisible() || minimumHeight() == target) {
        setBoxHeight(target);
        return;
    }
    // setBoxHeight() fixes the height, so the minimum height is the height last asked for.
    _animation->setStartValue(minimumHeight());
    _animation->setEndValue(target);
    _animation->start();
}

void OmniFooterBar::setBoxHeight(int height) {
    // Taken before the resize, which keeps the top edge and moves the bottom. With y 744 and
    // height 56 the bottom is 800; growing to 206 then moves the top to 594.
    const int bottom = y() + this->height();
    setFixedHeight(height);
    // The footer grows upwards: its bar stays at the bottom of the window.
    if (isVisible()) move(x(), bottom - height);
    // A hidden widget gets its resize event only when it is shown, so the content is placed here
    // as well.
    placeContent();
}

void OmniFooterBar::placeContent() {
    // The offset is negative while the footer is lower than its content: at 206 pixels, content of
    // 356 starts at -150 and its top 150 pixels are cut off.
    if (_content) _content->setGeometry(0, height() - _contentHeight, width(), _contentHeight);
}

void OmniFooterBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The footer has no layout of its own, so this is how the content follows a change of width.
    placeContent();
}

void OmniFooterBar::buildSmall() {
    const bool empty = DocumentsStack::instance().isEmpty();
    const bool sheetShown = _state.sheetOpen && !empty;
    _content = new QWidget(this);
    // Set before animateTo(), which may place the content immediately using this value.
    _contentHeight = int(sheetShown ? _closedHeight + _sheetHeight : _closedHeight);
    animateTo(int(_state.sheetOpen ? _closedHeight + _sheetHeight : _closedHeight));
    // animateTo() can return without placing anything, for instance when only the tab changed and
    // the height stays.
    placeContent();
    // Shown now, not on the next turn, so that the new content is there for whoever looks at once.
    _content->show();
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (sheetShown) {
        auto* sheet = new QWidget;
        sheet->setObjectName(QStringLiteral("footerSheet"));
        sheet->setFixedHeight(int(_sheetHeight));
        sheet->setAttribute(Qt::WA_StyledBackground);
        // The selector names the sheet, so the border and background do not spread to the widgets
        // inside it.
        sheet->setStyleSheet(QStringLiteral("#footerSheet { background: white; border-top: 2px solid %1; }")
                                 .arg(QColor::fromRgba(palette::kGreen).name()));
        auto* row = new QHBoxLayout(sheet);
        // The top margin keeps the panels off the 2-pixel border.
        row->setContentsMargins(0, 2, 0, 0);
        row->setSpacing(0);
        // The order matches the numbers panel() and openPanel() use: 0 documents, 1 fields, 2
        // thumbnails. openPanel() sets exactly one flag, so one panel fills the row.
        const bool flags[] = {_state.showDocuments, _state.showSigningFields, _state.showThumbnails};
        for (int i = 0; i < 3; ++i) {
            if (!flags[i]) continue;
            QWidget* shown = panel(i);
            _panels << shown;
            row->addWidget(shown, 1);
        }
        column->addWidget(sheet);
        _sheet = sheet;
    }

    // The bar sets no background: the green behind it comes from paintEvent().
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("footerBar"));
    bar->setFixedHeight(int(_closedHeight));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    QPointer<QWidget> context = this;
    // closeHandle stores the popup's closing function in _state, and the callback given to
    // dashMenu() looks it up only when called, so either may be set up first. The builder checks
    // the guarded pointer before it touches the footer.
    auto* menu = new CustomPopupMenu(
        {.child = new MyIcon(BrandImage::instance().iconMenu, 30, Qt::white),
         .menuBuilder = [this, context](QWidget*) -> QWidget* {
             if (!context) return new QWidget;
             return dashMenu(
                 context, OmniMenus::instance().layoutsMobile,
                 [this] {
                     if (_state.closeMenu) _state.closeMenu();
                 },
                 200);
         },
         // The menu opens upwards: its top 425 pixels above the button's bottom.
         .verticalOffset = -425,
         .closeHandle = [this](std::function<void()> close) { _state.closeMenu = std::move(close); }});
    menu->setObjectName(QStringLiteral("footerMenu"));
    menu->setFixedSize(38, 38);
    customTooltip(std::nullopt, std::nullopt, QStringLiteral("btm.omni.header.menu.tooltip"), std::nullopt,
                  menu);
    row->addWidget(menu);
    _menuButton = menu;
    if (!empty) {
        const BrandImage& images = BrandImage::instance();
        const struct {
            IconGlyph glyph;
            const char* tooltip;
        } tabs[] = {{images.iconTabDocs, "title.omni.tab.documents.tooltip"},
                    {images.iconTabSigning, "title.omni.tab.signing.tooltip"},
                    {images.iconTabThumb, "title.omni.tab.thumb.tooltip"}};
        // The index doubles as the panel number, so the table above must keep the order of
        // panel(). The stretches around the buttons share the free width evenly.
        for (int i = 0; i < 3; ++i) {
            row->addStretch();
            auto* button = footerButton(tabs[i].glyph, 24, Qt::white, QLatin1String(tabs[i].tooltip),
                                        [this, i] { openPanel(i); });
            button->setObjectName(QStringLiteral("footerTab%1").arg(i));
            _tabButtons << button;
            row->addWidget(button);
        }
        row->addStretch();
    } else {
        row->addStretch();
    }
    column->addWidget(bar);
    update();
}

QWidget* OmniFooterBar::panel(int which) {
    const DocumentsStack& stack = DocumentsStack::instance();
    const FieldsService& fields = FieldsService::instance();
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(0);
    auto* titleRow = new QHBoxLayout;
    QWidget* title = nullptr;
    QWidget* list = nullptr;
    if (which == 0) {
        panel->setObjectName(QStringLiteral("footerDocuments"));
        // While signed documents wait to be saved, nothing may close them (as on wide windows).
        const bool locked = shared::StoreService::instance().pendingSave;
        std::function<void()> removeAll;
        // While locked the function stays empty and the glyph turns grey. pendingSave is part of
        // the key, so the end of the lock rebuilds the title with its command.
        if (!locked) removeAll = [bloc = _bloc] { bloc->add<OnDeleteDocumentsEvent>(); };
        title = tabTitleMobile(QStringLiteral("title.documents.empty"), QStringLiteral("title.documents"),
                               QStringLiteral("title.omni.tab.documents.lbl.tooltip"),
                               locked ? QStringLiteral("title.omni.tab.documents.cmd.dis.tooltip")
                                      : QStringLiteral("title.omni.tab.documents.cmd.tooltip"),
                               stack.numActiveDoc() - 1, TabsComponent::removeGlyph(),
                               QColor(locked ? palette::kWarmGrey : palette::kDarkRed), removeAll);
        list = TabsComponent::instance().buildPrimePagineMobile(_bloc);
    } else if (which == 1) {
        panel->setObjectName(QStringLiteral("footerFields"));
        title = tabTitleMobile(
            QStringLiteral("title.signing.fields.empty"), QStringLiteral("title.signing.fields"),
            QStringLiteral("title.omni.tab.signing.lbl.tooltip"),
            QStringLiteral("title.omni.tab.signing.cmd.tooltip"),
            fields.numSigningFields() + fields.numSignedFields(), TabsComponent::removeGlyph(),
            QColor(palette::kDarkRed), [bloc = _bloc] {
                bloc->add<OnFieldRemoveAllEvent>(QStringLiteral("AAAA"), QStringLiteral("SIGN"));
            });
        list = TabsComponent::instance().buildSigningFields(_bloc);
    } else {
        panel->setObjectName(QStringLiteral("footerThumbnails"));
        // This title has no remove command: it gets an empty glyph and a handler that does
        // nothing.
        title = tabTitle(
            QString(), QStringLiteral("title.thumbnails"), QStringLiteral("title.omni.tab.thumb.lbl.tooltip"),
            QStringLiteral("title.omni.tab.thumb.lbl.tooltip"), -1, IconGlyph{}, std::nullopt, [] {});
        list = TabsComponent::instance().buildThumbnailDocs(_bloc);
    }
    titleRow->addWidget(title, 1);
    auto* close = footerButton(BrandImage::instance().iconClose, 26, QColor(palette::kBlue),
                               QStringLiteral("btm.close"), [this] { closeSheet(); });
    close->setObjectName(QStringLiteral("footerClose"));
    titleRow->addWidget(close);
    column->addLayout(titleRow);
    column->addSpacing(8);
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #DDDDDD;"));
    column->addWidget(line);
    column->addSpacing(8);
    column->addWidget(list, 1);
    return panel;
}

// The flags are set before applyState(), which finds the change through the key. Switching tabs in
// an open sheet swaps the panel, but the height stays and the controller emits nothing. Pressing
// the tab already shown changes no key and rebuilds nothing.
void OmniFooterBar::openPanel(int which) {
    _state.sheetOpen = true;
    _state.showDocuments = which == 0;
    _state.showSigningFields = which == 1;
    _state.showThumbnails = which == 2;
    if (_controller) _controller->open();
    applyState();
}

void OmniFooterBar::closeSheet() {
    // A second close must not reach the controller or start another pass.
    if (!_state.sheetOpen) return;
    _state.sheetOpen = false;
    if (_controller) _controller->close();
    applyState();
}

// Opens the fields sheet once when CAdES fields appear. If the user closes it, it stays closed
// until the count has dropped to zero and risen again.
void OmniFooterBar::afterBuild() {
    if (_widthClass != MyScreenMediaType::xs) return;
    const bool cades = FieldsService::instance().numSigningFieldsCades() > 0;
    if (cades && !_state.cadesAutoOpened) {
        // Set before the call is queued, so another pass in between does not queue a second one.
        _state.cadesAutoOpened = true;
        // Open once on the fields, after this frame.
        QMetaObject::invokeMethod(
            this, [this] { openPanel(1); }, Qt::QueuedConnection);
    } else if (!cades && _state.cadesAutoOpened) {
        _state.cadesAutoOpened = false;
    }
}

void OmniFooterBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (_widthClass != MyScreenMediaType::xs) {
        painter.fillRect(rect(), QColor(palette::kLightGrey));
        painter.fillRect(QRect(0, 0, width(), 1), QColor(palette::kMidGrey));
        return;
    }
    QColor green(palette::kGreen);
    green.setAlpha(246);
    // Only the bottom strip is painted, whatever the present height: at 206 pixels with a 56-pixel
    // bar it starts at 150. The sheet paints its own background.
    const QRect bar(0, height() - int(_closedHeight), width(), int(_closedHeight));
    painter.fillRect(bar, green);
}

}  // namespace velmora::standalone
