// The dashboard and workspace menu models: ready lists of entries (label, look, enablement and the event
// each sends) that the menus only render. `MenuStruct` is one entry.
#pragma once

#include <QList>
#include <QRgb>
#include <QString>
#include <memory>
#include <optional>

#include "core/brand/abstract_color.h"
#include "standalone/events/dash_events.h"

namespace velmora::standalone {

// The menu panel tells the kinds apart by their position.
enum class MenuStructType { title, divider, item };

struct MenuStruct {
    static constexpr QRgb C_ENABLE = 0xFF6E6F71;
    static constexpr QRgb C_DISABLE = 0xFFC9CBCE;
    static constexpr QRgb kSelected = palette::kBlue;
    static constexpr QRgb kTransparent = 0x00000000;

    MenuStructType type = MenuStructType::item;
    // The entry's identity; the menu panel routes its event by it.
    QString key;
    bool enabled = true;
    bool selected = false;
    // Shown as it stands (already translated, or a literal).
    QString label;
    // When set, its translation is shown instead of `label`.
    std::optional<QString> labelKey;
    // The tooltip's translation key ("<key>.dis" while disabled).
    std::optional<QString> tooltipKey;
    std::optional<QRgb> splash;
    std::optional<QRgb> foreground;
    std::optional<QRgb> background;
    // An asset path drawn when the entry has no icon.
    std::optional<QString> image;
    // An icon key of the brand's icons.
    std::optional<QString> icon;
    std::shared_ptr<const DashEvent> event;

    // Text colour: the foreground (C_ENABLE without one) when enabled, C_DISABLE otherwise, selected or not.
    QRgb color() const;
    QRgb iconColor() const;
    QRgb backgroundColor() const;
    QRgb splashColor() const;
};

class DashMenus {
public:
    static DashMenus& instance();

    // Rebuilds the whole menu and the languages; `settings` is emptied.
    void reset();
    // Rebuilds the languages only.
    void addLanguages();

    // Layouts, tools and logout.
    QList<MenuStruct> layouts;
    // Never filled: the dashboard header still offers it as its settings popup.
    QList<MenuStruct> settings;
    QList<MenuStruct> languages;

private:
    DashMenus();
};

// The workspace menus: the header menu (tools, layouts, logout), the small-screen menu and the
// language list.
class OmniMenus {
public:
    static OmniMenus& instance();

    // Rebuilds the header menu and the languages.
    void reset();
    // Rebuilds the small-screen menu.
    void resetMobile();
    // Rebuilds the languages.
    void addLanguages();

    QList<MenuStruct> layouts;
    QList<MenuStruct> layoutsMobile;
    QList<MenuStruct> languages;

private:
    OmniMenus();
};

}  // namespace velmora::standalone
