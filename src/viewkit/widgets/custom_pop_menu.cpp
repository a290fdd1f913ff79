// The popup menu button.
#include "viewkit/widgets/custom_pop_menu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "viewkit/theme/app_theme.h"
#include "viewkit/widgets/focus_ring.h"
#include "viewkit/widgets/foreign_object.h"

namespace velmora {
namespace {

// Covers the window with a faint veil; a press on it closes the menu.
class Barrier : public QWidget {
public:
    Barrier(QWidget* overlay, std::function<void()> onTap) : QWidget(overlay), _onTap(std::move(onTap)) {
        QColor veil = QColor::fromRgba(AppTheme::theme().colorScheme.onBackground);
        veil.setAlpha(12);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, veil);
        setPalette(p);
        setGeometry(overlay->rect());
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (auto tap = _onTap) tap();
    }

private:
    std::function<void()> _onTap;
};

}  // namespace

CustomPopupMenu::CustomPopupMenu(CustomPopupMenuOptions options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)) {
    setObjectName(QStringLiteral("popup-button"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (_options.child) {
        _options.child->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(_options.child);
    }
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button; a click leaves the keyboard where it was, as on Qt's tool buttons.
    setFocusPolicy(Qt::TabFocus);
    if (_options.closeHandle)
        _options.closeHandle([self = QPointer<CustomPopupMenu>(this)] {
            if (self) self->closeMenu();
        });
}

CustomPopupMenu::~CustomPopupMenu() {
    removeEntries();
}

void CustomPopupMenu::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (_isOpen)
        closeMenu();
    else {
        openMenu();
        if (_options.onOpenChanged) _options.onOpenChanged(true);
    }
}

void CustomPopupMenu::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Down) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (_isOpen) return;
    openMenu();
    if (_options.onOpenChanged) _options.onOpenChanged(true);
    stepFocus(1);
}

void CustomPopupMenu::openMenu() {
    if (_isOpen) return;
    _focusBefore = QApplication::focusWidget();
    _focusBeforeMarked = _focusBefore && FocusRing::target() == _focusBefore;
    QWidget* overlay = window();
    _overlay = overlay;
    _buttonSize = size();
    _buttonPosition = mapTo(overlay, QPoint(0, 0));
    const QPoint menuAt(_buttonPosition.x() + qRound(_options.horizontalOffset),
                        _buttonPosition.y() + _buttonSize.height() + qRound(_options.verticalOffset));
    _barrier = new Barrier(overlay, [self = QPointer<CustomPopupMenu>(this)] {
        if (self) self->closeMenu();
    });
    _barrier->show();
    _barrier->raise();
    _menu = _options.menuBuilder ? _options.menuBuilder(overlay) : new QWidget;
    _menu->setParent(overlay);
    _menu->adjustSize();
    // Kept inside the window: a button near the right or bottom edge opens its menu leftwards or upwards
    // as far as needed.
    _menu->move(qMax(0, qMin(menuAt.x(), overlay->width() - _menu->width())),
                qMax(0, qMin(menuAt.y(), overlay->height() - _menu->height())));
    _menu->show();
    _menu->raise();
    overlay->installEventFilter(this);
    // The menu takes every key wherever the keyboard focus is.
    qApp->installEventFilter(this);
    _isOpen = true;
    // The keyboard goes to the menu, with no entry marked (a focus the program gives shows no ring).
    _menu->setFocus(Qt::PopupFocusReason);
}

QList<QWidget*> CustomPopupMenu::entries() const {
    QList<QWidget*> found;
    if (!_isOpen || !_menu) return found;
    for (QWidget* w : _menu->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(_menu)) found << w;
    const auto at = [this](const QWidget* w) { return w->mapTo(_menu.data(), QPoint(0, 0)); };
    std::stable_sort(found.begin(), found.end(), [&](const QWidget* a, const QWidget* b) {
        const QPoint pa = at(a), pb = at(b);
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return found;
}

void CustomPopupMenu::focusEntry(QWidget* entry) {
    // Tab's reason: the kit's focus ring marks the entry.
    if (entry) entry->setFocus(Qt::TabFocusReason);
}

void CustomPopupMenu::stepFocus(int step) {
    const QList<QWidget*> list = entries();
    if (list.isEmpty()) return;
    qsizetype at = -1;
    for (QWidget* focus = QApplication::focusWidget(); focus && at < 0; focus = focus->parentWidget()) {
        at = list.indexOf(focus);
        if (focus == _menu) break;
    }
    const qsizetype size = list.size();
    const qsizetype next = at < 0 ? (step > 0 ? 0 : size - 1) : ((at + step) % size + size) % size;
    focusEntry(list.at(next));
}

bool CustomPopupMenu::menuKey(QWidget* target, QKeyEvent* event) {
    const bool inMenu = _menu && (target == _menu || _menu->isAncestorOf(target));
    switch (event->key()) {
        case Qt::Key_Escape:
            closeMenu();
            return true;
        case Qt::Key_Down:
        case Qt::Key_Tab:
            stepFocus(1);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Backtab:
            stepFocus(-1);
            return true;
        case Qt::Key_Home: {
            const QList<QWidget*> list = entries();
            if (!list.isEmpty()) focusEntry(list.first());
            return true;
        }
        case Qt::Key_End: {
            const QList<QWidget*> list = entries();
            if (!list.isEmpty()) focusEntry(list.last());
            return true;
        }
        default:
            // A marked entry takes its own keys (Space, Return and Enter press it); the page behind takes
            // none.
            return !inMenu || target == _menu;
    }
}

void CustomPopupMenu::closeMenu() {
    if (!_isOpen) return;
    // The keyboard goes back before the menu hides: a hidden focus would pass it on down the window.
    const QWidget* focus = QApplication::focusWidget();
    if (_menu && focus && (focus == _menu || _menu->isAncestorOf(focus))) {
        // With its focus ring when it had one.
        if (_focusBefore && _focusBefore->isVisible() && _focusBefore->isEnabled())
            _focusBefore->setFocus(_focusBeforeMarked ? Qt::OtherFocusReason : Qt::PopupFocusReason);
        else
            _menu->clearFocus();
    }
    removeEntries();
    _isOpen = false;
    if (_options.onOpenChanged) _options.onOpenChanged(false);
}

void CustomPopupMenu::removeEntries() {
    if (_overlay) _overlay->removeEventFilter(this);
    qApp->removeEventFilter(this);
    if (_menu) {
        _menu->hide();
        _menu->deleteLater();
    }
    if (_barrier) {
        _barrier->hide();
        _barrier->deleteLater();
    }
    _menu = nullptr;
    _barrier = nullptr;
}

bool CustomPopupMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _overlay && event->type() == QEvent::Resize && _barrier)
        _barrier->setGeometry(_overlay->rect());
    if (_isOpen && isWidgetObject(watched)) {
        // The page's shortcuts give way: the keys come to the menu as key presses.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress)
            return menuKey(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace velmora
