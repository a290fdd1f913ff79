// The one-time-code rules of a case recipient.
#pragma once

#include <QString>

#include "core/utils/json_fields.h"

namespace velmora {

struct AuthenticationRules {
    QString view;
    QString essign = QStringLiteral("OTPEMAIL");
    QString eassign = QStringLiteral("OTPEMAIL");

    // The object must be present; absent or null members take the defaults above ("" for "view").
    static AuthenticationRules fromJson(const OrderedJson& json);
    OrderedJson toJson() const;
};

}  // namespace velmora
