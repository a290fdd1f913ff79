// The dashboard and workspace layouts of the settings document ("dash").
#pragma once

#include <QList>
#include <QString>

#include "core/utils/json_fields.h"

namespace velmora {

// One layout entry: its key and three switches.
struct DashMenu {
    QString key;
    bool enable = false;  // kept and written back only
    bool active = false;  // the selected layout
    bool visible = false;

    // A null element reads as key "" with all three switches on.
    static DashMenu fromJson(const OrderedJson& json);
    OrderedJson toJson() const;
};

struct DashSettings {
    QList<DashMenu> dashmenu;  // dashboard layouts
    QList<DashMenu> omnimenu;  // workspace layouts

    static DashSettings fromJson(const OrderedJson& json);
    OrderedJson toJson() const;

    // Some dashboard (resp. workspace) entry has this key and is visible.
    bool visible(const QString& key) const;
    bool visibleOmni(const QString& key) const;
};

}  // namespace velmora
