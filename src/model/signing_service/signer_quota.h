// The quota checks of a signer's permissions (signatures and time stamps made, allowed, and the last
// day on which they may be made), shared by both twins of SignerPerm.
#pragma once

#include <QString>

namespace velmora::tarvos {

// -1 when `max` is -1 (no limit); else max - number, or 0 when that is negative. Texts that are no
// whole integer count as 0.
qint64 usableQuota(const QString& max, const QString& number);
// A negative maximum clears `notAfter` and is never exhausted. Otherwise not exhausted only while
// number < max and `notAfter` is today or later (or no date at all).
bool exhaustedQuota(const QString& max, const QString& number, QString& notAfter);

}  // namespace velmora::tarvos
