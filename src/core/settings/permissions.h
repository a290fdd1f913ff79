// The feature switches of the settings document ("permissions").
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "core/utils/json_fields.h"

namespace velmora {

// Which groups of presets the user sees ("pades.preferences"); kept and written back only.
struct PadesPreferences {
    bool visible = false;
    QString all;
    QString group;
    QString personal;

    static PadesPreferences fromJson(const OrderedJson& json);
    OrderedJson toJson() const;
};

// Every switch is a required text; "enable" switches the feature on, any other text off.
class Permissions {
public:
    static constexpr std::size_t kCount = 25;
    // The switches kept, in the order they are written back. "tsp.xades" is kept and written back like
    // the others: parsing requires it, so a document written without it would fail every later login.
    static const std::array<const char*, kCount>& keys();

    static Permissions fromJson(const OrderedJson& json);
    OrderedJson toJson() const;

    // The text of a kept switch; "" for a key that is not one.
    QString value(const QString& key) const;
    bool isEnabled(const QString& key) const { return value(key) == QLatin1String("enable"); }

    std::optional<PadesPreferences> padesPreferences;

private:
    std::array<QString, kCount> _values;
};

}  // namespace velmora
