// One-time codes as pasted and typed: the normaliser takes out what a message puts around and within a code,
// a field refuses what still is no code, and only a whole code counts as one to send.
#include "core/validation/one_time_code.h"

#include <gtest/gtest.h>

#include <QLineEdit>

using namespace velmora;

namespace {

const OneTimeCodeRules kSixDigits{6, true};
const OneTimeCodeRules kTenDigits{10, true};
const OneTimeCodeRules kFreeText{30, false};

}  // namespace

TEST(OneTimeCodeTest, PastedCodesLoseTheBlanksAndSeparatorsOfTheirMessage) {
    struct Case {
        OneTimeCodeRules rules;
        QString pasted;
        QString code;
    };
    const Case cases[] = {
        {kSixDigits, " 123456", "123456"},
        {kSixDigits, "123456 \n", "123456"},
        {kSixDigits, "123 456", "123456"},
        {kSixDigits, QString::fromUtf8("123\u00A0456"), "123456"},
        {kSixDigits, QString::fromUtf8("123\u202F456"), "123456"},
        {kSixDigits, "123-456", "123456"},
        {kSixDigits, QString::fromUtf8("123\u2013456"), "123456"},
        {kSixDigits, QString::fromUtf8("123\u2212456"), "123456"},
        {kSixDigits, "12.34.56", "123456"},
        {kSixDigits, QString::fromUtf8("\u200B123456\uFEFF"), "123456"},
        {kSixDigits, "\t123456\r\n", "123456"},
        // What is no separator stays, for the field to refuse.
        {kSixDigits, "12a456", "12a456"},
        // A temporary password keeps its own dashes, dots and inner blanks; only its ends and line breaks go.
        {kFreeText, "  Ab-c.d e\n", "Ab-c.d e"},
        {kFreeText, QString::fromUtf8("\u00A0x-1\u00A0"), "x-1"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rules.normalised(c.pasted), c.code) << c.pasted.toStdString();
}

TEST(OneTimeCodeTest, OnlyAWholeCodeMayBeSent) {
    struct Case {
        OneTimeCodeRules rules;
        QString code;
        bool complete;
    };
    const Case cases[] = {
        {kSixDigits, "", false},
        {kSixDigits, "12345", false},
        {kSixDigits, "123456", true},
        {kSixDigits, "1234567", false},
        {kSixDigits, "12345a", false},
        {kSixDigits, " 12345", false},
        {kTenDigits, "123456", true},
        {kTenDigits, "1234567890", true},
        {kTenDigits, "12345", false},
        {kFreeText, "", false},
        {kFreeText, "x", true},
        {kFreeText, " x", false},
        {kFreeText, "x y ", true},
        {kFreeText, "x\ny", false},
        {kFreeText, QString(31, 'x'), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rules.isComplete(c.code), c.complete) << c.code.toStdString();
}

// The validator in a field: a code pasted with blanks stands as its digits with the cursor after them;
// letters and a seventh digit are refused and leave the field as it was.
TEST(OneTimeCodeTest, FieldTakesAPastedCodeAndRefusesWhatIsNoCode) {
    QLineEdit field;
    field.setValidator(new OneTimeCodeValidator(kSixDigits, &field));
    field.insert(QStringLiteral(" 123 456 "));
    EXPECT_EQ(field.text(), "123456");
    EXPECT_EQ(field.cursorPosition(), 6);
    EXPECT_TRUE(field.hasAcceptableInput());
    field.insert(QStringLiteral("7"));
    EXPECT_EQ(field.text(), "123456");
    field.clear();
    field.insert(QStringLiteral("12ab"));
    EXPECT_EQ(field.text(), "");
    field.insert(QStringLiteral("12"));
    field.setCursorPosition(1);
    field.insert(QStringLiteral(" - "));
    EXPECT_EQ(field.text(), "12");
    EXPECT_EQ(field.cursorPosition(), 1);
    EXPECT_FALSE(field.hasAcceptableInput());

    // A temporary password: pasted, it loses the blanks and line breaks around it; typed a character at a
    // time, it keeps the blanks between its words.
    QLineEdit password;
    password.setValidator(new OneTimeCodeValidator(kFreeText, &password));
    password.insert(QStringLiteral("\n  Tmp-pass.1 \n"));
    EXPECT_EQ(password.text(), "Tmp-pass.1");
    password.clear();
    for (const QChar c : QStringLiteral("ab c ")) password.insert(QString(c));
    EXPECT_EQ(password.text(), "ab c ");
}
