// PAdES analysis of signed PDFs against Poppler's signature validation of the same PDF, in one process.
//
// Our side is the program's path: the standalone signature analysis of a PDF document (open, list the
// signature fields, test each signature over its byte ranges, judge the revisions after it, make the rows,
// the certificate-status question answered at once by a fake), logging at the program's default level
// (FINE) to the day's file and the console. The reference loads the same bytes with Poppler-Qt6 and
// validates every signature field (Poppler::FormFieldSignature::validate, forcing the check, without the
// certificate's trust: our side asks that remotely). These rows also give the longest pause of this
// process's event loop while our analysis ran: the analysis must leave the window's thread free.
//
// Whole processes: this program started again as a child that analyses a PDF through the same path and
// ends, against `pdfsig -nocert` on the same file: wall time from start to end and peak resident memory,
// for 1, 20, 100, 150, 200 and 300 signatures (one revision each). From 100 signatures up the time must
// not pass pdfsig's, and the time of 300 signatures must stay within 2.5 times that of 150 (a cost that
// grows with the signatures, not with their square or cube).
//
// Inputs, made at build time by tests/fixtures/signed-pdf/make_analysis_pdfs.py --bench: a PDF with 20
// signatures (20 incremental revisions, two signers), a 100-page PDF with one signature, and PDFs of 100,
// 150, 200 and 300 signatures.
//
// Broken and intact twins, whole processes: a signed invoice (the first two revisions of a file of the
// revision-case tests) followed by one large revision, written twice, the same bytes but the last startxref:
// the intact twin's names the revision's table, the broken twin's a place that holds none, so that viewers,
// and the analysis, rebuild the object table from the objects the file holds. Three kinds of revision (small
// objects; streams, half of them with a /Length held in an object of its own; "N 0 obj" written mid-line
// in one stream's data), of 5 and 50 MB. The broken twin must take at most 2 times the intact twin's time,
// and at most 3 times its peak memory plus the file's size.
#include <poppler-form.h>
#include <poppler-qt6.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <map>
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

// Whole processes, ours in a child of this process against pdfsig, alternating: wall time and peak
// resident memory; then the growth of our time from 150 to 300 signatures.
void printProcessRows(const bench::Options& options) {
    const int runs = std::min(options.runs, 10);
    const struct {
        QString file;
        int signatures;
    } inputs[] = {{QStringLiteral("hundred-pages-one-signature.pdf"), 1},
                  {QStringLiteral("twenty-signatures.pdf"), 20},
                  {QStringLiteral("hundred-signatures.pdf"), 100},
                  {QStringLiteral("hundred-fifty-signatures.pdf"), 150},
                  {QStringLiteral("two-hundred-signatures.pdf"), 200},
                  {QStringLiteral("three-hundred-signatures.pdf"), 300}};
    const QString self = QCoreApplication::applicationFilePath();
    std::map<int, bench::Stats> oursBySignatures;
    for (const auto& input : inputs) {
        const QString file = QStringLiteral(VELMORA_BENCH_INPUTS "/") + input.file;
        const QStringList ours{self, QStringLiteral("--analyse-file"), file,
                               QString::number(input.signatures)};
        const QStringList theirs{QStringLiteral("pdfsig"), QStringLiteral("-nocert"), file};
        const bench::ChildPairs measured =
            bench::timeChildPair(std::min(options.warmups, 1), runs, ours, theirs);
        oursBySignatures[input.signatures] = measured.times.ours;
        const QString name = QStringLiteral("%1 signature%2, %3 MB, whole process")
                                 .arg(input.signatures)
                                 .arg(input.signatures == 1 ? "" : "s")
                                 .arg(double(QFileInfo(file).size()) / 1e6, 0, 'f', 2);
        const QString ourSide = QStringLiteral("analysis in a process of its own, FINE to file");
        const QString reference = QStringLiteral("pdfsig -nocert");
        bench::Row time(QStringLiteral("PDF analysis"), name + QStringLiteral(": time, start to end"),
                        ourSide, reference, runs, measured.times);
        if (input.signatures >= 100)
            time.goal = 1.0;
        else
            time.goalNote = QStringLiteral("information");
        bench::printRow(time);
        bench::Row memory(QStringLiteral("PDF analysis"), name + QStringLiteral(": peak resident memory"),
                          ourSide, reference, runs, measured.peaks);
        memory.unit = QStringLiteral("MiB");
        memory.goalNote = QStringLiteral("information");
        bench::printRow(memory);
    }
    bench::PairTimes growth;
    growth.ours = oursBySignatures.at(300);
    growth.reference = oursBySignatures.at(150);
    bench::Row row(QStringLiteral("PDF analysis"),
                   QStringLiteral("300 signatures against 150, whole process: time, start to end"),
                   QStringLiteral("300 signatures"), QStringLiteral("150 signatures"), runs, growth);
    row.goal = 2.5;
    bench::printInternalRow(row);
}

// The signed invoice the twins start with, and the offset of its last cross-reference section.
QByteArray signedInvoice(qint64* section) {
    const QByteArray file = readAll(QStringLiteral(VELMORA_REVISION_CASES "/rebuilt-content-copied.pdf"));
    const qsizetype first = file.indexOf("%%EOF\n");
    const qsizetype second = first < 0 ? -1 : file.indexOf("%%EOF\n", first + 6);
    const qsizetype keyword = second < 0 ? -1 : file.lastIndexOf("startxref\n", second);
    if (keyword < 0) bench::fail(QStringLiteral("the revision cases hold no signed invoice"));
    *section = file.mid(keyword + 10, second - keyword - 10).trimmed().toLongLong();
    return file.left(second + 6);
}

enum class TwinKind { smallObjects, streams, midLineHeaders };

// The twins' bytes: the signed invoice and a revision of about `size` bytes of `kind`, its startxref naming
// its table (`broken` false) or two bytes past it.
QByteArray twin(TwinKind kind, qint64 size, bool broken) {
    qint64 previous = 0;
    QByteArray out = signedInvoice(&previous);
    out.reserve(size + out.size() + (1 << 20));
    std::vector<std::pair<int, qint64>> rows;
    int number = 100;
    const auto begin = [&](int object) {
        rows.emplace_back(object, out.size());
        out += QByteArray::number(object) + " 0 obj\n";
    };
    // Rows of the table take 20 bytes each.
    const auto room = [&] { return out.size() + qint64(rows.size()) * 20 < size; };
    if (kind == TwinKind::smallObjects) {
        while (room()) {
            begin(number);
            out += "<< /Type /Note /Index " + QByteArray::number(number) +
                   " /Text (a small object) >>\nendobj\n";
            ++number;
        }
    } else if (kind == TwinKind::streams) {
        QByteArray data;
        for (int line = 0; data.size() < 4000; ++line)
            data +=
                QByteArray::number(line % 500) + " 0 0 " + QByteArray::number(line % 700) + " 10 10 re f\n";
        while (room()) {
            const bool indirect = number % 2 == 0;
            begin(number);
            out += "<< /Length " +
                   (indirect ? QByteArray::number(number + 1) + " 0 R" : QByteArray::number(data.size())) +
                   " >>\nstream\n" + data + "\nendstream\nendobj\n";
            if (indirect) {
                begin(number + 1);
                out += QByteArray::number(data.size()) + "\nendobj\n";
            }
            number += 2;
        }
    } else {
        QByteArray data;
        int header = 1;
        while (out.size() + data.size() + 64 < size) {
            QByteArray line = "q";
            while (line.size() < 200) line += ' ' + QByteArray::number(header++) + " 0 obj Q";
            data += line + '\n';
        }
        begin(number);
        out += "<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
               "\nendstream\nendobj\n";
        ++number;
    }
    const qint64 table = out.size();
    out += "xref\n0 1\n0000000000 65535 f \n";
    for (const auto& [object, at] : rows)
        out += QByteArray::number(object) + " 1\n" + QByteArray::number(at).rightJustified(10, '0') +
               " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(number) + " /Root 1 0 R /Prev " +
           QByteArray::number(previous) + " >>\nstartxref\n" +
           QByteArray::number(broken ? table + 2 : table) + "\n%%EOF\n";
    return out;
}

// Broken twin against intact twin, whole processes alternating: wall time and peak resident memory.
void printTwinRows(const bench::Options& options) {
    const int runs = std::min(options.runs, 3);
    const struct {
        TwinKind kind;
        QString name;
        // Intact signatures the broken twin reads (the intact twin's one is).
        int brokenIntact;
    } kinds[] = {{TwinKind::smallObjects, QStringLiteral("small objects"), 1},
                 {TwinKind::streams, QStringLiteral("streams"), 1},
                 {TwinKind::midLineHeaders, QStringLiteral("headers mid-line in a stream"), 0}};
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir folder;
    for (const auto& kind : kinds) {
        for (const qint64 megabytes : {5, 50}) {
            const QString broken = folder.filePath(QStringLiteral("broken.pdf"));
            const QString intact = folder.filePath(QStringLiteral("intact.pdf"));
            qint64 size = 0;
            for (const bool isBroken : {true, false}) {
                QFile file(isBroken ? broken : intact);
                const QByteArray bytes = twin(kind.kind, megabytes * 1000 * 1000, isBroken);
                size = bytes.size();
                if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                    bench::fail(QStringLiteral("cannot write ") + file.fileName());
            }
            const bench::ChildPairs measured = bench::timeChildPair(
                std::min(options.warmups, 1), runs,
                {self, QStringLiteral("--analyse-file"), broken, QString::number(kind.brokenIntact)},
                {self, QStringLiteral("--analyse-file"), intact, QStringLiteral("1")});
            const QString name =
                QStringLiteral("chain broken against intact, %1 MB of %2").arg(megabytes).arg(kind.name);
            bench::Row time(QStringLiteral("PDF analysis"), name + QStringLiteral(": time, start to end"),
                            QStringLiteral("broken twin"), QStringLiteral("intact twin"), runs,
                            measured.times);
            time.goal = 2.0;
            bench::printInternalRow(time);
            const double fileMiB = double(size) / (1024.0 * 1024.0);
            bench::Row memory(QStringLiteral("PDF analysis"),
                              name + QStringLiteral(": peak resident memory, the file's size taken off the "
                                                    "broken twin's"),
                              QStringLiteral("broken twin"), QStringLiteral("intact twin"), runs,
                              measured.peaks);
            memory.unit = QStringLiteral("MiB");
            memory.ratio = (measured.peaks.ours.median - fileMiB) / measured.peaks.reference.median;
            memory.goal = 3.0;
            bench::printInternalRow(memory);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--analyse-file") == 0)
        return analyseFileAndExit(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();
    printProcessRows(options);
    printTwinRows(options);
    QTemporaryDir logs;
    bench::startProgramLogging(logs.path());
    ImmediateStatus status;
    standalone::SignatureService::instance().setCertificateStatusSourceForTests(&status);

    struct Case {
        QString name;
        QString file;
        int signatures;
        int runs;
    };
    // Each names its whole-process twin among the rows above (same file).
    const Case cases[] = {
        {QStringLiteral("20 signatures, 20 revisions"), QStringLiteral("twenty-signatures.pdf"), 20,
         options.runs},
        {QStringLiteral("100 pages, 1 signature"), QStringLiteral("hundred-pages-one-signature.pdf"), 1,
         options.runs},
        {QStringLiteral("100 signatures, 100 revisions"), QStringLiteral("hundred-signatures.pdf"), 100,
         std::min(options.runs, 10)},
        {QStringLiteral("200 signatures, 200 revisions"), QStringLiteral("two-hundred-signatures.pdf"), 200,
         std::min(options.runs, 10)},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = readAll(QStringLiteral(VELMORA_BENCH_INPUTS "/") + c.file);
        int intact = 0;
        int valid = 0;
        bench::Options caseOptions = options;
        caseOptions.runs = c.runs;
        caseOptions.warmups = std::min(options.warmups, c.runs < options.runs ? 1 : options.warmups);
        const bench::PairTimes times = bench::timePair(
            caseOptions, [&] { intact = analyse(bytes); }, [&] { valid = poppler(bytes); });
        if (intact != c.signatures || valid != c.signatures)
            bench::fail(QStringLiteral("%1: %2 intact, Poppler %3 valid, expected %4")
                            .arg(c.name)
                            .arg(intact)
                            .arg(valid)
                            .arg(c.signatures));
        bench::Row row(QStringLiteral("PDF analysis"),
                       c.name + QStringLiteral(", in this process (whole-process twin: ") + c.file +
                           QStringLiteral(", whole process)"),
                       QStringLiteral("analysis, FINE to file"), QStringLiteral("Poppler validate"), c.runs,
                       times);
        row.goalNote = QStringLiteral("information");
        bench::printRow(row);
    }
    standalone::SignatureService::instance().setCertificateStatusSourceForTests(nullptr);
    return 0;
}
