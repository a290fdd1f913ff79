// PDF viewer: open a document and show page 1, then jump to the middle page, on the 300-page fixture and
// a generated 1,000-page file. Both times are compared with pdftoppm drawing page 1 at 96 dpi from the
// same file (the viewer draws at 96 dpi too: zoom 96/72, one device pixel per view pixel); the viewer
// keeps the document open, pdftoppm opens it each time. Further rows: the engine calls of a jump against
// the pages it shows, the cache's peak against its bound, and the resident memory after the jumps against
// the memory before the first viewer.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "bench_support.h"
#include "helpers/widgets/pdf_viewer.h"

using namespace velmora;

namespace {

constexpr double kZoom96 = 96.0 / 72.0;

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) bench::fail("cannot read " + path);
    return file.readAll();
}

void run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) bench::fail(program + " failed");
}

// Paints the view (which asks for the visible drawings) and waits until they are drawn and shown.
void showDrawn(PdfViewer& viewer) {
    viewer.viewport()->repaint();
    while (viewer.pendingRenders() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    viewer.viewport()->repaint();
}

std::unique_ptr<PdfViewer> openAtPage1(const QByteArray& bytes) {
    PdfViewerParams params;
    params.callbacks.onReady = [](PdfViewerController& c) {
        c.setZoom(kZoom96, QPointF(c.centerPosition().x(), 0));
    };
    auto viewer = std::make_unique<PdfViewer>(bytes, params);
    viewer->resize(1000, 800);
    viewer->show();
    while (!viewer->isReady()) {
        if (viewer->hasFailed()) bench::fail("the viewer could not open the file");
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    showDrawn(*viewer);
    return viewer;
}

double residentMiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

bench::Stats one(double value) {
    return {value, value, value};
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options = bench::parseOptions(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::sendConsoleAway();
    QApplication app(argc, argv);
    const double residentBefore = residentMiB();
    QTemporaryDir dir;
    const QString pages300 = QStringLiteral(VELMORA_FIXTURES "/pdf/pages-300.pdf");
    const QString pages1000 = dir.filePath("pages-1000.pdf");
    run("qpdf", {"--empty", "--pages", pages300, pages300, pages300, pages300, "1-100", "--", pages1000});

    const QString reference = QStringLiteral("pdftoppm -f 1 -l 1 -r 96");
    const auto pdftoppm = [&](const QString& file) {
        return [&, file] {
            run("pdftoppm", {"-f", "1", "-l", "1", "-r", "96", "-png", file, dir.filePath("ref")});
        };
    };
    for (const QString& file : {pages300, pages1000}) {
        const QString name = QFileInfo(file).fileName();
        const QByteArray bytes = readAll(file);

        const bench::PairTimes open = bench::timePair(
            options, [&] { openAtPage1(bytes); }, pdftoppm(file));
        bench::printRow({"pdf_viewer", name + ": open, show page 1", "PdfViewer at 96 dpi", reference,
                         options.runs, open});

        // Each jump goes to a page not drawn yet: the middle page first, then pages two apart around it.
        auto viewer = openAtPage1(bytes);
        const int middle = (viewer->pageCount() + 1) / 2;
        int jump = 0;
        std::vector<double> calls, shown;
        const bench::PairTimes jumps = bench::timePair(
            options,
            [&] {
                const int page = middle + (jump % 2 ? 1 : -1) * 2 * ((jump + 1) / 2);
                ++jump;
                const quint64 before = PdfEngine::instance().callCount();
                viewer->goToPage(page);
                showDrawn(*viewer);
                calls.push_back(double(PdfEngine::instance().callCount() - before));
                int inView = 0;
                for (int p = std::max(1, page - 2); p <= std::min(viewer->pageCount(), page + 2); ++p)
                    if (viewer->pageRect(p).intersects(viewer->visibleRect())) ++inView;
                shown.push_back(inView);
            },
            pdftoppm(file));
        bench::printRow({"pdf_viewer", name + ": jump to the middle page", "PdfViewer at 96 dpi", reference,
                         options.runs, jumps});
        bench::Row callsRow("pdf_viewer", name + ": engine calls per jump", "drawings asked", "pages in view",
                            int(calls.size()), {bench::statsOf(calls), bench::statsOf(shown)});
        callsRow.unit = QStringLiteral("calls");
        bench::printRow(callsRow);
        bench::Row cacheRow(
            "pdf_viewer", name + ": drawn-image cache", "peak", "bound", 1,
            {one(viewer->cache().peakBytes() / 1048576.0), one(viewer->cache().bound() / 1048576.0)});
        cacheRow.unit = QStringLiteral("MiB");
        bench::printRow(cacheRow);
    }
    bench::Row memoryRow("pdf_viewer", "resident memory", "after the jumps", "before the first viewer", 1,
                         {one(residentMiB()), one(residentBefore)});
    memoryRow.unit = QStringLiteral("MiB");
    bench::printRow(memoryRow);
    return 0;
}
