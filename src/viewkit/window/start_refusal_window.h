// The small window of a start that cannot run (another copy holds the data folder and does not answer, or
// no lock can be taken there): a title, why, with its code, and a button that closes it. The program's own
// window never opens then, so this is what a person who started the program sees.
#pragma once

#include <QDialog>

namespace velmora {

class StartRefusalWindow : public QDialog {
    Q_OBJECT
public:
    // `reason` is shown as it stands; `code` after it in brackets.
    StartRefusalWindow(const QString& title, const QString& reason, const QString& code,
                       QWidget* parent = nullptr);

    // Shows the window in front; once it is active, the keyboard is on its button, marked.
    void showInFront();

protected:
    bool event(QEvent* event) override;

private:
    QWidget* _close = nullptr;
};

}  // namespace velmora
