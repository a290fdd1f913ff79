// The dashboard and workspace menu models.
#include "standalone/menus/dash_menu.h"

#include "core/app/app_engine.h"
#include "core/brand/abstract_color.h"
#include "core/localization/locale_service.h"
#include "core/settings/global_settings.h"
#include "model/signer/standalone/signer_settings.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/menus/menu_registry.h"

namespace velmora::standalone {
namespace {

constexpr QRgb kDestructive = 0xFFDC3545;

// Everything not passed in keeps its `MenuStruct` default: enabled, not selected, no colours, no
// event. Callers set what differs afterwards.
MenuStruct entry(MenuStructType type, const QString& key, const QString& label) {
    MenuStruct m;
    m.type = type;
    m.key = key;
    m.label = label;
    return m;
}

}  // namespace

QRgb MenuStruct::color() const {
    return enabled ? foreground.value_or(C_ENABLE) : C_DISABLE;
}

QRgb MenuStruct::iconColor() const {
    // Selection is tested before enablement here and in the two methods below, so a selected entry
    // shows kSelected even when disabled. Only color() leaves selection out.
    if (selected) return kSelected;
    return enabled ? foreground.value_or(C_ENABLE) : C_DISABLE;
}

QRgb MenuStruct::backgroundColor() const {
    if (selected) return kSelected;
    return enabled ? background.value_or(kTransparent) : C_DISABLE;
}

QRgb MenuStruct::splashColor() const {
    if (selected) return kSelected;
    // An entry without its own splash gets kSelected, which is why the logout entries set one
    // explicitly.
    return enabled ? splash.value_or(kSelected) : C_DISABLE;
}

DashMenus& DashMenus::instance() {
    // Made on the first call and never deleted, so references to it and the rebuild it registers
    // stay valid while other statics are destroyed at exit.
    static DashMenus* menus = new DashMenus;  // kept until the program ends
    return *menus;
}

DashMenus::DashMenus() {
    // The registry knows this rebuild only once instance() has been called for the first time. The
    // lambda just stores the way back through instance(); running it here would enter the static's
    // initialisation again before it has finished.
    MenuRegistry::instance().setReset(MenuKind::dash, [] { DashMenus::instance().reset(); });
}

// Entries are snapshots: translated labels, permissions, the current layout and the language are
// all read while the lists are built. A change to any of them shows only after another call. The
// lists are emptied first because everything below appends, and a second call would otherwise
// double the menu.
void DashMenus::reset() {
    layouts.clear();
    settings.clear();
    languages.clear();
    const GlobalSettings& global = GlobalSettings::instance();

    MenuStruct title = entry(MenuStructType::title, QString(), QStringLiteral("DASHBOARD"));
    title.background = palette::kGreen;
    layouts << title;

    // Layout entries: the first of the group needs only customisation; the others their own switch too.
    const bool custom = global.isDashCustom();
    // Customisation is the master switch, and the pointer is tested before use: without a
    // permissions object the answer is false for every name.
    const auto permitted = [&](const char* permission) {
        return custom && global.permissions && global.permissions->isEnabled(QString::fromLatin1(permission));
    };
    struct Layout {
        const char* key;
        bool enabled;
        std::optional<QRgb> background;
    };
    // With customisation on and only "dash.extended" granted, "hidden" and "extended" come out
    // enabled, "essential" and "calvix" disabled. With customisation off all four start disabled.
    const Layout rows[] = {{"hidden", custom, palette::kGreen},
                           {"essential", permitted("dash.essential"), std::nullopt},
                           {"extended", permitted("dash.extended"), palette::kGreen},
                           {"calvix", permitted("dash.calvix"), palette::kGreen}};
    const QString current = SignerSettings::instance().dashKey;
    for (const Layout& row : rows) {
        const QString key = QString::fromLatin1(row.key);
        // A layout that is not visible gets no entry at all, unlike one that is not permitted,
        // which is listed but disabled. Without a dash object the title is followed directly by
        // the divider.
        if (!global.dash || !global.dash->visible(key)) continue;
        MenuStruct layout =
            entry(MenuStructType::item, key,
                  LocaleService::translate(QStringLiteral("menu.dash.") + key + QStringLiteral(".label")));
        layout.enabled = row.enabled;
        layout.background = row.background;
        // color() ignores `selected`, so the text gets its highlight through the foreground, and
        // only while the entry is enabled.
        if (key == QLatin1String("hidden") && global.dashKeySelected() == QLatin1String("hidden"))
            layout.foreground = MenuStruct::kSelected;
        layout.event = std::make_shared<DashChangeEvent>(key);
        // Has to come after the permission was applied, because it overrides it: with
        // customisation off and "extended" current, "extended" is enabled and selected while the
        // other rows stay disabled.
        if (key == current) {
            layout.enabled = true;
            layout.selected = true;
        }
        layouts << layout;
    }

    layouts << entry(MenuStructType::divider, QString(), QString());
    MenuStruct tools = entry(MenuStructType::title, QString(),
                             LocaleService::translate(QStringLiteral("menu.dash.tools.label")));
    tools.background = palette::kGreen;
    layouts << tools;

    MenuStruct preferences = entry(MenuStructType::item, QStringLiteral("settings"),
                                   LocaleService::translate(QStringLiteral("menu.dash.preferences.label")));
    preferences.background = palette::kGreen;
    preferences.event = std::make_shared<OnPreferencesLoadingEvent>();
    layouts << preferences;

    // The label is left empty because `labelKey` takes its place, so this text is not fixed at
    // build time as the translated labels above are.
    MenuStruct support = entry(MenuStructType::item, QStringLiteral("support"), QString());
    support.labelKey = QStringLiteral("menu.dash.support.label");
    support.tooltipKey = QStringLiteral("menu.dash.support.tooltip");
    support.background = palette::kGreen;
    support.icon = QStringLiteral("iconSupport");
    support.event = std::make_shared<OnToPageSupport>();
    layouts << support;

    layouts << entry(MenuStructType::divider, QString(), QString());
    MenuStruct logout = entry(MenuStructType::item, QStringLiteral("logout"),
                              LocaleService::translate(QStringLiteral("btm.logout")));
    // Setting all three keeps the entry off the fallbacks of the colour methods, which would give
    // a C_ENABLE text, a transparent background and a kSelected splash.
    logout.splash = logout.foreground = logout.background = kDestructive;
    logout.event = std::make_shared<OnLogoutEvent>();
    layouts << logout;

    addLanguages();
}

void DashMenus::addLanguages() {
    // Emptied here as well as in reset(), because this method can also be called alone and appends
    // below.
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
        language.background = palette::kGreen;
        // An unset `lang` equals no code, so no language is highlighted then. With "it" set, only
        // the Italian entry gets the foreground.
        if (lang == QString::fromLatin1(row.code)) language.foreground = MenuStruct::kSelected;
        language.event = std::make_shared<OnChangeLanguages>(row.language);
        languages << language;
    }
}

OmniMenus& OmniMenus::instance() {
    static OmniMenus* menus = new OmniMenus;  // kept until the program ends
    return *menus;
}

OmniMenus::OmniMenus() {
    // Only reset() is registered, so a rebuild of the omni menus through the registry leaves
    // `layoutsMobile` as it was; that list is filled by resetMobile().
    MenuRegistry::instance().setReset(MenuKind::omni, [] { OmniMenus::instance().reset(); });
}

namespace {

// The event is held by a shared pointer to const, so copies of the entry in several lists refer to
// one event that none of them can alter.
MenuStruct accentItem(const QString& key, const QString& label, std::shared_ptr<const DashEvent> event) {
    MenuStruct m = entry(MenuStructType::item, key, label);
    m.background = palette::kGreen;
    m.event = std::move(event);
    return m;
}

// Returns a new entry for each call, since the header menu and the small-screen menu each end with
// their own.
MenuStruct logoutItem() {
    MenuStruct logout = entry(MenuStructType::item, QStringLiteral("logout"),
                              LocaleService::translate(QStringLiteral("btm.logout")));
    logout.splash = logout.foreground = logout.background = kDestructive;
    logout.event = std::make_shared<OnLogoutEvent>();
    return logout;
}

MenuStruct toolsTitle() {
    MenuStruct tools = entry(MenuStructType::title, QString(),
                             LocaleService::translate(QStringLiteral("menu.dash.tools.label")));
    tools.background = palette::kGreen;
    return tools;
}

// The settings dialog and the support page, in both workspace menus.
QList<MenuStruct> settingsAndSupport() {
    // Returned as a list so that both menus append the pair in one step and keep the same order,
    // settings before support.
    return {accentItem(QStringLiteral("settings"),
                       LocaleService::translate(QStringLiteral("menu.dash.settings.label")),
                       std::make_shared<OnOmniSettingsEvent>()),
            accentItem(QStringLiteral("support"),
                       LocaleService::translate(QStringLiteral("menu.dash.support.label")),
                       std::make_shared<OnToPageSupport>())};
}

// Builds a fresh list instead of filling the member, because the result serves both `languages`
// and the middle of the small-screen menu.
QList<MenuStruct> omniLanguages() {
    QList<MenuStruct> result;
    const std::optional<QString>& lang = GlobalSettings::instance().lang;
    struct Language {
        const char* key;
        const char* label;
        const char* image;
        const char* code;
        LanguageTypes language;
    };
    // The keys carry the "omni." prefix and English comes first, whereas the dashboard list uses
    // "auth." and starts with Italian. The event depends on `language` and the highlight on
    // `code`, so the two must agree in each row.
    const Language rows[] = {
        {"omni.en", "English", "./brand/assets/lang/en.jpg", "en", LanguageTypes::english},
        {"omni.it", "Italiano", "./brand/assets/lang/it.jpg", "it", LanguageTypes::italiano}};
    for (const Language& row : rows) {
        MenuStruct language = accentItem(QString::fromLatin1(row.key), QString::fromLatin1(row.label),
                                         std::make_shared<OnChangeLanguages>(row.language));
        language.image = QString::fromLatin1(row.image);
        if (lang == QString::fromLatin1(row.code)) language.foreground = MenuStruct::kSelected;
        result << language;
    }
    return result;
}

}  // namespace

// Reads the open documents, permissions and current layout as they are now, so it must run again
// when a document is opened or closed for the layout entries to follow.
void OmniMenus::reset() {
    layouts.clear();
    languages.clear();
    const GlobalSettings& global = GlobalSettings::instance();

    layouts << toolsTitle();
    layouts << accentItem(QStringLiteral("preferences"),
                          LocaleService::translate(QStringLiteral("menu.dash.preferences.label")),
                          std::make_shared<OnPreferencesLoadingEvent>());
    layouts << settingsAndSupport();
    layouts << entry(MenuStructType::divider, QString(), QString());
    MenuStruct layoutTitle = entry(MenuStructType::title, QString(),
                                   LocaleService::translate(QStringLiteral("menu.dash.layout.label")));
    layoutTitle.background = palette::kGreen;
    layouts << layoutTitle;

    // Layouts change only while no document is open; the current one always stays enabled and selected.
    const bool noDocuments = DocumentsStack::instance().isEmpty();
    const bool custom = global.isOmniCustom();
    struct Layout {
        const char* key;
        const char* permission;  // none for "default"
        const char* icon;
        const char* image;
    };
    const Layout rows[] = {{"default", nullptr, "iconDashboard", nullptr},
                           {"dynamic", "omni.dynamic", nullptr, "brand/assets/icon/grid-l.png"},
                           {"left", "omni.left", nullptr, "brand/assets/icon/grid-r.png"},
                           {"right", "omni.right", nullptr, "brand/assets/icon/grid-empty.png"},
                           {"onlyleft", "omni.onlyleft", "iconTabThumb", nullptr},
                           {"onlyright", "omni.onlyright", "iconTabThumb", nullptr}};
    const QString current = SignerSettings::instance().omniKey;
    for (const Layout& row : rows) {
        const QString key = QString::fromLatin1(row.key);
        // Visibility decides whether the row exists, and enablement is worked out only for rows
        // that pass. Without a dash object the section holds just its title.
        if (!global.dash || !global.dash->visibleOmni(key)) continue;
        MenuStruct layout = entry(MenuStructType::item, key, QString());
        layout.labelKey = QStringLiteral("menu.dash.layout.") + key;
        layout.tooltipKey = QStringLiteral("menu.dash.layout.") + key + QStringLiteral(".tooltip");
        layout.background = palette::kGreen;
        // The text highlight follows `omniKeySelected()`, while the selected flag below follows
        // the signer settings' `omniKey`; a change to the current layout has to keep both in mind.
        if (global.omniKeySelected() == key) layout.foreground = MenuStruct::kSelected;
        // The null checks leave the optional unset. Assigning without them would store an empty
        // string, which counts as a value, and an entry would then seem to have an icon or image.
        if (row.icon) layout.icon = QString::fromLatin1(row.icon);
        if (row.image) layout.image = QString::fromLatin1(row.image);
        layout.event = std::make_shared<OmniChangeEvent>(key);
        // The null test comes first, so "default" passes without a permissions object, while the
        // named layouts are refused without one.
        const bool permitted =
            !row.permission ||
            (global.permissions && global.permissions->isEnabled(QString::fromLatin1(row.permission)));
        // With no documents, customisation on and only "omni.left" granted, "default" and "left"
        // are enabled. One open document makes `noDocuments` false and disables all six before the
        // current one is restored below.
        layout.enabled = noDocuments && custom && permitted;
        if (key == current) {
            layout.enabled = true;
            layout.selected = true;
        }
        layouts << layout;
    }

    layouts << entry(MenuStructType::divider, QString(), QString());
    layouts << logoutItem();
    addLanguages();
}

// Independent of reset(): it offers no layout choice, and it puts the languages straight into the
// menu instead of using the `languages` list.
void OmniMenus::resetMobile() {
    layoutsMobile.clear();
    layoutsMobile << toolsTitle();
    layoutsMobile << settingsAndSupport();
    // The guide appears for this brand only, between support and the user entry. Its address is
    // read when the menu is built, so a changed `guideUrl` needs another call.
    if (AppEngine::instance().brandIsRondel()) {
        MenuStruct guide = accentItem(
            QStringLiteral("guide"), LocaleService::translate(QStringLiteral("menu.dash.guide.label")),
            std::make_shared<OnOpenBrowserPage>(SignerSettings::instance().guideUrl));
        guide.icon = QStringLiteral("iconGuide");
        layoutsMobile << guide;
    }
    MenuStruct user = accentItem(QStringLiteral("user"),
                                 LocaleService::translate(QStringLiteral("btm.omni.header.profile.tooltip")),
                                 std::make_shared<OnUserDetailsEvent>());
    user.icon = QStringLiteral("iconProfile");
    layoutsMobile << user;
    layoutsMobile << entry(MenuStructType::divider, QString(), QString());
    layoutsMobile << entry(MenuStructType::title, QString(),
                           LocaleService::translate(QStringLiteral("menu.dash.language.label")));
    layoutsMobile << omniLanguages();
    layoutsMobile << entry(MenuStructType::divider, QString(), QString());
    layoutsMobile << logoutItem();
}

void OmniMenus::addLanguages() {
    // Assignment replaces the whole list, so nothing has to be cleared first.
    languages = omniLanguages();
}

}  // namespace velmora::standalone
