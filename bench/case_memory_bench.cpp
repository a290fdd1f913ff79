// Benchmark of what a case's documents cost in memory: a case of 20 PDF documents of 45 MiB each is
// downloaded from a platform server (each answer the document in Base64 inside its JSON), then prepared as
// the signing page prepares it (signature analysis, one viewer per document, the rendering wait). Each run
// is a fresh process of its own (this program started again as a client), so its peak is its own; the
// server runs on a thread of this process, to the client another process. The row sets the growth of
// the client's peak resident memory over its size before the case against the sum of the documents' sizes:
// a ratio of 1 means the case held every document once, all at the same time.
// A second row loads the same case with the disk of the temporary folder full after 120 MB (the file
// system's limits seam: writes past that room fail with "No space left on device"): the load must end
// with its code once a document past the budget cannot go to its file, its memory bounded.
// Run by scripts/bench (arguments "--runs N" (at most 3 clients are run), "--warmups N" (ignored)).
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstring>

#include "answer_server.h"
#include "bench_support.h"
#include "clients/process_platform/calvix_client.h"
#include "clients/process_platform/calvix_config.h"
#include "clients/process_platform/client_environment.h"
#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/bloc/launch.h"
#include "core/platform/file_system.h"
#include "core/storage/temporaries_journal.h"
#include "model/process_platform/calvix_case.h"
#include "model/process_platform/calvix_exception.h"
#include "model/process_platform/calvix_json.h"
#include "model/signer/process/signer_bean.h"
#include "model/store/process/store_service.h"
#include "model/store/standalone/store_service.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process/services/process_service.h"
#include "viewkit/pdf_viewer/pdf_viewer_widget_factory.h"

using namespace velmora;

namespace {

constexpr int kDocuments = 20;
constexpr qsizetype kDocumentBytes = qsizetype(45) << 20;

// A one-page PDF of exactly `size` bytes: the rest is an unreferenced stream of random bytes.
QByteArray pdfOfSize(qsizetype size) {
    QByteArray head = "%PDF-1.7\n";
    QList<qsizetype> offsets;
    const auto object = [&](const QByteArray& body) {
        offsets << head.size();
        head += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<</Type/Catalog/Pages 2 0 R>>");
    object("<</Type/Pages/Kids[3 0 R]/Count 1>>");
    object("<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Contents 4 0 R>>");
    const QByteArray drawing = "0 0 1 rg 100 600 200 100 re f";
    object("<</Length " + QByteArray::number(drawing.size()) + ">>\nstream\n" + drawing + "\nendstream");
    const auto tailFor = [&](qsizetype fillerAt) {
        QByteArray tail = "xref\n0 6\n0000000000 65535 f \n";
        for (qsizetype at : offsets) tail += QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
        tail += QByteArray::number(fillerAt).rightJustified(10, '0') + " 00000 n \n";
        return tail;
    };
    const qsizetype fillerAt = head.size();
    // The filler's length is chosen so that the whole file has the asked size.
    const QByteArray trailerProbe =
        tailFor(fillerAt) + "trailer\n<</Size 6/Root 1 0 R>>\nstartxref\n0000000000\n%%EOF\n";
    const QByteArray fillerHeadProbe = "5 0 obj\n<</Length 0000000000>>\nstream\n";
    const QByteArray fillerTail = "\nendstream\nendobj\n";
    const qsizetype fillerBytes =
        size - head.size() - fillerHeadProbe.size() - fillerTail.size() - trailerProbe.size();
    QByteArray pdf = head;
    pdf += "5 0 obj\n<</Length " + QByteArray::number(fillerBytes).rightJustified(10, '0') + ">>\nstream\n";
    pdf += bench::randomBytes(fillerBytes, 11);
    pdf += fillerTail;
    const qsizetype xrefAt = pdf.size();
    pdf += tailFor(fillerAt) + "trailer\n<</Size 6/Root 1 0 R>>\nstartxref\n" +
           QByteArray::number(xrefAt).rightJustified(10, '0') + "\n%%EOF\n";
    if (pdf.size() != size) bench::fail(QStringLiteral("the PDF is not of the asked size"));
    return pdf;
}

// The client process: the program's start of its stores, the case downloaded and prepared, then "<peak
// growth in bytes> <documents in the stack>" on the standard output.
int runClient(int argc, char** argv, quint16 port) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QApplication application(argc, argv);
    bench::parseOptions(1, argv);
    PdfViewerFactory::install(std::make_shared<PdfViewerWidgetFactory>());
    standalone::StoreService::instance().init();
    process::StoreService::instance().init();
    TemporariesJournal::instance().start(standalone::StoreService::instance().sandboxTemporaries());
    AppEngine::setRevisionForTests(QStringLiteral("1.0.0.1"));
    calvixHost = QStringLiteral("http://127.0.0.1:%1").arg(port);

    calvix::Json documents = calvix::Json::array();
    for (int i = 0; i < kDocuments; ++i) {
        const std::string id = "d" + std::to_string(i + 10);
        documents.push_back({{"clientId", id}, {"documentId", id}, {"name", id + ".pdf"}, {"order", id}});
    }
    process::SignerBean::instance().processBean().loaded(
        CalvixCase::fromJson({{"caseUuid", "case-memory"}, {"documents", documents}}));

    // Writing 5 to clear_refs restarts the peak from the present size.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) return 3;
    clear.close();
    const qint64 before = bench::memoryField("VmRSS:");

    bench::resetProcessStack();
    int count = -1;
    bool downloaded = false;
    launch(
        [](int* n, bool* flag) -> QCoro::Task<> {
            *n = co_await process::ProcessService::instance().getDocuments();
            *flag = true;
        }(&count, &downloaded),
        Logger(QStringLiteral("bench")));
    bench::turnUntil([&] { return downloaded; }, QStringLiteral("case downloaded"));
    if (count != kDocuments) return 2;
    bool prepared = false;
    bench::prepareProcessDocuments(&prepared);
    bench::turnUntil([&] { return prepared; }, QStringLiteral("documents prepared"));
    std::printf("\nPEAK %lld %d\n", static_cast<long long>(bench::memoryField("VmHWM:") - before),
                process::StackService::instance().numActiveDoc() - 1);
    std::fflush(stdout);
    TemporariesJournal::instance().finish();
    return 0;
}

// The client of the full-disk row: as runClient, with `spaceLeft` bytes of room for the temporary files
// (-1: the disk as it is, for a run on a small file system mounted there); prints "FULL <peak growth in
// bytes> <code of the failure, or OK>".
int runFullClient(int argc, char** argv, quint16 port, qint64 spaceLeft) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("VELMORA_BENCH_HOME"))
        qputenv("HOME", QFile::encodeName(home.path()));
    else
        qputenv("HOME", qgetenv("VELMORA_BENCH_HOME"));
    QApplication application(argc, argv);
    bench::parseOptions(1, argv);
    PdfViewerFactory::install(std::make_shared<PdfViewerWidgetFactory>());
    standalone::StoreService::instance().init();
    process::StoreService::instance().init();
    TemporariesJournal::instance().start(standalone::StoreService::instance().sandboxTemporaries());
    AppEngine::setRevisionForTests(QStringLiteral("1.0.0.1"));
    calvixHost = QStringLiteral("http://127.0.0.1:%1").arg(port);
    if (spaceLeft >= 0) platform::setFileSystemLimitsForTests({.spaceLeft = spaceLeft});

    calvix::Json documents = calvix::Json::array();
    for (int i = 0; i < kDocuments; ++i) {
        const std::string id = "d" + std::to_string(i + 10);
        documents.push_back({{"clientId", id}, {"documentId", id}, {"name", id + ".pdf"}, {"order", id}});
    }
    process::SignerBean::instance().processBean().loaded(
        CalvixCase::fromJson({{"caseUuid", "case-memory"}, {"documents", documents}}));
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) return 3;
    clear.close();
    const qint64 before = bench::memoryField("VmRSS:");

    bench::resetProcessStack();
    QString outcome;
    launch(
        [](QString* result) -> QCoro::Task<> {
            try {
                co_await process::ProcessService::instance().getDocuments();
                *result = QStringLiteral("OK");
            } catch (const CalvixException& e) {
                *result = e.code();
            }
        }(&outcome),
        Logger(QStringLiteral("bench")));
    bench::turnUntil([&] { return !outcome.isEmpty(); }, QStringLiteral("case load ended"));
    std::printf("\nFULL %lld %s\n", static_cast<long long>(bench::memoryField("VmHWM:") - before),
                outcome.toUtf8().constData());
    std::fflush(stdout);
    TemporariesJournal::instance().finish();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--client") == 0)
        return runClient(argc, argv, quint16(QByteArray(argv[2]).toUInt()));
    if (argc >= 4 && std::strcmp(argv[1], "--client-full") == 0)
        return runFullClient(argc, argv, quint16(QByteArray(argv[2]).toUInt()),
                             QByteArray(argv[3]).toLongLong());
    QCoreApplication application(argc, argv);
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();

    const QByteArray pdf = pdfOfSize(kDocumentBytes);
    QByteArray body = R"({"success":true,"document":{"contentB64":")" + pdf.toBase64() + R"("}})";
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    body.clear();
    QThread serverThread;
    const quint16 port = bench::startAnswerServer(answer, serverThread);
    if (port == 0) bench::fail(QStringLiteral("the document server does not listen"));

    const double sumMiB = double(kDocuments) * double(kDocumentBytes) / 1048576.0;
    std::vector<double> peaks, sums;
    const int runs = std::max(1, std::min(options.runs, 3));
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--client"), QString::number(port)});
        if (!child.waitForFinished(bench::options().limitMs(600000)) || child.exitCode() != 0)
            bench::fail(QStringLiteral("the client did not prepare the case (status %1): %2")
                            .arg(child.exitCode())
                            .arg(QString::fromLocal8Bit(child.readAllStandardError().right(2000))));
        const QByteArray out = child.readAllStandardOutput();
        const QList<QByteArray> fields = out.mid(out.lastIndexOf("\nPEAK ") + 6).trimmed().split(' ');
        if (!out.contains("\nPEAK ") || fields.size() != 2 || fields[1].toInt() != kDocuments)
            bench::fail(QStringLiteral("the client printed no figures"));
        peaks.push_back(fields[0].toDouble() / 1048576.0);
        sums.push_back(sumMiB);
    }
    bench::Row row(
        QStringLiteral("case memory"), QStringLiteral("20 PDF documents of 45 MiB: peak memory growth"),
        QStringLiteral("download, analysis, viewers"), QStringLiteral("sum of the documents' sizes"), runs,
        {bench::statsOf(peaks), bench::statsOf(sums)});
    row.unit = QStringLiteral("MiB");
    bench::printInternalRow(row);

    // The same case with 120 MB left for the temporary files: the load ends with A.DOCUMENT.DISK.
    std::vector<double> fullPeaks, fullSums;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--client-full"), QString::number(port), QString::number(120'000'000)});
        if (!child.waitForFinished(bench::options().limitMs(600000)) || child.exitCode() != 0)
            bench::fail(QStringLiteral("the full-disk client did not end (status %1): %2")
                            .arg(child.exitCode())
                            .arg(QString::fromLocal8Bit(child.readAllStandardError().right(2000))));
        const QByteArray out = child.readAllStandardOutput();
        const QList<QByteArray> fields = out.mid(out.lastIndexOf("\nFULL ") + 6).trimmed().split(' ');
        if (!out.contains("\nFULL ") || fields.size() != 2)
            bench::fail(QStringLiteral("the full-disk client printed no figures"));
        if (fields[1] != "A.DOCUMENT.DISK")
            bench::fail(QStringLiteral("the full-disk load ended with %1, not A.DOCUMENT.DISK")
                            .arg(QString::fromLatin1(fields[1])));
        fullPeaks.push_back(fields[0].toDouble() / 1048576.0);
        fullSums.push_back(sumMiB);
    }
    bench::Row full(QStringLiteral("case memory"),
                    QStringLiteral("20 PDF documents of 45 MiB, spill folder full after 120 MB: peak memory "
                                   "growth until the load ends (A.DOCUMENT.DISK)"),
                    QStringLiteral("download until the disk is full"),
                    QStringLiteral("sum of the documents' sizes"), runs,
                    {bench::statsOf(fullPeaks), bench::statsOf(fullSums)});
    full.unit = QStringLiteral("MiB");
    bench::printInternalRow(full);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
