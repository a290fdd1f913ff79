// The rule interface of form validation: a message for a value that fails, none when it passes.
#pragma once

#include <QString>
#include <optional>

namespace velmora {

class MyFieldValidatorRule {
public:
    virtual ~MyFieldValidatorRule() = default;
    virtual std::optional<QString> validate(const std::optional<QString>& value, bool required) const = 0;
};

}  // namespace velmora
