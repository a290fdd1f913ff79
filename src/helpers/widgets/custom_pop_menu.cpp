// The popup menu button.
#include "helpers/widgets/custom_pop_menu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "helpers/theme/app_theme.h"
#include "helpers/widgets/foreign_object.h"

namespace velmora {
namespace {

// Covers the window with a faint veil; a press on it closes the menu.
class Barrier : public QWidget {
public:
    // Shows a menu below a button, as a child of the window, over a veil that catches presses
    // outside it. A left click opens or closes the menu; the veil, Escape and the function given
    // to closeHandle close it too. All these ways end in closeMenu, which removes menu, veil and
    // event filters through removeEntries and reports the change.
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
        // Accepted so that the press does not travel on to the window beneath.
        event->accept();
        // Called through a copy, so the function stays alive even if the call destroys this veil.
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
        // Lets presses on the child fall through to this button, which handles the click.
        _options.child->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(_options.child);
    }
    setCursor(Qt::PointingHandCursor);
    // The caller may keep the function longer than the button lives; the guarded pointer then
    // makes it do nothing.
    if (_options.closeHandle)
        _options.closeHandle([self = QPointer<CustomPopupMenu>(this)] {
            if (self) self->closeMenu();
        });
}

CustomPopupMenu::~CustomPopupMenu() {
    // Menu and veil belong to the window and would outlive the button. No change is reported here.
    removeEntries();
}

void CustomPopupMenu::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the button cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (_isOpen)
        closeMenu();
    else {
        openMenu();
        // Opening is reported here and not in openMenu, whereas closeMenu reports by itself.
        if (_options.onOpenChanged) _options.onOpenChanged(true);
    }
}

void CustomPopupMenu::openMenu() {
    if (_isOpen) return;
    QWidget* overlay = window();
    _overlay = overlay;
    _buttonSize = size();
    _buttonPosition = mapTo(overlay, QPoint(0, 0));
    // A button at (100, 40) with height 30 and offsets 0 and 4 puts the menu at (100, 74).
    const QPoint menuAt(_buttonPosition.x() + qRound(_options.horizontalOffset),
                        _buttonPosition.y() + _buttonSize.height() + qRound(_options.verticalOffset));
    _barrier = new Barrier(overlay, [self = QPointer<CustomPopupMenu>(this)] {
        if (self) self->closeMenu();
    });
    _barrier->show();
    _barrier->raise();
    _menu = _options.menuBuilder ? _options.menuBuilder(overlay) : new QWidget;
    _menu->setParent(overlay);
    // The size must be settled before the position is limited: in a window 800 wide, a menu 200
    // wide wanted at x 700 moves to 600. One wider than the window starts at 0.
    _menu->adjustSize();
    // Kept inside the window: a button near the right or bottom edge opens its menu leftwards or upwards
    // as far as needed.
    _menu->move(qMax(0, qMin(menuAt.x(), overlay->width() - _menu->width())),
                qMax(0, qMin(menuAt.y(), overlay->height() - _menu->height())));
    _menu->show();
    _menu->raise();
    // Lets the veil follow the window's size.
    overlay->installEventFilter(this);
    // Escape closes the menu wherever the keyboard focus is.
    qApp->installEventFilter(this);
    _isOpen = true;
}

void CustomPopupMenu::closeMenu() {
    if (!_isOpen) return;
    removeEntries();
    // Cleared before the callback, which may therefore open the menu again.
    _isOpen = false;
    if (_options.onOpenChanged) _options.onOpenChanged(false);
}

void CustomPopupMenu::removeEntries() {
    if (_overlay) _overlay->removeEventFilter(this);
    qApp->removeEventFilter(this);
    if (_menu) {
        // Hidden at once but deleted later, because the call can come from an event handler of the
        // menu or the veil.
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
    if (_isOpen && event->type() == QEvent::KeyPress && isWidgetObject(watched) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        closeMenu();
        // Consumes the key, so the same Escape does not also close a dialog around the button.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace velmora
