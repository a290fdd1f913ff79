// Benchmark of the CMS reader against `openssl cms -verify` on the same files, in the same run:
//  1. a 10 MB attached .p7m: parse, dump and check its signer (content digest and RSA signature);
//  2. an envelope with 1,000 signer infos over a small content: check every signer.
// openssl's times include starting its process, which the ratio makes visible rather than hides.
// Run: build/bench/bench_signatures [repetitions]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "helpers/models/der_writer.h"
#include "helpers/models/pkcs7.h"
#include "helpers/models/pkcs7_builder.h"

using namespace velmora;

namespace {

// VELMORA_FIXTURES has to be a string literal, because it is joined to "/" at compile time.
QString fixture(const QString& relative) {
    return QStringLiteral(VELMORA_FIXTURES "/") + relative;
}

// Blocks until the process has ended, with no time limit, so a timed call covers the whole life of
// the process. A crash or a non-zero exit code gives false.
bool openssl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    // The destructor flushes and closes the file on return, so an openssl process started
    // afterwards reads all the bytes.
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// Median wall time in milliseconds of `repetitions` runs.
double medianMs(int repetitions, const std::function<void()>& run) {
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // Needs at least one run, which main guarantees. Five runs take index 2, the true middle; four
    // also take index 2, the slower of the two middle times.
    return times[times.size() / 2];
}

void report(const char* name, double ours, double reference) {
    // A ratio below 1 means ours is faster: 50 ms against 100 ms prints 0.500.
    std::printf("%-48s ours %9.2f ms   openssl cms -verify %9.2f ms   ratio %.3f\n", name, ours, reference,
                ours / reference);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Text that is not a number becomes 0 through atoi and is then raised to 1.
    const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const QStringList signer = {"-signer",   fixture("certs/signer-valid.pem"),
                                "-inkey",    fixture("certs/signer-valid.key"),
                                "-certfile", fixture("certs/intermediate-ca.pem")};

    // 1. A 10 MB attached envelope.
    QByteArray content(10 * 1024 * 1024, '\0');
    // The fixed seed gives the same content on each launch, so timings of separate launches
    // compare like with like.
    std::mt19937 random(1);
    for (char& c : content) c = static_cast<char>(random());
    writeAll(dir.filePath("content.bin"), content);
    // -nodetach puts the content inside the envelope, and -binary keeps openssl from translating
    // line endings in the random bytes.
    if (!openssl(QStringList{"cms", "-sign", "-binary", "-nodetach", "-md", "sha256", "-outform", "DER",
                             "-in", dir.filePath("content.bin"), "-out", dir.filePath("big.p7m")} +
                 signer)) {
        std::fprintf(stderr, "openssl could not make the 10 MB envelope\n");
        return 1;
    }
    const QByteArray big = readAll(dir.filePath("big.p7m"));
    // Shared by all four timed cases. The &= does not short-circuit, so after a failure the later
    // checks still run and the timed work stays the same.
    bool allVerified = true;
    const double oursBig = medianMs(repetitions, [&] {
        const Pkcs7 envelope = Pkcs7::fromDer(big);
        const QString dump = envelope.toString();
        for (Pkcs7SignerInfo& info : envelope.signersInfo())
            allVerified &=
                envelope.verifySignerInfo(info, envelope.certificates()) == SignerVerdict::verified;
        (void)dump;
    });
    const double opensslBig = medianMs(repetitions, [&] {
        // -noverify skips only the check of the signer's certificate chain; the content digest and
        // the signature are still checked.
        allVerified &= openssl({"cms", "-verify", "-noverify", "-binary", "-inform", "DER", "-in",
                                dir.filePath("big.p7m"), "-out", QStringLiteral("/dev/null")});
    });
    report("10 MB .p7m: parse, dump, check the signer", oursBig, opensslBig);

    // 2. 1,000 signer infos over one small content.
    const QByteArray small = "Benchmark content with many signers.\n";
    writeAll(dir.filePath("small.txt"), small);
    // Without -nodetach the envelope leaves the content out, so the builder below has to supply
    // it.
    if (!openssl(QStringList{"cms", "-sign", "-binary", "-md", "sha256", "-outform", "DER", "-in",
                             dir.filePath("small.txt"), "-out", dir.filePath("one.p7s")} +
                 signer)) {
        std::fprintf(stderr, "openssl could not make the detached envelope\n");
        return 1;
    }
    const Pkcs7 one = Pkcs7::fromDer(readAll(dir.filePath("one.p7s")));
    // One signer info is enough: it signs the same small content, so each of its 1,000 copies
    // verifies against that content and the same certificates.
    const QByteArray signerInfo = one.signerInfosSet()->at(0).toDer();
    Pkcs7Builder builder;
    builder.setContent(small);
    builder.certificates = one.certificates();
    builder.addSignerInfoSet(Asn1Object::parse(DerWriter::set(std::vector<QByteArray>(1000, signerInfo))));
    const QByteArray many = builder.build().toDer();
    writeAll(dir.filePath("many.p7m"), many);
    const double oursMany = medianMs(repetitions, [&] {
        const Pkcs7 envelope = Pkcs7::fromDer(many);
        // Read once per run, inside the timed part, rather than once for each of the 1,000
        // signers.
        const std::vector<X509> certificates = envelope.certificates();
        for (Pkcs7SignerInfo& info : envelope.signersInfo())
            allVerified &= envelope.verifySignerInfo(info, certificates) == SignerVerdict::verified;
    });
    const double opensslMany = medianMs(repetitions, [&] {
        allVerified &= openssl({"cms", "-verify", "-noverify", "-binary", "-inform", "DER", "-in",
                                dir.filePath("many.p7m"), "-out", QStringLiteral("/dev/null")});
    });
    report("1,000 signer infos: check every signer", oursMany, opensslMany);
    // Tested after both rows are printed, so a failure in any repetition still shows the times but
    // makes the exit code 1.
    if (!allVerified) {
        std::fprintf(stderr, "a signer did not verify\n");
        return 1;
    }
    return 0;
}
