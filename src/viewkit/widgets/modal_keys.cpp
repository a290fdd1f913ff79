// The keyboard of a modal overlay.
#include "viewkit/widgets/modal_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

#include "viewkit/widgets/foreign_object.h"

namespace velmora {
namespace {

// Every attached dialog, so that a key meant for one open dialog is left to it by the others.
QList<QPointer<ModalKeys>>& attached() {
    static QList<QPointer<ModalKeys>> all;
    return all;
}

// Whether `widget` lies in a layer stacked above `dialog`: under their closest common ancestor, the child
// that holds `widget` comes after the one that holds `dialog` (a tour over the dialog, say).
bool stackedAbove(QWidget* widget, QWidget* dialog) {
    for (QWidget* upper = widget; upper; upper = upper->parentWidget()) {
        QWidget* common = upper->parentWidget();
        if (!common || !common->isAncestorOf(dialog)) continue;
        QWidget* lower = dialog;
        while (lower->parentWidget() != common) lower = lower->parentWidget();
        return common->children().indexOf(upper) > common->children().indexOf(lower);
    }
    return false;
}

}  // namespace

ModalKeys::ModalKeys(QWidget* dialog, QStringList closeNames)
    : QObject(dialog), _dialog(dialog), _closeNames(std::move(closeNames)) {
    setObjectName(QStringLiteral("ModalKeys"));
    qApp->installEventFilter(this);
    attached().append(this);
}

ModalKeys* ModalKeys::attach(QWidget* dialog, const QStringList& closeNames) {
    return new ModalKeys(dialog, closeNames);
}

QList<QWidget*> ModalKeys::stops() const {
    QList<QWidget*> list;
    if (!_dialog) return list;
    // In the window's focus chain order, from the dialog on.
    QWidget* start = _dialog;
    for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain())
        if (_dialog->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            list << w;
    return list;
}

bool ModalKeys::isOpen() const {
    return _dialog && _dialog->isVisible() && !stops().isEmpty();
}

bool ModalKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !isWidgetObject(watched) || !_dialog) return false;
    auto* receiver = static_cast<QWidget*>(watched);
    if (receiver->window() != _dialog->window() || !isOpen()) return false;
    QWidget* focus = QApplication::focusWidget();
    // A key for a layer over the dialog is that layer's.
    if (focus && !_dialog->isAncestorOf(focus) && stackedAbove(focus, _dialog)) return false;
    // A key inside another open dialog is that dialog's.
    if (focus && !_dialog->isAncestorOf(focus))
        for (const QPointer<ModalKeys>& other : attached())
            if (other && other != this && other->_dialog && other->_dialog->isAncestorOf(focus) &&
                other->isOpen())
                return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        for (const QString& name : _closeNames)
            for (auto* close : _dialog->findChildren<QAbstractButton*>(name))
                if (close->isVisible() && close->isEnabled()) {
                    close->click();
                    return true;
                }
        return false;
    }
    if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) return false;
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    const bool next = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
    const QList<QWidget*> list = stops();
    const qsizetype at = list.indexOf(focus);
    const qsizetype to =
        at < 0 ? (next ? 0 : list.size() - 1) : (at + (next ? 1 : list.size() - 1)) % list.size();
    list[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

}  // namespace velmora
