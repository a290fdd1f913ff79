// The theme mode and its restoration from the stored preference.
#include "viewkit/theme/theme_customizer.h"

#include <nlohmann/json.hpp>

#include "core/utils/json_fields.h"

namespace velmora {
namespace {

// Keeps the single theme mode of the process and rebuilds it from stored JSON text. Access goes
// through one function-local static, so a reload or reset assigns into the same object and
// references handed out earlier see the new mode. Text that cannot be used leaves the light
// default in place.
ThemeCustomizer& currentCustomizer() {
    static ThemeCustomizer customizer;
    return customizer;
}

}  // namespace

QString themeModeName(ThemeMode mode) {
    switch (mode) {
        case ThemeMode::system:
            return QStringLiteral("system");
        case ThemeMode::light:
            return QStringLiteral("light");
        case ThemeMode::dark:
            return QStringLiteral("dark");
    }
    return {};
}

ThemeCustomizer& ThemeCustomizer::instance() {
    return currentCustomizer();
}

ThemeCustomizer& ThemeCustomizer::fromJSON(const std::optional<QString>& text) {
    ThemeCustomizer& customizer = currentCustomizer();
    // Resetting first means the early returns below leave light mode, not the mode of an earlier
    // call.
    customizer = ThemeCustomizer();
    if (!text || text->trimmed().isEmpty()) return customizer;
    const nlohmann::json document = json::parseBounded<nlohmann::json>(text->toUtf8());
    if (document.is_discarded() || !document.is_object()) return customizer;
    const auto member = document.find("theme");
    if (member == document.end() || !member->is_string()) return customizer;
    const QString name = QString::fromStdString(member->get<std::string>());
    // The match is exact and case-sensitive: "dark" sets dark, while "Dark" matches no name and
    // light stays.
    for (ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark})
        if (themeModeName(mode) == name) customizer.theme = mode;
    return customizer;
}

QCoro::Task<> ThemeCustomizer::init() {
    co_await initLanguage();
}

QCoro::Task<> ThemeCustomizer::initLanguage() {
    co_return;
}

QString ThemeCustomizer::toString() const {
    return QStringLiteral("ThemeCustomizer{theme: ThemeMode.") + themeModeName(theme) + QStringLiteral("}");
}

void ThemeCustomizer::resetForTests() {
    currentCustomizer() = ThemeCustomizer();
}

}  // namespace velmora
