// Standalone found-signature rows.
#include "helpers/services/signatures/document_signature.h"

#include "helpers/services/signatures/documents_signatures.h"

namespace velmora::standalone {

// Answers certificate questions about a found signature by searching the chains held in the shared
// DocumentsSignatures object, with an empty result when no entry matches.
CertChain DocumentSignature::getCert() const {
    return findChainEntry(DocumentsSignatures::instance().certs, *this, serial).value_or(CertChain());
}

QString DocumentSignature::getSignerName() const {
    const auto entry = findChainEntry(DocumentsSignatures::instance().certs, *this, serial);
    return entry ? signerNameOf(*entry) : QString();
}

std::optional<CertChain> DocumentSignature::getIssuerCert(const QString& issuerSerial) const {
    return findChainEntry(DocumentsSignatures::instance().certs, *this, issuerSerial);
}

// Converts to UTC without marking the zone: 14:30 at +02:00 becomes 12:30:00.
QString DocumentSignature::formatSigningTime(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

}  // namespace velmora::standalone
