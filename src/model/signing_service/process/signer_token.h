// Process twin of the signer's one-time-code token, filled from the platform account: kind and device.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace velmora::process {

class SignerToken {
public:
    QString type;
    QString device;

    // Every key may be absent ("" then); "presence", "label", "id" and "description" are accepted as
    // texts and not kept. A present value that is not a text fails the parse (wire::WireFormatError).
    static SignerToken fromJson(const nlohmann::ordered_json& json);

    bool isOnline() const { return type == QLatin1String("online"); }
    bool isOnespan() const { return device == QLatin1String("EXTERNALONESPAN"); }
    bool isAlphanumeric() const { return device == QLatin1String("AUTOTEMP"); }
};

}  // namespace velmora::process
