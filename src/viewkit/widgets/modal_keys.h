// The keyboard of an overlay that covers its window as a modal dialog: while it is open, Tab and
// Shift+Tab go round its own controls (the first Tab from the page under it enters it) and Escape presses
// its close control, as a click there would.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace velmora {

class ModalKeys : public QObject {
public:
    // `closeNames`: the object names of the dialog's close controls, the first visible one is pressed.
    // The dialog counts as open while it is visible and shows a control that takes the focus.
    static ModalKeys* attach(QWidget* dialog, const QStringList& closeNames);

    bool isOpen() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ModalKeys(QWidget* dialog, QStringList closeNames);
    QList<QWidget*> stops() const;

    QPointer<QWidget> _dialog;
    QStringList _closeNames;
};

}  // namespace velmora
