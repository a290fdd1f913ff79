// The error body of the process interface: the brand, a title with a warning icon whose tooltip tells
// the recorded error, the coded error line itself under the title, and the button back to the calling
// system. The failure page and the signing
// page's error layer place it; `applyState()` redraws its texts and the button from the recorded error,
// the current language and the return address, keeping its widgets.
#pragma once

#include <QWidget>

namespace velmora {
class MyButton;
class MyIcon;
class MyText;
}  // namespace velmora

namespace velmora::process {

class SigningBodyError : public QWidget {
    Q_OBJECT
public:
    explicit SigningBodyError(QWidget* parent = nullptr);

    // Texts, tooltips and the button as the recorded error and the return address now say.
    void applyState();

    // "[" code "-" sub-code "]: " and the translation of "v3.error.<code>" ("" when untranslated).
    static QString errorLine();
    // The address the return button opens, trimmed: the failure address the platform token gave, else
    // the brand's failure address, else the redirect_uri the launch gave. "" when there is none (the
    // environment's default that stands in for a missing redirect_uri is no address of the caller): the
    // button then stays hidden.
    static QString returnAddress();
    // The error line as the tooltips show it: escaped, dark red, 14 points, line height 1.5.
    static QString errorTooltip();

    MyButton* returnButton() const { return _return; }
    MyIcon* warningIcon() const { return _warning; }
    MyText* errorLineText() const { return _line; }

private:
    void returnExternal();

    MyText* _title;
    MyIcon* _warning;
    MyText* _line;
    MyText* _returnLabel;
    MyButton* _return;
    QString _address;
};

}  // namespace velmora::process
