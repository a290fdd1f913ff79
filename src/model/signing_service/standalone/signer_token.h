// The signer's one-time-code token from the account answer: its kind, where the code goes and the
// device that makes it.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace velmora::standalone {

class SignerToken {
public:
    QString type;
    QString id;
    QString device;

    // "presence", "type", "label", "id", "device" and "description" must all be texts; only "type",
    // "id" and "device" are kept.
    static SignerToken fromJson(const nlohmann::ordered_json& json);

    bool isOnline() const { return type == QLatin1String("online"); }
    bool isStatic() const { return device == QLatin1String("AUTO"); }
    bool isValid() const { return !type.isEmpty() && !device.isEmpty() && !id.isEmpty(); }
    bool isOpenspan() const { return device == QLatin1String("EXTERNALONESPAN"); }
    bool isAlphanumeric() const { return device == QLatin1String("AUTOTEMP"); }
    // The destination for display: an e-mail address unchanged; otherwise the first three and the last
    // four characters around nine asterisks; a shorter destination is hidden whole.
    QString maskOTPDestination() const;
};

}  // namespace velmora::standalone
