#include "workspace_screens/page/omni_header.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>

#include "core/bloc/state_applier.h"
#include "core/brand/abstract_color.h"
#include "core/brand/brand_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/locale_service.h"
#include "model/signer/standalone/signer.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/menus/dash_menu.h"
#include "standalone_screens/shared_views/widget_vari.h"
#include "viewkit/widgets/custom_pop_menu.h"
#include "viewkit/widgets/my_icon.h"
#include "workspace_model/state/omni_onboarding.h"
#include "workspace_screens/confirmation/omni_authentication.h"

namespace velmora::standalone {

namespace {

// Entries that cannot be used now.
constexpr QRgb kDisabledEntry = palette::kMidGrey;
// The profile icon once the user's signatures are exhausted.
constexpr QRgb kExhausted = palette::kBrownRed;

// What a control of a bar is across rebuilds: a toolbar entry by its tooltip key (the entries' own
// identity), a control whose name follows the documents by its "barControl" property, any other by its
// object name.
QString controlIdentity(const QWidget* widget) {
    if (const auto* entry = dynamic_cast<const TopEntryButton*>(widget)) return entry->entry().tooltipKey;
    const QVariant named = widget->property("barControl");
    return named.isValid() ? named.toString() : widget->objectName();
}

// The keyboard focus inside a bar's content, carried over a rebuild: taken from the old content, given to
// the same control in the new content, or to the first of the controls that followed it when it is gone
// or takes no focus now. Given before the old content goes: once it hides, the window would hand the focus
// to whatever comes next in it.
class FocusCarry {
public:
    explicit FocusCarry(QWidget* content) {
        QWidget* focus = QApplication::focusWidget();
        if (!content || !focus || !content->isAncestorOf(focus)) return;
        bool from = false;
        for (QWidget* widget : content->findChildren<QWidget*>()) {
            from = from || widget == focus;
            if (from && (widget->focusPolicy() & Qt::TabFocus)) _wanted << controlIdentity(widget);
        }
    }
    // `content` is shown with its controls.
    void restore(QWidget* content) const {
        if (_wanted.isEmpty() || !content) return;
        const QList<QWidget*> widgets = content->findChildren<QWidget*>();
        for (const QString& id : _wanted)
            for (QWidget* widget : widgets)
                if (controlIdentity(widget) == id && (widget->focusPolicy() & Qt::TabFocus) &&
                    widget->isEnabled() && widget->isVisible()) {
                    widget->setFocus(Qt::TabFocusReason);
                    return;
                }
    }

private:
    QStringList _wanted;
};

bool isCustomFont(const IconGlyph& glyph) {
    return glyph.font == IconGlyph::Font::customIcons;
}

}  // namespace

// ----- one toolbar entry

namespace {

// The glyph of an entry at a size and colour, drawn once: a toolbar that follows a new state takes the
// icons it drew before.
QIcon entryGlyph(const IconGlyph& glyph, int side, const QColor& colour) {
    static QHash<QString, QIcon> drawn;
    const QString key = QStringLiteral("%1:%2:%3:%4:%5")
                            .arg(int(glyph.font))
                            .arg(int(glyph.variant))
                            .arg(uint(glyph.codePoint))
                            .arg(side)
                            .arg(colour.rgba());
    auto known = drawn.constFind(key);
    if (known == drawn.constEnd()) known = drawn.insert(key, MyIcon::toIcon(glyph, side, colour));
    return *known;
}

}  // namespace

TopEntryButton::TopEntryButton(TopMenus::Entry entry, TopEntryGroup group, std::shared_ptr<OmniStates> bloc,
                               TopEntrySize size, QWidget* parent)
    : QPushButton(parent), _entry(std::move(entry)), _bloc(std::move(bloc)), _group(group), _size(size) {
    const TopStruct& e = *_entry;
    const bool right = group == TopEntryGroup::rights || group == TopEntryGroup::mobileRight;
    const bool focus = group != TopEntryGroup::centers;
    if (asButton())
        setObjectName(OmniOnboarding::focusName(QStringLiteral("onboard.omni.top.complete")));
    else if (focus && !e.focusKey.isEmpty())
        setObjectName(OmniOnboarding::focusName(e.focusKey));
    else
        setObjectName(QStringLiteral("topEntry"));

    // A narrow strip draws the entries closer: their labels go to the tooltips and accessible names.
    const bool small = size == TopEntrySize::small;
    if (asButton()) {
        const QString label = LocaleService::translate(QStringLiteral("menu.dash.complete.label"));
        if (small) {
            setIcon(entryGlyph(BrandImage::instance().iconSign, 22, Qt::white));
            setIconSize(QSize(22, 22));
            setAccessibleName(label);
        } else {
            setText(label);
        }
    } else {
        const bool left = group == TopEntryGroup::lefts || group == TopEntryGroup::mobileLeft;
        if (!e.icon && e.image) {
            const QPixmap image = BrandImage::pixmap(*e.image, devicePixelRatioF());
            const int height = left ? 8 : 16;
            setIcon(QIcon(image));
            setIconSize(QSize(image.isNull() ? height : image.width() * height / std::max(1, image.height()),
                              height));
        } else if (e.icon) {
            const IconGlyph icon = BrandImage::instance().getIcoByKey(*e.icon);
            _glyphSide = 24;
            if (left && isCustomFont(icon) && !small)
                _glyphSide = group == TopEntryGroup::mobileLeft && !e.label ? 28 : 34;
            setIconSize(QSize(_glyphSide, _glyphSide));
            if (left && e.label && !e.label->isEmpty()) {
                if (size == TopEntrySize::full)
                    setText(*e.label);
                else
                    setAccessibleName(*e.label);
            }
        }
    }
    _tooltipWidth = right ? std::optional<int>(240) : std::nullopt;
    applyLook();
    connect(this, &QPushButton::clicked, this, [this] { activate(); });
}

bool TopEntryButton::asButton() const {
    const bool right = _group == TopEntryGroup::rights || _group == TopEntryGroup::mobileRight;
    return _entry->type == TopStructType::button && right;
}

void TopEntryButton::setEntry(TopMenus::Entry entry) {
    _entry = std::move(entry);
    applyLook();
}

void TopEntryButton::applyLook() {
    const TopStruct& e = *_entry;
    if (_lookApplied && *_lookApplied == e.enabled) return;
    _lookApplied = e.enabled;
    // An entry that can no longer be used hands the keyboard on to what follows it.
    if (!e.enabled && hasFocus()) focusNextChild();
    setCursor(e.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A disabled entry keeps its tooltip but takes no focus and no press.
    setFocusPolicy(e.enabled ? Qt::StrongFocus : Qt::NoFocus);
    setProperty("entryEnabled", e.enabled);
    const bool small = _size == TopEntrySize::small;
    if (!asButton() && e.icon)
        setIcon(entryGlyph(BrandImage::instance().getIcoByKey(*e.icon), _glyphSide, glyphColor()));
    // The complete button is filled with its colour, every other entry outlined with its text in it.
    const QString look = asButton() ? QStringLiteral("background: %1; color: white; border: none;")
                                    : QStringLiteral(
                                          "border: 1px solid #BFBDBD; background: white; color: %1;"
                                          " font-size: 15pt;");
    const QRgb colour = !e.enabled ? kDisabledEntry : asButton() ? palette::kGreen : palette::kBlue;
    const QString padding = asButton() ? (small ? QStringLiteral("4px 6px") : QStringLiteral("6px 16px"))
                                       : (small ? QStringLiteral("2px 3px") : QStringLiteral("2px 6px"));
    setStyleSheet(QStringLiteral("QPushButton { ") + look.arg(QColor(colour).name()) +
                  QStringLiteral(" border-radius: 4px; padding: %1; font-weight: 600; }"
                                 "QPushButton:focus { border: 2px solid #235789; }")
                      .arg(padding));
    const QString tip = tooltipKey();
    setAccessibleDescription(QString());
    if (tip.isEmpty())
        CustomTooltip::remove(this);
    else
        customTooltip(std::nullopt, _tooltipWidth, tip, std::nullopt, this);
}

void TopEntryButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

QString TopEntryButton::tooltipKey() const {
    return _entry->enabled ? _entry->tooltipKey : _entry->disabledTooltipKey;
}

QColor TopEntryButton::glyphColor() const {
    return QColor::fromRgba(_entry->enabled ? _entry->iconColor() : kDisabledEntry);
}

void TopEntryButton::activate() {
    if (!_entry->enabled || !_bloc) return;
    if (_entry->type == TopStructType::button) {
        // The confirmation panel opens with fresh values every time.
        OmniAuthentication::initValues();
        _bloc->add<AuthenticationEvent>();
        return;
    }
    if (_entry->event) _bloc->add(_entry->event);
}

TopEntrySize fittingEntrySize(int width, QHash<int, int>& cache,
                              const std::function<int(TopEntrySize)>& needed) {
    if (width <= 0) return TopEntrySize::full;
    for (const TopEntrySize size : {TopEntrySize::full, TopEntrySize::icons}) {
        auto known = cache.find(int(size));
        if (known == cache.end()) known = cache.insert(int(size), needed(size));
        if (*known <= width) return size;
    }
    return TopEntrySize::small;
}

namespace {

// The width a strip's content needs at least: what its layout asks for, once its buttons are styled.
int neededWidth(QWidget* content) {
    content->ensurePolished();
    for (QWidget* child : content->findChildren<QWidget*>()) child->ensurePolished();
    content->layout()->invalidate();
    const int width = content->layout()->totalMinimumSize().width();
    delete content;
    return width;
}

// A strip placed by its page has a width; one not placed yet has none.
int placedWidth(const QWidget* strip) {
    return strip->testAttribute(Qt::WA_Resized) ? strip->width() : 0;
}

}  // namespace

QString topEntriesKey(const QList<TopMenus::Entry>& entries) {
    QString key;
    for (const auto& entry : entries)
        key += QStringLiteral("|%1:%2:%3:%4:%5")
                   .arg(int(entry->type))
                   .arg(entry->tooltipKey, entry->icon.value_or(QString()), entry->label.value_or(QString()))
                   .arg(entry->focusKey);
    return key;
}

// ----- header

OmniHeaderBar::OmniHeaderBar(std::shared_ptr<OmniStates> bloc, MyScreenMediaType widthClass, QWidget* parent)
    : QWidget(parent), _bloc(std::move(bloc)), _widthClass(widthClass) {
    setObjectName(QStringLiteral("omniHeaderBar"));
    _state.menus = &OmniMenus::instance();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    applyState();
    if (_bloc)
        new StateApplier(
            _bloc.get(), [this] { applyState(); }, this);
}

QColor OmniHeaderBar::profileColor() {
    // A negative maximum counts as unlimited: only a used-up quota or an expired permission turns it.
    return Signer::instance().perm.exaustedSignature() ? QColor(kExhausted) : QColor(Qt::white);
}

void OmniHeaderBar::startTour() {
    if (!OmniOnboarding::startTour) return;
    OmniOnboarding::active = true;
    OmniOnboarding::stepIndex = 0;
    if (!DocumentsStack::instance().isEmpty() && OmniOnboarding::stepIndexOf)
        OmniOnboarding::stepIndex = OmniOnboarding::stepIndexOf(QStringLiteral("onboard.omni.top.upload"));
    OmniOnboarding::startTour(OmniOnboarding::stepIndex);
}

QString OmniHeaderBar::key() const {
    const QString language = QString::number(int(LocaleService::instance().currentLanguage()));
    if (_widthClass != MyScreenMediaType::xs)
        return QStringLiteral("wide:%1:%2:%3")
            .arg(language)
            .arg(DocumentsStack::instance().isEmpty())
            .arg(profileColor().rgba());
    const TopMenus& top = TopMenus::instance();
    return QStringLiteral("narrow:") + language + topEntriesKey(top.mobileMenuTopleft) + QLatin1Char('#') +
           topEntriesKey(top.mobileMenuTopright);
}

void OmniHeaderBar::applyState() {
    // The menus follow the current settings, permissions and layout key.
    OmniMenus::instance().reset();
    if (_widthClass == MyScreenMediaType::xs) OmniMenus::instance().resetMobile();
    const QString now = key();
    if (!_built.isEmpty() && now == _built) {
        if (_widthClass == MyScreenMediaType::xs && _content) {
            const TopMenus& top = TopMenus::instance();
            const QList<TopMenus::Entry> entries = top.mobileMenuTopleft + top.mobileMenuTopright;
            const QList<TopEntryButton*> shown = _content->findChildren<TopEntryButton*>();
            for (qsizetype i = 0; i < shown.size() && i < entries.size(); ++i) shown[i]->setEntry(entries[i]);
        }
        return;
    }
    _built = now;
    _needed.clear();
    build();
}

void OmniHeaderBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The narrow header draws its entries smaller when the window gets too narrow for them, and larger
    // again when it widens.
    if (_widthClass != MyScreenMediaType::xs || _builds == 0) return;
    if (narrowSize() != _size) build();
}

TopEntrySize OmniHeaderBar::narrowSize() {
    return fittingEntrySize(placedWidth(this), _needed, [this](TopEntrySize size) {
        auto* content = new QWidget;
        buildNarrow(content, size);
        return neededWidth(content);
    });
}

void OmniHeaderBar::build() {
    ++_builds;
    QWidget* old = _content;
    const FocusCarry focus(old);
    _content = new QWidget(this);
    layout()->addWidget(_content);
    if (_widthClass == MyScreenMediaType::xs) {
        _size = narrowSize();
        buildNarrow(_content, _size);
    } else {
        buildWide(_content);
    }
    // Shown now with its controls, not on the next turn, so that the new content is there for whoever
    // looks at once and can take the focus before the old content goes.
    _content->show();
    focus.restore(_content);
    retireContent(old);
}

void OmniHeaderBar::buildWide(QWidget* content) {
    setFixedHeight(40);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(0);

    auto* menuArea = new QWidget;
    menuArea->setFixedSize(100, 35);
    auto* menuRow = new QHBoxLayout(menuArea);
    menuRow->setContentsMargins(8, 0, 0, 0);
    QPointer<QWidget> context = this;
    auto* menu = new CustomPopupMenu(
        {.child = new MyIcon(BrandImage::instance().iconMenu, 30, Qt::white),
         .menuBuilder = [this, context](QWidget*) -> QWidget* {
             // While the tour runs the menu opens empty.
             if (OmniOnboarding::active || !context) return new QWidget;
             return dashMenu(
                 context, OmniMenus::instance().layouts,
                 [this] {
                     if (_state.closeMenu) _state.closeMenu();
                 },
                 230);
         },
         .closeHandle = [this](std::function<void()> close) { _state.closeMenu = std::move(close); }});
    menu->setObjectName(OmniOnboarding::focusName(QStringLiteral("onboard.omni.header.menu")));
    menu->setFixedSize(38, 35);
    customTooltip(std::nullopt, std::nullopt, QStringLiteral("btm.omni.header.menu.tooltip"), std::nullopt,
                  menu);
    menuRow->addWidget(menu, 0, Qt::AlignLeft | Qt::AlignVCenter);
    _menuButton = menu;
    row->addWidget(menuArea);
    row->addStretch();

    const BrandImage& images = BrandImage::instance();
    auto* tour = new IconButton(images.iconTutorial, 26, Qt::white, Qt::white, [] { startTour(); });
    tour->setFixedSize(26 + 8, 26 + 8);
    tour->setObjectName(OmniOnboarding::focusName(DocumentsStack::instance().isEmpty()
                                                      ? QStringLiteral("onboard.omni.intro.nodoc")
                                                      : QStringLiteral("onboard.omni.intro.yesdoc")));
    tour->setProperty("barControl", QStringLiteral("tour"));
    customTooltip(std::nullopt, std::nullopt, QStringLiteral("btm.omni.header.tutorial.tooltip"),
                  std::nullopt, tour);
    _tourButton = tour;
    row->addWidget(tour);
    row->addSpacing(12);

    auto* profile = new IconButton(images.iconProfile, 28, profileColor(), Qt::white, [bloc = _bloc] {
        if (bloc) bloc->add<OnUserDetailsEvent>();
    });
    profile->setFixedSize(28 + 8, 28 + 8);
    profile->setObjectName(QStringLiteral("profileButton"));
    customTooltip(std::nullopt, std::nullopt, QStringLiteral("btm.omni.header.profile.tooltip"), std::nullopt,
                  profile);
    _profileButton = profile;
    row->addWidget(profile);
    row->addSpacing(8);

    auto* languages = new CustomPopupMenu(
        {.child = new MyIcon(images.iconGlobe, 24, Qt::white),
         .menuBuilder = [this, context](QWidget*) -> QWidget* {
             if (!context) return new QWidget;
             return dashMenu(
                 context, OmniMenus::instance().languages,
                 [this] {
                     if (_state.closeLanguages) _state.closeLanguages();
                 },
                 130);
         },
         .closeHandle = [this](std::function<void()> close) { _state.closeLanguages = std::move(close); }});
    languages->setObjectName(QStringLiteral("languageButton"));
    languages->setFixedSize(32, 32);
    customTooltip(std::nullopt, std::nullopt, QStringLiteral("btm.omni.header.language.tooltip"),
                  std::nullopt, languages);
    _languageButton = languages;
    row->addWidget(languages);
}

void OmniHeaderBar::buildNarrow(QWidget* content, TopEntrySize size) {
    setFixedHeight(50);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(3, 0, 6, 2);
    row->setSpacing(size == TopEntrySize::small ? 3 : 6);
    const TopMenus& top = TopMenus::instance();
    for (const auto& entry : top.mobileMenuTopleft)
        row->addWidget(new TopEntryButton(entry, TopEntryGroup::mobileLeft, _bloc, size));
    row->addStretch();
    for (const auto& entry : top.mobileMenuTopright)
        row->addWidget(new TopEntryButton(entry, TopEntryGroup::mobileRight, _bloc, size));
}

void OmniHeaderBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor main = QColor::fromRgba(BrandColor::instance().primary);
    if (_widthClass == MyScreenMediaType::xs) {
        painter.fillRect(rect(), Qt::white);
        painter.fillRect(QRect(0, height() - 2, width(), 2), main);
    } else {
        painter.fillRect(rect(), main);
    }
}

// ----- toolbar

OmniTopBar::OmniTopBar(std::shared_ptr<OmniStates> bloc, QWidget* parent)
    : QWidget(parent), _bloc(std::move(bloc)) {
    setObjectName(QStringLiteral("omniTopBar"));
    setFixedHeight(42);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 1);
    applyState();
    if (_bloc)
        new StateApplier(
            _bloc.get(), [this] { applyState(); }, this);
}

void OmniTopBar::applyState() {
    const TopMenus& top = TopMenus::instance();
    const QString now = QString::number(int(LocaleService::instance().currentLanguage())) +
                        topEntriesKey(top.lefts) + QLatin1Char('#') + topEntriesKey(top.centers) +
                        QLatin1Char('#') + topEntriesKey(top.rights);
    if (_builds > 0 && now == _built) {
        // The same entries: the buttons keep their widgets and take the model's current entries, each
        // changing its look only when it was enabled or disabled since.
        const QList<TopMenus::Entry> entries = top.lefts + top.centers + top.rights;
        const QList<TopEntryButton*> shown = buttons();
        for (qsizetype i = 0; i < shown.size() && i < entries.size(); ++i) shown[i]->setEntry(entries[i]);
        return;
    }
    _built = now;
    _needed.clear();
    build();
}

void OmniTopBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Narrower than its entries need, the bar draws them smaller; wider again, as they are.
    if (_builds > 0 && fittingEntrySize(placedWidth(this), _needed, [this](TopEntrySize size) {
                           return neededWidth(buildContent(size));
                       }) != _size)
        build();
}

QWidget* OmniTopBar::buildContent(TopEntrySize size) const {
    const TopMenus& top = TopMenus::instance();
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(0);
    const bool full = size == TopEntrySize::full;
    // Three groups of equal width: start, centre, end.
    const auto group = [&](const QList<TopMenus::Entry>& entries, TopEntryGroup kind, Qt::Alignment align) {
        auto* box = new QWidget;
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        if (align != Qt::AlignLeft) line->addStretch();
        for (const auto& entry : entries) {
            if (kind == TopEntryGroup::lefts) line->addSpacing(full ? 6 : 2);
            line->addWidget(new TopEntryButton(entry, kind, _bloc, size));
            line->addSpacing(full ? (kind == TopEntryGroup::lefts ? 6 : 8) : 3);
        }
        if (align != Qt::AlignRight) line->addStretch();
        // Equal shares while they fit; a narrow bar never squeezes a group below what its buttons need,
        // which would cut their labels.
        box->setMinimumWidth(box->sizeHint().width());
        row->addWidget(box, 1);
    };
    group(top.lefts, TopEntryGroup::lefts, Qt::AlignLeft);
    group(top.centers, TopEntryGroup::centers, Qt::AlignCenter);
    group(top.rights, TopEntryGroup::rights, Qt::AlignRight);
    return content;
}

void OmniTopBar::build() {
    ++_builds;
    _size = fittingEntrySize(placedWidth(this), _needed,
                             [this](TopEntrySize size) { return neededWidth(buildContent(size)); });
    QWidget* old = _content;
    const FocusCarry focus(old);
    _content = buildContent(_size);
    _content->setParent(this);
    layout()->addWidget(_content);
    // Shown now with its buttons, not on the next turn, so that the new content is there for whoever looks
    // at once and can take the focus before the old content goes.
    _content->show();
    focus.restore(_content);
    retireContent(old);
}

QList<TopEntryButton*> OmniTopBar::buttons() const {
    return _content ? _content->findChildren<TopEntryButton*>() : QList<TopEntryButton*>();
}

void OmniTopBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor(palette::kDividerGrey));
}

}  // namespace velmora::standalone
