// Form field registry and validation.
#include "core/validation/my_form_validator.h"

#include <QStringList>

namespace velmora {

// Keeps two maps under the same field names, one of validation functions and one of text
// controllers; addField() fills both, replacing an earlier entry. A validation function judges the
// value its caller passes and does not read the controller. getData() lays the controllers'
// current texts over the form's own data.
QString MyFormValidator::capitalizeWords(const QString& text) {
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& word : words)
        if (!word.isEmpty()) word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

void MyFormValidator::addField(const QString& name, std::shared_ptr<MyTextController> controller,
                               bool required, Rules rules, std::optional<QString> label) {
    // The label is worked out on the first call and kept.
    auto kept = std::make_shared<std::optional<QString>>(std::move(label));
    // Copies of this function, such as those getValidation() returns, share one label through
    // `kept`; the pointer also lets the const call fill it in.
    _validators.insert(name,
                       [name, required, rules = std::move(rules),
                        kept](const std::optional<QString>& value) -> std::optional<QString> {
                           if (!*kept) *kept = capitalizeWords(name);
                           if (required && (!value || value->isEmpty()))
                               return **kept + QStringLiteral(" is required");
                           // Rules run in the order given, and the first message ends the check.
                           for (const auto& rule : rules)
                               if (std::optional<QString> message = rule->validate(value, required))
                                   return message;
                           return std::nullopt;
                       });
    _controllers.insert(name, std::move(controller));
}

std::shared_ptr<MyTextController> MyFormValidator::getController(const QString& name) const {
    return _controllers.value(name);
}

std::optional<MyFormValidator::Validation> MyFormValidator::getValidation(const QString& name) const {
    if (!_validators.contains(name)) return std::nullopt;
    return _validators.value(name);
}

QMap<QString, QVariant> MyFormValidator::getData() const {
    // Works on a copy, so `data` stays as it was; a field's text replaces an entry of the same
    // name.
    QMap<QString, QVariant> result = data;
    for (auto it = _controllers.begin(); it != _controllers.end(); ++it)
        result.insert(it.key(), it.value() ? it.value()->text() : QString());
    return result;
}

}  // namespace velmora
