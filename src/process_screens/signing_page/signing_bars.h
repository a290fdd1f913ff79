// The frame of the signing page's document body: the header (brand logo and language choice), the
// command bar (page commands and the case title), the left bar (the field palette or a plain strip),
// the right bar (panels, upload, navigation and zoom) and the footer. Each is a white card with a grey
// line on the side facing the body; its entries come from the command model and send their events to
// the page's signing controller. The page places the bars; `applyState()` draws what the layout and
// command models hold now, making entry views again only when what they show has changed.
#pragma once

#include <QWidget>

#include "process_screens/signing_page/command_row.h"

namespace velmora {
class MyImage;
class MyText;
}  // namespace velmora

namespace velmora::process {

// A white card with a one-pixel grey line along the edge that faces the body.
class SigningBar : public QWidget {
    Q_OBJECT
public:
    SigningBar(Qt::Edge border, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Edge _border;
};

class SigningHeader : public SigningBar {
    Q_OBJECT
public:
    explicit SigningHeader(QWidget* parent = nullptr);
    void applyState();
    CommandPopup* languages() const { return _languages; }
    MyImage* logo() const { return _logo; }
    MyText* languageLabel() const { return _label; }

private:
    MyImage* _logo = nullptr;
    MyImage* _flag = nullptr;
    MyText* _label;
    CommandPopup* _languages;
    int _logoHeight = -1;
    QString _flagCode;
};

class SigningCommand : public SigningBar {
    Q_OBJECT
public:
    explicit SigningCommand(QWidget* parent = nullptr);
    void applyState();
    CommandRow* start() const { return _start; }
    CommandRow* end() const { return _end; }
    // The case title; hidden on windows 900 wide or narrower.
    MyText* title() const { return _title; }
    // The case's description, else its name, else the translated empty-name text.
    static QString caseTitle();

private:
    CommandRow* _start;
    MyText* _title;
    CommandRow* _end;
};

// The field palette: collapsed, its icons above and the plain list below; expanded, the titled buttons
// above and the collapse toggle below.
class SigningLeftFields : public SigningBar {
    Q_OBJECT
public:
    explicit SigningLeftFields(QWidget* parent = nullptr);
    void applyState();
    CommandRow* upper() const { return _upper; }
    CommandRow* lower() const { return _lower; }

private:
    QBoxLayout* _column;
    CommandRow* _upper = nullptr;
    CommandRow* _lower = nullptr;
    int _collapsed = -1;
};

// The plain left strip: the plain list at the bottom (empty by the command model: a bare bar).
class SigningLeft : public SigningBar {
    Q_OBJECT
public:
    explicit SigningLeft(QWidget* parent = nullptr);
    void applyState();
    CommandRow* lower() const { return _lower; }

private:
    CommandRow* _lower;
};

class SigningRight : public SigningBar {
    Q_OBJECT
public:
    explicit SigningRight(QWidget* parent = nullptr);
    void applyState();
    CommandRow* panels() const { return _panels; }
    CommandRow* navigation() const { return _navigation; }

private:
    CommandRow* _panels;
    CommandRow* _navigation;
};

// The footer: the footer text on the left, the platform's small logo on the right, on white at alpha 246.
class SigningBottom : public SigningBar {
    Q_OBJECT
public:
    explicit SigningBottom(QWidget* parent = nullptr);
    void applyState();
    MyText* text() const { return _text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MyText* _text;
};

}  // namespace velmora::process
