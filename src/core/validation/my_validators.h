// The length rule: between `min` and `max` characters.
#pragma once

#include "core/validation/my_field_validator.h"

namespace velmora {

class MyLengthValidator : public MyFieldValidatorRule {
public:
    MyLengthValidator(int min, int max) : min(min), max(max) {}
    std::optional<QString> validate(const std::optional<QString>& value, bool required) const override;

    int min;
    int max;
};

}  // namespace velmora
