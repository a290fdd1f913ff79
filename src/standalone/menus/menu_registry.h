// Where the menu models register how they are rebuilt, so the login controller and the document
// services can rebuild menus that belong to the workspace screens without depending on them.
#pragma once

#include <QMap>
#include <functional>
#include <initializer_list>

namespace velmora::standalone {

// auth: the login menu; dash: the dashboard menu; omni: the workspace menus; top: the workspace toolbar.
enum class MenuKind { auth, dash, omni, top };

class MenuRegistry {
public:
    static MenuRegistry& instance();

    // Installs (or replaces) the rebuild of one menu model; none removes it.
    void setReset(MenuKind kind, std::function<void()> reset);
    bool hasReset(MenuKind kind) const { return _replaced.contains(kind) || _resets.contains(kind); }
    // Rebuilds the menus in the order given; a menu without a registered rebuild is skipped.
    void reset(std::initializer_list<MenuKind> kinds) const;

    // Test seam: `reset` rebuilds the menu in place of its model's own rebuild, until resetForTests().
    void replaceForTests(MenuKind kind, std::function<void()> reset) {
        _replaced.insert(kind, std::move(reset));
    }
    // Test seam: every menu rebuilt by its model's own rebuild again. The models register theirs once, as
    // they are made, and live as long as the program, so those registrations stay.
    static void resetForTests() { instance()._replaced.clear(); }

private:
    QMap<MenuKind, std::function<void()>> _resets;
    QMap<MenuKind, std::function<void()>> _replaced;
};

}  // namespace velmora::standalone
