// The theme mode, chosen once at start-up from the stored preference "theme_customizer".
#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace velmora {

enum class ThemeMode { system, light, dark };

QString themeModeName(ThemeMode mode);

class ThemeCustomizer {
public:
    ThemeMode theme = ThemeMode::light;

    static ThemeCustomizer& instance();

    // A new instance in light mode, installed as `instance`; a present, non-blank JSON text sets the
    // mode from its "theme" member when that names a mode exactly. Anything else leaves light.
    static ThemeCustomizer& fromJSON(const std::optional<QString>& text);

    static QCoro::Task<> init();
    static QCoro::Task<> initLanguage();

    // "ThemeCustomizer{theme: ThemeMode.<mode>}".
    QString toString() const;

    // Test seam: back to the first, light instance.
    static void resetForTests();
};

}  // namespace velmora
