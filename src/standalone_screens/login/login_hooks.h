// What the login screens take from screens built in other libraries: the login menu panel (drawn in the
// settings popup) and the login tour. Those screens install them at start; until then the settings and
// tour buttons are shown disabled.
#pragma once

#include <QList>
#include <QWidget>
#include <functional>

namespace velmora::standalone {

struct LoginHooks {
    // Builds the login menu for the settings popup; `context` is the settings button (the menu finds the
    // login controller above it), `closeMenu` closes the popup.
    static inline std::function<QWidget*(QWidget* context, std::function<void()> closeMenu)> menuPanel;
    // Starts the login tour over the form's targets: user id field, password field, settings button.
    static inline std::function<void(const QList<QWidget*>& targets)> startTour;
    // The form is shown (its first frame): the tour may start by itself; same targets.
    static inline std::function<void(const QList<QWidget*>& targets)> firstFrame;
};

}  // namespace velmora::standalone
