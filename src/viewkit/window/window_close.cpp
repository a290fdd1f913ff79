// The one owner of a window's close.
#include "viewkit/window/window_close.h"

#include <QCloseEvent>
#include <algorithm>

namespace velmora {

WindowClose::WindowClose(QWidget* window) : QObject(window), _window(window) {
    setObjectName(QStringLiteral("WindowClose"));
    window->installEventFilter(this);
}

WindowClose& WindowClose::of(QWidget* window) {
    if (auto* owner = window->findChild<WindowClose*>(QString(), Qt::FindDirectChildrenOnly)) return *owner;
    return *new WindowClose(window);
}

void WindowClose::add(Holder* holder, Turn turn) {
    remove(holder);
    // After the last holder of the same turn, before those of a later one.
    const auto at =
        std::find_if(_holders.begin(), _holders.end(), [turn](const Entry& e) { return e.turn > turn; });
    _holders.insert(at, Entry{holder, turn});
}

void WindowClose::remove(Holder* holder) {
    std::erase_if(_holders, [holder](const Entry& e) { return e.holder == holder; });
    if (_holding == holder) _holding = nullptr;
}

void WindowClose::closeAgain() {
    _holding = nullptr;
    if (_window) _window->close();
}

bool WindowClose::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _window || event->type() != QEvent::Close) return false;
    // A copy: a holder may add or remove holders while it is asked.
    const std::vector<Entry> holders = _holders;
    for (const Entry& entry : holders) {
        if (std::none_of(_holders.begin(), _holders.end(),
                         [&](const Entry& e) { return e.holder == entry.holder; }))
            continue;
        if (entry.holder->mayClose()) continue;
        _holding = entry.holder;
        event->ignore();
        return true;
    }
    _holding = nullptr;
    return false;
}

}  // namespace velmora
