// The login page's one menu (opened from its settings button): the two languages, the settings dialog
// and the support page. Rebuilt whenever the language may have changed, so its labels follow it.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "core/brand/abstract_image.h"
#include "standalone/events/dash_events.h"

namespace velmora::standalone {

// The menu panel draws the entries by kind: a one-line text, a divider line, a button.
enum class AuthMenuStructType { title, divider, item };

struct AuthMenuStruct {
    static constexpr QRgb C_ENABLE = 0xFF6E6F71;
    static constexpr QRgb C_SPLASH = 0xFF83BC54;

    AuthMenuStruct(AuthMenuStructType type, QString key, QString label, std::optional<QColor> menuColor = {},
                   std::optional<QString> image = {}, std::optional<IconGlyph> icon = {},
                   std::shared_ptr<const DashEvent> event = nullptr);

    AuthMenuStructType type;
    QString key;    // "auth.en", "auth.it", "settings", "support"; "" for a divider
    QString label;  // already translated
    std::optional<QColor> menuColor;
    std::optional<QString> image;   // asset path of a small picture drawn before the label
    std::optional<IconGlyph> icon;  // drawn before the label when there is no image
    std::shared_ptr<const DashEvent> event;

    // Text and icon colour.
    QColor color() const { return QColor::fromRgba(C_ENABLE); }
    // The entry's colour, transparent when it has none.
    QColor backgroundColor() const { return menuColor.value_or(QColor(Qt::transparent)); }
    QColor splashColor() const { return QColor::fromRgba(C_SPLASH); }
};

class AuthMenus {
public:
    // Made on first use; registers its rebuild as the login menu of the menu registry.
    static AuthMenus& instance();

    // The languages, then the tools.
    void reset();
    void addLanguages();
    void addTools();

    QList<AuthMenuStruct> menu;

private:
    AuthMenus();
};

}  // namespace velmora::standalone
