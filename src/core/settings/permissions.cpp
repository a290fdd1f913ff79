// The feature switches of the settings document.
#include "core/settings/permissions.h"

namespace velmora {

namespace {

// Keeps the feature switches as texts in an array whose slots follow the fixed key list of keys().
// Reading, writing and lookup all go by that list: fromJson fills slot i from key i, toJson writes
// it back under the same key, and value() finds the slot through indexOf, a linear search that
// gives -1 for an unknown key. The PAdES preferences are an optional section beside the switches.
int indexOf(const QString& key) {
    const auto& keys = Permissions::keys();
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (key == QLatin1String(keys[i])) return static_cast<int>(i);
    return -1;
}

}  // namespace

PadesPreferences PadesPreferences::fromJson(const OrderedJson& json) {
    json::requireObject(json, "pades.preferences");
    PadesPreferences preferences;
    // The section as a whole may be absent, but once present it needs all four members; none has a
    // default.
    preferences.visible = json::requireBool(json, "visible");
    preferences.all = json::requireString(json, "all");
    preferences.group = json::requireString(json, "group");
    preferences.personal = json::requireString(json, "personal");
    return preferences;
}

OrderedJson PadesPreferences::toJson() const {
    OrderedJson json = OrderedJson::object();
    json["visible"] = visible;
    json["all"] = all.toStdString();
    json["group"] = group.toStdString();
    json["personal"] = personal.toStdString();
    return json;
}

const std::array<const char*, Permissions::kCount>& Permissions::keys() {
    // The position of a key is the index of its value and its place in the written JSON. A new
    // switch needs kCount raised along with it: too many strings do not compile, but too few do
    // and leave null pointers at the end.
    static const std::array<const char*, kCount> keys = {"dash.custom",      "dash.essential",
                                                         "dash.extended",    "dash.calvix",
                                                         "omni.custom",      "omni.default",
                                                         "omni.dynamic",     "omni.left",
                                                         "omni.right",       "omni.onlyleft",
                                                         "omni.onlyright",   "omni.mobile",
                                                         "sign.pades",       "sign.cades",
                                                         "sign.xades",       "ltv.pades",
                                                         "ltv.cades",        "ltv.xades",
                                                         "tsp.pades",        "tsp.cades",
                                                         "tsp.xades",        "tsp",
                                                         "tsp.attache",      "tsp.detache",
                                                         "sign.advanced.tsp"};
    return keys;
}

Permissions Permissions::fromJson(const OrderedJson& json) {
    json::requireObject(json, "permissions");
    Permissions permissions;
    // Every listed switch is required, so a single missing key fails the whole section instead of
    // reading as off.
    for (std::size_t i = 0; i < kCount; ++i) permissions._values[i] = json::requireString(json, keys()[i]);
    if (const OrderedJson* preferences = json::member(json, "pades.preferences"))
        permissions.padesPreferences = PadesPreferences::fromJson(*preferences);
    return permissions;
}

OrderedJson Permissions::toJson() const {
    OrderedJson json = OrderedJson::object();
    for (std::size_t i = 0; i < kCount; ++i) json[keys()[i]] = _values[i].toStdString();
    // Written as null when absent, which json::member treats as no section on reading, so the
    // state survives a round trip.
    json["pades.preferences"] = padesPreferences ? padesPreferences->toJson() : OrderedJson(nullptr);
    return json;
}

QString Permissions::value(const QString& key) const {
    const int index = indexOf(key);
    // "dash.essential" has index 1 and returns _values[1]; an unknown key gives a null QString, so
    // -1 never reaches the array.
    return index < 0 ? QString() : _values[static_cast<std::size_t>(index)];
}

}  // namespace velmora
