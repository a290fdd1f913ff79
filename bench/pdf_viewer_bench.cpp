// PDF viewer: open a document and show page 1, then jump to the middle page, on the 300-page fixture, a
// generated 1,000-page file and a generated scan (10 pages, each one large JPEG image, 55 MB), in a
// 1000 x 800 view (one device pixel per view pixel). The opening is timed as the process interface opens
// a document, with its viewer settings, at zoom 1 (72 dpi), until page 1 is drawn and painted (the other
// pages' sizes are read after it), and again until the viewer is ready (input, jumps and overlays wait for
// every page's size); the jumps at 96 dpi (zoom 96/72) on the ready viewer. The reference is Poppler-Qt6
// in the same process drawing the same parts of the same pages at the same resolution: for the opening,
// it opens the document from the same bytes and draws what the view shows of page 1 (and, against "until
// ready", reads every page's size too); for a jump, it draws, in the document it keeps open (warm, like
// the viewer), what the view showed after the latest jump. Both draw in a few milliseconds: the ratios are
// information. Each row gives the longest pause of the window's loop while the viewer opens or jumps.
// When MuPDF's library is at hand (Debian's libmupdf-dev), each case has a second row with MuPDF drawing
// the same parts in the same way. Internal rows: the engine calls of a jump against the pages it shows,
// the cache's peak against its bound and the resident memory after the jumps against the memory before
// the first viewer.
#include <poppler-qt6.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#ifdef VELMORA_BENCH_MUPDF
#include <mupdf/fitz.h>
#endif

#include "bench_support.h"
#include "viewkit/pdf_viewer/pdf_viewer.h"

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

// Paints the view (which asks for the visible drawings) and waits, asleep, until they are drawn and shown.
void showDrawn(PdfViewer& viewer) {
    viewer.viewport()->repaint();
    bench::turnUntil([&] { return viewer.pendingRenders() == 0; }, "drawing the pages in view");
    viewer.viewport()->repaint();
}

// The process interface's viewer: its page margins and its own vertical scroll thumb in place of the
// scroll bar (the workspace has its own thumbs too).
PdfViewerParams processViewer() {
    PdfViewerParams params;
    params.pageMargin = 8;
    params.extraWidth = 100;
    params.boundaryMargin = QMarginsF(140, 0, 0, 0);
    params.verticalThumb = PdfScrollThumb{QSizeF(40, 25), 2, QColor(0x1E, 0x8B, 0x3C), true, {}};
    return params;
}

// Opens the document as the process interface does, at zoom 1, until page 1 is drawn and painted (the
// viewer may still be reading the other pages' sizes, and becomes ready after).
std::unique_ptr<PdfViewer> openShowingPage1(const QByteArray& bytes) {
    auto viewer = std::make_unique<PdfViewer>(bytes, processViewer());
    viewer->resize(1000, 800);
    viewer->show();
    bench::turnUntil(
        [&] {
            const QList<PdfImageKey> drawn = viewer->cache().keys();
            const bool page1 =
                std::any_of(drawn.begin(), drawn.end(), [](const PdfImageKey& k) { return k.page == 1; });
            return (page1 && viewer->pendingRenders() == 0) || viewer->hasFailed();
        },
        "drawing page 1");
    if (viewer->hasFailed()) bench::fail("the viewer could not open the file");
    viewer->viewport()->repaint();
    return viewer;
}

// Opens the document as openShowingPage1 does, until page 1 is drawn and painted and the viewer is
// ready (every page's size read).
std::unique_ptr<PdfViewer> openUntilReady(const QByteArray& bytes) {
    auto viewer = std::make_unique<PdfViewer>(bytes, processViewer());
    viewer->resize(1000, 800);
    viewer->show();
    bench::turnUntil(
        [&] {
            const QList<PdfImageKey> drawn = viewer->cache().keys();
            const bool page1 =
                std::any_of(drawn.begin(), drawn.end(), [](const PdfImageKey& k) { return k.page == 1; });
            return (page1 && viewer->pendingRenders() == 0 && viewer->isReady()) || viewer->hasFailed();
        },
        "opening the file until ready");
    if (viewer->hasFailed()) bench::fail("the viewer could not open the file");
    viewer->viewport()->repaint();
    return viewer;
}

// Opened and ready (every page's size known), zoomed to 96 dpi, page 1 drawn and shown.
std::unique_ptr<PdfViewer> openAtPage1(const QByteArray& bytes) {
    PdfViewerParams params;
    params.callbacks.onReady = [](PdfViewerController& c) {
        c.setZoom(kZoom96, QPointF(c.centerPosition().x(), 0));
    };
    auto viewer = std::make_unique<PdfViewer>(bytes, params);
    viewer->resize(1000, 800);
    viewer->show();
    bench::turnUntil([&] { return viewer->isReady() || viewer->hasFailed(); }, "opening the file");
    if (viewer->hasFailed()) bench::fail("the viewer could not open the file");
    showDrawn(*viewer);
    return viewer;
}

// What the view shows: each page in view with the part of it shown, in pixels at 96 dpi.
struct ShownPart {
    int page;
    QRect pixels;
};

// What the view shows at `zoom`: each page in view with the part of it shown, in pixels at that zoom.
// Read from the layout, which the viewer has before it is ready.
std::vector<ShownPart> shownParts(const PdfViewer& viewer, double zoom = kZoom96) {
    std::vector<ShownPart> parts;
    const QRectF visible = viewer.visibleRect();
    for (int p = 1; !viewer.pageRect(p).isNull() && viewer.pageRect(p).top() < visible.bottom(); ++p) {
        const QRectF page = viewer.pageRect(p);
        const QRectF part = page.intersected(visible);
        if (part.isEmpty()) continue;
        const QRectF inPage = part.translated(-page.topLeft());
        parts.push_back({p, QRectF(inPage.topLeft() * zoom, inPage.size() * zoom).toAlignedRect()});
    }
    return parts;
}

std::unique_ptr<Poppler::Document> popplerOpen(const QByteArray& bytes) {
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    if (!document) bench::fail("Poppler cannot open the file");
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    return document;
}

// Every page's size, as the viewer reads them to be ready.
void popplerSizes(const Poppler::Document& document) {
    for (int p = 0; p < document.numPages(); ++p) {
        const std::unique_ptr<Poppler::Page> page = document.page(p);
        if (!page || page->pageSizeF().isEmpty()) bench::fail("Poppler cannot read a page's size");
    }
}

void popplerDraw(const Poppler::Document& document, const std::vector<ShownPart>& parts, double dpi = 96) {
    for (const ShownPart& part : parts) {
        const std::unique_ptr<Poppler::Page> page = document.page(part.page - 1);
        if (!page || page->renderToImage(dpi, dpi, part.pixels.x(), part.pixels.y(), part.pixels.width(),
                                         part.pixels.height())
                         .isNull())
            bench::fail("Poppler cannot draw a page");
    }
}

#ifdef VELMORA_BENCH_MUPDF
// MuPDF with one context for the run; a document opened from the same bytes (kept while it is open).
class MuPdf {
public:
    MuPdf() : _ctx(fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT)) {
        if (!_ctx) bench::fail("MuPDF has no context");
        fz_register_document_handlers(_ctx);
    }
    ~MuPdf() { fz_drop_context(_ctx); }

    struct Document {
        fz_context* ctx = nullptr;
        QByteArray bytes;
        fz_stream* stream = nullptr;
        fz_document* document = nullptr;
        ~Document() {
            fz_drop_document(ctx, document);
            fz_drop_stream(ctx, stream);
        }
    };

    std::unique_ptr<Document> open(const QByteArray& bytes) const {
        auto document = std::make_unique<Document>();
        document->ctx = _ctx;
        document->bytes = bytes;
        fz_try(_ctx) {
            document->stream =
                fz_open_memory(_ctx, reinterpret_cast<const unsigned char*>(document->bytes.constData()),
                               size_t(document->bytes.size()));
            document->document = fz_open_document_with_stream(_ctx, "application/pdf", document->stream);
        }
        fz_catch(_ctx) {
            bench::fail("MuPDF cannot open the file");
        }
        return document;
    }

    // Draws the parts at that resolution on white, annotations and form fields included, as the viewer
    // does.
    void draw(const Document& document, const std::vector<ShownPart>& parts, float dpi = 96) const {
        const fz_matrix ctm = fz_scale(dpi / 72, dpi / 72);
        for (const ShownPart& part : parts) {
            fz_page* page = nullptr;
            fz_pixmap* pixmap = nullptr;
            fz_device* device = nullptr;
            fz_try(_ctx) {
                page = fz_load_page(_ctx, document.document, part.page - 1);
                const fz_irect box{part.pixels.x(), part.pixels.y(), part.pixels.x() + part.pixels.width(),
                                   part.pixels.y() + part.pixels.height()};
                pixmap = fz_new_pixmap_with_bbox(_ctx, fz_device_rgb(_ctx), box, nullptr, 1);
                fz_clear_pixmap_with_value(_ctx, pixmap, 255);
                device = fz_new_draw_device(_ctx, ctm, pixmap);
                fz_run_page(_ctx, page, device, fz_identity, nullptr);
                fz_close_device(_ctx, device);
            }
            fz_always(_ctx) {
                fz_drop_device(_ctx, device);
                fz_drop_pixmap(_ctx, pixmap);
                fz_drop_page(_ctx, page);
            }
            fz_catch(_ctx) {
                bench::fail("MuPDF cannot draw a page");
            }
        }
    }

private:
    fz_context* _ctx;
};
#endif

// A scan: `pages` pages of A4, each one JPEG image of `width` x `height` pixels (grey paper with noise, as
// a scanner gives, so that nothing compresses much), drawn over the whole page.
QByteArray scanPdf(int pages, int width, int height) {
    QByteArray pdf = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    std::vector<qsizetype> offsets(3 + 3 * pages, 0);
    const auto object = [&](int number, const QByteArray& body) {
        offsets[number] = pdf.size();
        pdf += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    QByteArray kids;
    for (int p = 0; p < pages; ++p) kids += QByteArray::number(3 + 3 * p) + " 0 R ";
    object(1, "<</Type/Catalog/Pages 2 0 R>>");
    object(2, "<</Type/Pages/Kids[" + kids + "]/Count " + QByteArray::number(pages) + ">>");
    for (int p = 0; p < pages; ++p) {
        QImage image(width, height, QImage::Format_Grayscale8);
        const QByteArray noise = bench::randomBytes(qsizetype(width) * height, 70 + p);
        for (int y = 0; y < height; ++y) {
            uchar* line = image.scanLine(y);
            for (int x = 0; x < width; ++x)
                line[x] = uchar(200 + (uchar(noise[qsizetype(y) * width + x]) % 56));
        }
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPG", 90)) bench::fail("cannot make the scan's JPEG");
        const int page = 3 + 3 * p;
        object(page, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Contents " +
                         QByteArray::number(page + 1) + " 0 R/Resources<</XObject<</Im1 " +
                         QByteArray::number(page + 2) + " 0 R>>>>>>");
        const QByteArray drawing = "q 595 0 0 842 0 0 cm /Im1 Do Q";
        object(page + 1,
               "<</Length " + QByteArray::number(drawing.size()) + ">>\nstream\n" + drawing + "\nendstream");
        object(page + 2, "<</Type/XObject/Subtype/Image/Width " + QByteArray::number(width) + "/Height " +
                             QByteArray::number(height) +
                             "/ColorSpace/DeviceGray/BitsPerComponent 8/Filter/DCTDecode/Length " +
                             QByteArray::number(jpeg.size()) + ">>\nstream\n" + jpeg + "\nendstream");
    }
    const qsizetype xrefAt = pdf.size();
    const int objects = 2 + 3 * pages;
    pdf += "xref\n0 " + QByteArray::number(objects + 1) + "\n0000000000 65535 f \n";
    for (int n = 1; n <= objects; ++n)
        pdf += QByteArray::number(offsets[n]).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<</Size " + QByteArray::number(objects + 1) + "/Root 1 0 R>>\nstartxref\n" +
           QByteArray::number(xrefAt) + "\n%%EOF\n";
    return pdf;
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
    QTemporaryDir dir;
    const QString pages300 = QStringLiteral(VELMORA_FIXTURES "/pdf/pages-300.pdf");
    const QString pages1000 = dir.filePath("pages-1000.pdf");
    run("qpdf", {"--empty", "--pages", pages300, pages300, pages300, pages300, "1-100", "--", pages1000});
    const QString scan = dir.filePath("scan-10-pages.pdf");
    {
        QFile file(scan);
        if (!file.open(QIODevice::WriteOnly) || file.write(scanPdf(10, 2976, 4209)) <= 0)
            bench::fail("cannot write the scan");
    }
    const double residentBefore = bench::residentMiB();

    const auto printMemoryRow = [&] {
        bench::Row memoryRow("pdf_viewer", "resident memory", "after the jumps", "before the first viewer", 1,
                             {one(bench::residentMiB()), one(residentBefore)});
        memoryRow.unit = QStringLiteral("MiB");
        bench::printInternalRow(memoryRow);
    };
    for (const QString& file : {pages300, pages1000, scan}) {
        if (file == scan) printMemoryRow();
        const QString name =
            QFileInfo(file).fileName() +
            (file == scan ? QStringLiteral(" (%1 MB)").arg(double(QFileInfo(file).size()) / 1e6, 0, 'f', 1)
                          : QString());
        const QByteArray bytes = readAll(file);

        // Opening: at zoom 1 (72 dpi), the zoom both interfaces show a document at first.
        const std::vector<ShownPart> page1 = shownParts(*openShowingPage1(bytes), 1);
        const bench::PairTimes open = bench::timePair(
            options, [&] { openShowingPage1(bytes); }, [&] { popplerDraw(*popplerOpen(bytes), page1, 72); });
        bench::Row openRow("pdf_viewer", name + ": open, show page 1", "PdfViewer at 72 dpi",
                           "Poppler-Qt6: open, draw the same part of page 1", options.runs, open);
        openRow.goalNote = QStringLiteral("information");
        bench::printRow(openRow);
        // Until ready: input, jumps and overlays wait for every page's size.
        const bench::PairTimes ready = bench::timePair(
            options, [&] { openUntilReady(bytes); },
            [&] {
                const auto document = popplerOpen(bytes);
                popplerDraw(*document, page1, 72);
                popplerSizes(*document);
            });
        bench::Row readyRow(
            "pdf_viewer", name + ": open until ready", "PdfViewer at 72 dpi, every page's size",
            "Poppler-Qt6: open, draw the same part of page 1, read every page's size", options.runs, ready);
        readyRow.goalNote = QStringLiteral("information");
        bench::printRow(readyRow);
#ifdef VELMORA_BENCH_MUPDF
        const MuPdf mupdf;
        const bench::PairTimes openMu = bench::timePair(
            options, [&] { openShowingPage1(bytes); }, [&] { mupdf.draw(*mupdf.open(bytes), page1, 72); });
        bench::printRow({"pdf_viewer", name + ": open, show page 1", "PdfViewer at 72 dpi",
                         "MuPDF: open, draw the same part of page 1", options.runs, openMu});
#endif

        // The scan has too few pages for the jumps: it is there for its opening.
        if (file == scan) continue;
        // Each jump goes to a page not drawn yet: the middle page first, then pages two apart around it.
        auto viewer = openAtPage1(bytes);
        std::vector<ShownPart> parts = shownParts(*viewer);
        const std::unique_ptr<Poppler::Document> warm = popplerOpen(bytes);
        popplerDraw(*warm, parts);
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
                parts = shownParts(*viewer);
            },
            [&] { popplerDraw(*warm, parts); });
        bench::Row jumpRow("pdf_viewer", name + ": jump to the middle page", "PdfViewer at 96 dpi",
                           "Poppler-Qt6, open document: draw the parts shown after the latest jump",
                           options.runs, jumps);
        jumpRow.goalNote = QStringLiteral("information");
        bench::printRow(jumpRow);
#ifdef VELMORA_BENCH_MUPDF
        {
            // The same jumps again, on, against MuPDF with its document kept open.
            const auto warmMu = mupdf.open(bytes);
            mupdf.draw(*warmMu, parts);
            const bench::PairTimes jumpsMu = bench::timePair(
                options,
                [&] {
                    const int page = middle + (jump % 2 ? 1 : -1) * 2 * ((jump + 1) / 2);
                    ++jump;
                    viewer->goToPage(page);
                    showDrawn(*viewer);
                    parts = shownParts(*viewer);
                },
                [&] { mupdf.draw(*warmMu, parts); });
            bench::printRow({"pdf_viewer", name + ": jump to the middle page", "PdfViewer at 96 dpi",
                             "MuPDF, open document: draw the parts shown after the latest jump", options.runs,
                             jumpsMu});
        }
#endif
        bench::Row callsRow("pdf_viewer", name + ": engine calls per jump", "drawings asked", "pages in view",
                            int(calls.size()), {bench::statsOf(calls), bench::statsOf(shown)});
        callsRow.unit = QStringLiteral("calls");
        bench::printInternalRow(callsRow);
        bench::Row cacheRow(
            "pdf_viewer", name + ": drawn-image cache", "peak", "bound", 1,
            {one(viewer->cache().peakBytes() / 1048576.0), one(viewer->cache().bound() / 1048576.0)});
        cacheRow.unit = QStringLiteral("MiB");
        bench::printInternalRow(cacheRow);
    }
    return 0;
}
