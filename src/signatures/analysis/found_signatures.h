// The part of the found-signature model both interfaces share. Each interface has its own twin of every
// class (namespaces `standalone` and `process`); the twins differ only in the field kind they carry, the
// trust-chain fields they hold and a few operations, so the common shape lives here as templates.
//
// The certificate-status cache is looked up by the row's serial, as the rows show it, and by the signer
// key (issuer name and serial, see `Pkcs7SignerInfo::signerKey`): serials are unique only per issuer, so a
// status cached for one issuer's certificate must not answer for another issuer's certificate that
// happens to carry the same serial.
#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <optional>
#include <vector>

#include "signatures/analysis/signature_appearance.h"
#include "signatures/analysis/signature_verification.h"

namespace velmora {

template <typename Kind>
struct SignatureTypeOf {
    Kind signType = Kind::pades;
};

// One entry of the certificate-status cache.
template <typename Chain>
struct CertOf {
    // The signer serial it answers for, in decimal.
    QString serial;
    // The trust chain of the answer, or one failure entry.
    std::vector<Chain> chain;
    // The signer key the answer was asked for ("" when the analysis had none).
    QString signerKey;
};

// The fields of a found signature both twins hold.
template <typename Kind>
struct DocumentSignatureCommon {
    SignatureTypeOf<Kind> type;
    // PDF: the field's name; .p7m: "Signature" and the row's 1-based position.
    QString name;
    // Serial number of the signer's certificate in decimal ("0" for a signer not identified by issuer and
    // serial).
    QString serial;
    // The signer key (see above); set by the analysis together with `serial`.
    QString signerKey;
    // The signer's name as the signer's own certificate in the signature gives it (its subject's common
    // name, else given name and surname); "" when the signature does not carry that certificate. Known
    // as soon as the signature is read, before any status answer.
    QString certificateName;
    // DER of the certificate whose key verified the signature (see SignatureAbstract); empty unless the
    // signature is intact.
    QByteArray verifiedCertificate;
    std::optional<SignatureVerification> verification;
    int level = -1;
    SignatureAppearance appearance;
};

template <typename Signature>
struct DocumentSignaturesOf {
    QString documentKey;
    std::vector<Signature> signatures;
};

template <typename Documents, typename Cert>
class DocumentsSignaturesOf {
public:
    using CertType = Cert;

    // One entry per analysed document, appended when a document's analysis ends.
    std::vector<Documents> documents;
    // The certificate-status cache; it only grows while the program runs.
    std::vector<Cert> certs;

    void removeDocumentSignatures(const QString& documentKey) {
        documents.erase(std::remove_if(documents.begin(), documents.end(),
                                       [&](const Documents& d) { return d.documentKey == documentKey; }),
                        documents.end());
    }

    // True when the cache already answers for this signer.
    bool hasCert(const QString& serial, const QString& signerKey) const {
        return std::any_of(certs.begin(), certs.end(),
                           [&](const Cert& c) { return c.serial == serial && c.signerKey == signerKey; });
    }

protected:
    void clearAll() {
        documents.clear();
        certs.clear();
    }
};

// True when `cert` is a cache entry for the row (same serial, same signer key).
template <typename Cert, typename Row>
bool answersFor(const Cert& cert, const Row& row) {
    return cert.serial == row.serial && cert.signerKey == row.signerKey;
}

// The first chain entry whose "serialNumber" is `entrySerial`, in the first cache entry for the row that
// has one; none when nothing matches.
template <typename Cert, typename Row>
std::optional<typename decltype(Cert::chain)::value_type> findChainEntry(const std::vector<Cert>& certs,
                                                                         const Row& row,
                                                                         const QString& entrySerial) {
    for (const Cert& cert : certs) {
        if (!answersFor(cert, row)) continue;
        for (const auto& entry : cert.chain)
            if (entry.serialNumber && *entry.serialNumber == entrySerial) return entry;
    }
    return std::nullopt;
}

// The signer's name of a status entry: given name and surname when both are present and not empty, else
// the common name when present and not empty, else "".
inline QString signerNameOf(const CertChainBase& entry) {
    if (entry.givenName && !entry.givenName->isEmpty() && entry.surName && !entry.surName->isEmpty())
        return *entry.givenName + QLatin1Char(' ') + *entry.surName;
    if (entry.commonName && !entry.commonName->isEmpty()) return *entry.commonName;
    return {};
}

}  // namespace velmora
