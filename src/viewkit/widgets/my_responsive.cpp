// Width-class builder.
#include "viewkit/widgets/my_responsive.h"

#include <QEvent>
#include <QVBoxLayout>

namespace velmora {

MyResponsive::MyResponsive(Builder builder, QWidget* parent) : QWidget(parent), _builder(std::move(builder)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuildIfNeeded();
}

void MyResponsive::rebuildIfNeeded() {
    // The class follows the width of the whole window, not of this box.
    const MyScreenMediaType type = MyScreenMedia::getTypeFromWidth(window()->width());
    if (_type == type && _content) return;
    _type = type;
    QWidget* next = _builder(this, size(), type);
    // The builder may keep its content for the new class.
    if (next == _content) return;
    if (_content) {
        layout()->removeWidget(_content);
        _content->deleteLater();
    }
    _content = next;
    if (_content) layout()->addWidget(_content);
}

void MyResponsive::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rebuildIfNeeded();
}

void MyResponsive::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window may be resized without this box changing size.
    if (window() != _watchedWindow && window() != this) {
        if (_watchedWindow) _watchedWindow->removeEventFilter(this);
        _watchedWindow = window();
        _watchedWindow->installEventFilter(this);
    }
    rebuildIfNeeded();
}

bool MyResponsive::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _watchedWindow && event->type() == QEvent::Resize) rebuildIfNeeded();
    return QWidget::eventFilter(watched, event);
}

}  // namespace velmora
