// The simulator's test certificate authority: a CA key and certificate, and one RSA signer key and
// certificate per user, made with OpenSSL at first start and kept as PEM files in the state folder.
// It signs digests into real CMS SignedData, so signed documents verify with outside tools.
#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

namespace velmora::sim {

struct SignerIdentity {
    QString userId;
    QString givenName;
    QString surName;
    QString email;
};

class TestCa {
public:
    // Loads the CA from `folder`, or makes it when the folder holds none. Throws std::runtime_error.
    explicit TestCa(const QString& folder);
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    // Loads the user's signer key and certificate, or makes them when missing.
    void ensureSigner(const SignerIdentity& identity);

    QByteArray caCertificateDer() const;
    QByteArray signerCertificateDer(const QString& userId) const;
    // Decimal serial number of the user's certificate.
    QString signerSerial(const QString& userId) const;

    // A detached CMS SignedData (DER) by the user's key over an external SHA-256 `digest`: signed
    // attributes contentType, signingTime, messageDigest (= digest) and the ESS signing certificate;
    // the signer and CA certificates included. Throws std::runtime_error.
    QByteArray signDigest(const QString& userId, const QByteArray& digest) const;

    // A trust-chain entry of the certificate-status answer for a DER certificate: status PASSED,
    // revocation GOOD, validity VALID, and the certificate's names, serials and dates. Throws
    // std::runtime_error when the bytes are no certificate.
    static nlohmann::ordered_json describeCertificate(const QByteArray& der);

private:
    struct Keys;
    QString _folder;
    std::unique_ptr<Keys> _keys;
};

}  // namespace velmora::sim
