// The login menu's entries.
#include "standalone_screens/login/auth_menu.h"

#include "core/brand/abstract_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/locale_service.h"
#include "standalone/menus/menu_registry.h"

namespace velmora::standalone {

namespace {}  // namespace

// Builds the list of entries for the login menu, each with its look and the event it stands for.
// The single AuthMenus object registers a rebuild function with the menu registry; a reset for
// MenuKind::auth then refills the public list, languages first and tools after them. Labels are
// translated while the list is built, so a change of language shows after the next reset.
AuthMenuStruct::AuthMenuStruct(AuthMenuStructType type, QString key, QString label,
                               std::optional<QColor> menuColor, std::optional<QString> image,
                               std::optional<IconGlyph> icon, std::shared_ptr<const DashEvent> event)
    : type(type),
      key(std::move(key)),
      label(std::move(label)),
      menuColor(std::move(menuColor)),
      image(std::move(image)),
      icon(std::move(icon)),
      event(std::move(event)) {}

AuthMenus& AuthMenus::instance() {
    static AuthMenus menus;
    return menus;
}

// Registers the rebuild without running it, so the list stays empty until the first reset. Calling
// reset through instance() from here would re-enter the static's own initialisation.
AuthMenus::AuthMenus() {
    MenuRegistry::instance().setReset(MenuKind::auth, [] { AuthMenus::instance().reset(); });
}

// The order matters: addLanguages clears the list and addTools appends to it, so swapping them
// would lose the tools. Repeated resets give the same seven entries, three from the first call and
// four from the second.
void AuthMenus::reset() {
    addLanguages();
    addTools();
}

void AuthMenus::addLanguages() {
    menu.clear();
    menu.append({AuthMenuStructType::title, QString(),
                 LocaleService::translate(QStringLiteral("menu.dash.language.label")),
                 QColor::fromRgba(palette::kGreen)});
    // The language names are fixed in their own language, so users can find theirs whatever the
    // current one is.
    menu.append({AuthMenuStructType::item, QStringLiteral("auth.en"), QStringLiteral("English"),
                 QColor::fromRgba(palette::kGreen), QStringLiteral("./brand/assets/lang/en.jpg"),
                 std::nullopt, std::make_shared<const OnChangeLanguages>(LanguageTypes::english)});
    menu.append({AuthMenuStructType::item, QStringLiteral("auth.it"), QStringLiteral("Italiano"),
                 QColor::fromRgba(palette::kGreen), QStringLiteral("./brand/assets/lang/it.jpg"),
                 std::nullopt, std::make_shared<const OnChangeLanguages>(LanguageTypes::italiano)});
}

// Does not clear the list, so calling it twice without addLanguages in between would duplicate the
// tools.
void AuthMenus::addTools() {
    const BrandImage& images = BrandImage::instance();
    // The divider has no key, label, colour or event; its backgroundColor() falls back to
    // transparent.
    menu.append({AuthMenuStructType::divider, QString(), QString()});
    menu.append({AuthMenuStructType::title, QString(),
                 LocaleService::translate(QStringLiteral("menu.dash.tools.label")),
                 QColor::fromRgba(palette::kGreen)});
    // The tools pass no image, which makes the panel draw the icon; the languages do the opposite.
    menu.append({AuthMenuStructType::item, QStringLiteral("settings"),
                 LocaleService::translate(QStringLiteral("menu.dash.settings.label")),
                 QColor::fromRgba(palette::kGreen), std::nullopt, images.iconInfo,
                 std::make_shared<const OnSettingsDialogEvent>()});
    menu.append({AuthMenuStructType::item, QStringLiteral("support"),
                 LocaleService::translate(QStringLiteral("menu.dash.support.label")),
                 QColor::fromRgba(palette::kGreen), std::nullopt, images.iconSupport,
                 std::make_shared<const OnToPageSupport>()});
}

}  // namespace velmora::standalone
