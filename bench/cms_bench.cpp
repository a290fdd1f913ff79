// CAdES analysis of .p7m envelopes against OpenSSL's CMS_verify on the same envelope, in one process.
//
// Our side is the program's path: the standalone signature analysis of a .p7m document (envelopes of every
// nesting level, each signer checked against its own envelope, rows made, the certificate-status question
// answered at once by a fake), logging at the program's default level (FINE) to the day's file and the
// console. The reference parses the same DER and runs CMS_verify on it (content digest and signature of
// every signer; the signer certificates' trust is left out, as our side only checks the chain's structure
// locally and asks the status remotely), writing the content to a null BIO, and, for a nested envelope,
// verifies each level's content again where it lies in the level around it.
//
// Cases: a 10 MB envelope with one signer and with five distinct signers; the 10 MB content nested in three
// envelopes; envelopes of 1, 5, 100 and 1,000 distinct signers over a small content. Distinct signers each
// have their own P-256 key and certificate, issued by a CA made for the run (all certificates in the
// envelope), so nothing one signer's check learns serves the next. Two more rows compare our side with
// itself: five signers against one on the same content, and the 1,000 signers with logging at FINE against
// logging off (the level the "error" choice sets).
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "bench_support.h"
#include "core/logging/logger.h"
#include "signing/standalone/signature_service.h"

using namespace velmora;

namespace {

QString fixture(const QString& relative) {
    return QStringLiteral(VELMORA_FIXTURES "/") + relative;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) bench::fail(QStringLiteral("cannot read ") + path);
    return file.readAll();
}

// ---- OpenSSL: the test keys and envelopes made from them ----

struct Signer {
    ::X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
};

Signer loadSigner(const QString& stem) {
    Signer signer;
    const QByteArray pem = readAll(fixture(QStringLiteral("certs/") + stem + QStringLiteral(".pem")));
    const QByteArray key = readAll(fixture(QStringLiteral("certs/") + stem + QStringLiteral(".key")));
    BIO* certBio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    BIO* keyBio = BIO_new_mem_buf(key.constData(), static_cast<int>(key.size()));
    signer.certificate = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    signer.key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(certBio);
    BIO_free(keyBio);
    if (!signer.certificate || !signer.key) bench::fail(QStringLiteral("cannot read the key of ") + stem);
    return signer;
}

::X509* loadCertificate(const QString& path) {
    const QByteArray pem = readAll(path);
    BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    ::X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!certificate) bench::fail(QStringLiteral("cannot read ") + path);
    return certificate;
}

QByteArray toDer(CMS_ContentInfo* cms) {
    unsigned char* out = nullptr;
    const int size = i2d_CMS_ContentInfo(cms, &out);
    if (size <= 0) bench::fail(QStringLiteral("i2d_CMS_ContentInfo"));
    QByteArray der(reinterpret_cast<const char*>(out), size);
    OPENSSL_free(out);
    return der;
}

// An attached envelope over `content` with one signer info per entry of `signers` (SHA-256, signed
// attributes), carrying the signers' certificates and the intermediate.
QByteArray envelope(const QByteArray& content, const std::vector<Signer>& signers, ::X509* intermediate) {
    const unsigned flags = CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
    CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags);
    if (!cms) bench::fail(QStringLiteral("CMS_sign"));
    std::vector<::X509*> added;
    for (const Signer& signer : signers) {
        const bool known = std::find(added.begin(), added.end(), signer.certificate) != added.end();
        if (!CMS_add1_signer(cms, signer.certificate, signer.key, EVP_sha256(),
                             flags | (known ? CMS_NOCERTS : 0)))
            bench::fail(QStringLiteral("CMS_add1_signer"));
        added.push_back(signer.certificate);
    }
    CMS_add1_cert(cms, intermediate);
    BIO* data = BIO_new_mem_buf(content.constData(), static_cast<int>(content.size()));
    if (CMS_final(cms, data, nullptr, CMS_BINARY) != 1) bench::fail(QStringLiteral("CMS_final"));
    BIO_free(data);
    const QByteArray der = toDer(cms);
    CMS_ContentInfo_free(cms);
    return der;
}

// A certificate for `key`, named `name`, issued by `issuer` with `issuerKey` (self-signed when `issuer` is
// null), valid from a day ago for a year.
::X509* issue(const QString& name, EVP_PKEY* key, ::X509* issuer, EVP_PKEY* issuerKey, long serial) {
    ::X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -86400);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 365L * 86400);
    X509_NAME* subject = X509_get_subject_name(certificate);
    const QByteArray cn = name.toUtf8();
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(cn.data()), -1, -1, 0);
    X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : subject);
    X509_set_pubkey(certificate, key);
    if (X509_sign(certificate, issuerKey, EVP_sha256()) <= 0) bench::fail(QStringLiteral("X509_sign"));
    return certificate;
}

EVP_PKEY* p256Key() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) bench::fail(QStringLiteral("EVP_EC_gen"));
    return key;
}

// `count` distinct signers, each with its own key and certificate issued by the `ca` made for the run.
std::vector<Signer> distinctSigners(int count, const Signer& ca) {
    std::vector<Signer> signers;
    for (int i = 0; i < count; ++i) {
        Signer signer;
        signer.key = p256Key();
        signer.certificate =
            issue(QStringLiteral("Bench signer %1").arg(i + 1), signer.key, ca.certificate, ca.key, 1000 + i);
        signers.push_back(signer);
    }
    return signers;
}

// CMS_verify on every level of `der`: the content of a level that parses as CMS is verified as the next
// level. The verified content goes to a null BIO (our side keeps no copy of it either), and the next level
// is read where it lies in the level around it. Returns the number of levels whose signers all verified.
int opensslVerify(const QByteArray& der) {
    int verifiedLevels = 0;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(der.constData());
    long size = static_cast<long>(der.size());
    std::vector<CMS_ContentInfo*> levels;
    BIO* discard = BIO_new(BIO_s_null());
    for (int level = 0; level < 10; ++level) {
        const unsigned char* p = data;
        CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, size);
        if (!cms) break;
        levels.push_back(cms);
        if (CMS_verify(cms, nullptr, nullptr, nullptr, discard, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1)
            ++verifiedLevels;
        ASN1_OCTET_STRING** content = CMS_get0_content(cms);
        if (!content || !*content) break;
        data = ASN1_STRING_get0_data(*content);
        size = ASN1_STRING_length(*content);
    }
    BIO_free(discard);
    for (CMS_ContentInfo* cms : levels) CMS_ContentInfo_free(cms);
    ERR_clear_error();
    return verifiedLevels;
}

// ---- our side ----

class ImmediateStatus final : public CertificateStatusSource<standalone::CertChain> {
public:
    QCoro::Task<Answer> verifyCertificate(QString) override {
        Answer answer;
        answer.success = true;
        co_return answer;
    }
};

// The standalone analysis of `der` as a .p7m document; returns the number of intact signers.
int analyse(const QByteArray& der) {
    standalone::DocumentsSignatures::instance().reset();
    standalone::MultidocDocument document;
    document.setFilePath(QStringLiteral("/bench/document.pdf.p7m"));
    document.bytes = der;
    QCoro::waitFor(standalone::SignatureService::instance().analyze(&document));
    int intact = 0;
    for (const auto& entry : standalone::DocumentsSignatures::instance().documents)
        for (const auto& row : entry.signatures) intact += row.verification && row.verification->integrity;
    return intact;
}

struct Case {
    QString name;
    QByteArray der;
    int signers;
    int levels;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();
    QTemporaryDir logs;
    bench::startProgramLogging(logs.path());
    ImmediateStatus status;
    standalone::SignatureService::instance().setCertificateStatusSourceForTests(&status);

    const Signer first = loadSigner(QStringLiteral("signer-valid"));
    const Signer second = loadSigner(QStringLiteral("signer-second"));
    ::X509* intermediate = loadCertificate(fixture(QStringLiteral("certs/intermediate-ca.pem")));

    Signer ca;
    ca.key = p256Key();
    ca.certificate = issue(QStringLiteral("Bench CA"), ca.key, nullptr, ca.key, 1);
    const std::vector<Signer> signers = distinctSigners(1000, ca);
    const auto firstOf = [&](int count) {
        return std::vector<Signer>(signers.begin(), signers.begin() + count);
    };

    const QByteArray big = bench::randomBytes(10 * 1024 * 1024, 1);
    const QByteArray one = envelope(big, {first}, intermediate);
    const QByteArray five = envelope(big, firstOf(5), ca.certificate);
    const QByteArray nested = envelope(envelope(envelope(big, {first}, intermediate), {second}, intermediate),
                                       {first}, intermediate);
    const QByteArray small = "Benchmark content with many signers.\n";
    const QByteArray many = envelope(small, signers, ca.certificate);

    const std::vector<Case> cases = {
        {QStringLiteral("10 MB content, 1 signer"), one, 1, 1},
        {QStringLiteral("10 MB content, 5 distinct signers"), five, 5, 1},
        {QStringLiteral("10 MB content, 3 nested envelopes"), nested, 3, 3},
        {QStringLiteral("small content, 1 signer"), envelope(small, firstOf(1), ca.certificate), 1, 1},
        {QStringLiteral("small content, 5 distinct signers"), envelope(small, firstOf(5), ca.certificate), 5,
         1},
        {QStringLiteral("small content, 100 distinct signers"), envelope(small, firstOf(100), ca.certificate),
         100, 1},
        {QStringLiteral("small content, 1,000 distinct signers"), many, 1000, 1},
    };
    const QString ourSide = QStringLiteral("analysis, FINE to file");
    std::vector<bench::PairTimes> measured;
    for (const Case& c : cases) {
        int intact = 0;
        int levels = 0;
        const bench::PairTimes times = bench::timePair(
            options, [&] { intact = analyse(c.der); }, [&] { levels = opensslVerify(c.der); });
        if (intact != c.signers || levels != c.levels)
            bench::fail(QStringLiteral(
                            "%1: %2 intact signers (expected %3), OpenSSL verified %4 levels (expected %5)")
                            .arg(c.name)
                            .arg(intact)
                            .arg(c.signers)
                            .arg(levels)
                            .arg(c.levels));
        measured.push_back(times);
        bench::Row row(QStringLiteral("CMS"), c.name, ourSide, QStringLiteral("OpenSSL CMS_verify"),
                       options.runs, times);
        // The many-signer case has a goal: no slower than OpenSSL.
        if (c.signers == 1000)
            row.goal = 1.0;
        else
            row.goalNote = QStringLiteral("information");
        bench::printRow(row);
    }

    // Our side against itself: five signers against one (medians of the two rows above).
    bench::Row fiveToOne{QStringLiteral("CMS"),
                         QStringLiteral("10 MB: 5 distinct signers / 1 signer"),
                         ourSide,
                         QStringLiteral("ours, 1 signer"),
                         options.runs,
                         {measured[1].ours, measured[0].ours}};
    fiveToOne.goalNote = QStringLiteral("information");
    bench::printInternalRow(fiveToOne);

    // Logging at FINE to the file against logging off, 1,000 signers.
    const bench::PairTimes logging = bench::timePair(
        options, [&] { analyse(many); },
        [&] {
            Logger::setRootLevel(Level::Severe);
            analyse(many);
            Logger::setRootLevel(Level::Fine);
        });
    bench::Row loggingRow(QStringLiteral("CMS"), QStringLiteral("1,000 distinct signers: logging FINE / off"),
                          ourSide, QStringLiteral("ours, logging off"), options.runs, logging);
    loggingRow.goalNote = QStringLiteral("information");
    bench::printInternalRow(loggingRow);

    standalone::SignatureService::instance().setCertificateStatusSourceForTests(nullptr);
    return 0;
}
