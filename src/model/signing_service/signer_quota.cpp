// Quota checks of the signer permissions.
#include "model/signing_service/signer_quota.h"

#include "core/utils/utils.h"

namespace velmora::tarvos {

// Turns the quota texts into numbers; usableQuota says how many uses are left, for example 0 for
// 12 made of 10.
qint64 usableQuota(const QString& max, const QString& number) {
    const qint64 limit = Utils::intValue(max);
    if (limit == -1) return -1;
    return std::max<qint64>(0, limit - Utils::intValue(number));
}

bool exhaustedQuota(const QString& max, const QString& number, QString& notAfter) {
    const qint64 limit = Utils::intValue(max);
    if (limit < 0) {
        notAfter.clear();
        return false;
    }
    // Both conditions must hold: 5 made of 5 is exhausted whatever the date, and 4 of 5 still
    // needs a valid date.
    return !(Utils::intValue(number) < limit && Utils::isAfterToday(notAfter));
}

}  // namespace velmora::tarvos
