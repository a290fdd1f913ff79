// CAdES signing against OpenSSL, with the same local key (the simulator's test CA).
//
// In one process, 50 MB: our side is the program's path, the standalone CAdES service making an attached
// envelope over the content (the digest, the remote call replaced by the test CA signing that digest into
// a CMS, the envelope written with the content inside), then the same content nested once more (the
// envelope signed again); the reference is OpenSSL's CMS_sign over the same bytes with the same key and
// certificate, written as DER, for each of the two levels.
//
// Whole processes, 10 and 50 MB: this program started again as a child that reads the file, signs it
// through the same path and writes the envelope, against `openssl cms -sign` doing the same with the same
// key; each child's wall time (start to end) and peak resident memory are compared.
#include <openssl/cms.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>

#include "bench_support.h"
#include "signing/standalone/cades_service.h"
#include "test_ca.h"

using namespace velmora;

namespace {

const QString kUser = QStringLiteral("mario.rossi");
constexpr qsizetype kContentBytes = 50 * 1024 * 1024;

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) bench::fail(QStringLiteral("cannot read ") + path);
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        bench::fail(QStringLiteral("cannot write ") + path);
}

// The test CA in `folder` with the user's signer made.
std::unique_ptr<sim::TestCa> testCa(const QString& folder) {
    auto ca = std::make_unique<sim::TestCa>(folder);
    ca->ensureSigner(
        {kUser, QStringLiteral("Mario"), QStringLiteral("Rossi"), QStringLiteral("m@example.org")});
    return ca;
}

// The PEM files of the user's key and certificate that the test CA keeps.
QString signerFile(const QString& folder, const char* suffix) {
    const QStringList names =
        QDir(folder + QStringLiteral("/signers")).entryList({QStringLiteral("*") + suffix}, QDir::Files);
    if (names.isEmpty()) bench::fail(QStringLiteral("the test CA has no signer"));
    return folder + QStringLiteral("/signers/") + names.first();
}

// ---- our side ----

class LocallySigned final : public standalone::CAdESService {
public:
    explicit LocallySigned(const sim::TestCa& ca) : _ca(ca) {}
    QCoro::Task<QByteArray> remoteSignature(QString digestB64, bool, bool) override {
        co_return _ca.signDigest(kUser, QByteArray::fromBase64(digestB64.toLatin1()));
    }

private:
    const sim::TestCa& _ca;
};

// The envelope over `content` made by the program's CAdES service (a new envelope around the bytes).
QByteArray oursSign(const QByteArray& content, const sim::TestCa& ca) {
    standalone::MultidocDocument document;
    document.setFilePath(QStringLiteral("/bench/content.bin"));
    document.bytes = content;
    CAdESField field;
    field.type = CAdESSignatureType::matrioska;
    LocallySigned service(ca);
    return QCoro::waitFor(service.signCAdES(&document, &field));
}

// ---- the reference ----

struct OpenSslSigner {
    ::X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    ::X509* ca = nullptr;
};

OpenSslSigner loadOpenSslSigner(const QString& folder) {
    const auto pem = [](const QString& path, auto read) {
        const QByteArray bytes = readAll(path);
        BIO* bio = BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size()));
        auto* value = read(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        if (!value) bench::fail(QStringLiteral("cannot read ") + path);
        return value;
    };
    OpenSslSigner signer;
    signer.certificate = pem(signerFile(folder, ".cert.pem"), PEM_read_bio_X509);
    signer.key = pem(signerFile(folder, ".key.pem"), PEM_read_bio_PrivateKey);
    signer.ca = pem(folder + QStringLiteral("/ca.cert.pem"), PEM_read_bio_X509);
    return signer;
}

// CMS_sign over `content` (attached, binary, SHA-256 with signed attributes), the CA certificate included,
// written as DER.
QByteArray opensslSign(const QByteArray& content, const OpenSslSigner& signer) {
    STACK_OF(X509)* chain = sk_X509_new_null();
    sk_X509_push(chain, signer.ca);
    BIO* data = BIO_new_mem_buf(content.constData(), static_cast<int>(content.size()));
    CMS_ContentInfo* cms = CMS_sign(signer.certificate, signer.key, chain, data, CMS_BINARY | CMS_NOSMIMECAP);
    BIO_free(data);
    sk_X509_free(chain);
    if (!cms) bench::fail(QStringLiteral("CMS_sign"));
    unsigned char* out = nullptr;
    const int size = i2d_CMS_ContentInfo(cms, &out);
    CMS_ContentInfo_free(cms);
    if (size <= 0) bench::fail(QStringLiteral("i2d_CMS_ContentInfo"));
    QByteArray der(reinterpret_cast<const char*>(out), size);
    OPENSSL_free(out);
    return der;
}

// The child of the whole-process rows: signs the file `in` through the program's path into `out`.
int signFileAndExit(const QString& caFolder, const QString& in, const QString& out) {
    const auto ca = testCa(caFolder);
    writeAll(out, oursSign(readAll(in), *ca));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--sign-file") == 0)
        return signFileAndExit(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                               QString::fromLocal8Bit(argv[4]));
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();
    QTemporaryDir work;
    bench::startProgramLogging(work.filePath(QStringLiteral("logs")));
    const QString caFolder = work.filePath(QStringLiteral("ca"));
    const auto ca = testCa(caFolder);
    const OpenSslSigner signer = loadOpenSslSigner(caFolder);

    // Whole processes, first, while this process is small. The files are written from contents this
    // process lets go at once.
    const QString self = QCoreApplication::applicationFilePath();
    const int processRuns = std::min(options.runs, 10);
    for (const int megabytes : {10, 50}) {
        const QString in = work.filePath(QStringLiteral("content-%1.bin").arg(megabytes));
        writeAll(in, bench::randomBytes(qsizetype(megabytes) * 1024 * 1024, 5));
        const QString oursOut = work.filePath(QStringLiteral("ours.p7m"));
        const QStringList ours{self, QStringLiteral("--sign-file"), caFolder, in, oursOut};
        const QStringList theirs{QStringLiteral("openssl"),   QStringLiteral("cms"),
                                 QStringLiteral("-sign"),     QStringLiteral("-binary"),
                                 QStringLiteral("-nodetach"), QStringLiteral("-nosmimecap"),
                                 QStringLiteral("-md"),       QStringLiteral("sha256"),
                                 QStringLiteral("-in"),       in,
                                 QStringLiteral("-signer"),   signerFile(caFolder, ".cert.pem"),
                                 QStringLiteral("-inkey"),    signerFile(caFolder, ".key.pem"),
                                 QStringLiteral("-certfile"), caFolder + QStringLiteral("/ca.cert.pem"),
                                 QStringLiteral("-outform"),  QStringLiteral("DER"),
                                 QStringLiteral("-out"),      work.filePath(QStringLiteral("theirs.p7m"))};
        const bench::ChildPairs measured =
            bench::timeChildPair(std::min(options.warmups, 1), processRuns, ours, theirs);
        // Our envelope must verify with OpenSSL (signature and content digest; the test CA is not trusted).
        bench::runChild({QStringLiteral("openssl"), QStringLiteral("cms"), QStringLiteral("-verify"),
                         QStringLiteral("-binary"), QStringLiteral("-noverify"), QStringLiteral("-inform"),
                         QStringLiteral("DER"), QStringLiteral("-in"), oursOut, QStringLiteral("-out"),
                         QStringLiteral("/dev/null")});
        bench::printWholeProcessRows(QStringLiteral("CAdES signing"),
                                     QStringLiteral("%1 MB file, whole process").arg(megabytes),
                                     QStringLiteral("this program's signing path in a process of its own"),
                                     QStringLiteral("openssl cms -sign"), processRuns, measured, 1.5);
        QFile::remove(in);
    }

    const QByteArray content = bench::randomBytes(kContentBytes, 5);
    // Each side's envelope is what it signs again for the nested case.
    const QByteArray oursOnce = oursSign(content, *ca);
    const QByteArray theirsOnce = opensslSign(content, signer);
    if (!oursOnce.contains(content.first(4096)) || oursOnce.size() < kContentBytes)
        bench::fail(QStringLiteral("our envelope does not hold the content"));

    // Each in-process row names its whole-process twin above, where there is one: in this process the
    // reference's CMS_sign goes through a memory BIO, as a whole process the two sides write the same file.
    const struct {
        QString name;
        QByteArray ours;
        QByteArray theirs;
        QString twin;
    } cases[] = {
        {QStringLiteral("50 MB content"), content, content, QStringLiteral("50 MB file, whole process")},
        {QStringLiteral("50 MB content, its envelope signed again"), oursOnce, theirsOnce,
         QStringLiteral("none")},
    };
    for (const auto& c : cases) {
        const bench::PairTimes times = bench::timePair(
            options, [&] { oursSign(c.ours, *ca); }, [&] { opensslSign(c.theirs, signer); });
        bench::Row row(
            QStringLiteral("CAdES signing"),
            c.name + QStringLiteral(", in this process (whole-process twin: ") + c.twin + QLatin1Char(')'),
            QStringLiteral("CAdES service, local signer"), QStringLiteral("OpenSSL CMS_sign + i2d"),
            options.runs, times);
        row.goal = 1.0;
        bench::printRow(row);
    }

    return 0;
}
