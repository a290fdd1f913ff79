// Field validation: required fields, length rules, labels, and the registry.
#include <gtest/gtest.h>

#include "core/validation/my_form_validator.h"
#include "core/validation/my_validators.h"

using namespace velmora;

namespace {

// The name must already be registered: for an unknown one getValidation returns an empty result,
// and dereferencing that here would be undefined.
std::optional<QString> check(const MyFormValidator& form, const QString& name, std::optional<QString> text) {
    return (*form.getValidation(name))(text);
}

}  // namespace

TEST(FormValidatorTest, LengthRulesAndRequiredFields) {
    MyFormValidator form;
    // Not required, so empty or absent text passes; the length rule applies only once something is
    // entered.
    form.addField("otpField", std::make_shared<MyTextController>(), false,
                  {std::make_shared<MyLengthValidator>(6, 6)});
    form.addField("password", std::make_shared<MyTextController>(), true,
                  {std::make_shared<MyLengthValidator>(6, 60)}, QString("Password"));
    struct Case {
        QString field;
        std::optional<QString> text;
        // An empty optional means the text is accepted.
        std::optional<QString> message;
    };
    // Both bounds are inclusive: 6 and 60 characters pass, while 5 and 61 fail. For a required
    // field, empty text gets the "is required" message, not the length one.
    const Case cases[] = {
        {"otpField", QString(""), std::nullopt},
        {"otpField", std::nullopt, std::nullopt},
        {"otpField", QString("12345"), QString("Longer than 6 characters")},
        {"otpField", QString("123456"), std::nullopt},
        {"otpField", QString("1234567"), QString("Lesser than 6 characters")},
        {"password", QString(""), QString("Password is required")},
        {"password", std::nullopt, QString("Password is required")},
        {"password", QString("abc"), QString("Longer than 6 characters")},
        {"password", QString(61, 'x'), QString("Lesser than 60 characters")},
        {"password", QString(60, 'x'), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(check(form, c.field, c.text), c.message) << c.field.toStdString();
}

TEST(FormValidatorTest, RegistryLabelsAndData) {
    MyFormValidator form;
    EXPECT_FALSE(form.getValidation("never"));
    EXPECT_FALSE(form.getController("never"));
    auto controller = std::make_shared<MyTextController>("mario");
    // With no label passed, the message builds one from the field name, recasing each word: "user
    // NAME" becomes "User Name".
    form.addField("user NAME", controller, true, {});
    EXPECT_EQ(check(form, "user NAME", QString()), QString("User Name is required"));
    form.data.insert("extra", 1);
    // Changed after registration, so getData must read the controller's current text, not the
    // "mario" it held when added.
    controller->setText("luigi");
    const auto data = form.getData();
    EXPECT_EQ(data.value("user NAME").toString(), "luigi");
    EXPECT_EQ(data.value("extra").toInt(), 1);
    // A second registration replaces controller and rules.
    auto other = std::make_shared<MyTextController>();
    // Now optional, so the empty text refused above has to pass.
    form.addField("user NAME", other, false, {});
    EXPECT_EQ(form.getController("user NAME"), other);
    EXPECT_EQ(check(form, "user NAME", QString()), std::nullopt);
}
