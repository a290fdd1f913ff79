// PAdES analysis of signed PDFs against Poppler's signature validation of the same PDF, in one process.
//
// Our side is the program's path: the standalone signature analysis of a PDF document (open, list the
// signature fields, test each signature over its byte ranges, make the rows, the certificate-status
// question answered at once by a fake), logging at the program's default level (FINE) to the day's file
// and the console. The reference loads the same bytes with Poppler-Qt6 and validates every signature
// field (Poppler::FormFieldSignature::validate, forcing the check, without the certificate's trust: our
// side asks that remotely).
//
// Peak memory, whole processes: this program started again as a child that analyses a PDF of 100, then
// 200 signatures (one revision each) through the same path and ends, against `pdfsig -nocert` on the same
// file. With twice the signatures the file is about twice as long; the rows show how the peak grows.
//
// Inputs, made at build time by tests/fixtures/signed-pdf/make_analysis_pdfs.py --bench: a PDF with 20
// signatures (20 incremental revisions, two signers), a 100-page PDF with one signature, and PDFs of 100
// and 200 signatures.
#include <poppler-form.h>
#include <poppler-qt6.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <memory>

#include "bench_support.h"
#include "signing/standalone/signature_service.h"

using namespace velmora;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) bench::fail(QStringLiteral("cannot read ") + path);
    return file.readAll();
}

class ImmediateStatus final : public CertificateStatusSource<standalone::CertChain> {
public:
    QCoro::Task<Answer> verifyCertificate(QString) override {
        Answer answer;
        answer.success = true;
        co_return answer;
    }
};

// The standalone analysis of `bytes` as a PDF document; returns the number of intact signatures.
int analyse(const QByteArray& bytes) {
    standalone::DocumentsSignatures::instance().reset();
    standalone::MultidocDocument document;
    document.setFilePath(QStringLiteral("/bench/document.pdf"));
    document.bytes = bytes;
    QCoro::waitFor(standalone::SignatureService::instance().analyze(&document));
    int intact = 0;
    for (const auto& entry : standalone::DocumentsSignatures::instance().documents)
        for (const auto& row : entry.signatures) intact += row.verification && row.verification->integrity;
    return intact;
}

// Poppler: load and validate every signature field; returns the number of valid signatures.
int poppler(const QByteArray& bytes) {
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    if (!document) return -1;
    int valid = 0;
    for (const auto& field : document->signatures()) {
        const Poppler::SignatureValidationInfo info =
            field->validate(Poppler::FormFieldSignature::ValidateForceRevalidation);
        valid += info.signatureStatus() == Poppler::SignatureValidationInfo::SignatureValid;
    }
    return valid;
}

// The child of the memory rows: analyses the file at `path` as the program does and ends; fails unless
// `signatures` of them are intact.
int analyseFileAndExit(const QString& path, int signatures) {
    bench::sendConsoleAway();
    QTemporaryDir logs;
    bench::startProgramLogging(logs.path());
    ImmediateStatus status;
    standalone::SignatureService::instance().setCertificateStatusSourceForTests(&status);
    const int intact = analyse(readAll(path));
    standalone::SignatureService::instance().setCertificateStatusSourceForTests(nullptr);
    if (intact != signatures)
        bench::fail(QStringLiteral("%1: %2 intact, expected %3").arg(path).arg(intact).arg(signatures));
    return 0;
}

// Peak resident memory of analysing the PDFs of many signatures, ours in a child of this process against
// pdfsig, alternating; a few runs, as the peak varies little.
void printMemoryRows(const bench::Options& options) {
    constexpr int kRuns = 3;
    const double parentMiB = bench::residentMiB();
    const QString self = QCoreApplication::applicationFilePath();
    for (const int signatures : {100, 200}) {
        const QString file = QStringLiteral(VELMORA_BENCH_INPUTS "/") +
                             (signatures == 100 ? QStringLiteral("hundred-signatures.pdf")
                                                : QStringLiteral("two-hundred-signatures.pdf"));
        const QStringList ours{self, QStringLiteral("--analyse-file"), file, QString::number(signatures)};
        const QStringList theirs{QStringLiteral("pdfsig"), QStringLiteral("-nocert"), file};
        std::vector<double> oursPeak;
        std::vector<double> theirsPeak;
        for (int i = 0; i < std::min(options.warmups, 1) + kRuns; ++i) {
            const double oursMiB = bench::childPeakMiB(ours);
            const double theirsMiB = bench::childPeakMiB(theirs);
            if (i < std::min(options.warmups, 1)) continue;
            oursPeak.push_back(oursMiB);
            theirsPeak.push_back(theirsMiB);
        }
        bench::Row row(QStringLiteral("PDF analysis"),
                       QStringLiteral("%1 signatures, %2 MB: peak resident memory")
                           .arg(signatures)
                           .arg(double(QFileInfo(file).size()) / 1e6, 0, 'f', 1),
                       QStringLiteral("analysis in a process (forked at %1 MiB)").arg(parentMiB, 0, 'f', 0),
                       QStringLiteral("pdfsig -nocert"), kRuns,
                       {bench::statsOf(oursPeak), bench::statsOf(theirsPeak)});
        row.unit = QStringLiteral("MiB");
        bench::printRow(row);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--analyse-file") == 0)
        return analyseFileAndExit(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();
    // Measured first, while this process is small.
    printMemoryRows(options);
    QTemporaryDir logs;
    bench::startProgramLogging(logs.path());
    ImmediateStatus status;
    standalone::SignatureService::instance().setCertificateStatusSourceForTests(&status);

    struct Case {
        QString name;
        QString file;
        int signatures;
    };
    const Case cases[] = {
        {QStringLiteral("20 signatures, 20 revisions"), QStringLiteral("twenty-signatures.pdf"), 20},
        {QStringLiteral("100 pages, 1 signature"), QStringLiteral("hundred-pages-one-signature.pdf"), 1},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = readAll(QStringLiteral(VELMORA_BENCH_INPUTS "/") + c.file);
        int intact = 0;
        int valid = 0;
        const bench::PairTimes times = bench::timePair(
            options, [&] { intact = analyse(bytes); }, [&] { valid = poppler(bytes); });
        if (intact != c.signatures || valid != c.signatures)
            bench::fail(QStringLiteral("%1: %2 intact, Poppler %3 valid, expected %4")
                            .arg(c.name)
                            .arg(intact)
                            .arg(valid)
                            .arg(c.signatures));
        bench::printRow({QStringLiteral("PDF analysis"), c.name, QStringLiteral("analysis, FINE to file"),
                         QStringLiteral("Poppler validate"), options.runs, times});
    }
    standalone::SignatureService::instance().setCertificateStatusSourceForTests(nullptr);
    return 0;
}
