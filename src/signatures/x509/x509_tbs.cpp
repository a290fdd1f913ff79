// TBSCertificate view.
#include "signatures/x509/x509_tbs.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <QHash>
#include <QStringList>
#include <array>
#include <list>
#include <mutex>

#include "signatures/cms/signature_exception.h"

namespace velmora {

namespace {

const char* const kRsaEncryption = "1.2.840.113549.1.1.1";
const char* const kRsaSsaPss = "1.2.840.113549.1.1.10";
const char* const kMgf1 = "1.2.840.113549.1.1.8";
const char* const kSubjectKeyIdentifier = "2.5.29.14";
const char* const kEcPublicKey = "1.2.840.10045.2.1";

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
    if (n != nullptr && e != nullptr && builder != nullptr &&
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n) == 1 &&
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e) == 1 &&
        (params = OSSL_PARAM_BLD_to_param(builder)) != nullptr &&
        (ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr)) != nullptr &&
        EVP_PKEY_fromdata_init(ctx) == 1) {
        if (EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_PUBLIC_KEY, params) != 1) pkey = nullptr;
    }
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(builder);
    BN_free(n);
    BN_free(e);
    ERR_clear_error();
    return std::shared_ptr<EVP_PKEY>(pkey, PkeyFree());
}

// The keys read last, by the exact bytes of their SubjectPublicKeyInfo. Reading a key sets up OpenSSL's
// decoders each time, which costs more than the check it serves, and a document's signatures carry the
// same few certificates again and again. Made once and never destroyed, so that no key is freed after
// OpenSSL's own clean-up at exit.
class RecentKeys {
public:
    static RecentKeys& instance() {
        static RecentKeys* const keys = [] {
            OPENSSL_init_crypto(0, nullptr);
            return new RecentKeys;
        }();
        return *keys;
    }

    std::shared_ptr<EVP_PKEY> find(const QByteArray& subjectPublicKeyInfo) {
        const std::lock_guard<std::mutex> lock(_mutex);
        for (auto it = _keys.begin(); it != _keys.end(); ++it) {
            if (it->first != subjectPublicKeyInfo) continue;
            _keys.splice(_keys.begin(), _keys, it);
            return _keys.front().second;
        }
        return nullptr;
    }

    void add(const QByteArray& subjectPublicKeyInfo, std::shared_ptr<EVP_PKEY> key) {
        const std::lock_guard<std::mutex> lock(_mutex);
        _keys.emplace_front(subjectPublicKeyInfo, std::move(key));
        if (_keys.size() > kKept) _keys.pop_back();
    }

private:
    static constexpr std::size_t kKept = 32;
    std::mutex _mutex;
    std::list<std::pair<QByteArray, std::shared_ptr<EVP_PKEY>>> _keys;
};

// An EC key on a named curve from the SubjectPublicKeyInfo's curve and point, given to OpenSSL as they
// are (it checks that the point lies on the curve); null when the key is of another form or OpenSSL
// refuses it. A document of many signers has as many keys: this way costs a fraction of OpenSSL's
// decoder set-up for each key.
EVP_PKEY* makeNamedCurveKey(const QByteArray& subjectPublicKeyInfo) {
    QByteArray curve;
    QByteArray point;
    try {
        const Asn1Object info = Asn1Object::parse(subjectPublicKeyInfo, asn1tag::sequence);
        const Asn1Object& algorithm = info.at(0, asn1tag::sequence);
        if (algorithm.size() != 2 || algorithm.at(0).toOid().dotted() != QLatin1String(kEcPublicKey) ||
            !algorithm.at(1).isUniversal(asn1tag::objectIdentifier))
            return nullptr;
        const int nid = OBJ_txt2nid(algorithm.at(1).toOid().dotted().toLatin1().constData());
        const char* name = nid == NID_undef ? nullptr : OBJ_nid2sn(nid);
        if (name == nullptr) return nullptr;
        curve = name;
        point = info.at(1).toBitStringBytes();
    } catch (const std::exception&) {
        return nullptr;
    }
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, curve.data(), 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                          static_cast<size_t>(point.size())),
        OSSL_PARAM_construct_end()};
    EVP_PKEY* pkey = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    if (ctx == nullptr || EVP_PKEY_fromdata_init(ctx) != 1 ||
        EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_PUBLIC_KEY, const_cast<OSSL_PARAM*>(params)) != 1)
        pkey = nullptr;
    EVP_PKEY_CTX_free(ctx);
    ERR_clear_error();
    return pkey;
}

// Any public key OpenSSL reads from a SubjectPublicKeyInfo; null when it cannot. The key is only read
// from (verifications), so one key serves every certificate with the same bytes.
std::shared_ptr<EVP_PKEY> makeKey(const QByteArray& subjectPublicKeyInfo) {
    RecentKeys& recent = RecentKeys::instance();
    if (std::shared_ptr<EVP_PKEY> known = recent.find(subjectPublicKeyInfo)) return known;
    EVP_PKEY* pkey = makeNamedCurveKey(subjectPublicKeyInfo);
    if (pkey == nullptr) {
        const auto* in = reinterpret_cast<const unsigned char*>(subjectPublicKeyInfo.constData());
        pkey = d2i_PUBKEY(nullptr, &in, static_cast<long>(subjectPublicKeyInfo.size()));
    }
    ERR_clear_error();
    std::shared_ptr<EVP_PKEY> key(pkey, PkeyFree());
    if (key) recent.add(subjectPublicKeyInfo, key);
    return key;
}

// Contexts ready for the RSA public-key operation with PKCS#1 v1.5 padding, for the keys used last on this
// thread. Making one looks the operation up in OpenSSL's provider tables, which costs about as much as
// the operation itself; a context serves any number of operations with the same key and parameters.
// Kept per thread, so that no context is shared between threads, and freed with the thread (for the main
// thread, before OpenSSL's own clean-up at exit).
class RecoverContexts {
public:
    // A context for `key`; null when OpenSSL cannot make one.
    static EVP_PKEY_CTX* forKey(const std::shared_ptr<EVP_PKEY>& key) {
        thread_local RecoverContexts contexts;
        return contexts.find(key);
    }

    ~RecoverContexts() {
        for (Entry& entry : _entries) EVP_PKEY_CTX_free(entry.context);
    }

private:
    struct Entry {
        std::shared_ptr<EVP_PKEY> key;  // held, so that its address names it while it is kept
        EVP_PKEY_CTX* context = nullptr;
    };

    EVP_PKEY_CTX* find(const std::shared_ptr<EVP_PKEY>& key) {
        for (const Entry& entry : _entries)
            if (entry.key == key) return entry.context;
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr);
        if (context == nullptr || EVP_PKEY_verify_recover_init(context) != 1 ||
            EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) != 1) {
            EVP_PKEY_CTX_free(context);
            return nullptr;
        }
        Entry& slot = _entries[_next];
        _next = (_next + 1) % _entries.size();
        EVP_PKEY_CTX_free(slot.context);
        slot = Entry{key, context};
        return context;
    }

    std::array<Entry, 4> _entries;
    std::size_t _next = 0;
};

// OpenSSL's number of an identifier. Looking one up from its text parses the text each time; a check
// of many signers asks for the same few identifiers over and over, so each thread keeps what it found.
int nidOf(const ObjectIdentifier& id) {
    thread_local QHash<QString, int> known;
    const auto it = known.constFind(id.dotted());
    if (it != known.constEnd()) return *it;
    const int nid = OBJ_txt2nid(id.dotted().toLatin1().constData());
    if (known.size() < 256) known.insert(id.dotted(), nid);
    return nid;
}

// The OpenSSL digest of an identifier: a digest algorithm, or a signature algorithm naming its digest (some
// signers write sha256WithRSAEncryption where the digest algorithm belongs).
const EVP_MD* digestOf(const ObjectIdentifier& oid) {
    const int nid = nidOf(oid);
    if (nid == NID_undef) return nullptr;
    if (const EVP_MD* md = EVP_get_digestbynid(nid)) return md;
    int digestNid = NID_undef;
    int keyNid = NID_undef;
    if (OBJ_find_sigid_algs(nid, &digestNid, &keyNid) == 1 && digestNid != NID_undef)
        return EVP_get_digestbynid(digestNid);
    return nullptr;
}

// The model's own digest algorithm of an OpenSSL digest, when it is one of them.
std::optional<HashAlgorithm> modelDigest(const EVP_MD* md) {
    switch (EVP_MD_get_type(md)) {
        case NID_sha1:
            return HashAlgorithm::sha1;
        case NID_sha256:
            return HashAlgorithm::sha256;
        case NID_sha384:
            return HashAlgorithm::sha384;
        case NID_sha512:
            return HashAlgorithm::sha512;
        default:
            return std::nullopt;
    }
}

// How a signature algorithm identifier is checked.
struct SignatureScheme {
    bool supported = false;
    bool rsa = false;            // RSA PKCS#1 v1.5 or PSS
    bool pss = false;            // RSASSA-PSS with the parameters below
    const EVP_MD* md = nullptr;  // null with `supported`: a scheme over the data itself (EdDSA)
    const EVP_MD* mgf1 = nullptr;
    int saltLength = 20;
};

// The parameters of RSASSA-PSS: hash (default SHA-1), MGF1 with its hash (default SHA-1), salt length
// (default 20) and trailer field (only 1 exists).
SignatureScheme pssScheme(const Asn1Object& algorithm) {
    SignatureScheme scheme;
    scheme.rsa = scheme.pss = true;
    scheme.md = scheme.mgf1 = EVP_sha1();
    if (algorithm.size() > 1 && algorithm.at(1).isSequence()) {
        for (const Asn1Object& field : algorithm.at(1).elements()) {
            if (!field.isConstructed() || field.size() != 1) return {};
            const Asn1Object& value = field.at(0);
            if (field.isContext(0)) {
                scheme.md = digestOf(value.expect(asn1tag::sequence).at(0).toOid());
            } else if (field.isContext(1)) {
                value.expect(asn1tag::sequence);
                if (value.at(0).toOid() != kMgf1 || value.size() < 2) return {};
                scheme.mgf1 = digestOf(value.at(1, asn1tag::sequence).at(0).toOid());
            } else if (field.isContext(2)) {
                scheme.saltLength = value.toInt();
            } else if (field.isContext(3)) {
                if (value.toInt() != 1) return {};
            }
        }
    }
    scheme.supported = scheme.md != nullptr && scheme.mgf1 != nullptr && scheme.saltLength >= 0;
    return scheme;
}

SignatureScheme signatureScheme(const Asn1Object& algorithm, const ObjectIdentifier& digestAlgorithm) {
    algorithm.expect(asn1tag::sequence);
    const ObjectIdentifier id = algorithm.at(0).toOid();
    if (id == kRsaSsaPss) return pssScheme(algorithm);
    SignatureScheme scheme;
    const int nid = nidOf(id);
    int digestNid = NID_undef;
    int keyNid = NID_undef;
    if (nid != NID_undef && OBJ_find_sigid_algs(nid, &digestNid, &keyNid) == 1) {
        scheme.rsa = keyNid == NID_rsaEncryption;
        if (digestNid == NID_undef) {
            // Only EdDSA signs the data itself; other schemes without a digest are not known here.
            scheme.supported = keyNid == NID_ED25519 || keyNid == NID_ED448;
            return scheme;
        }
        scheme.md = EVP_get_digestbynid(digestNid);
    } else if (nid == NID_rsaEncryption || nid == NID_X9_62_id_ecPublicKey || nid == NID_dsa) {
        // A key algorithm written as the signature algorithm: the signer's digest algorithm is the hash.
        scheme.rsa = nid == NID_rsaEncryption;
        scheme.md = digestOf(digestAlgorithm);
    }
    scheme.supported = scheme.md != nullptr;
    return scheme;
}

QByteArray digestParts(const EVP_MD* md, const std::vector<QByteArrayView>& parts) {
    QByteArray hash(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool done = ctx != nullptr && EVP_DigestInit_ex(ctx, md, nullptr) == 1;
    for (const QByteArrayView part : parts)
        done = done && EVP_DigestUpdate(ctx, part.data(), static_cast<size_t>(part.size())) == 1;
    done = done && EVP_DigestFinal_ex(ctx, reinterpret_cast<unsigned char*>(hash.data()), &length) == 1;
    EVP_MD_CTX_free(ctx);
    ERR_clear_error();
    if (!done) return {};
    hash.truncate(static_cast<qsizetype>(length));
    return hash;
}

}  // namespace

struct X509Tbs::Cache {
    // Read once: a signer's certificate is looked for by serial among all the envelope's certificates.
    std::optional<BigInteger> serialNumber;
    std::optional<QByteArray> fingerprint;
    std::optional<QString> issuerSerialKey;
    bool keyMade = false;
    std::shared_ptr<EVP_PKEY> key;
    // The key as OpenSSL reads it from the SubjectPublicKeyInfo, whatever its kind.
    bool anyKeyMade = false;
    std::shared_ptr<EVP_PKEY> anyKey;
};

X509Tbs::X509Tbs(Asn1Object tbs) : _tbs(std::move(tbs)), _cache(std::make_shared<Cache>()) {
    _tbs.expect(asn1tag::sequence);
    _offset = _tbs.size() > 1 && _tbs.at(1).isUniversal(asn1tag::integer) ? 0 : -1;
}

int X509Tbs::version() const {
    if (_offset == -1) return 1;
    const Asn1Object& field = _tbs.at(0);
    if (!field.isContext(0) || !field.isConstructed())
        throw PkcsException(PkcsException::Kind::asn1,
                            QStringLiteral("Wrong ASN.1 type: expected [0], found ") + field.kindName());
    return field.at(0).toInt() + 1;
}

BigInteger X509Tbs::serialNumber() const {
    if (!_cache->serialNumber) _cache->serialNumber = element(1).toInteger();
    return *_cache->serialNumber;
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
    const Asn1Object key = Asn1Object::parse(publicKeyBytes(), asn1tag::sequence);
    return RsaPublicKey{unsignedMagnitude(key.at(0).toInteger()), unsignedMagnitude(key.at(1).toInteger())};
}

EVP_PKEY* X509Tbs::anyKey() const {
    if (!_cache->anyKeyMade) {
        _cache->anyKey = makeKey(element(6).expect(asn1tag::sequence).toDer());
        _cache->anyKeyMade = true;
    }
    return _cache->anyKey.get();
}

std::optional<QByteArray> X509Tbs::rsaRecover(const QByteArray& signature) const {
    if (!_cache->keyMade) {
        const RsaPublicKey rsa = publicKey();
        // The key OpenSSL read from the same SubjectPublicKeyInfo is shared by every certificate with those
        // bytes and keeps its prepared modulus between checks; one made from modulus and exponent is new
        // for each certificate object.
        EVP_PKEY* shared = anyKey();
        _cache->key = shared != nullptr && EVP_PKEY_get_base_id(shared) == EVP_PKEY_RSA ? _cache->anyKey
                                                                                        : makeRsaKey(rsa);
        _cache->keyMade = true;
    }
    if (!_cache->key || signature.isEmpty()) return std::nullopt;
    std::optional<QByteArray> result;
    EVP_PKEY_CTX* ctx = RecoverContexts::forKey(_cache->key);
    if (ctx != nullptr) {
        const auto* in = reinterpret_cast<const unsigned char*>(signature.constData());
        size_t length = 0;
        if (EVP_PKEY_verify_recover(ctx, nullptr, &length, in, static_cast<size_t>(signature.size())) == 1) {
            QByteArray out(static_cast<qsizetype>(length), '\0');
            if (EVP_PKEY_verify_recover(ctx, reinterpret_cast<unsigned char*>(out.data()), &length, in,
                                        static_cast<size_t>(signature.size())) == 1) {
                out.truncate(static_cast<qsizetype>(length));
                result = out;
            }
        }
    }
    ERR_clear_error();
    return result;
}

bool X509Tbs::rsaDigestInfoMatches(const QByteArray& signature, const QByteArray& hash,
                                   HashAlgorithm algorithm) const {
    const std::optional<QByteArray> decoded = rsaRecover(signature);
    if (!decoded) return false;
    const QByteArray expected = Pkcs::derEncode(hash, algorithm);
    if (decoded->size() == expected.size()) return Pkcs::listEquality(*decoded, expected);
    if (decoded->size() == expected.size() - 2) {
        // A DigestInfo whose AlgorithmIdentifier has no NULL parameters: the same encoding without the two
        // NULL octets and with both sequence lengths two shorter.
        QByteArray withoutNull = expected;
        const qsizetype nullAt = 4 + 2 + static_cast<quint8>(expected.at(5));
        withoutNull.remove(nullAt, 2);
        withoutNull[1] = static_cast<char>(static_cast<quint8>(withoutNull.at(1)) - 2);
        withoutNull[3] = static_cast<char>(static_cast<quint8>(withoutNull.at(3)) - 2);
        return Pkcs::listEquality(*decoded, withoutNull);
    }
    return false;
}

SignatureCheck X509Tbs::checkSignature(const Asn1Object& algorithm, const ObjectIdentifier& digestAlgorithm,
                                       const QByteArray& signature, const std::vector<QByteArrayView>& parts,
                                       const std::optional<QByteArray>& partsDigest) const {
    const SignatureScheme scheme = signatureScheme(algorithm, digestAlgorithm);
    if (!scheme.supported) return SignatureCheck::unsupported;
    EVP_PKEY* key = anyKey();
    if (key == nullptr) return SignatureCheck::unsupported;
    const auto* signatureBytes = reinterpret_cast<const unsigned char*>(signature.constData());
    const auto signatureLength = static_cast<size_t>(signature.size());

    if (scheme.md == nullptr) {
        // EdDSA signs the data itself, in one piece.
        QByteArray data;
        for (const QByteArrayView part : parts) data.append(part);
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        const bool holds = ctx != nullptr && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
                           EVP_DigestVerify(ctx, signatureBytes, signatureLength,
                                            reinterpret_cast<const unsigned char*>(data.constData()),
                                            static_cast<size_t>(data.size())) == 1;
        EVP_MD_CTX_free(ctx);
        ERR_clear_error();
        return holds ? SignatureCheck::holds : SignatureCheck::fails;
    }

    const EVP_MD* given = digestOf(digestAlgorithm);
    const QByteArray hash =
        partsDigest && given != nullptr && EVP_MD_get_type(given) == EVP_MD_get_type(scheme.md)
            ? *partsDigest
            : digestParts(scheme.md, parts);
    if (hash.isEmpty()) return SignatureCheck::unsupported;
    if (scheme.rsa && !scheme.pss && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA) {
        // Also accepts a DigestInfo without NULL parameters, which OpenSSL refuses.
        if (const std::optional<HashAlgorithm> known = modelDigest(scheme.md))
            return rsaDigestInfoMatches(signature, hash, *known) ? SignatureCheck::holds
                                                                 : SignatureCheck::fails;
    }
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    bool ready = ctx != nullptr && EVP_PKEY_verify_init(ctx) == 1;
    if (ready && scheme.rsa) {
        ready =
            EVP_PKEY_CTX_set_rsa_padding(ctx, scheme.pss ? RSA_PKCS1_PSS_PADDING : RSA_PKCS1_PADDING) == 1;
        if (ready && scheme.pss)
            ready = EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx, scheme.saltLength) == 1 &&
                    EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, scheme.mgf1) == 1;
    }
    ready = ready && EVP_PKEY_CTX_set_signature_md(ctx, scheme.md) == 1;
    const bool holds = ready && EVP_PKEY_verify(ctx, signatureBytes, signatureLength,
                                                reinterpret_cast<const unsigned char*>(hash.constData()),
                                                static_cast<size_t>(hash.size())) == 1;
    EVP_PKEY_CTX_free(ctx);
    ERR_clear_error();
    return holds ? SignatureCheck::holds : SignatureCheck::fails;
}

std::optional<QByteArray> X509Tbs::subjectKeyIdentifier() const {
    for (const Asn1Object& field : _tbs.elements()) {
        if (!field.isContext(3) || !field.isConstructed()) continue;
        for (const Asn1Object& extension : field.at(0, asn1tag::sequence).elements()) {
            if (!extension.isSequence() || extension.size() < 2 ||
                extension.at(0).toOid() != kSubjectKeyIdentifier)
                continue;
            const Asn1Object& value = extension.at(extension.size() - 1, asn1tag::octetString);
            return Asn1Object::parse(value.toOctets(), asn1tag::octetString).toOctets();
        }
    }
    return std::nullopt;
}

QString X509Tbs::issuerSerialKey() const {
    if (!_cache->issuerSerialKey)
        _cache->issuerSerialKey = velmora::issuerSerialKey(issuerName(), serialNumber());
    return *_cache->issuerSerialKey;
}

QString issuerSerialKey(const Asn1Object& issuerName, const BigInteger& serial) {
    // The signers of a document share a few issuers: the digest of the name read last is kept (per
    // thread) and reused while the next name has the same bytes.
    thread_local QByteArray lastName;
    thread_local QString lastDigest;
    const QByteArray name = issuerName.toDer();
    if (lastDigest.isEmpty() || name != lastName) {
        lastDigest = QString::fromLatin1(Pkcs::digest(HashAlgorithm::sha256, name).toHex());
        lastName = name;
    }
    return lastDigest + QLatin1Char('/') + serial.toDecimal();
}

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
