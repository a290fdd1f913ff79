// One signature provider of the process actor.
#include "core/settings/signature_provider.h"

namespace velmora {

// Reads and writes one provider as a JSON object with two texts; a missing text becomes "" on
// reading, so writing always yields both keys as strings.
SignatureProvider SignatureProvider::fromJson(const OrderedJson& json) {
    json::requireObject(json, "signature provider");
    return SignatureProvider{json::optString(json, "code").value_or(QString()),
                             json::optString(json, "key").value_or(QString())};
}

OrderedJson SignatureProvider::toJson() const {
    OrderedJson json = OrderedJson::object();
    // toStdString gives UTF-8, the encoding of JSON text.
    json["code"] = code.toStdString();
    json["key"] = key.toStdString();
    return json;
}

}  // namespace velmora
