/*
 * Lays out a side bar of the wide workspace and decides how much of it to make again when the
 * controller's state changes. applyState compares two strings with the ones recorded last: a new
 * frame key leads to build, a new titles key alone leads to retitle, and no difference leaves the
 * bar alone. build replaces the whole content, so the selected tab is kept outside it, in a
 * TabSelection that belongs to the bar. The lists inside the pages come from TabsComponent, and
 * retitle swaps only the titles above them.
 */
#include "workspace_screens/page/omni_side_bars.h"

#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "core/bloc/state_applier.h"
#include "core/brand/abstract_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/locale_service.h"
#include "model/store/shared/store_service.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/documents/fields_service.h"
#include "standalone/documents/multidoc_service.h"
#include "standalone_screens/shared_views/widget_vari.h"
#include "viewkit/widgets/my_icon.h"
#include "workspace_screens/page/tabs_component.h"

namespace velmora::standalone {

namespace {

QWidget* thinDivider() {
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor(palette::kDividerGrey));
    line->setPalette(palette);
    return line;
}

}  // namespace

// An index outside the tabs is dropped, which covers the -1 a QTabBar reports when it has no
// current tab. With a length of 2 only 0 and 1 pass. Setting the present index again emits
// nothing.
void TabSelection::setIndex(int index) {
    if (index < 0 || index >= _length || index == _index) return;
    _index = index;
    Q_EMIT changed(index);
}

// The selection is a QObject child of _tickerProvider, here the side bar, so destroying this
// controller does not delete it; the bar does.
TabSelection* SignTabController::defaultTabController() {
    if (!_default) _default = new TabSelection(2, _tickerProvider);
    return _default;
}

TabSelection* SignTabController::onlyTabController() {
    if (!_only) _only = new TabSelection(3, _tickerProvider);
    return _only;
}

OmniSideBar::OmniSideBar(OmniSideBarKind kind, std::shared_ptr<OmniStates> bloc, QWidget* parent)
    : QWidget(parent), _kind(kind), _bloc(std::move(bloc)) {
    // Indexed by the kind's number, so the names must stand in the order of OmniSideBarKind.
    static const char* names[] = {"omniLeftBar", "omniRightBar", "omniOnlyLeftBar", "omniOnlyRightBar"};
    setObjectName(QLatin1String(names[int(kind)]));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    // The left bar shows a single list without tabs, so it has no controller and tabSelection
    // returns null for it.
    if (kind != OmniSideBarKind::left)
        _state.controller =
            std::make_unique<SignTabController>(this, MultidocService::instance(), FieldsService::instance());
    // The layout must exist before applyState, because build adds the content to layout().
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    applyState();
    if (_bloc)
        new StateApplier(
            _bloc.get(), [this] { applyState(); }, this);
}

// The length of the selection has to match the tabs build adds: two for the right bar, three for
// the one-bar kinds.
TabSelection* OmniSideBar::tabSelection() const {
    if (!_state.controller) return nullptr;
    return _kind == OmniSideBarKind::right ? _state.controller->defaultTabController()
                                           : _state.controller->onlyTabController();
}

// The left bar has no page stack, so its whole content counts as the page; a strip has none.
QWidget* OmniSideBar::currentPage() const {
    if (_pages) return _pages->currentWidget();
    return _strip ? nullptr : _content;
}

// Clearing the recorded key makes applyState take the build branch, whatever key returns.
void OmniSideBar::setWindowHeight(int height) {
    if (height == _windowHeight) return;
    _windowHeight = height;
    _state.built.clear();
    applyState();
}

// An empty bar shows no text, so its key leaves the language out. At a height of 900, opening the
// first document turns "empty:900" into "900:" and the language's number, which forces a build.
QString OmniSideBar::key() const {
    if (DocumentsStack::instance().isEmpty()) return QStringLiteral("empty:%1").arg(_windowHeight);
    return QStringLiteral("%1:%2").arg(_windowHeight).arg(int(LocaleService::instance().currentLanguage()));
}

// Signed and unsigned fields are added up, as in fieldsTitle: when one of four fields gets signed
// the sum stays 4 and the titles need no change.
QString OmniSideBar::titlesKey() const {
    const FieldsService& fields = FieldsService::instance();
    return QStringLiteral("%1:%2:%3")
        .arg(DocumentsStack::instance().numActiveDoc())
        .arg(fields.numSigningFields() + fields.numSignedFields())
        .arg(shared::StoreService::instance().pendingSave);
}

void OmniSideBar::applyState() {
    const QString now = key();
    const QString titles = titlesKey();
    // build makes the titles too, so both strings are recorded in this branch; otherwise the next
    // state would swap titles that are already new.
    if (_state.built.isEmpty() || now != _state.built) {
        _state.built = now;
        _titles = titles;
        build();
    } else if (titles != _titles) {
        // Counts and locks are in the titles alone: the lists under them stay as they are (a list of
        // hundreds of signatures is not made again because a document was opened beside it).
        _titles = titles;
        retitle();
    }
}

// The pointers are null for titles this kind of bar does not have and while it is a strip, so
// those are skipped.
void OmniSideBar::retitle() {
    ++_builds;
    if (_documentsTitle) _documentsTitle = replaceTitle(_documentsTitle, documentsTitle());
    if (_fieldsTitle) _fieldsTitle = replaceTitle(_fieldsTitle, fieldsTitle());
}

// Puts `fresh` in the layout place of `old` and returns the title now in use, which the caller
// must store. Without a layout around the old title, the fresh one is deleted and the old one
// stays.
QWidget* OmniSideBar::replaceTitle(QWidget* old, QWidget* fresh) {
    QLayout* column = old->parentWidget() ? old->parentWidget()->layout() : nullptr;
    if (!column) {
        delete fresh;
        return old;
    }
    // The new title's controls take the keyboard where the old one's did.
    QWidget* before = nullptr;
    // The place in the focus chain has to be read while the old title is still in the window.
    for (QWidget* child : old->findChildren<QWidget*>())
        if (child->focusPolicy() != Qt::NoFocus) {
            before = child->previousInFocusChain();
            break;
        }
    // replaceWidget hands back the layout item of the old title, which the caller then owns; the
    // old widget itself is not deleted by it.
    delete column->replaceWidget(old, fresh);
    retireContent(old);
    fresh->show();
    // Each control is chained after the one before it, so several controls keep their own order
    // behind `before`.
    for (QWidget* child : fresh->findChildren<QWidget*>()) {
        if (child->focusPolicy() == Qt::NoFocus || !before) continue;
        QWidget::setTabOrder(before, child);
        before = child;
    }
    return fresh;
}

// For a window 800 high, the right bar is 200 by 730 with documents and 20 by 700 without, while
// the onlyLeft bar is 200 by 780 or 20 by 730.
QSize OmniSideBar::sizeFor(bool empty) const {
    const int h = _windowHeight;
    switch (_kind) {
        case OmniSideBarKind::left:
            return {empty ? 20 : 200, h - 100};
        case OmniSideBarKind::right:
            return {empty ? 20 : 200, empty ? h - 100 : h - 70};
        case OmniSideBarKind::onlyLeft:
            return {empty ? 20 : 200, empty ? h - 70 : h - 20};
        case OmniSideBarKind::onlyRight:
            return {empty ? 20 : 200, empty ? h - 60 : h - 10};
    }
    return {};
}

// The height of the page stack under the tabs: for a window 800 high, 640 in the right bar and 680
// in the one-bar kinds.
int OmniSideBar::areaHeight() const {
    return _windowHeight - (_kind == OmniSideBarKind::right ? 160 : 120);
}

void OmniSideBar::build() {
    ++_builds;
    const bool empty = DocumentsStack::instance().isEmpty();
    // The tab bar and pages go with the old frame; the selection stays in the controller, and the lists
    // where they were scrolled to.
    const ScrollPositions scrolled(_content);
    retireContent(_content);
    // Every pointer into the old frame is cleared here, because a strip returns below without
    // making new ones.
    _content = nullptr;
    _tabs = nullptr;
    _pages = nullptr;
    _documentsTitle = nullptr;
    _fieldsTitle = nullptr;
    _strip = empty;
    setFixedSize(sizeFor(empty));
    update();
    if (empty) return;

    _content = new QWidget(this);
    auto* column = new QVBoxLayout(_content);
    // The margins leave free the 2 pixels at the side and the one on top where paintEvent draws
    // the grey lines.
    const bool lineLeft = _kind == OmniSideBarKind::right || _kind == OmniSideBarKind::onlyRight;
    column->setContentsMargins(lineLeft ? 2 : 0, 1, lineLeft ? 0 : 2, 0);
    column->setSpacing(0);
    layout()->addWidget(_content);
    // Shown now, not on the next turn, so that the new content is there for whoever looks at once.
    _content->show();

    if (_kind == OmniSideBarKind::left) {
        column->addSpacing(8);
        column->addWidget(documentsPage(false), 1);
        scrolled.restore(_content);
        return;
    }
    const bool only = _kind != OmniSideBarKind::right;
    TabSelection* selection = tabSelection();
    _tabs = new QTabBar;
    _tabs->setObjectName(QStringLiteral("sideTabs"));
    _tabs->setExpanding(true);
    _tabs->setDrawBase(false);
    _tabs->setFocusPolicy(Qt::StrongFocus);
    _tabs->setIconSize(QSize(24, 24));
    // The style sheet's height excludes the 2-pixel border below, so a 40-pixel tab is given 38.
    const int tabHeight = only ? 40 : 35;
    // The selected tab is underlined across its whole width.
    _tabs->setStyleSheet(
        QStringLiteral("QTabBar::tab { height: %1px; border: none; border-bottom: 2px solid transparent;"
                       " background: white; padding: 0; }"
                       "QTabBar::tab:selected { border-bottom: 2px solid %2; }")
            .arg(QString::number(tabHeight - 2), QColor::fromRgba(palette::kGreen).name()));
    const QColor iconColour(palette::kGreen);
    const BrandImage& images = BrandImage::instance();
    struct Tab {
        IconGlyph icon;
        const char* tooltip;
        int width;
    };
    QList<Tab> tabs;
    // The tabs must stand in the same order as the pages added to _pages below, since one index
    // selects both.
    if (only) tabs << Tab{images.iconTabDocs, "title.omni.tab.documents.tooltip", 200};
    tabs << Tab{images.iconTabSigning, "title.omni.tab.signing.tooltip", 300}
         << Tab{images.iconTabThumb, "title.omni.tab.thumb.tooltip", 200};
    for (const Tab& tab : tabs) {
        const int index = _tabs->addTab(MyIcon::toIcon(tab.icon, 24, iconColour), QString());
        _tabs->setTabToolTip(index, LocaleService::translate(QLatin1String(tab.tooltip)));
    }
    column->addWidget(_tabs);
    if (only) {
        auto* line = thinDivider();
        line->setFixedHeight(2);
        column->addWidget(line);
    }
    column->addSpacing(16);
    _pages = new QStackedWidget;
    if (only) _pages->addWidget(documentsPage(true));
    _pages->addWidget(fieldsPage());
    _pages->addWidget(thumbnailsPage());
    _pages->setFixedHeight(areaHeight());
    column->addWidget(_pages);
    column->addStretch();
    // Set before the connections are made: the first tab added to a QTabBar becomes current, and
    // an earlier connection would have reset the kept selection to 0.
    _tabs->setCurrentIndex(selection->index());
    _pages->setCurrentIndex(selection->index());
    // Only the user's clicks change the tab; a rebuild keeps it.
    connect(_tabs, &QTabBar::currentChanged, selection, &TabSelection::setIndex);
    // A click runs from the tab bar to the selection and from there to the pages, so whoever calls
    // setIndex moves the pages too.
    connect(selection, &TabSelection::changed, _pages, &QStackedWidget::setCurrentIndex);
    scrolled.restore(_content);
}

// An area height of 0 or less leaves the list's height to the layout; otherwise it is fixed.
QWidget* OmniSideBar::page(QWidget* title, QWidget* list, int areaHeight) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(title);
    column->addWidget(thinDivider());
    if (areaHeight > 0) list->setFixedHeight(std::max(0, areaHeight));
    column->addWidget(list, 1);
    return page;
}

// An empty removeAll goes with the grey colour. The lock is part of titlesKey, so a change of it
// brings a new title through retitle. With three active documents the number handed on is 2.
QWidget* OmniSideBar::documentsTitle() {
    const DocumentsStack& stack = DocumentsStack::instance();
    const bool locked = shared::StoreService::instance().pendingSave;
    // While signed documents wait to be saved, nothing may close them.
    std::function<void()> removeAll;
    if (!locked) removeAll = [bloc = _bloc] { bloc->add<OnDeleteDocumentsEvent>(); };
    return tabTitle(QStringLiteral("title.documents.empty"), QStringLiteral("title.documents"),
                    QStringLiteral("title.omni.tab.documents.lbl.tooltip"),
                    locked ? QStringLiteral("title.omni.tab.documents.cmd.dis.tooltip")
                           : QStringLiteral("title.omni.tab.documents.cmd.tooltip"),
                    stack.numActiveDoc() - 1, TabsComponent::removeGlyph(),
                    QColor(locked ? palette::kWarmGrey : palette::kDarkRed), removeAll);
}

QWidget* OmniSideBar::fieldsTitle() {
    const FieldsService& fields = FieldsService::instance();
    return tabTitle(QStringLiteral("title.signing.fields.empty"), QStringLiteral("title.signing.fields"),
                    QStringLiteral("title.omni.tab.signing.lbl.tooltip"),
                    QStringLiteral("title.omni.tab.signing.cmd.tooltip"),
                    fields.numSigningFields() + fields.numSignedFields(), TabsComponent::removeGlyph(),
                    QColor(palette::kDarkRed), [bloc = _bloc] {
                        bloc->add<OnFieldRemoveAllEvent>(QStringLiteral("AAAA"), QStringLiteral("SIGN"));
                    });
}

// The title is remembered so that retitle can find it. For a window 800 high the list gets 640 in
// a tab and 650 in the left bar.
QWidget* OmniSideBar::documentsPage(bool withArea) {
    _documentsTitle = documentsTitle();
    QWidget* list = TabsComponent::instance().buildPrimePagine(_bloc);
    return page(_documentsTitle, list, withArea ? areaHeight() - 40 : _windowHeight - 150);
}

QWidget* OmniSideBar::fieldsPage() {
    _fieldsTitle = fieldsTitle();
    const int area = _kind == OmniSideBarKind::right ? _windowHeight - 200 : areaHeight() - 40;
    return page(_fieldsTitle, TabsComponent::instance().buildSigningFields(_bloc), area);
}

// This title has no count or command, so it is not stored and retitle leaves it alone.
QWidget* OmniSideBar::thumbnailsPage() {
    QWidget* title = tabTitle(QString(), QStringLiteral("title.thumbnails"),
                              QStringLiteral("title.omni.tab.thumb.lbl.tooltip"), QString(), -1, IconGlyph{},
                              std::nullopt, nullptr);
    const int area = _kind == OmniSideBarKind::right ? _windowHeight - 190 : areaHeight() - 40;
    return page(title, TabsComponent::instance().buildThumbnailDocs(_bloc), area);
}

// A strip has no line on top, and the content's margins keep the children off the lines drawn
// here.
void OmniSideBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const bool lineLeft = _kind == OmniSideBarKind::right || _kind == OmniSideBarKind::onlyRight;
    // The one-bar strips have no side line.
    const bool sideLine = !_strip || _kind == OmniSideBarKind::left || _kind == OmniSideBarKind::right;
    if (sideLine)
        painter.fillRect(lineLeft ? QRect(0, 0, 2, height()) : QRect(width() - 2, 0, 2, height()),
                         QColor(palette::kDividerGrey));
    if (!_strip) painter.fillRect(QRect(0, 0, width(), 1), QColor(palette::kDividerGrey));
}

}  // namespace velmora::standalone
