// The panel that draws the login menu's entries (in the login page's settings popup) and sends the
// chosen entry's event to its controller.
#pragma once

#include <QList>
#include <QWidget>
#include <functional>

#include "standalone_screens/login/auth_menu.h"

namespace velmora::standalone {

// One row per entry, `width` wide. A tap on an item calls `onChosen` first (the owner closes its
// popup), then sends the entry's event: the login keys to the login controller found above `context`.
// Entries of other keys belong to the workspace, which the login page does not have: they only close.
QWidget* authMenu(QWidget* context, const QList<AuthMenuStruct>& entries, std::function<void()> onChosen,
                  int width);

// The keys whose events the login controller takes.
bool isLoginMenuKey(const QString& key);

// Makes the login menu model (so the root can rebuild it) and lets the login page's settings button
// draw it, 180 wide.
void installLoginMenu();

}  // namespace velmora::standalone
