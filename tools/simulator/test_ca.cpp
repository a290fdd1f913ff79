// The test CA over OpenSSL 3.
#include "test_ca.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <stdexcept>

namespace velmora::sim {

namespace {

// Keeps a small certificate authority in a folder of PEM files, issues one RSA key and certificate
// per user, signs SHA-256 digests as detached CMS and describes certificates as JSON. The
// constructor loads or makes the CA pair, which ensureSigner then uses to issue signers.
// ensureSigner must have run for a user before signerCertificateDer, signerSerial or signDigest,
// which otherwise throw. The loaded pairs are shared through the Keys object, and OpenSSL failures
// that are checked surface as std::runtime_error carrying the library's message.
[[noreturn]] void fail(const char* what) {
    char buffer[256] = {};
    ERR_error_string_n(ERR_get_error(), buffer, sizeof buffer);
    throw std::runtime_error(std::string(what) + ": " + buffer);
}

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(::X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<::X509, CertFree>;

// A file that cannot be opened looks like an empty one; loadKey and loadCert turn both into null,
// which makes their callers create a new pair.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes, bool secret) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    // Narrowed while the file is still empty, so no key byte is written under wider permissions.
    if (secret) file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(bytes);
}

Key loadKey(const QString& path) {
    const QByteArray pem = readAll(path);
    if (pem.isEmpty()) return nullptr;
    // The BIO reads straight from `pem` without copying, so the byte array has to live until
    // BIO_free.
    BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    Key key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return key;
}

Cert loadCert(const QString& path) {
    const QByteArray pem = readAll(path);
    if (pem.isEmpty()) return nullptr;
    BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    Cert cert(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return cert;
}

QByteArray keyPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    // With no cipher and no passphrase the PEM is plain text, which is what lets loadKey read it
    // back without asking for one.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // `data` points into the BIO's own buffer, so the bytes are copied before the BIO is freed.
    QByteArray pem(data, static_cast<int>(size));
    BIO_free(bio);
    return pem;
}

QByteArray certPem(::X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, static_cast<int>(size));
    BIO_free(bio);
    return pem;
}

// Given a null pointer, i2d_X509 allocates the buffer itself; it belongs to the caller and goes
// back through OPENSSL_free.
QByteArray certDer(::X509* cert) {
    unsigned char* out = nullptr;
    const int size = i2d_X509(cert, &out);
    if (size <= 0) fail("i2d_X509");
    QByteArray der(reinterpret_cast<const char*>(out), size);
    OPENSSL_free(out);
    return der;
}

Key newRsaKey() {
    Key key(EVP_RSA_gen(2048));
    if (!key) fail("EVP_RSA_gen");
    return key;
}

void addName(X509_NAME* name, const char* field, const QString& value) {
    // An empty value adds no entry, so a user without a surname gets a subject without SN. The
    // order of the calls is the order of the entries in the name.
    if (value.isEmpty()) return;
    const QByteArray utf8 = value.toUtf8();
    X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(utf8.constData()),
                               static_cast<int>(utf8.size()), -1, 0);
}

void addExtension(::X509* cert, ::X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    // The context gives the extension code access to both certificates: "hash" as a key identifier
    // is computed from the subject's public key, which must therefore be set beforehand.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) fail("X509V3_EXT_conf_nid");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for `subjectKey`, signed by `issuerKey` (self-signed when `issuer` is null).
Cert makeCertificate(EVP_PKEY* subjectKey, X509_NAME* subject, EVP_PKEY* issuerKey, ::X509* issuer,
                     long serial, bool ca) {
    Cert cert(X509_new());
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from one day back, so a clock running a few hours behind still accepts a new
    // certificate. The end lies 5 * 365 = 1825 days ahead, leap days not counted.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 5L * 365 * 24 * 3600);
    X509_set_subject_name(cert.get(), subject);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : subject);
    X509_set_pubkey(cert.get(), subjectKey);
    ::X509* issuerCert = issuer ? issuer : cert.get();
    if (ca) {
        addExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), issuerCert, NID_key_usage, "critical,digitalSignature,nonRepudiation");
    }
    addExtension(cert.get(), issuerCert, NID_subject_key_identifier, "hash");
    // Must stay the last step, because the signature covers the names, dates, key and extensions
    // set above. X509_sign returns the signature's length, or 0 on failure.
    if (!X509_sign(cert.get(), issuerKey, EVP_sha256())) fail("X509_sign");
    return cert;
}

// Turns a user id into a single path component: "a/b c" becomes "a_b_c", ".." becomes "u.." and an
// empty id becomes "u". The prefix also avoids hidden files, which the file count in ensureSigner
// would leave out.
QString safeFileName(const QString& userId) {
    QString name = userId;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) name.prepend(QLatin1Char('u'));
    return name;
}

}  // namespace

// Owns the OpenSSL objects. Each signer's key and certificate sit together under the user id, so a
// certificate is not separated from the key it was issued for.
struct TestCa::Keys {
    Key caKey;
    Cert caCert;
    std::map<QString, std::pair<Key, Cert>> signers;
};

TestCa::TestCa(const QString& folder) : _folder(folder), _keys(std::make_unique<Keys>()) {
    QDir().mkpath(_folder + QStringLiteral("/signers"));
    const QString keyPath = _folder + QStringLiteral("/ca.key.pem");
    const QString certPath = _folder + QStringLiteral("/ca.cert.pem");
    _keys->caKey = loadKey(keyPath);
    _keys->caCert = loadCert(certPath);
    // Both halves are needed, since a certificate is useless without its own key. If either is
    // absent or unreadable, both are made anew and both files overwritten.
    if (_keys->caKey && _keys->caCert) return;
    _keys->caKey = newRsaKey();
    X509_NAME* name = X509_NAME_new();
    addName(name, "C", QStringLiteral("IT"));
    addName(name, "O", QStringLiteral("Velmora Simulator"));
    addName(name, "CN", QStringLiteral("Velmora Simulator Test CA"));
    // The null issuer makes it self-signed, with the CA's key as both subject and issuer key.
    _keys->caCert = makeCertificate(_keys->caKey.get(), name, _keys->caKey.get(), nullptr, 1, true);
    X509_NAME_free(name);
    writeAll(keyPath, keyPem(_keys->caKey.get()), true);
    writeAll(certPath, certPem(_keys->caCert.get()), false);
}

// Defined here because destroying the owned Keys needs its complete type.
TestCa::~TestCa() = default;

// Looks in memory first, then on disk, and only then issues a new pair, so repeated calls are
// cheap and keep the same certificate. The names in `identity` count only at issue: changing them
// later does not alter a stored certificate.
void TestCa::ensureSigner(const SignerIdentity& identity) {
    if (_keys->signers.count(identity.userId)) return;
    const QString stem = _folder + QStringLiteral("/signers/") + safeFileName(identity.userId);
    Key key = loadKey(stem + QStringLiteral(".key.pem"));
    Cert cert = loadCert(stem + QStringLiteral(".cert.pem"));
    if (!key || !cert) {
        key = newRsaKey();
        X509_NAME* name = X509_NAME_new();
        addName(name, "C", QStringLiteral("IT"));
        addName(name, "GN", identity.givenName);
        addName(name, "SN", identity.surName);
        // Trimming covers a missing half: an empty surname would leave "Anna " with a trailing
        // space. With both empty, addName skips the entry.
        addName(name, "CN", (identity.givenName + QLatin1Char(' ') + identity.surName).trimmed());
        addName(name, "serialNumber", QStringLiteral("SIM:") + identity.userId);
        // A serial unique in this CA: the next free number after the CA's own.
        const long serial =
            1000 +
            static_cast<long>(QDir(_folder + QStringLiteral("/signers")).entryList(QDir::Files).size());
        // Each signer leaves two files in the folder, so starting from an empty one the first gets
        // serial 1000, the second 1002.
        cert = makeCertificate(key.get(), name, _keys->caKey.get(), _keys->caCert.get(), serial, false);
        X509_NAME_free(name);
        writeAll(stem + QStringLiteral(".key.pem"), keyPem(key.get()), true);
        writeAll(stem + QStringLiteral(".cert.pem"), certPem(cert.get()), false);
    }
    _keys->signers.emplace(identity.userId, std::make_pair(std::move(key), std::move(cert)));
}

QByteArray TestCa::caCertificateDer() const {
    return certDer(_keys->caCert.get());
}

QByteArray TestCa::signerCertificateDer(const QString& userId) const {
    const auto it = _keys->signers.find(userId);
    if (it == _keys->signers.end()) throw std::runtime_error("no signer for " + userId.toStdString());
    return certDer(it->second.second.get());
}

QString TestCa::signerSerial(const QString& userId) const {
    const auto it = _keys->signers.find(userId);
    if (it == _keys->signers.end()) throw std::runtime_error("no signer for " + userId.toStdString());
    // Goes through a BIGNUM because a certificate serial may be longer than a machine integer. The
    // text comes from OpenSSL's allocator and must be released with OPENSSL_free.
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get_serialNumber(it->second.second.get()), nullptr);
    char* text = BN_bn2dec(bn);
    const QString serial = QString::fromLatin1(text);
    OPENSSL_free(text);
    BN_free(bn);
    return serial;
}

QByteArray TestCa::signDigest(const QString& userId, const QByteArray& digest) const {
    const auto it = _keys->signers.find(userId);
    if (it == _keys->signers.end()) throw std::runtime_error("no signer for " + userId.toStdString());
    if (digest.size() != 32) throw std::runtime_error("a SHA-256 digest has 32 bytes");
    EVP_PKEY* key = it->second.first.get();
    ::X509* cert = it->second.second.get();

    // The digest arrives from outside: the content is never seen, so the signer's attributes are filled
    // here and signed directly instead of through CMS_final.
    const unsigned int flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
    // No signer and no content are passed: with CMS_PARTIAL this yields an open structure to which
    // the signer is added next.
    CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags);
    if (!cms) fail("CMS_sign");
    // CMS_CADES adds the attribute that binds the signature to this certificate. The key and
    // certificate stay owned by the map, as the add1 call takes its own references.
    CMS_SignerInfo* signer = CMS_add1_signer(cms, cert, key, EVP_sha256(), flags | CMS_CADES);
    if (!signer) {
        CMS_ContentInfo_free(cms);
        fail("CMS_add1_signer");
    }
    CMS_add1_cert(cms, _keys->caCert.get());
    // Content type and message digest are mandatory once a signature has signed attributes. The
    // caller's digest goes in as it is; hashing it again would match no document.
    CMS_signed_add1_attr_by_NID(signer, NID_pkcs9_contentType, V_ASN1_OBJECT, OBJ_nid2obj(NID_pkcs7_data),
                                -1);
    CMS_signed_add1_attr_by_NID(signer, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING, digest.constData(),
                                static_cast<int>(digest.size()));
    // Signs the encoded attributes, not the bare digest, so everything above must be in place
    // first.
    if (CMS_SignerInfo_sign(signer) != 1) {
        CMS_ContentInfo_free(cms);
        fail("CMS_SignerInfo_sign");
    }
    unsigned char* out = nullptr;
    const int size = i2d_CMS_ContentInfo(cms, &out);
    CMS_ContentInfo_free(cms);
    if (size <= 0) fail("i2d_CMS_ContentInfo");
    QByteArray der(reinterpret_cast<const char*>(out), size);
    OPENSSL_free(out);
    return der;
}

namespace {

QString nameText(X509_NAME* name) {
    BIO* bio = BIO_new(BIO_s_mem());
    // This format prints the last entry first, so the CA reads "CN=Velmora Simulator Test
    // CA,O=Velmora Simulator,C=IT". Clearing the ESC_MSB flag keeps accented letters as UTF-8
    // instead of backslash escapes, which fits the fromUtf8 below.
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    const QString text = QString::fromUtf8(data, static_cast<int>(size));
    BIO_free(bio);
    return text;
}

// Takes the first entry of that kind; a name without one gives an empty string.
QString entryText(X509_NAME* name, int nid) {
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0) return {};
    ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char* utf8 = nullptr;
    const int size = ASN1_STRING_to_UTF8(&utf8, value);
    if (size < 0) return {};
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(utf8), size);
    OPENSSL_free(utf8);
    return text;
}

QString serialText(const ASN1_INTEGER* serial) {
    BIGNUM* bn = ASN1_INTEGER_to_BN(serial, nullptr);
    char* text = BN_bn2dec(bn);
    const QString result = QString::fromLatin1(text);
    OPENSSL_free(text);
    BN_free(bn);
    return result;
}

qint64 timeMillis(const ASN1_TIME* time) {
    struct tm parts = {};
    if (ASN1_TIME_to_tm(time, &parts) != 1) return 0;
    // timegm reads the parts as UTC, where mktime would apply the local time zone. Midnight on 2
    // January 1970 gives 86400 * 1000 = 86400000.
    return static_cast<qint64>(timegm(&parts)) * 1000;
}

}  // namespace

nlohmann::ordered_json TestCa::describeCertificate(const QByteArray& der) {
    // d2i_X509 moves the pointer it is given past the bytes it parsed, hence a separate variable.
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    Cert cert(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())));
    if (!cert) throw std::runtime_error("not a DER certificate");
    X509_NAME* subject = X509_get_subject_name(cert.get());
    X509_NAME* issuer = X509_get_issuer_name(cert.get());
    auto s = [](const QString& text) { return text.toStdString(); };
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    // The status, key usage, revocation and validity values are constants, the same for each
    // certificate that parses; the names, serials and dates are read from it.
    entry["status"] = "PASSED";
    entry["statusDetail"] = "";
    entry["serialNumber"] = s(serialText(X509_get0_serialNumber(cert.get())));
    // The serialNumber entry of the subject's name, "SIM:" plus the user id for signers issued
    // here, as opposed to the certificate's own number above.
    entry["subjectSerialNumber"] = s(entryText(subject, NID_serialNumber));
    entry["commonName"] = s(entryText(subject, NID_commonName));
    entry["givenName"] = s(entryText(subject, NID_givenName));
    entry["surName"] = s(entryText(subject, NID_surname));
    entry["country"] = s(entryText(subject, NID_countryName));
    entry["keyUsages"] = "digitalSignature,nonRepudiation";
    entry["subjectDN"] = s(nameText(subject));
    entry["certDateFrom"] = timeMillis(X509_get0_notBefore(cert.get()));
    entry["certDateTo"] = timeMillis(X509_get0_notAfter(cert.get()));
    entry["notAfter"] = s(QDateTime::fromMSecsSinceEpoch(timeMillis(X509_get0_notAfter(cert.get())), Qt::UTC)
                              .toString(Qt::ISODate));
    entry["notBefore"] =
        s(QDateTime::fromMSecsSinceEpoch(timeMillis(X509_get0_notBefore(cert.get())), Qt::UTC)
              .toString(Qt::ISODate));
    entry["revocation"] = "GOOD";
    entry["revocationReason"] = "";
    entry["revocationDate"] = "";
    entry["validity"] = "VALID";
    entry["issuerDN"] = s(nameText(issuer));
    entry["issuerSN"] = "";
    return entry;
}

}  // namespace velmora::sim
