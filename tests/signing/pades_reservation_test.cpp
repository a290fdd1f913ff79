// The room a PAdES signature reserves for the CMS a real signing service returns, not only the simulator's.
// The CMSes are made here with OpenSSL the way such a service makes them: a chain longer than the one the
// account lists (the issuers up to a root added), issuers with RSA 4096 keys and the extensions of a
// qualified certificate, signer keys RSA 2048, RSA 4096 or ECDSA, the CAdES signing certificate and, for
// some, a signature policy and a commitment type, and for some a time-stamp token nobody asked for. Each
// must fit the room the account's chain gives, with no second request to the service; a CMS larger than any
// room is placed by asking once more in the same session, and one that does not fit then either fails the run
// before anything is kept.
#include <gtest/gtest.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QCryptographicHash>
#include <QRegularExpression>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

#include "core/logging/logger.h"
#include "model/signer/standalone/signer.h"
#include "signatures/cms/signature_exception.h"
#include "signatures/embedding/pades_signing.h"
#include "signatures/x509/x509.h"
#include "signing/standalone/pades_service.h"
#include "support/service_reset.h"
#include "support/signing_test_support.h"

namespace {

[[noreturn]] void opensslFailed(const char* what) {
    char buffer[256] = {};
    ERR_error_string_n(ERR_get_error(), buffer, sizeof buffer);
    throw std::runtime_error(std::string(what) + ": " + buffer);
}

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(::X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<::X509, CertFree>;

enum class KeyKind { rsa2048, rsa4096, ecP256 };

Key newKey(KeyKind kind) {
    Key key(kind == KeyKind::ecP256 ? EVP_EC_gen("P-256")
                                    : EVP_RSA_gen(kind == KeyKind::rsa2048 ? 2048 : 4096));
    if (!key) opensslFailed("key");
    return key;
}

void addName(X509_NAME* name, const char* field, const char* value) {
    if (!X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value),
                                    -1, -1, 0))
        opensslFailed(field);
}

void addExtension(::X509* cert, ::X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!extension) opensslFailed(OBJ_nid2sn(nid));
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// DER of one element.
QByteArray tlv(unsigned char tag, const QByteArray& content) {
    QByteArray out(1, char(tag));
    const qsizetype n = content.size();
    if (n < 0x80) {
        out.append(char(n));
    } else if (n < 0x100) {
        out.append(char(0x81)).append(char(n));
    } else {
        out.append(char(0x82)).append(char(n >> 8)).append(char(n & 0xff));
    }
    return out + content;
}

QByteArray oid(const char* text) {
    ASN1_OBJECT* object = OBJ_txt2obj(text, 1);
    unsigned char* out = nullptr;
    const int size = i2d_ASN1_OBJECT(object, &out);
    QByteArray der(reinterpret_cast<const char*>(out), size);
    OPENSSL_free(out);
    ASN1_OBJECT_free(object);
    return der;
}

void addRawExtension(::X509* cert, int nid, const QByteArray& der) {
    ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(value, reinterpret_cast<const unsigned char*>(der.constData()),
                          static_cast<int>(der.size()));
    X509_EXTENSION* extension = X509_EXTENSION_create_by_NID(nullptr, nid, 0, value);
    ASN1_OCTET_STRING_free(value);
    if (!extension) opensslFailed(OBJ_nid2sn(nid));
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate as a qualified trust service issues it: a long organisation name with its identifier,
// policies with their address and notice, revocation and issuer addresses, key identifiers; the
// signer's with its qualified statements.
Cert makeCertificate(EVP_PKEY* key, const char* commonName, EVP_PKEY* issuerKey, ::X509* issuer, long serial,
                     bool ca) {
    Cert cert(X509_new());
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER* number = X509_get_serialNumber(cert.get());
    // Serial numbers of 16 random bytes, as issuers make them now.
    unsigned char random[16];
    RAND_bytes(random, sizeof random);
    random[0] = static_cast<unsigned char>((random[0] & 0x7f) | 0x40);
    BIGNUM* big = BN_bin2bn(random, sizeof random, nullptr);
    BN_add_word(big, static_cast<BN_ULONG>(serial));
    BN_to_ASN1_INTEGER(big, number);
    BN_free(big);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3L * 365 * 24 * 3600);
    X509_NAME* name = X509_NAME_new();
    addName(name, "C", "IT");
    addName(name, "O", "Servizi Fiduciari Qualificati di Esempio S.p.A.");
    addName(name, "organizationIdentifier", "VATIT-01234567890");
    if (ca) {
        addName(name, "OU", "Qualified Trust Service Provider");
    } else {
        addName(name, "SN", "Rossi");
        addName(name, "GN", "Mario");
        addName(name, "serialNumber", "TINIT-RSSMRA80A01H501U");
        addName(name, "dnQualifier", "2026-000123456789");
    }
    addName(name, "CN", commonName);
    X509_set_subject_name(cert.get(), name);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509_NAME_free(name);
    X509_set_pubkey(cert.get(), key);
    ::X509* issuerCert = issuer ? issuer : cert.get();
    addExtension(cert.get(), issuerCert, NID_basic_constraints,
                 ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
    addExtension(cert.get(), issuerCert, NID_key_usage,
                 ca ? "critical,keyCertSign,cRLSign" : "critical,nonRepudiation");
    addExtension(cert.get(), issuerCert, NID_subject_key_identifier, "hash");
    if (issuer) addExtension(cert.get(), issuerCert, NID_authority_key_identifier, "keyid:always");
    // Policies with the practice statement's address and a notice.
    const QByteArray qualifiers = tlv(
        0x30,
        tlv(0x30, oid("1.3.6.1.5.5.7.2.1") +
                      tlv(0x16, "https://www.servizi-fiduciari.example/repository/cps-qualified-2026.pdf")) +
            tlv(0x30, oid("1.3.6.1.5.5.7.2.2") +
                          tlv(0x30, tlv(0x0c,
                                        "Certificato qualificato di firma elettronica ai sensi "
                                        "del Regolamento UE 910/2014."))));
    addRawExtension(
        cert.get(), NID_certificate_policies,
        tlv(0x30, tlv(0x30, oid("1.3.76.99.1.2.3.4.5.6") + qualifiers) + tlv(0x30, oid("0.4.0.194112.1.2"))));
    addExtension(cert.get(), issuerCert, NID_crl_distribution_points,
                 "URI:http://crl.servizi-fiduciari.example/qualified-ca-2026/crl-distribution-point.crl,"
                 "URI:http://crl2.servizi-fiduciari.example/qualified-ca-2026/crl-distribution-point.crl");
    addExtension(cert.get(), issuerCert, NID_info_access,
                 "OCSP;URI:http://ocsp.servizi-fiduciari.example/qualified-ca-2026,"
                 "caIssuers;URI:http://www.servizi-fiduciari.example/repository/qualified-ca-2026.crt");
    if (!ca) {
        // Qualified statements: compliance, secure device, type "signature", the disclosure statement's
        // address.
        const auto statement = [](const char* id, const QByteArray& info) {
            return tlv(0x30, oid(id) + info);
        };
        const QByteArray statements = tlv(
            0x30,
            statement("0.4.0.1862.1.1", {}) + statement("0.4.0.1862.1.4", {}) +
                statement("0.4.0.1862.1.6", tlv(0x30, oid("0.4.0.1862.1.6.1"))) +
                statement(
                    "0.4.0.1862.1.5",
                    tlv(0x30, tlv(0x30, tlv(0x16, "https://www.servizi-fiduciari.example/pds/pds-en.pdf") +
                                            tlv(0x13, "en")))));
        addRawExtension(cert.get(), NID_qcStatements, statements);
    }
    if (!X509_sign(cert.get(), issuerKey, EVP_sha256())) opensslFailed("X509_sign");
    return cert;
}

QByteArray derOf(::X509* cert) {
    unsigned char* out = nullptr;
    const int size = i2d_X509(cert, &out);
    if (size <= 0) opensslFailed("i2d_X509");
    QByteArray der(reinterpret_cast<const char*>(out), size);
    OPENSSL_free(out);
    return der;
}

// The DER of `cms`, which is freed.
QByteArray derOfCms(CMS_ContentInfo* cms) {
    unsigned char* out = nullptr;
    const int size = i2d_CMS_ContentInfo(cms, &out);
    CMS_ContentInfo_free(cms);
    if (size <= 0) opensslFailed("i2d_CMS_ContentInfo");
    QByteArray der(reinterpret_cast<const char*>(out), size);
    OPENSSL_free(out);
    return der;
}

// The signature policy a service names: its identifier, the SHA-256 of its document and its address.
QByteArray policyAttribute() {
    const QByteArray hash = QCryptographicHash::hash("policy document", QCryptographicHash::Sha256);
    const QByteArray sha256 = tlv(0x30, oid("2.16.840.1.101.3.4.2.1") + tlv(0x05, {}));
    const QByteArray address =
        tlv(0x30, oid("1.2.840.113549.1.9.16.5.1") +
                      tlv(0x16, "https://www.servizi-fiduciari.example/policies/signature-policy-2026.pdf"));
    return tlv(0x30, oid("1.3.76.99.1.2.3.4.9") + tlv(0x30, sha256 + tlv(0x04, hash)) + tlv(0x30, address));
}

// What one service is: its signer's key and certificate, the issuers it adds to each CMS, and whether it
// adds a time-stamp token (asked or not).
struct Service {
    Key key;
    Cert signer;
    std::vector<::X509*> issuers;  // owned by the suite's chains
    bool policy = false;
    bool timeStamp = false;
};

QByteArray timeStampToken(const QByteArray& signature);

// A detached CAdES CMS over `digest` as the service answers it.
QByteArray serviceCms(const Service& service, const QByteArray& digest) {
    const unsigned int flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
    CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags);
    if (!cms) opensslFailed("CMS_sign");
    CMS_SignerInfo* info =
        CMS_add1_signer(cms, service.signer.get(), service.key.get(), EVP_sha256(), flags | CMS_CADES);
    if (!info) opensslFailed("CMS_add1_signer");
    for (::X509* issuer : service.issuers) CMS_add1_cert(cms, issuer);
    CMS_signed_add1_attr_by_NID(info, NID_pkcs9_contentType, V_ASN1_OBJECT, OBJ_nid2obj(NID_pkcs7_data), -1);
    CMS_signed_add1_attr_by_NID(info, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING, digest.constData(),
                                static_cast<int>(digest.size()));
    if (service.policy) {
        const QByteArray policy = policyAttribute();
        CMS_signed_add1_attr_by_txt(info, "1.2.840.113549.1.9.16.2.15", V_ASN1_SEQUENCE, policy.constData(),
                                    static_cast<int>(policy.size()));
        const QByteArray commitment = tlv(0x30, oid("1.2.840.113549.1.9.16.6.5"));
        CMS_signed_add1_attr_by_txt(info, "1.2.840.113549.1.9.16.2.16", V_ASN1_SEQUENCE,
                                    commitment.constData(), static_cast<int>(commitment.size()));
    }
    if (CMS_SignerInfo_sign(info) != 1) opensslFailed("CMS_SignerInfo_sign");
    if (service.timeStamp) {
        const ASN1_OCTET_STRING* value = CMS_SignerInfo_get0_signature(info);
        const QByteArray token = timeStampToken(QByteArray(
            reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)), ASN1_STRING_length(value)));
        CMS_unsigned_add1_attr_by_txt(info, "1.2.840.113549.1.9.16.2.14", V_ASN1_SEQUENCE, token.constData(),
                                      static_cast<int>(token.size()));
    }
    return derOfCms(cms);
}

// The issuers every case shares: a root and two intermediate authorities with RSA 4096 keys. Making an
// RSA 4096 key takes a second or more: the suite makes one, which the issuers and the RSA 4096 signer
// share (what is measured here is sizes, which do not depend on whose key it is).
Key sharedRsa4096() {
    static Key made = newKey(KeyKind::rsa4096);
    EVP_PKEY_up_ref(made.get());
    return Key(made.get());
}

struct Issuers {
    Key rootKey = sharedRsa4096();
    Cert root =
        makeCertificate(rootKey.get(), "Servizi Fiduciari Root CA 2026", rootKey.get(), nullptr, 1, true);
    Key caKey = sharedRsa4096();
    Cert policyCa =
        makeCertificate(caKey.get(), "Servizi Fiduciari Policy CA 2026", rootKey.get(), root.get(), 2, true);
    Cert qualifiedCa =
        makeCertificate(caKey.get(), "Servizi Fiduciari Qualified Electronic Signature CA 2026", caKey.get(),
                        policyCa.get(), 3, true);
};

Issuers& issuers() {
    static Issuers made;
    return made;
}

// A time-stamp token as an authority returns it over `signature` (a signer's signature value): the
// time-stamp information (policy, imprint, serial number, time, accuracy, nonce, the authority's name)
// signed with the authority's RSA 4096 key, with its chain of four certificates: the authority's and the
// three issuers up to the root, each with a qualified issuer's extensions.
QByteArray timeStampToken(const QByteArray& signature) {
    Issuers& all = issuers();
    static Key key = sharedRsa4096();
    static Cert authority = makeCertificate(key.get(), "Servizi Fiduciari Qualified Time-Stamping Unit 2026",
                                            all.caKey.get(), all.qualifiedCa.get(), 4, false);
    const auto randomInteger = [](int bytes) {
        QByteArray value(bytes, '\0');
        RAND_bytes(reinterpret_cast<unsigned char*>(value.data()), bytes);
        value[0] = static_cast<char>((value[0] & 0x7f) | 0x40);
        return tlv(0x02, value);
    };
    unsigned char* name = nullptr;
    const int nameSize = i2d_X509_NAME(X509_get_subject_name(authority.get()), &name);
    const QByteArray authorityName(reinterpret_cast<const char*>(name), nameSize);
    OPENSSL_free(name);
    const QByteArray imprint =
        tlv(0x30, tlv(0x30, oid("2.16.840.1.101.3.4.2.1") + tlv(0x05, {})) +
                      tlv(0x04, QCryptographicHash::hash(signature, QCryptographicHash::Sha256)));
    const QByteArray info =
        tlv(0x30, tlv(0x02, "\x01") + oid("1.3.76.99.1.2.3.4.7") + imprint + randomInteger(20) +
                      tlv(0x18, "20260305100000.123Z") + tlv(0x30, tlv(0x02, "\x01")) + randomInteger(8) +
                      tlv(0xa0, tlv(0xa4, authorityName)));

    const unsigned int flags = CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
    CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags);
    if (!cms) opensslFailed("CMS_sign");
    ASN1_OBJECT* tstInfo = OBJ_txt2obj("1.2.840.113549.1.9.16.1.4", 1);
    CMS_set1_eContentType(cms, tstInfo);
    ASN1_OBJECT_free(tstInfo);
    if (!CMS_add1_signer(cms, authority.get(), key.get(), EVP_sha256(), flags | CMS_CADES))
        opensslFailed("CMS_add1_signer");
    for (::X509* issuer : {all.qualifiedCa.get(), all.policyCa.get(), all.root.get()})
        CMS_add1_cert(cms, issuer);
    BIO* content = BIO_new_mem_buf(info.constData(), static_cast<int>(info.size()));
    const int finished = CMS_final(cms, content, nullptr, flags);
    BIO_free(content);
    if (finished != 1) opensslFailed("CMS_final");
    return derOfCms(cms);
}

struct Case {
    const char* name;
    KeyKind signerKey;
    int accountIssuers;  // issuers the account lists after the signer's certificate
    int cmsIssuers;      // issuers the service puts in the CMS
    bool policy;
};

// The account's chain (velmora's certificates) and the service of one case.
struct CaseChain {
    std::vector<velmora::X509> account;
    Service service;
};

CaseChain chainFor(const Case& c) {
    Issuers& all = issuers();
    // Nearest issuer first, as a service adds them.
    const std::vector<::X509*> upward = {all.qualifiedCa.get(), all.policyCa.get(), all.root.get()};
    CaseChain chain;
    // One key per kind for the whole suite (an RSA 4096 key takes a second to make).
    static std::map<KeyKind, Key> keys;
    Key& key = keys[c.signerKey];
    if (!key) key = c.signerKey == KeyKind::rsa4096 ? sharedRsa4096() : newKey(c.signerKey);
    EVP_PKEY_up_ref(key.get());
    chain.service.key.reset(key.get());
    chain.service.signer = makeCertificate(chain.service.key.get(), "Mario Rossi", all.caKey.get(),
                                           all.qualifiedCa.get(), 1000, false);
    chain.service.issuers.assign(upward.begin(), upward.begin() + c.cmsIssuers);
    chain.service.policy = c.policy;
    chain.account.push_back(velmora::X509::fromDer(derOf(chain.service.signer.get())));
    for (int i = 0; i < c.accountIssuers; ++i)
        chain.account.push_back(velmora::X509::fromDer(derOf(upward[i])));
    return chain;
}

// The standalone twin with the remote signature made by the case's service; `extra` bytes (by call,
// from 1) follow the CMS: a reader ignores them, so they stand for a service that sends more than any room
// foresees.
class ServicePades : public velmora::standalone::PAdESService {
public:
    ServicePades(velmora::standalone::SignProgressStatus& progress, const Service& service)
        : PAdESService(progress), _service(service) {}
    QCoro::Task<QByteArray> sign(QByteArray digest) override {
        ++calls;
        QByteArray cms = serviceCms(_service, digest);
        if (extra) cms += QByteArray(extra(calls), '\0');
        co_return cms;
    }
    int calls = 0;
    std::function<qsizetype(int)> extra;

private:
    const Service& _service;
};

const Case kCases[] = {
    {"RSA 2048, one issuer more than the account lists", KeyKind::rsa2048, 1, 2, false},
    {"RSA 2048, three issuers more, policy and commitment", KeyKind::rsa2048, 0, 3, true},
    {"RSA 4096, one issuer more", KeyKind::rsa4096, 2, 3, false},
    {"RSA 4096, three issuers more, policy and commitment", KeyKind::rsa4096, 0, 3, true},
    {"ECDSA P-256 under RSA 4096 issuers, three more", KeyKind::ecP256, 0, 3, false},
    {"ECDSA P-256, one issuer more, policy and commitment", KeyKind::ecP256, 1, 2, true},
};

class PadesReservationTest : public velmora::test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        velmora::Logger::addRecordListener([this](const velmora::LogRecord& r) { lines << r.message; });
        auto& signer = velmora::standalone::Signer::instance();
        signer.givenName = QStringLiteral("Mario");
        signer.surname = QStringLiteral("Rossi");
        progress.init(1);
        document.setFilePath(QStringLiteral("/tmp/contract.pdf"));
        document.bytes = velmora::test::readFile(
            velmora::test::fixturePath(QStringLiteral("pdf/minimal-1.4-classic-xref.pdf")));
    }
    static std::vector<velmora::PAdESField> oneField() {
        return {velmora::PAdESField(1, velmora::PageRotation::none, QStringLiteral("Signature1"),
                                    velmora::test::pngBytes(velmora::test::asymmetricImage()), 60, 80, 150,
                                    45)};
    }

    velmora::standalone::SignProgressStatus progress;
    velmora::standalone::MultidocDocument document;
    QStringList lines;
};

// Each service's CMS fits the room of the account's shorter chain at the first request, also when the
// service adds a time-stamp token nobody asked for (a token with a four-certificate chain of RSA 4096
// certificates), and the signed PDF's signature is valid.
TEST_F(PadesReservationTest, TheCmsOfAServiceFitsTheRoomOfTheAccountsChainWithOrWithoutATimeStamp) {
    QString sizes;
    for (const Case& c : kCases) {
        for (const bool stamped : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (stamped ? ", with a time-stamp token" : ""));
            CaseChain chain = chainFor(c);
            chain.service.timeStamp = stamped;
            const int room = velmora::PAdESSigning::reservedSize(chain.account, false);
            const QByteArray cms = serviceCms(chain.service, QByteArray(32, '\x5a'));
            EXPECT_LE(cms.size(), room);
            EXPECT_GE(room, velmora::PAdESSigning::kLeastRoom);
            qsizetype accountBytes = 0;
            for (const velmora::X509& certificate : chain.account) accountBytes += certificate.der().size();
            sizes +=
                QStringLiteral(
                    "%1%2: account %3 certificates (%4 bytes), CMS %5 certificates (%6 bytes), room %7\n")
                    .arg(QString::fromLatin1(c.name),
                         stamped ? QStringLiteral(", time-stamp token") : QString())
                    .arg(chain.account.size())
                    .arg(accountBytes)
                    .arg(1 + c.cmsIssuers)
                    .arg(cms.size())
                    .arg(room);

            auto& signer = velmora::standalone::Signer::instance();
            signer.certificate.certificates.clear();
            for (const velmora::X509& certificate : chain.account)
                signer.certificate.certificates.emplace_back(certificate);
            ServicePades service(progress, chain.service);
            document.signedName.clear();
            const QByteArray output = velmora::test::runTask(service.signFields(&document, oneField()));
            EXPECT_EQ(service.calls, 1);
            const QString path =
                velmora::test::testOutputDir(QStringLiteral("pades_reservation")) +
                QStringLiteral("/case-%1%2.pdf").arg(&c - kCases).arg(stamped ? "-stamped" : "");
            velmora::test::writeFile(path, output);
            const auto verdicts = velmora::test::pdfsig(path);
            ASSERT_EQ(verdicts.valid.size(), 1u) << verdicts.output.toStdString();
            EXPECT_TRUE(verdicts.valid[0]) << verdicts.output.toStdString();
        }
    }
    velmora::test::writeFile(
        velmora::test::testOutputDir(QStringLiteral("pades_reservation")) + QStringLiteral("/sizes.txt"),
        sizes.toUtf8());
}

// Without a chain the room is the least room, which holds a CMS of 16 KiB and a time-stamp token;
// long-term-validation data adds its room on top, and a larger chain makes the room grow past the least.
TEST_F(PadesReservationTest, TheLeastRoomHoldsATimeStampAndTheRoomGrowsWithTheChain) {
    using velmora::PAdESSigning;
    EXPECT_EQ(PAdESSigning::kLeastRoom, 32768);
    EXPECT_EQ(PAdESSigning::reservedSize({}, false), PAdESSigning::kLeastRoom);
    EXPECT_EQ(PAdESSigning::reservedSize({}, true),
              PAdESSigning::kLeastRoom + PAdESSigning::kValidationDataRoom);
    const CaseChain chain = chainFor(kCases[2]);
    std::vector<velmora::X509> long_;
    for (int i = 0; i < 4; ++i) long_.insert(long_.end(), chain.account.begin(), chain.account.end());
    EXPECT_GT(PAdESSigning::reservedSize(long_, false), PAdESSigning::reservedSize(chain.account, false));
    EXPECT_GT(PAdESSigning::reservedSize(long_, false), PAdESSigning::kLeastRoom);
}

// A CMS larger than any room (here by bytes a service adds beyond the CMS): the field is prepared again
// with room for it and the service asked once more in the same session; the signature is valid and the
// log gives both sizes. When the second answer does not fit either, the run fails with "PDF.SIGN" before
// anything is kept.
TEST_F(PadesReservationTest, ACmsThatDoesNotFitIsPlacedByAskingOnceMore) {
    const CaseChain chain = chainFor(kCases[0]);
    auto& signer = velmora::standalone::Signer::instance();
    for (const velmora::X509& certificate : chain.account)
        signer.certificate.certificates.emplace_back(certificate);
    const int room = velmora::PAdESSigning::reservedSize(chain.account, false);

    ServicePades once(progress, chain.service);
    once.extra = [room](int) { return qsizetype(room); };  // both answers of the same size
    const QByteArray output = velmora::test::runTask(once.signFields(&document, oneField()));
    EXPECT_EQ(once.calls, 2);
    const QString path = velmora::test::testOutputDir(QStringLiteral("pades_reservation")) +
                         QStringLiteral("/asked-again.pdf");
    velmora::test::writeFile(path, output);
    const auto verdicts = velmora::test::pdfsig(path);
    ASSERT_EQ(verdicts.valid.size(), 1u) << verdicts.output.toStdString();
    EXPECT_TRUE(verdicts.valid[0]) << verdicts.output.toStdString();
    EXPECT_EQ(document.signedName, QStringLiteral("contract-signed.pdf"));
    const QString told = lines.filter(QStringLiteral("PADES.SIGN.ROOM")).join(QLatin1Char('\n'));
    EXPECT_TRUE(told.contains(QStringLiteral("(%1 bytes)").arg(room))) << told.toStdString();

    // The second answer is larger again than the room made for the first.
    ServicePades larger(progress, chain.service);
    larger.extra = [room](int call) { return qsizetype(call) * 2 * room; };
    document.signedName.clear();
    const QByteArray input = *document.bytes;
    lines.clear();
    try {
        velmora::test::runTask(larger.signFields(&document, oneField()));
        ADD_FAILURE() << "a CMS larger than its room was embedded";
    } catch (const velmora::SignatureException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("PDF.SIGN"));
        EXPECT_TRUE(e.message().contains(QStringLiteral("does not fit"))) << e.message().toStdString();
    }
    EXPECT_EQ(larger.calls, 2);
    EXPECT_EQ(*document.bytes, input);
    EXPECT_TRUE(document.signedName.isEmpty());
    const QString severe = lines.filter(QStringLiteral("PADES.SIGN Signature1")).join(QLatin1Char('\n'));
    static const QRegularExpression bothSizes(QStringLiteral("\\(\\d+ bytes\\).*\\(\\d+ bytes\\)"));
    EXPECT_TRUE(bothSizes.match(severe).hasMatch()) << severe.toStdString();
}

}  // namespace
