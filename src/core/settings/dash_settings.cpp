// The dashboard and workspace layouts of the settings document.
#include "core/settings/dash_settings.h"

namespace velmora {

namespace {

// Turns the two layout lists of the "dash" object into DashMenu values and back, and answers
// whether a key is shown. Both lists run through the same helpers, which keep the order of the
// entries. An absent list reads as an empty one and is written back as [], while a value that is
// not an array raises JsonTypeError.
QList<DashMenu> menusFromJson(const OrderedJson& object, const char* key) {
    QList<DashMenu> menus;
    const OrderedJson* list = json::member(object, key);
    if (!list) return menus;
    if (!list->is_array())
        throw JsonTypeError(QStringLiteral("\"%1\": expected array").arg(QString::fromUtf8(key)));
    for (const auto& element : *list) menus.append(DashMenu::fromJson(element));
    return menus;
}

OrderedJson menusToJson(const QList<DashMenu>& menus) {
    OrderedJson list = OrderedJson::array();
    for (const auto& menu : menus) list.push_back(menu.toJson());
    return list;
}

// A hidden entry does not end the search, so among duplicates one visible entry is enough: a
// hidden "x" followed by a visible "x" gives true.
bool hasVisible(const QList<DashMenu>& menus, const QString& key) {
    for (const auto& menu : menus)
        if (menu.key == key && menu.visible) return true;
    return false;
}

}  // namespace

DashMenu DashMenu::fromJson(const OrderedJson& json) {
    // Must come before requireObject, which accepts objects only. Such an entry is written back as
    // a full object with key "", not as null.
    if (json.is_null()) return DashMenu{QString(), true, true, true};
    json::requireObject(json, "dash menu");
    DashMenu menu;
    menu.key = json::requireString(json, "key");
    // Inside an object an absent switch is off, the opposite of a null element.
    menu.enable = json::optBool(json, "enable").value_or(false);
    menu.active = json::optBool(json, "active").value_or(false);
    menu.visible = json::optBool(json, "visible").value_or(false);
    return menu;
}

OrderedJson DashMenu::toJson() const {
    OrderedJson json = OrderedJson::object();
    json["key"] = key.toStdString();
    json["enable"] = enable;
    json["active"] = active;
    json["visible"] = visible;
    return json;
}

DashSettings DashSettings::fromJson(const OrderedJson& json) {
    json::requireObject(json, "dash");
    DashSettings dash;
    dash.dashmenu = menusFromJson(json, "dashmenu");
    dash.omnimenu = menusFromJson(json, "omnimenu");
    return dash;
}

OrderedJson DashSettings::toJson() const {
    OrderedJson json = OrderedJson::object();
    json["dashmenu"] = menusToJson(dashmenu);
    json["omnimenu"] = menusToJson(omnimenu);
    return json;
}

bool DashSettings::visible(const QString& key) const {
    return hasVisible(dashmenu, key);
}
bool DashSettings::visibleOmni(const QString& key) const {
    return hasVisible(omnimenu, key);
}

}  // namespace velmora
