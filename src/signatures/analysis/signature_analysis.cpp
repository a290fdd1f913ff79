// Helpers of the signature analysis shared by both interfaces.
#include "signatures/analysis/signature_analysis.h"

#include "signatures/x509/x509.h"

namespace velmora {

// Ties a signer info to its certificate, and a row back to its record. A signer key names the
// certificate by subject key identifier or by issuer and serial; certificateSignerKey derives the
// same form from a certificate, and the serial, name and status lookups compare the two.
// Certificates that cannot be read mostly count as no match, so one bad certificate does not end a
// search. SignerRecordIndex remembers what earlier searches read.
QString certificateSignerKey(const X509& certificate, const QString& signerKey) {
    try {
        if (signerKey.startsWith(QLatin1String("ski:"))) {
            const std::optional<QByteArray> identifier = certificate.subjectKeyIdentifier();
            // Without an identifier the result is empty, which equals no "ski:" key.
            return identifier ? QStringLiteral("ski:") + QString::fromLatin1(identifier->toHex()) : QString();
        }
        return certificate.issuerSerialKey();
    } catch (const SignatureException&) {
        return {};
    }
}

std::optional<X509> statusCertificate(const std::vector<X509>& certificates, const BigInteger& serial,
                                      const QString& signerKey) {
    for (const X509& certificate : certificates) {
        try {
            if (certificate.serialNumber() != serial) continue;
        } catch (const SignatureException&) {
            continue;
        }
        // With no signer key the serial alone decides, and the first certificate carrying it wins.
        if (signerKey.isEmpty() || certificateSignerKey(certificate, signerKey) == signerKey)
            return certificate;
    }
    return std::nullopt;
}

QString certificateSignerName(const X509& certificate) {
    try {
        const NamePairs subject = certificate.subject();
        const QString common = subject.firstText("2.5.4.3");
        if (!common.isEmpty()) return common;
        const QString given = subject.firstText("2.5.4.42");
        const QString surname = subject.firstText("2.5.4.4");
        // Both parts are required: a given name without a surname yields "".
        if (!given.isEmpty() && !surname.isEmpty()) return given + QLatin1Char(' ') + surname;
    } catch (const SignatureException&) {
        // A subject that cannot be read names nobody.
    }
    return {};
}

QString signerCertificateName(const SignatureAbstract& record, const BigInteger& serial, const QString& key) {
    const std::optional<X509> certificate = statusCertificate(record.certificates, serial, key);
    return certificate ? certificateSignerName(*certificate) : QString();
}

BigInteger signerSerial(const SignatureAbstract& record) {
    QString key;
    try {
        // Only SignatureException is absorbed here; a record without signer info still raises
        // std::logic_error.
        key = record.signerInfo().signerKey();
    } catch (const SignatureException&) {
        // An unreadable identifier names no certificate.
    }
    return signerSerial(record, key);
}

BigInteger signerSerial(const SignatureAbstract& record, const QString& key) {
    const Pkcs7SignerInfo& signer = record.signerInfo();
    if (!key.isEmpty()) {
        for (const X509& certificate : record.certificates)
            if (certificateSignerKey(certificate, key) == key) return certificate.serialNumber();
    }
    return signer.serial();
}

bool SignerRecordIndex::matches(std::size_t index, const QString& signerKey) {
    // Holds a value for each index passed in: find files an index under a serial only together
    // with its Read.
    Read& read = *_read[index];
    if (!read.signerKey) read.signerKey = _records[index]->signerInfo().signerKey();
    return *read.signerKey == signerKey;
}

const SignatureAbstract* SignerRecordIndex::find(const BigInteger& serial, const QString& signerKey) {
    // Records read before: those of this serial, in order.
    const auto known = _bySerial.find(serial.twosComplement());
    // These records all precede the unread ones, so a match here is the first in order.
    if (known != _bySerial.end())
        for (const std::size_t index : known->second)
            if (matches(index, signerKey)) return _records[index];
    // Then the records no search has reached yet.
    while (_read.size() < _records.size()) {
        // The walk resumes where the last search stopped. With serials 5, 7, 5, a search for 7
        // reads the first two records; a later one for 5 tries the first from the map before
        // reading the third.
        const std::size_t index = _read.size();
        const SignatureAbstract* record = _records[index];
        if (!record->hasSignerInfo()) {
            // The empty slot keeps _read aligned with _records, as its size is the next index to
            // read.
            _read.emplace_back();
            continue;
        }
        const BigInteger recordSerial = signerSerial(*record);
        // Stored before matches runs, which needs the slot; should reading the key throw, the next
        // search does not add this record twice.
        _read.push_back(Read{recordSerial, std::nullopt});
        _bySerial[recordSerial.twosComplement()].push_back(index);
        if (recordSerial == serial && matches(index, signerKey)) return record;
    }
    return nullptr;
}

QString analysisFailureText(const std::exception& e) {
    // The cast looks at the thrown object's real type: code "001-SE" with message "Not a Pkcs7
    // signed data envelope" gives "001-SE-Not a Pkcs7 signed data envelope".
    if (const auto* coded = dynamic_cast<const CodedException*>(&e))
        return coded->code() + QLatin1Char('-') + coded->message();
    return QString::fromUtf8(e.what());
}

}  // namespace velmora
