// Benchmark of what a case's documents cost: a case of 20 distinct PDF documents of 45 MiB each (30 pages,
// each page with an image of its own, 1.5 MiB of pixels, and a line of text) is downloaded from a platform
// server (each answer one document in Base64 inside its JSON), then prepared as the signing page prepares
// it (signature analysis, one viewer per document, the rendering wait). Each run is a fresh process of
// its own (this program started again as a client), so its peak is its own; the server runs on a thread
// of this process, to the client another process.
// Rows: the growth of the client's peak resident memory over its size before the case against the sum of
// the documents' sizes, for cases of 1, 10 and 20 documents (a ratio of 1 means the case held every
// document once, all at the same time; past the documents' memory budget they go to files); the seconds
// a download takes per document, from the call to the document in its place, against the goal of 0.25 s,
// with the longest pause of the window's loop while the case loads; and the preparing, with its longest
// pause.
// A last row loads the 20-document case with the disk of the temporary folder full after 120 MB (the
// file system's limits seam: writes past that room fail with "No space left on device"): the load must
// end with its code once a document past the budget cannot go to its file, its memory bounded.
// Run by scripts/bench (arguments "--runs N" (at most 3 clients are run per case), "--warmups N" (ignored)).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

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
#include "model/store/shared/store_service.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process/services/process_service.h"
#include "viewkit/pdf_viewer/pdf_viewer_widget_factory.h"

using namespace velmora;

namespace {

constexpr int kDocuments = 20;
constexpr int kPages = 30;
// Each page's image: 1024 x 512 RGB pixels, 1.5 MiB; 30 of them make the 45 MiB of a document.
constexpr int kImageWidth = 1024;
constexpr int kImageHeight = 512;
constexpr qsizetype kDocumentBytes = qsizetype(45) << 20;

// The id of document `index` of the case.
QByteArray documentId(int index) {
    return "d" + QByteArray::number(index + 10);
}

// Document `index`: a PDF of kPages pages, each page drawing an image of its own (noise: every document
// and page differs, and nothing compresses) and a line of text in a standard font.
QByteArray documentPdf(int index) {
    const int objects = 3 + 3 * kPages;
    QByteArray pdf;
    pdf.reserve(kDocumentBytes + 64 * 1024);
    pdf += "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    std::vector<qsizetype> offsets(objects + 1, 0);
    const auto object = [&](int number, const QByteArray& body) {
        offsets[number] = pdf.size();
        pdf += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    QByteArray kids;
    for (int p = 0; p < kPages; ++p) kids += QByteArray::number(4 + 3 * p) + " 0 R ";
    object(1, "<</Type/Catalog/Pages 2 0 R>>");
    object(2, "<</Type/Pages/Kids[" + kids + "]/Count " + QByteArray::number(kPages) + ">>");
    object(3, "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>");
    for (int p = 0; p < kPages; ++p) {
        const int page = 4 + 3 * p;
        object(page, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Contents " +
                         QByteArray::number(page + 1) + " 0 R/Resources<</Font<</F1 3 0 R>>/XObject<</Im1 " +
                         QByteArray::number(page + 2) + " 0 R>>>>>>");
        const QByteArray drawing = "q 500 0 0 250 47 450 cm /Im1 Do Q BT /F1 24 Tf 50 780 Td (Document " +
                                   QByteArray::number(index + 1) + ", page " + QByteArray::number(p + 1) +
                                   ") Tj ET";
        object(page + 1,
               "<</Length " + QByteArray::number(drawing.size()) + ">>\nstream\n" + drawing + "\nendstream");
        const QByteArray pixels =
            bench::randomBytes(qsizetype(kImageWidth) * kImageHeight * 3, 1000 * index + p);
        object(page + 2, "<</Type/XObject/Subtype/Image/Width " + QByteArray::number(kImageWidth) +
                             "/Height " + QByteArray::number(kImageHeight) +
                             "/ColorSpace/DeviceRGB/BitsPerComponent 8/Length " +
                             QByteArray::number(pixels.size()) + ">>\nstream\n" + pixels + "\nendstream");
    }
    const qsizetype xrefAt = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects + 1) + "\n0000000000 65535 f \n";
    for (int n = 1; n <= objects; ++n)
        pdf += QByteArray::number(offsets[n]).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<</Size " + QByteArray::number(objects + 1) + "/Root 1 0 R>>\nstartxref\n" +
           QByteArray::number(xrefAt) + "\n%%EOF\n";
    return pdf;
}

// What one client measured.
struct ClientRun {
    double peakGrowthMiB = 0;
    double loadSeconds = 0;  // the whole download of the case, each document to its place
    double loadPauseMs = 0;  // the longest pause of the loop meanwhile, CPU time of the window's thread
    double loadPauseWallMs = 0;
    double prepareMs = 0;  // preparing the documents
    double preparePauseMs = 0;
    double preparePauseWallMs = 0;
};

// The start both client processes share, once their application is made: the program's stores, the
// platform at `port`, a case of the first `documentCount` documents, and the peak restarted from the
// present size (writing 5 to clear_refs); the resident size then, none where the peak cannot restart.
std::optional<qint64> startClient(char** argv, quint16 port, int documentCount) {
    bench::parseOptions(1, argv);
    PdfViewerFactory::install(std::make_shared<PdfViewerWidgetFactory>());
    shared::StoreService::instance().init();
    process::StoreService::instance().init();
    TemporariesJournal::instance().start(shared::StoreService::instance().sandboxTemporaries());
    AppEngine::setRevisionForTests(QStringLiteral("1.0.0.1"));
    calvixHost = QStringLiteral("http://127.0.0.1:%1").arg(port);

    calvix::Json documents = calvix::Json::array();
    for (int i = 0; i < documentCount; ++i) {
        const std::string id = documentId(i).toStdString();
        documents.push_back({{"clientId", id}, {"documentId", id}, {"name", id + ".pdf"}, {"order", id}});
    }
    process::SignerBean::instance().processBean().loaded(
        CalvixCase::fromJson({{"caseUuid", "case-memory"}, {"documents", documents}}));

    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) return std::nullopt;
    clear.close();
    return bench::memoryField("VmRSS:");
}

// The client process: the program's start of its stores, a case of the first `documents` documents
// downloaded and prepared, then "PEAK <peak growth in bytes> <documents in the stack> <load ns> <load
// pause ms> <prepare ns> <prepare pause ms>" on the standard output.
int runClient(int argc, char** argv, quint16 port, int documentCount) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QApplication application(argc, argv);
    const std::optional<qint64> started = startClient(argv, port, documentCount);
    if (!started) return 3;
    const qint64 before = *started;

    bench::resetProcessStack();
    int count = -1;
    bool downloaded = false;
    bench::PauseWatch loadPauses;
    QElapsedTimer clock;
    loadPauses.start();
    clock.start();
    launch(
        [](int* n, bool* flag) -> QCoro::Task<> {
            auto call = process::ProcessService::instance().getDocuments();
            *n = co_await std::move(call);
            *flag = true;
        }(&count, &downloaded),
        Logger(QStringLiteral("bench")));
    bench::turnUntil([&] { return downloaded; }, QStringLiteral("case downloaded"));
    const qint64 loadNs = clock.nsecsElapsed();
    loadPauses.stop();
    if (count != documentCount) return 2;
    bool prepared = false;
    bench::PauseWatch preparePauses;
    preparePauses.start();
    clock.restart();
    bench::prepareProcessDocuments(&prepared);
    bench::turnUntil([&] { return prepared; }, QStringLiteral("documents prepared"));
    const qint64 prepareNs = clock.nsecsElapsed();
    preparePauses.stop();
    std::printf("\nPEAK %lld %d %lld %.3f %.3f %lld %.3f %.3f\n",
                static_cast<long long>(bench::memoryField("VmHWM:") - before),
                process::StackService::instance().numActiveDoc() - 1, static_cast<long long>(loadNs),
                loadPauses.longestMs(), loadPauses.longestWallMs(), static_cast<long long>(prepareNs),
                preparePauses.longestMs(), preparePauses.longestWallMs());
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
    if (spaceLeft >= 0) platform::setFileSystemLimitsForTests({.spaceLeft = spaceLeft});
    const std::optional<qint64> started = startClient(argv, port, kDocuments);
    if (!started) return 3;
    const qint64 before = *started;

    bench::resetProcessStack();
    QString outcome;
    launch(
        [](QString* result) -> QCoro::Task<> {
            try {
                auto call = process::ProcessService::instance().getDocuments();
                co_await std::move(call);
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

// One client run over the first `documents` documents of the case.
ClientRun runOneClient(quint16 port, int documents) {
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--client"), QString::number(port), QString::number(documents)});
    if (!child.waitForFinished(bench::options().limitMs(600000)) || child.exitCode() != 0)
        bench::fail(QStringLiteral("the client did not prepare the case (status %1): %2")
                        .arg(child.exitCode())
                        .arg(QString::fromLocal8Bit(child.readAllStandardError().right(2000))));
    const QByteArray out = child.readAllStandardOutput();
    const QList<QByteArray> fields = out.mid(out.lastIndexOf("\nPEAK ") + 6).trimmed().split(' ');
    if (!out.contains("\nPEAK ") || fields.size() != 8 || fields[1].toInt() != documents)
        bench::fail(QStringLiteral("the client printed no figures"));
    return {fields[0].toDouble() / 1048576.0,
            fields[2].toDouble() / 1e9,
            fields[3].toDouble(),
            fields[4].toDouble(),
            fields[5].toDouble() / 1e6,
            fields[6].toDouble(),
            fields[7].toDouble()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--client") == 0)
        return runClient(argc, argv, quint16(QByteArray(argv[2]).toUInt()), QByteArray(argv[3]).toInt());
    if (argc >= 4 && std::strcmp(argv[1], "--client-full") == 0)
        return runFullClient(argc, argv, quint16(QByteArray(argv[2]).toUInt()),
                             QByteArray(argv[3]).toLongLong());
    QCoreApplication application(argc, argv);
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();

    // Every document's answer, made once; the server picks it by the id in the request's path.
    QHash<QByteArray, QByteArray> answers;
    qsizetype documentBytes = 0;
    for (int i = 0; i < kDocuments; ++i) {
        const QByteArray pdf = documentPdf(i);
        documentBytes = pdf.size();
        QByteArray body = R"({"success":true,"document":{"contentB64":")" + pdf.toBase64() + R"("}})";
        answers.insert(documentId(i),
                       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }
    QThread serverThread;
    const quint16 port = bench::startAnswerServer(
        [&answers](const QByteArray& request) {
            const qsizetype at = request.indexOf("/document/") + 10;
            return answers.value(request.mid(at, request.indexOf('/', at) - at),
                                 "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        },
        serverThread);
    if (port == 0) bench::fail(QStringLiteral("the document server does not listen"));

    const int runs = std::max(1, std::min(options.runs, 3));
    const QString what = QStringLiteral("distinct PDF documents of %1 MiB (%2 pages, an image each)")
                             .arg(double(documentBytes) / 1048576.0, 0, 'f', 0)
                             .arg(kPages);
    for (const int documents : {kDocuments, 10, 1}) {
        std::vector<double> peaks, sums, perDocument, goal, prepare, load;
        double loadPause = 0, loadPauseWall = 0;
        double preparePause = 0, preparePauseWall = 0;
        for (int i = 0; i < runs; ++i) {
            const ClientRun run = runOneClient(port, documents);
            peaks.push_back(run.peakGrowthMiB);
            sums.push_back(double(documents) * double(documentBytes) / 1048576.0);
            perDocument.push_back(run.loadSeconds / documents);
            goal.push_back(0.25);
            prepare.push_back(run.prepareMs);
            load.push_back(run.loadSeconds * 1000);
            loadPause = std::max(loadPause, run.loadPauseMs);
            loadPauseWall = std::max(loadPauseWall, run.loadPauseWallMs);
            preparePause = std::max(preparePause, run.preparePauseMs);
            preparePauseWall = std::max(preparePauseWall, run.preparePauseWallMs);
        }
        const QString caseName = QStringLiteral("%1 %2").arg(documents).arg(what);
        bench::Row row(QStringLiteral("case memory"), caseName + QStringLiteral(": peak memory growth"),
                       QStringLiteral("download, analysis, viewers"),
                       QStringLiteral("sum of the documents' sizes"), runs,
                       {bench::statsOf(peaks), bench::statsOf(sums)});
        row.unit = QStringLiteral("MiB");
        if (documents != kDocuments) row.goalNote = QStringLiteral("information");
        bench::printInternalRow(row);
        if (documents != kDocuments) continue;
        bench::Row speed(QStringLiteral("case load"), caseName + QStringLiteral(": seconds per document"),
                         QStringLiteral("download, decoding, the document in its place"),
                         QStringLiteral("the goal: 0.25 s per document"), runs,
                         {bench::statsOf(perDocument), bench::statsOf(goal), loadPause, loadPauseWall});
        speed.unit = QStringLiteral("s");
        speed.goal = 1.0;
        bench::printInternalRow(speed);
        bench::Row preparing(QStringLiteral("case load"), caseName + QStringLiteral(": preparing"),
                             QStringLiteral("analysis, viewers, the rendering wait"),
                             QStringLiteral("the case's download"), runs,
                             {bench::statsOf(prepare), bench::statsOf(load), preparePause, preparePauseWall});
        preparing.goalNote = QStringLiteral("information");
        bench::printInternalRow(preparing);
    }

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
        fullSums.push_back(double(kDocuments) * double(documentBytes) / 1048576.0);
    }
    bench::Row full(QStringLiteral("case memory"),
                    QStringLiteral("%1 %2, spill folder full after 120 MB: peak memory growth until the load "
                                   "ends (A.DOCUMENT.DISK)")
                        .arg(kDocuments)
                        .arg(what),
                    QStringLiteral("download until the disk is full"),
                    QStringLiteral("sum of the documents' sizes"), runs,
                    {bench::statsOf(fullPeaks), bench::statsOf(fullSums)});
    full.unit = QStringLiteral("MiB");
    bench::printInternalRow(full);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
