// Standalone found-signature rows.
#include "signatures/analysis/standalone/document_signature.h"

#include "signatures/analysis/standalone/documents_signatures.h"

namespace velmora::standalone {

// Looks up signer and issuer entries in the cache of the DocumentsSignatures singleton and writes
// signing times as text. Nothing found is stored in the row, so each lookup reflects the cache as
// it is at that moment.
CertChain DocumentSignature::getCert() const {
    return findChainEntry(DocumentsSignatures::instance().certs, *this, serial).value_or(CertChain());
}

QString DocumentSignature::getSignerName() const {
    if (!certificateName.isEmpty()) return certificateName;
    const auto entry = findChainEntry(DocumentsSignatures::instance().certs, *this, serial);
    return entry ? signerNameOf(*entry) : QString();
}

std::optional<CertChain> DocumentSignature::getIssuerCert(const QString& issuerSerial) const {
    return findChainEntry(DocumentsSignatures::instance().certs, *this, issuerSerial);
}

QString DocumentSignature::formatSigningTime(const QDateTime& time) {
    // Converted before the fields are taken: 14:05:09 at +02:00 is written as 12:05:09, with no
    // zone mark.
    const QDateTime utc = time.toUTC();
    const QDate date = utc.date();
    const QTime clock = utc.time();
    // The digit writer has room for four year digits; other years, and invalid times, are left to
    // Qt.
    if (!utc.isValid() || date.year() < 1 || date.year() > 9999)
        return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    // Written digit by digit: a format pattern would be parsed again for every row.
    char16_t text[19];
    const auto put = [&text](int at, int value, int digits) {
        // Fills from the right, so short values get leading zeros: put(5, 3, 2) writes '3' at 6,
        // then '0' at 5.
        for (int i = digits - 1; i >= 0; --i, value /= 10) text[at + i] = char16_t(u'0' + value % 10);
    };
    put(0, date.year(), 4);
    text[4] = u'-';
    put(5, date.month(), 2);
    text[7] = u'-';
    put(8, date.day(), 2);
    text[10] = u'T';
    put(11, clock.hour(), 2);
    text[13] = u':';
    put(14, clock.minute(), 2);
    text[16] = u':';
    put(17, clock.second(), 2);
    // The array has no terminating null, so the length is passed; QString copies the characters.
    return QString(reinterpret_cast<const QChar*>(text), 19);
}

}  // namespace velmora::standalone
