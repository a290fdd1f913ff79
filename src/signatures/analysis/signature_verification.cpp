// Verdict letters of a found signature.
#include "signatures/analysis/signature_verification.h"

namespace velmora {

// Rates a signer's certificate-status entry and turns it into the letters shown, by exact,
// case-sensitive text comparison. checkResult looks at the integrity flags and checkReliability
// first and asks checkValidity only when both hold.
bool SignatureVerification::checkReliability(const CertChainBase& cert) const {
    if (cert.status.isEmpty() || cert.revocation.isEmpty()) return false;
    return cert.status == QLatin1String("PASSED") && cert.revocation == QLatin1String("GOOD");
}

// The tests run in order, so a revocation for compromise gives "C" even when validity is
// "INVALID". "E" doesn't look at status: a "FAILED" entry with "INVALID" is still "E".
QString SignatureVerification::checkValidity(const CertChainBase& cert) const {
    const bool passed = cert.status == QLatin1String("PASSED");
    if (passed && cert.revocation == QLatin1String("GOOD") && cert.validity == QLatin1String("VALID"))
        return QStringLiteral("S");
    // Both compromise reasons of RFC 5280 mean the key can no longer be relied upon.
    if (passed && cert.revocation == QLatin1String("REVOKED") &&
        (cert.revocationReason == QLatin1String("aACompromise") ||
         cert.revocationReason == QLatin1String("keyCompromise")))
        return QStringLiteral("C");
    if (passed && cert.revocation == QLatin1String("REVOKED") &&
        cert.revocationReason == QLatin1String("certificateHold"))
        return QStringLiteral("H");
    if (cert.validity == QLatin1String("INVALID")) return QStringLiteral("E");
    return QStringLiteral("U");
}

QString SignatureVerification::checkResult(const CertChainBase& cert) const {
    if (!verified) return QStringLiteral("NV");
    // checkReliability demands "GOOD", so a revoked certificate ends here as "F", and the letters
    // "C" and "H" never reach the lines below.
    if (!integrity || !checkReliability(cert)) return QStringLiteral("F");
    const QString validity = checkValidity(cert);
    if (validity == QLatin1String("S")) return QStringLiteral("S");
    if (validity == QLatin1String("E")) return QStringLiteral("U");
    return QStringLiteral("NV");
}

}  // namespace velmora
