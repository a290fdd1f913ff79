// The length rule.
#include "core/validation/my_validators.h"

namespace velmora {

// Checks the length in UTF-16 units with both bounds included, so a minimum of 3 passes three; a
// missing value passes, as does an empty one unless required.
std::optional<QString> MyLengthValidator::validate(const std::optional<QString>& value, bool required) const {
    if (!value) return std::nullopt;
    if (value->isEmpty() && !required) return std::nullopt;
    if (value->size() < min)
        return QStringLiteral("Longer than ") + QString::number(min) + QStringLiteral(" characters");
    if (value->size() > max)
        return QStringLiteral("Lesser than ") + QString::number(max) + QStringLiteral(" characters");
    return std::nullopt;
}

}  // namespace velmora
