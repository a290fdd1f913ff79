// The registry of a form's fields: each field's text controller and its validation function. Free of
// widgets, so controllers keep validators; screens bind their text fields to the controllers.
#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/validation/my_field_validator.h"

namespace velmora {

// The text of one field, shared between a controller and the text field that shows it.
class MyTextController : public QObject {
    Q_OBJECT
public:
    explicit MyTextController(QString text = QString()) : _text(std::move(text)) {}
    const QString& text() const { return _text; }
    void setText(const QString& text) {
        if (text == _text) return;
        _text = text;
        Q_EMIT textChanged(_text);
    }
    void clear() { setText(QString()); }

Q_SIGNALS:
    void textChanged(const QString& text);

private:
    QString _text;
};

class MyFormValidator {
public:
    using Validation = std::function<std::optional<QString>(const std::optional<QString>&)>;
    using Rules = std::vector<std::shared_ptr<MyFieldValidatorRule>>;

    // Registers (or replaces) a field with its controller, required flag, rules and label.
    void addField(const QString& name, std::shared_ptr<MyTextController> controller, bool required,
                  Rules rules, std::optional<QString> label = {});
    std::shared_ptr<MyTextController> getController(const QString& name) const;
    // Forgets a field (a view still holding its controller keeps it).
    void removeField(const QString& name) {
        _validators.remove(name);
        _controllers.remove(name);
    }
    // The registered fields' names, sorted.
    QStringList fieldNames() const { return _controllers.keys(); }
    // The field's validation function, or none for a name never registered.
    std::optional<Validation> getValidation(const QString& name) const;
    // `data` plus every field's current text.
    QMap<QString, QVariant> getData() const;

    // "userid name" -> "Userid Name".
    static QString capitalizeWords(const QString& text);

    // A key identifying the toolkit form the fields belong to.
    QString formKey;
    QMap<QString, QVariant> data;

private:
    QMap<QString, Validation> _validators;
    QMap<QString, std::shared_ptr<MyTextController>> _controllers;
};

}  // namespace velmora
