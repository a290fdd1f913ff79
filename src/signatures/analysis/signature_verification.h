// The verdicts of one found signature: its integrity check (`verified`, `integrity`) and the letters the
// views show, computed from the certificate-status entry of the signer (`CertChainBase`, the part of a
// trust-chain element both interfaces hold).
#pragma once

#include <QString>
#include <optional>

namespace velmora {

struct CertChainBase {
    QString status;
    QString revocation;
    QString revocationReason;
    QString validity;
    std::optional<QString> serialNumber;
    std::optional<QString> commonName;
    std::optional<QString> givenName;
    std::optional<QString> surName;
    std::optional<QString> subjectDN;
};

struct SignatureVerification {
    // The signature went through the integrity check (whatever the outcome).
    bool verified = false;
    // The signed content is intact.
    bool integrity = false;

    // True only for "status" "PASSED" with "revocation" "GOOD".
    bool checkReliability(const CertChainBase& cert) const;
    // "S" valid, "C" revoked for key compromise, "H" suspended, "E" expired or not valid, "U" unclear.
    QString checkValidity(const CertChainBase& cert) const;
    // "NV" not verified, "F" failed, "S" success, "U" unclear.
    QString checkResult(const CertChainBase& cert) const;
};

}  // namespace velmora
