// One signature provider of the process actor ("signatureProviders" of the settings document).
#pragma once

#include <QString>

#include "core/utils/json_fields.h"

namespace velmora {

struct SignatureProvider {
    QString code;  // provider type code: "QES", "ES", "EAS", "OSQES"
    QString key;

    static SignatureProvider fromJson(const OrderedJson& json);
    OrderedJson toJson() const;
};

}  // namespace velmora
