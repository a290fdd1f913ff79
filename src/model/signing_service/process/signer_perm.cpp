// Reading and checking the process signer permissions.
#include "model/signing_service/process/signer_perm.h"

#include "model/signing_service/signer_quota.h"
#include "model/wire/wire_json.h"

namespace velmora::process {

// Reads the permissions as plain texts and leaves the signature quota rules to the shared tarvos
// functions. Numbers are converted only when a check runs, so fromJson accepts a text that is no
// number. An absent signMax becomes "" and counts as 0, which means no signature is allowed, not
// that there is no limit.
SignerPerm SignerPerm::fromJson(const nlohmann::ordered_json& json) {
    SignerPerm perm;
    auto read = [&json](const char* key) { return wire::optText(json, key).value_or(QString()); };
    perm.timestamp = read("timestamp");
    perm.signNotAfter = read("signNotAfter");
    perm.tsaNotAfter = read("tsaNotAfter");
    perm.signNumber = read("signNumber");
    perm.signMax = read("signMax");
    perm.tsaNumber = read("tsaNumber");
    perm.tsaMax = read("tsaMax");
    return perm;
}

qint64 SignerPerm::usableSignature() const {
    return tarvos::usableQuota(signMax, signNumber);
}

bool SignerPerm::exaustedSignature() {
    return tarvos::exhaustedQuota(signMax, signNumber, signNotAfter);
}

}  // namespace velmora::process
