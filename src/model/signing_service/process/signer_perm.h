// Process twin of the signer's permissions: seven texts, each "" by default, with the signature quota
// checks of the standalone twin.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace velmora::process {

class SignerPerm {
public:
    QString timestamp;
    QString signNotAfter;
    QString tsaNotAfter;
    QString signNumber;
    QString signMax;
    QString tsaNumber;
    QString tsaMax;

    // Each key is taken when present ("" when absent or null); a value that is not a text fails.
    static SignerPerm fromJson(const nlohmann::ordered_json& json);

    // Signatures still allowed: -1 for no limit.
    qint64 usableSignature() const;
    // True when no signature may be made any more; a negative maximum clears signNotAfter.
    bool exaustedSignature();
};

}  // namespace velmora::process
