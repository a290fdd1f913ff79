// Reading and checking the signer permissions.
#include "model/signing_service/standalone/signer_perm.h"

#include "core/utils/utils.h"
#include "model/signing_service/signer_quota.h"
#include "model/wire/wire_json.h"

namespace velmora::standalone {

// Reads the permissions as texts and answers quota questions for signatures and time stamps. The
// available checks build on the exhausted ones, which also look at the last day and may clear it;
// that is why neither kind is const.
SignerPerm SignerPerm::fromJson(const nlohmann::ordered_json& json) {
    SignerPerm perm;
    auto read = [&json](const char* key, QString& target) {
        // The target is written only when a value came, so tsaMax keeps its default "100" when the
        // key is absent.
        if (auto value = wire::optText(json, key)) target = *value;
    };
    read("timestamp", perm.timestamp);
    read("signNotAfter", perm.signNotAfter);
    read("tsaNotAfter", perm.tsaNotAfter);
    read("signNumber", perm.signNumber);
    read("signMax", perm.signMax);
    read("tsaNumber", perm.tsaNumber);
    read("tsaMax", perm.tsaMax);
    return perm;
}

qint64 SignerPerm::usableSignature() const {
    return tarvos::usableQuota(signMax, signNumber);
}

bool SignerPerm::exaustedSignature() {
    return tarvos::exhaustedQuota(signMax, signNumber, signNotAfter);
}

bool SignerPerm::availableSignature() {
    if (exaustedSignature()) return false;
    if (Utils::intValue(signMax) == -1) return true;
    return Utils::intValue(signMax) - Utils::intValue(signNumber) > 0;
}

qint64 SignerPerm::usableTimestamp() const {
    return tarvos::usableQuota(tsaMax, tsaNumber);
}

bool SignerPerm::exaustedTimestamp() {
    return tarvos::exhaustedQuota(tsaMax, tsaNumber, tsaNotAfter);
}

bool SignerPerm::availableTimestmap(qint64 count) {
    // exaustedTimestamp runs first, so a negative tsaMax clears tsaNotAfter even when time stamps
    // are disabled.
    if (exaustedTimestamp() || disabledTimestamp()) return false;
    if (Utils::intValue(tsaMax) == -1) return true;
    // With 98 made of 100, a count of 2 is allowed and a count of 3 is not.
    return Utils::intValue(tsaMax) - Utils::intValue(tsaNumber) >= count;
}

}  // namespace velmora::standalone
