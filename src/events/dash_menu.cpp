// The dashboard menu model.
#include "events/dash_menu.h"

#include "auth/model/signer_settings.h"
#include "events/menu_registry.h"
#include "helpers/services/localizations/locale_service.h"
#include "helpers/services/settings/global_settings.h"

namespace velmora::standalone {
namespace {

// Builds the dashboard's menu entries and works out each entry's colours from its enabled and
// selected flags. reset() empties the lists, then refills the layouts and languages from the
// global settings, the signer settings and the current translations. The entries are therefore
// snapshots: a changed permission, language or layout key shows only after another reset(). The
// constructor fills nothing itself; it registers reset() with the menu registry. An entry that can
// be chosen carries a ready-made event for the choice.
constexpr QRgb kAccent = 0xFF1E8B3C;
constexpr QRgb kDestructive = 0xFFDC3545;

MenuStruct entry(MenuStructType type, const QString& key, const QString& label) {
    MenuStruct m;
    m.type = type;
    m.key = key;
    m.label = label;
    return m;
}

}  // namespace

// Disabled wins over the entry's own foreground. Selection plays no part here, unlike in the three
// colours below.
QRgb MenuStruct::color() const {
    return enabled ? foreground.value_or(C_ENABLE) : C_DISABLE;
}

QRgb MenuStruct::iconColor() const {
    if (selected) return kSelected;
    return enabled ? foreground.value_or(C_ENABLE) : C_DISABLE;
}

// Selection is tested before the enabled flag, so a selected entry keeps kSelected even when
// disabled. An enabled entry without a background of its own stays transparent.
QRgb MenuStruct::backgroundColor() const {
    if (selected) return kSelected;
    return enabled ? background.value_or(kTransparent) : C_DISABLE;
}

QRgb MenuStruct::splashColor() const {
    if (selected) return kSelected;
    return enabled ? splash.value_or(kSelected) : C_DISABLE;
}

DashMenus& DashMenus::instance() {
    static DashMenus* menus = new DashMenus;  // kept until the program ends
    return *menus;
}

DashMenus::DashMenus() {
    // The callback must only be stored here: running it at once would re-enter instance() while
    // its static is still being initialised.
    MenuRegistry::instance().setReset(MenuKind::dash, [] { DashMenus::instance().reset(); });
}

void DashMenus::reset() {
    layouts.clear();
    settings.clear();
    languages.clear();
    const GlobalSettings& global = GlobalSettings::instance();

    MenuStruct title = entry(MenuStructType::title, QString(), QStringLiteral("DASHBOARD"));
    title.background = kAccent;
    layouts << title;

    // Layout entries: the first of the group needs only customisation; the others their own switch too.
    const bool custom = global.isDashCustom();
    // False for every permission while customisation is off or no permissions are loaded, so the
    // pointer is tested before it is used.
    const auto permitted = [&](const char* permission) {
        return custom && global.permissions && global.permissions->isEnabled(QString::fromLatin1(permission));
    };
    struct Layout {
        const char* key;
        bool enabled;
        std::optional<QRgb> background;
    };
    // The order here is the order in the menu. "essential" has no background, so backgroundColor()
    // falls back to transparent for it.
    const Layout rows[] = {{"hidden", custom, kAccent},
                           {"essential", permitted("dash.essential"), std::nullopt},
                           {"extended", permitted("dash.extended"), kAccent},
                           {"calvix", permitted("dash.calvix"), kAccent}};
    const QString current = SignerSettings::instance().dashKey;
    for (const Layout& row : rows) {
        const QString key = QString::fromLatin1(row.key);
        // Without a dash configuration no layout is listed at all, while the titles, tools and
        // logout still are.
        if (!global.dash || !global.dash->visible(key)) continue;
        MenuStruct layout =
            entry(MenuStructType::item, key,
                  LocaleService::translate(QStringLiteral("menu.dash.") + key + QStringLiteral(".label")));
        layout.enabled = row.enabled;
        layout.background = row.background;
        // Marks the stored choice of "hidden", which may differ from the layout in use; that one
        // is compared with `current` below.
        if (key == QLatin1String("hidden") && global.dashKeySelected() == QLatin1String("hidden"))
            layout.foreground = MenuStruct::kSelected;
        layout.event = std::make_shared<DashChangeEvent>(key);
        // The layout in use stays enabled even when its permission is missing. With "extended"
        // current and its permission off, the row gives enabled = false, and this step turns it to
        // true and selects it.
        if (key == current) {
            layout.enabled = true;
            layout.selected = true;
        }
        layouts << layout;
    }

    layouts << entry(MenuStructType::divider, QString(), QString());
    MenuStruct tools = entry(MenuStructType::title, QString(),
                             LocaleService::translate(QStringLiteral("menu.dash.tools.label")));
    tools.background = kAccent;
    layouts << tools;

    MenuStruct preferences = entry(MenuStructType::item, QStringLiteral("settings"),
                                   LocaleService::translate(QStringLiteral("menu.dash.preferences.label")));
    preferences.background = kAccent;
    preferences.event = std::make_shared<OnPreferencesLoadingEvent>();
    layouts << preferences;

    // Carries translation keys instead of a text translated now, so the label is left empty.
    MenuStruct support = entry(MenuStructType::item, QStringLiteral("support"), QString());
    support.labelKey = QStringLiteral("menu.dash.support.label");
    support.tooltipKey = QStringLiteral("menu.dash.support.tooltip");
    support.background = kAccent;
    support.icon = QStringLiteral("iconSupport");
    support.event = std::make_shared<OnToPageSupport>();
    layouts << support;

    layouts << entry(MenuStructType::divider, QString(), QString());
    MenuStruct logout = entry(MenuStructType::item, QStringLiteral("logout"),
                              LocaleService::translate(QStringLiteral("btm.logout")));
    logout.splash = logout.foreground = logout.background = kDestructive;
    logout.event = std::make_shared<OnLogoutEvent>();
    layouts << logout;

    addLanguages();
}

// Clears its own list first, so it can run apart from reset() without doubling the entries.
void DashMenus::addLanguages() {
    languages.clear();
    const std::optional<QString>& lang = GlobalSettings::instance().lang;
    struct Language {
        const char* key;
        const char* label;
        const char* image;
        const char* code;
        LanguageTypes language;
    };
    const Language rows[] = {
        {"auth.it", "Italiano", "./brand/assets/lang/it.jpg", "it", LanguageTypes::italiano},
        {"auth.en", "English", "./brand/assets/lang/en.jpg", "en", LanguageTypes::english}};
    for (const Language& row : rows) {
        MenuStruct language =
            entry(MenuStructType::item, QString::fromLatin1(row.key), QString::fromLatin1(row.label));
        language.image = QString::fromLatin1(row.image);
        language.background = kAccent;
        // An unset language equals no code, so then neither entry is highlighted.
        if (lang == QString::fromLatin1(row.code)) language.foreground = MenuStruct::kSelected;
        language.event = std::make_shared<OnChangeLanguages>(row.language);
        languages << language;
    }
}

}  // namespace velmora::standalone
