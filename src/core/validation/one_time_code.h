// A one-time code as a person types or pastes it into a code field of either interface: what a field of
// each kind takes, the one normaliser that makes a pasted code a code (a message carries the code among
// blanks, hyphens, dots and line breaks), whether a code is whole enough to be sent, and the validator that
// applies both to every change of the field, pastes and drops included.
#pragma once

#include <QString>
#include <QValidator>

namespace velmora {

struct OneTimeCodeRules {
    // The most characters the code has.
    int maxLength = 6;
    // Only digits (a code sent or shown by a device), or any character on one line (a temporary password).
    bool digitsOnly = true;
    bool operator==(const OneTimeCodeRules&) const = default;

    // The code as pasted, made a code: in a digits-only code every blank, dash, dot and invisible
    // formatting mark goes, wherever it stands; in any other code the line breaks, tabs and formatting
    // marks go and so do the blanks at its two ends (the blanks within stay).
    QString normalised(const QString& text) const { return normalised(text, true); }
    // The same for a text typed a character at a time when `pasted` is false: the blanks a person types at
    // the end of a code of any characters stay (the next character may follow them).
    QString normalised(const QString& text, bool pasted) const;
    // A code that may be sent: not empty, within the length, of the characters allowed (no line break in a
    // code of any characters), and for a digits-only code at least kMinDigits long (shorter is never a
    // code of these services).
    bool isComplete(const QString& code) const;
    static constexpr int kMinDigits = 6;
};

// The validator of a code field: each change of the text is normalised (so a code pasted with blanks or
// separators stands in the field as its digits; a change that brings more than one character at once is
// taken as pasted); a text that is still not a code of the rules (letters in a digits-only field, more
// characters than the code has) is refused, as a field with a length limit refuses the keystroke. Give the
// field no length limit of its own: it would cut a pasted text before its blanks are taken out.
class OneTimeCodeValidator : public QValidator {
    Q_OBJECT
public:
    explicit OneTimeCodeValidator(OneTimeCodeRules rules, QObject* parent = nullptr)
        : QValidator(parent), _rules(rules) {}
    const OneTimeCodeRules& rules() const { return _rules; }
    void setRules(OneTimeCodeRules rules) { _rules = rules; }
    State validate(QString& input, int& pos) const override;

private:
    OneTimeCodeRules _rules;
    // The text last let through, to tell a paste from a keystroke.
    mutable QString _previous;
};

}  // namespace velmora
