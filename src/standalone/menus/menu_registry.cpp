// The registry of menu rebuilds.
#include "standalone/menus/menu_registry.h"

namespace velmora::standalone {

MenuRegistry& MenuRegistry::instance() {
    static MenuRegistry registry;
    return registry;
}

void MenuRegistry::setReset(MenuKind kind, std::function<void()> reset) {
    // An empty function is never stored, since calling one in reset() would throw
    // std::bad_function_call.
    if (reset)
        _resets.insert(kind, std::move(reset));
    else
        _resets.remove(kind);
}

void MenuRegistry::reset(std::initializer_list<MenuKind> kinds) const {
    for (const MenuKind kind : kinds) {
        // A replacement wins even when the model registered nothing, and `continue` keeps the
        // model's own rebuild from running after it.
        if (const auto replaced = _replaced.constFind(kind); replaced != _replaced.constEnd()) {
            (*replaced)();
            continue;
        }
        const auto it = _resets.constFind(kind);
        if (it != _resets.constEnd()) (*it)();
    }
}

}  // namespace velmora::standalone
