// Benchmark of the PAdES analysis against `pdfsig -nocert` (which also checks each signature and leaves the
// certificates alone) on the same files, in the same run:
//  1. a PDF with 20 signatures (20 incremental revisions, two signers);
//  2. a 100-page PDF with one signature on its last page.
// Both are made at build time by tests/fixtures/signed-pdf/make_analysis_pdfs.py --bench. The analysis
// runs whole (open, list the fields, test each signature, make the rows) with the certificate-status
// question answered at once, so no network time is counted. pdfsig's times include starting its process;
// the time pdfsig takes on an unsigned one-page PDF is printed too, as an estimate of that share.
// Build and run: cmake --build <dir> --target bench_pades_analysis && <dir>/bench/bench_pades_analysis [runs]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "helpers/services/signatures/signature_service.h"
#include "helpers/utils/logger.h"

using namespace velmora;

namespace {

// Answers every status question at once with an empty good answer.
class ImmediateStatus final : public CertificateStatusSource<standalone::CertChain> {
public:
    QCoro::Task<Answer> verifyCertificate(QString) override {
        Answer answer;
        answer.success = true;
        co_return answer;
    }
};

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    return file.readAll();
}

double medianMs(int runs, const std::function<void()>& run) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int pdfsig(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdfsig"), {QStringLiteral("-nocert"), path});
    process.waitForFinished(-1);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    return static_cast<int>(out.count(QStringLiteral("Signature is Valid.")));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    Logger::setRootLevel(Level::Severe);
    ImmediateStatus status;
    auto& service = standalone::SignatureService::instance();
    service.setCertificateStatusSourceForTests(&status);

    const QString inputs = QStringLiteral(VELMORA_BENCH_INPUTS);
    const QString unsigned1 = QStringLiteral(VELMORA_FIXTURES "/p7m/doc.pdf");
    const double pdfsigStart = medianMs(runs, [&] { pdfsig(unsigned1); });
    std::printf("pdfsig on an unsigned PDF (mostly process start): %.2f ms\n\n", pdfsigStart);
    std::printf("%-36s %6s %12s %12s %8s %14s\n", "input", "sigs", "ours ms", "pdfsig ms", "ratio",
                "ratio w/o start");

    for (const QString& name :
         {QStringLiteral("twenty-signatures.pdf"), QStringLiteral("hundred-pages-one-signature.pdf")}) {
        const QString path = inputs + QLatin1Char('/') + name;
        const QByteArray bytes = readAll(path);
        int intact = 0;
        const double ours = medianMs(runs, [&] {
            standalone::DocumentsSignatures::instance().reset();
            standalone::MultidocDocument document;
            document.setFilePath(path);
            document.bytes = bytes;
            QCoro::waitFor(service.analyze(&document));
            intact = 0;
            for (const auto& entry : standalone::DocumentsSignatures::instance().documents)
                for (const auto& row : entry.signatures) intact += row.verification->integrity ? 1 : 0;
        });
        int valid = 0;
        const double theirs = medianMs(runs, [&] { valid = pdfsig(path); });
        if (valid != intact)
            std::printf("  (pdfsig found %d valid signatures, the analysis %d intact)\n", valid, intact);
        std::printf("%-36s %6d %12.2f %12.2f %8.3f %14.3f\n", qPrintable(name), intact, ours, theirs,
                    ours / theirs, ours / std::max(0.01, theirs - pdfsigStart));
    }
    std::printf("\nratio = ours / pdfsig; below 1 means faster than pdfsig.\n");
    service.setCertificateStatusSourceForTests(nullptr);
    return 0;
}
