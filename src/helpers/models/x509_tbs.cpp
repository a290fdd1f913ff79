// TBSCertificate view.
#include "helpers/models/x509_tbs.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <QStringList>

#include "helpers/models/signature_exception.h"

namespace velmora {

namespace {

// Reads the fields of a certificate's signed part by position from its parsed tree, and opens RSA
// signatures with its public key through OpenSSL. The constructor first settles whether the
// optional version field is present, since that shifts the fields after it. The fingerprint and
// the OpenSSL key are made at first use and kept in a cache that const methods fill. Fields are
// decoded when asked for, so a malformed one raises its error from the getter, not from the
// constructor.
const char* const kRsaEncryption = "1.2.840.113549.1.1.1";
const char* const kSubjectKeyIdentifier = "2.5.29.14";

// A positive integer with its top bit set carries a leading zero octet for the sign: 00 c5 becomes
// c5. One octet always remains, so zero stays 00.
QByteArray unsignedMagnitude(const BigInteger& value) {
    QByteArray bytes = value.twosComplement();
    while (bytes.size() > 1 && bytes.at(0) == '\0') bytes.remove(0, 1);
    return bytes;
}

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// An OpenSSL key from modulus and exponent; null when OpenSSL refuses them.
std::shared_ptr<EVP_PKEY> makeRsaKey(const RsaPublicKey& key) {
    BIGNUM* n = BN_bin2bn(reinterpret_cast<const unsigned char*>(key.modulus.constData()),
                          static_cast<int>(key.modulus.size()), nullptr);
    BIGNUM* e = BN_bin2bn(reinterpret_cast<const unsigned char*>(key.exponent.constData()),
                          static_cast<int>(key.exponent.size()), nullptr);
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    EVP_PKEY_CTX* ctx = nullptr;
    EVP_PKEY* pkey = nullptr;
    // Each step runs only if the one before succeeded. The builder refers to n and e until the
    // parameters are made, so neither may be freed earlier.
    if (n != nullptr && e != nullptr && builder != nullptr &&
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n) == 1 &&
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e) == 1 &&
        (params = OSSL_PARAM_BLD_to_param(builder)) != nullptr &&
        (ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr)) != nullptr &&
        EVP_PKEY_fromdata_init(ctx) == 1) {
        if (EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_PUBLIC_KEY, params) != 1) pkey = nullptr;
    }
    // Reached on success and failure alike: the pointers start as null, and these functions accept
    // null for whatever was never made.
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(builder);
    BN_free(n);
    BN_free(e);
    // Empties the thread's OpenSSL error queue, so that a refused key is not mistaken for the
    // failure of a later call.
    ERR_clear_error();
    return std::shared_ptr<EVP_PKEY>(pkey, PkeyFree());
}

}  // namespace

// keyMade is kept apart from the key because a null key is also an answer: OpenSSL refused the
// numbers, and they need not be tried again.
struct X509Tbs::Cache {
    std::optional<QByteArray> fingerprint;
    bool keyMade = false;
    std::shared_ptr<EVP_PKEY> key;
};

X509Tbs::X509Tbs(Asn1Object tbs) : _tbs(std::move(tbs)), _cache(std::make_shared<Cache>()) {
    _tbs.expect(asn1tag::sequence);
    // With a version field the serial number, an INTEGER, stands second. A version 1 certificate
    // leaves the field out, so its second element is the algorithm SEQUENCE and the offset becomes
    // -1.
    _offset = _tbs.size() > 1 && _tbs.at(1).isUniversal(asn1tag::integer) ? 0 : -1;
}

int X509Tbs::version() const {
    if (_offset == -1) return 1;
    const Asn1Object& field = _tbs.at(0);
    if (!field.isContext(0) || !field.isConstructed())
        throw PkcsException(PkcsException::Kind::asn1,
                            QStringLiteral("Wrong ASN.1 type: expected [0], found ") + field.kindName());
    // The encoding counts from zero: a stored 2 means version 3.
    return field.at(0).toInt() + 1;
}

BigInteger X509Tbs::serialNumber() const {
    // The positions given to element() are those of a certificate with its version field: 1 serial
    // number, 2 signature algorithm, 3 issuer, 4 validity, 5 subject, 6 public key.
    return element(1).toInteger();
}

ObjectIdentifier X509Tbs::signatureAlgorithmId() const {
    return element(2).expect(asn1tag::sequence).at(0).toOid();
}

const Asn1Object& X509Tbs::issuerName() const {
    return element(3).expect(asn1tag::sequence);
}

const Asn1Object& X509Tbs::subjectName() const {
    return element(5).expect(asn1tag::sequence);
}

QDateTime X509Tbs::notBefore() const {
    return element(4).expect(asn1tag::sequence).at(0).toTime();
}

QDateTime X509Tbs::notAfter() const {
    return element(4).expect(asn1tag::sequence).at(1).toTime();
}

HashAlgorithm X509Tbs::digestAlgorithm() const {
    return Pkcs::commonDigestAlgorithm(signatureAlgorithmId());
}

// Hashes the signed part, not the whole certificate, so the value differs from the usual
// fingerprint of the complete DER file. The digest follows the certificate's own signature
// algorithm. The returned reference points into the cache.
const QByteArray& X509Tbs::fingerprint() const {
    if (!_cache->fingerprint) {
        HashAlgorithm algorithm = HashAlgorithm::sha256;
        try {
            algorithm = digestAlgorithm();
        } catch (const PkcsException&) {
            // A certificate signed with an algorithm the model does not know still needs an identity.
        }
        _cache->fingerprint = Pkcs::digest(algorithm, _tbs.encodedView());
    }
    return *_cache->fingerprint;
}

ObjectIdentifier X509Tbs::publicKeyAlgorithm() const {
    return element(6).expect(asn1tag::sequence).at(0, asn1tag::sequence).at(0).toOid();
}

QByteArray X509Tbs::publicKeyBytes() const {
    return element(6).expect(asn1tag::sequence).at(1).toBitStringBytes();
}

RsaPublicKey X509Tbs::publicKey() const {
    const ObjectIdentifier algorithm = publicKeyAlgorithm();
    if (algorithm != kRsaEncryption)
        throw PkcsException(PkcsException::Kind::notImplemented,
                            QStringLiteral("Unknown algorithm ") + algorithm.name());
    // For RSA the key's bit string itself holds DER: a SEQUENCE of modulus and exponent.
    const Asn1Object key = Asn1Object::parse(publicKeyBytes(), asn1tag::sequence);
    return RsaPublicKey{unsignedMagnitude(key.at(0).toInteger()), unsignedMagnitude(key.at(1).toInteger())};
}

// Undoes the RSA operation and strips the PKCS#1 v1.5 padding. No digest is set, so the result is
// the whole recovered content, and comparing it with an expected digest is left to the caller.
// None is returned for a refused key, an empty signature or wrong padding. A key that is not RSA
// throws from publicKey() before keyMade is set, so each later call throws again.
std::optional<QByteArray> X509Tbs::rsaRecover(const QByteArray& signature) const {
    if (!_cache->keyMade) {
        _cache->key = makeRsaKey(publicKey());
        _cache->keyMade = true;
    }
    if (!_cache->key || signature.isEmpty()) return std::nullopt;
    std::optional<QByteArray> result;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, _cache->key.get(), nullptr);
    if (ctx != nullptr && EVP_PKEY_verify_recover_init(ctx) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1) {
        const auto* in = reinterpret_cast<const unsigned char*>(signature.constData());
        size_t length = 0;
        // Without a buffer this call only reports the largest possible size; the second call
        // writes the data and sets the true length. With a 2048-bit key the buffer has 256 bytes,
        // of which a SHA-256 DigestInfo fills 51, hence the truncation.
        if (EVP_PKEY_verify_recover(ctx, nullptr, &length, in, static_cast<size_t>(signature.size())) == 1) {
            QByteArray out(static_cast<qsizetype>(length), '\0');
            if (EVP_PKEY_verify_recover(ctx, reinterpret_cast<unsigned char*>(out.data()), &length, in,
                                        static_cast<size_t>(signature.size())) == 1) {
                out.truncate(static_cast<qsizetype>(length));
                result = out;
            }
        }
    }
    EVP_PKEY_CTX_free(ctx);
    ERR_clear_error();
    return result;
}

std::optional<QByteArray> X509Tbs::subjectKeyIdentifier() const {
    for (const Asn1Object& field : _tbs.elements()) {
        // The extensions are found by their tag [3], not by position, because optional unique
        // identifiers may stand before them.
        if (!field.isContext(3) || !field.isConstructed()) continue;
        for (const Asn1Object& extension : field.at(0, asn1tag::sequence).elements()) {
            if (!extension.isSequence() || extension.size() < 2 ||
                extension.at(0).toOid() != kSubjectKeyIdentifier)
                continue;
            // An optional "critical" flag may stand between the identifier and the value, so the
            // value is taken as the last element.
            const Asn1Object& value = extension.at(extension.size() - 1, asn1tag::octetString);
            // The value is wrapped twice: the extension's octets are the DER of another OCTET
            // STRING, which holds the identifier.
            return Asn1Object::parse(value.toOctets(), asn1tag::octetString).toOctets();
        }
    }
    return std::nullopt;
}

QString X509Tbs::issuerSerialKey() const {
    return velmora::issuerSerialKey(issuerName(), serialNumber());
}

// Gives 64 hexadecimal digits, a slash and the decimal serial number. The issuer is hashed as
// encoded, so names that read alike but differ in encoding give different keys.
QString issuerSerialKey(const Asn1Object& issuerName, const BigInteger& serial) {
    return QString::fromLatin1(Pkcs::digest(HashAlgorithm::sha256, issuerName.toDer()).toHex()) +
           QLatin1Char('/') + serial.toDecimal();
}

// Uses the getters above, so an unreadable field throws instead of giving a partial text. The
// signature algorithm is only named here, and an unknown one does not stop the listing.
QString X509Tbs::toString() const {
    QStringList lines;
    lines << className();
    lines << QStringLiteral("  Version: ") + QString::number(version());
    lines << QStringLiteral("  Serial: ") + serialNumber().toDecimal();
    lines << QStringLiteral("  Signature Algorithm ID: ") + signatureAlgorithmId().name();
    lines << QStringLiteral("  Fingerprint: ") + Pkcs::toHex(fingerprint());
    lines << QStringLiteral("  Not Before: ") + notBefore().toString(Qt::ISODate);
    lines << QStringLiteral("  Not After: ") + notAfter().toString(Qt::ISODate);
    lines << QStringLiteral("  Subject:");
    for (const NamePair& pair : subject())
        lines << QStringLiteral("    ") + pair.type.name() + ": " + Pkcs::asn1ToString(pair.value);
    lines << QStringLiteral("  Issuer");
    for (const NamePair& pair : issuer())
        lines << QStringLiteral("    ") + pair.type.name() + ": " + Pkcs::asn1ToString(pair.value);
    lines << QStringLiteral("  Public Key:");
    lines << QStringLiteral("    Algorithm: ") + publicKeyAlgorithm().name();
    lines << QStringLiteral("    Key: ") + Pkcs::toHex(publicKeyBytes());
    return lines.join(QLatin1Char('\n'));
}

}  // namespace velmora
