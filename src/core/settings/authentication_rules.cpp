// The one-time-code rules of a case recipient.
#include "core/settings/authentication_rules.h"

namespace velmora {

// Reads and writes three text members; an absent or null "essign" or "eassign" is filled in on
// reading, so writing makes the default explicit: {} comes back out as view "" with "OTPEMAIL"
// under both other keys.
AuthenticationRules AuthenticationRules::fromJson(const OrderedJson& json) {
    json::requireObject(json, "authentication rules");
    AuthenticationRules rules;
    rules.view = json::optString(json, "view").value_or(QString());
    rules.essign = json::optString(json, "essign").value_or(QStringLiteral("OTPEMAIL"));
    rules.eassign = json::optString(json, "eassign").value_or(QStringLiteral("OTPEMAIL"));
    return rules;
}

OrderedJson AuthenticationRules::toJson() const {
    OrderedJson json = OrderedJson::object();
    json["view"] = view.toStdString();
    json["essign"] = essign.toStdString();
    json["eassign"] = eassign.toStdString();
    return json;
}

}  // namespace velmora
