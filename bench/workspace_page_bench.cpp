// The workspace page. Progress states: 1,000 signing-progress states applied to a page with four documents
// open, the time per state against building the page once, in the same run, and the widgets made while the
// states are applied (none should be); both internal (no outside reference). Thumbnails: the thumbnails tab
// of the 300-page fixture opened until its first visible thumbnails are drawn, against Poppler-Qt6 drawing
// the same pages at the same size from the same file, the document kept open; and the pages asked of the
// viewer against the thumbnails in view (internal). Toolbar: a state that enables or disables every entry
// applied to the toolbar, against building the toolbar once (internal). Many signatures: a PDF of 300 (and of
// 1,000) signatures opened through the toolbar's upload until its signatures are listed in the side bar and
// laid over its page, with the window loop's longest pause meanwhile, against the analysis of the same file
// without a workspace; then a one-page PDF opened beside it, against the same PDF opened into an empty
// workspace; and the toolbar buttons made while the PDF opens, against the toolbar's own (all internal).
// The same opening with the guided tour showing over the page, and then a second of the tour over the listed
// signatures: the longest hold of the window's thread, and its CPU time in that second against a second of
// the same page with the tour closed; and the CPU of a whole repaint of the window over the signatures, the
// tour showing, against the same repaint of the window holding a one-page PDF.
#include <poppler-qt6.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>

#include "bench_support.h"
#include "core/storage/file_dialogs.h"
#include "signing/standalone/signature_service.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/documents/fields_service.h"
#include "standalone/documents/multidoc_service.h"
#include "standalone/documents/workspace_seams.h"
#include "standalone/events/dash_events.h"
#include "standalone/menus/top_menu.h"
#include "standalone/workspace_controller/omni_bloc.h"
#include "standalone_screens/shared_views/widget_vari.h"
#include "viewkit/pdf_viewer/pdf_viewer_widget_factory.h"
#include "workspace_screens/fields/signing_field.h"
#include "workspace_screens/page/omni_header.h"
#include "workspace_screens/page/omni_page.h"
#include "workspace_screens/page/omni_side_bars.h"
#include "workspace_screens/page/tabs_component.h"
#include "workspace_screens/tour/omni_tour.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

constexpr int kStates = 1000;

// Counts the widgets made while it is on: every widget added to a parent.
class WidgetCounter : public QObject {
public:
    int made = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType())
            ++made;
        return false;
    }
};

// Counts the toolbar buttons made while it is on: every one added to a parent.
class EntriesMade : public QObject {
public:
    int made = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded &&
            qobject_cast<TopEntryButton*>(static_cast<QChildEvent*>(event)->child()))
            ++made;
        return false;
    }
};

void settle(int turns = 5) {
    for (int i = 0; i < turns; ++i) QCoreApplication::processEvents();
}

void openDocuments(const QStringList& paths) {
    DocumentsStack& stack = DocumentsStack::instance();
    for (const QString& path : paths)
        if (!QCoro::waitFor(stack.addFile(PickedFile::read(path)))) bench::fail("cannot open " + path);
    QCoro::waitFor(MultidocService::instance().createPdfHandles());
    bench::turnUntil([&] { return stack.numToRenderDoc() == 0; }, "documents drawn");
    TopMenus::instance().reset();
}

// A page in its own window, its start (the placeholder alone) done.
std::unique_ptr<QWidget> pageWindow(OmniPage** page) {
    auto window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    *page = new OmniPage(window.get());
    (*page)->setGeometry(window->rect());
    window->show();
    bench::turnUntil([] { return DocumentsStack::instance().numDoc() == 1; }, "the placeholder");
    settle();
    return window;
}

bench::Stats one(double value) {
    return {value, value, value};
}

// Every certificate is good at once: the status answers are not what is measured.
class ImmediateStatus final : public CertificateStatusSource<CertChain> {
public:
    QCoro::Task<Answer> verifyCertificate(QString) override {
        Answer answer;
        answer.success = true;
        co_return answer;
    }
};

// The open-file dialog answers with the next paths given.
class PickedFiles final : public FileDialogs {
public:
    QStringList next;
    QCoro::Task<std::optional<QString>> saveFile(QString, QString, QString) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> chooseFolder(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QStringList>> openFiles(QString, QString) override {
        co_return std::exchange(next, {});
    }
    QCoro::Task<std::optional<QString>> openImage(QString) override { co_return std::nullopt; }
};

// The found signatures listed in the bar's fields tab, and the signature controls laid over the pages.
int listedSignatures(QWidget* bar) {
    return bar ? int(bar->findChildren<SignedItem*>().size()) : 0;
}
int signaturesOnPages(OmniPage* page) {
    int count = 0;
    for (SigningField* control : page->findChildren<SigningField*>())
        count += control->fieldState().type == MySignState::signed_;
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();
    QTemporaryDir logs;
    bench::startProgramLogging(logs.path());
    PdfViewerFactory::install(std::make_shared<PdfViewerWidgetFactory>());
    SigningFieldFactory controls;
    WorkspaceSeams::setFieldControlFactory(&controls);
    const QString minimal = QStringLiteral(VELMORA_FIXTURES "/pdf/minimal-1.4-classic-xref.pdf");
    const QString pages300 = QStringLiteral(VELMORA_FIXTURES "/pdf/pages-300.pdf");

    // ----- progress states against building the page
    {
        OmniPage* page = nullptr;
        std::unique_ptr<QWidget> window;
        std::vector<double> builds;
        for (int run = 0; run < options.warmups + options.runs; ++run) {
            window.reset();
            settle();
            QElapsedTimer timer;
            timer.start();
            window = pageWindow(&page);
            if (run >= options.warmups) builds.push_back(timer.nsecsElapsed() / 1e6);
        }
        openDocuments({minimal, minimal, minimal, minimal});
        page->arrange();
        settle();
        const auto bloc = page->bloc();
        bloc->add<ProcessingEvent>(SignProgressStatusType::processing);  // the first one builds the panel
        settle();
        WidgetCounter counter;
        application.installEventFilter(&counter);
        std::vector<double> perState;
        bench::PauseWatch pauses;
        for (int run = 0; run < options.runs; ++run) {
            pauses.start();
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < kStates / options.runs + 1; ++i) {
                bloc->add<ProcessingEvent>(SignProgressStatusType::processing);
                QCoreApplication::processEvents();
            }
            perState.push_back(timer.nsecsElapsed() / 1e6 / (kStates / options.runs + 1));
            pauses.stop();
        }
        application.removeEventFilter(&counter);
        bench::printInternalRow(
            {"workspace_page", "progress state, four documents open", "one state applied",
             "building the page once", options.runs,
             bench::withPauses(bench::statsOf(perState), bench::statsOf(builds), pauses)});
        bench::Row made("workspace_page", "widgets made while progress states are applied", "widgets",
                        "widgets of the page", 1,
                        {one(counter.made), one(page->findChildren<QWidget*>().size())});
        made.unit = QStringLiteral("widgets");
        made.noRatio = true;
        bench::printInternalRow(made);
        window.reset();
        settle();
    }

    // ----- the toolbar following a state that enables or disables its entries, against building it once
    {
        OmniPage* page = nullptr;
        std::unique_ptr<QWidget> window = pageWindow(&page);
        openDocuments({minimal});
        page->arrange();
        settle();
        auto* bar = qobject_cast<OmniTopBar*>(page->layer(OmniLayer::topBar));
        if (!bar) bench::fail("no toolbar");
        TopMenus& top = TopMenus::instance();
        bool enabled = true;
        // Every entry enabled, then every one disabled: what a document that opens or a run that ends
        // changes, each applied as a new state would.
        const auto flip = [&] {
            enabled = !enabled;
            top.reset();
            for (const auto& entry : top.lefts + top.centers + top.rights) entry->enabled = enabled;
            bar->applyState();
            QCoreApplication::processEvents();
        };
        const QRect place = bar->geometry();
        const auto build = [&] {
            auto made = std::make_unique<OmniTopBar>(page->bloc(), page);
            made->setGeometry(place);
            made->show();
            QCoreApplication::processEvents();
        };
        const bench::PairTimes times = bench::timePair(options, flip, build);
        bench::printInternalRow({"workspace_page", "toolbar: its entries enabled or disabled by a new state",
                                 "the state applied to the toolbar", "building the toolbar once",
                                 options.runs, times});
        top.reset();
        window.reset();
        settle();
    }

    // ----- thumbnails of a 300-page document against Poppler-Qt6 drawing the same pages at the same size
    {
        OmniPage* page = nullptr;
        std::unique_ptr<QWidget> window = pageWindow(&page);
        openDocuments({pages300});
        page->arrange();
        settle();
        auto* bar = qobject_cast<OmniSideBar*>(page->layer(OmniLayer::rightBar));
        if (!bar || !bar->tabBar()) bench::fail("no right bar");
        int asked = -1, inView = 0, height = 800;
        // The pages in view at the first opening and the size each is shown at.
        std::vector<std::pair<int, QSize>> shown;
        const auto openThumbnails = [&] {
            // A new thumbnails tab (the bar built again), its section opened, until the thumbnails in view
            // are drawn: each run asks the viewer again (its cache may answer).
            height = height == 800 ? 801 : 800;
            bar->setWindowHeight(height);
            bar->tabBar()->setCurrentIndex(0);
            settle(2);
            const int before = PageThumb::requestsMade();
            bar->tabBar()->setCurrentIndex(1);
            QWidget* tab = bar->currentPage();
            auto* toggle = tab ? tab->findChild<QToolButton*>(QStringLiteral("sectionToggle")) : nullptr;
            if (!toggle) bench::fail("no thumbnail section");
            toggle->click();
            QList<PageThumb*> visible;
            bench::turnUntil(
                [&] {
                    visible.clear();
                    for (PageThumb* thumb : tab->findChildren<PageThumb*>())
                        if (thumb->isVisible() && !thumb->visibleRegion().isEmpty()) visible << thumb;
                    return !visible.isEmpty() && std::all_of(visible.begin(), visible.end(),
                                                             [](PageThumb* t) { return t->hasImage(); });
                },
                "thumbnails in view drawn");
            // The first opening's count: the viewer's pages asked against the thumbnails in view.
            if (asked < 0) {
                asked = PageThumb::requestsMade() - before;
                inView = int(visible.size());
                for (PageThumb* thumb : visible) shown.emplace_back(thumb->page(), thumb->size());
            }
        };
        openThumbnails();
        // The reference keeps the document open (warm, like the viewer behind the thumbnails) and draws
        // each page in view at the size its thumbnail is shown at.
        QFile file(pages300);
        if (!file.open(QIODevice::ReadOnly)) bench::fail("cannot read " + pages300);
        const std::unique_ptr<Poppler::Document> poppler = Poppler::Document::loadFromData(file.readAll());
        if (!poppler) bench::fail("Poppler cannot open " + pages300);
        poppler->setRenderHint(Poppler::Document::Antialiasing);
        poppler->setRenderHint(Poppler::Document::TextAntialiasing);
        const auto drawShown = [&] {
            for (const auto& [number, size] : shown) {
                const std::unique_ptr<Poppler::Page> pdfPage = poppler->page(number - 1);
                const double dpi = 72.0 * size.width() / pdfPage->pageSizeF().width();
                if (pdfPage->renderToImage(dpi, dpi).isNull()) bench::fail("Poppler cannot draw a page");
            }
        };
        const bench::PairTimes times = bench::timePair(options, openThumbnails, drawShown);
        bench::Row thumbnails(
            "workspace_page", "pages-300.pdf: thumbnails tab to its first visible thumbnails",
            "thumbnails tab",
            QStringLiteral("Poppler-Qt6 drawing the %1 pages in view at their size, warm").arg(shown.size()),
            options.runs, times);
        thumbnails.goal = 1.5;
        bench::printRow(thumbnails);
        bench::Row calls("workspace_page", "pages-300.pdf: pages asked of the viewer, first opening",
                         "pages asked", "thumbnails in view", 1, {one(asked), one(inView)});
        calls.unit = QStringLiteral("pages");
        bench::printInternalRow(calls);
        window.reset();
        settle();
    }
    // ----- many signatures: opened through the toolbar until listed and laid over the page, then a
    // second document beside them, against the analysis of the same file alone
    {
        ImmediateStatus status;
        SignatureService::instance().setCertificateStatusSourceForTests(&status);
        PickedFiles dialogs;
        FileDialogs::install(&dialogs);
        const struct {
            QString file;
            int signatures;
            int runs;
        } inputs[] = {{QStringLiteral(VELMORA_BENCH_INPUTS "/three-hundred-signatures.pdf"), 300,
                       std::min(options.runs, 10)},
                      {QStringLiteral(VELMORA_BENCH_INPUTS "/thousand-signatures.pdf"), 1000,
                       std::min(options.runs, 4)}};
        for (const auto& input : inputs) {
            QFile file(input.file);
            if (!file.open(QIODevice::ReadOnly)) bench::fail("cannot read " + input.file);
            const QByteArray bytes = file.readAll();
            std::unique_ptr<QWidget> window;
            OmniPage* page = nullptr;
            bench::PauseWatch opening, beside;
            std::vector<double> ours, alone, besideMs, aloneSmall;
            // The toolbar's buttons made while the PDF opens, and the toolbar's own.
            EntriesMade entriesMade;
            int toolbarEntries = 0;
            // What the workspace shows, told when a wait times out.
            const auto shown = [&] {
                return QStringLiteral("%1 documents open, %2 to draw, %3 signatures listed, %4 on the pages")
                    .arg(DocumentsStack::instance().numActiveDoc() - 1)
                    .arg(DocumentsStack::instance().numToRenderDoc())
                    .arg(listedSignatures(page->layer(OmniLayer::rightBar)))
                    .arg(signaturesOnPages(page));
            };
            const auto openThrough = [&](const QString& path, const std::function<bool()>& done,
                                         const QString& what) {
                dialogs.next = {path};
                page->bloc()->add<OnUploadEvent>();
                QElapsedTimer waited;
                waited.start();
                QTimer wake;
                wake.start(100);
                while (!done()) {
                    if (waited.elapsed() > options.limitMs(60'000))
                        bench::fail(what + QStringLiteral(": ") + shown());
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                }
                // What follows the listing (the loaded state, late rebuilds) is part of the pause.
                QElapsedTimer after;
                after.start();
                while (after.elapsed() < 250)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            };
            const int warmups = std::min(options.warmups, 1);
            for (int run = 0; run < warmups + input.runs; ++run) {
                const bool timed = run >= warmups;
                window.reset();
                settle();
                window = pageWindow(&page);
                const auto listed = [&] {
                    return listedSignatures(page->layer(OmniLayer::rightBar)) == input.signatures &&
                           signaturesOnPages(page) == input.signatures &&
                           DocumentsStack::instance().numToRenderDoc() == 0;
                };
                if (timed) opening.start();
                if (timed) application.installEventFilter(&entriesMade);
                QElapsedTimer clock;
                clock.start();
                openThrough(input.file, listed, QStringLiteral("%1 signatures listed").arg(input.signatures));
                const double ms = clock.nsecsElapsed() / 1e6;
                if (timed) opening.stop();
                application.removeEventFilter(&entriesMade);
                if (auto* bar = qobject_cast<OmniTopBar*>(page->layer(OmniLayer::topBar)))
                    toolbarEntries = int(bar->buttons().size());
                // A second document beside them.
                const int before = DocumentsStack::instance().numActiveDoc();
                if (timed) beside.start();
                clock.restart();
                openThrough(
                    minimal,
                    [&] {
                        // The new document is shown: the signatures stay listed, and leave the view.
                        return DocumentsStack::instance().numActiveDoc() == before + 1 &&
                               DocumentsStack::instance().numToRenderDoc() == 0 &&
                               listedSignatures(page->layer(OmniLayer::rightBar)) == input.signatures;
                    },
                    QStringLiteral("a document beside"));
                const double besideTime = clock.nsecsElapsed() / 1e6;
                if (timed) beside.stop();
                window.reset();
                settle();
                // The same file's analysis without a workspace.
                DocumentsSignatures::instance().reset();
                MultidocDocument document;
                document.setFilePath(QStringLiteral("/bench/document.pdf"));
                document.bytes = bytes;
                clock.restart();
                QCoro::waitFor(SignatureService::instance().analyze(&document));
                const double analysis = clock.nsecsElapsed() / 1e6;
                // The one-page PDF opened alone, in a workspace of its own.
                window = pageWindow(&page);
                clock.restart();
                openThrough(
                    minimal,
                    [&] {
                        return DocumentsStack::instance().numActiveDoc() == 2 &&
                               DocumentsStack::instance().numToRenderDoc() == 0;
                    },
                    QStringLiteral("a document alone"));
                const double small = clock.nsecsElapsed() / 1e6;
                window.reset();
                settle();
                if (!timed) continue;
                ours.push_back(ms);
                alone.push_back(analysis);
                besideMs.push_back(besideTime);
                aloneSmall.push_back(small);
            }
            bench::Row row("workspace_page",
                           QStringLiteral("%1 signatures: PDF opened until its signatures are listed")
                               .arg(input.signatures),
                           "upload to the signatures listed and laid over the page, and 250 ms more",
                           "the analysis of the file without a workspace", input.runs,
                           bench::withPauses(bench::statsOf(ours), bench::statsOf(alone), opening));
            row.goalNote = QStringLiteral("longest pause <= 50 ms");
            bench::printInternalRow(row);
            bench::Row second(
                "workspace_page",
                QStringLiteral("%1 signatures: a second document opened beside them").arg(input.signatures),
                "upload of a one-page PDF to it shown, and 250 ms more",
                "the same upload into an empty workspace", input.runs,
                bench::withPauses(bench::statsOf(besideMs), bench::statsOf(aloneSmall), beside));
            second.goalNote = QStringLiteral("longest pause <= 50 ms");
            bench::printInternalRow(second);
            // The same opening under the guided tour, then a second of the tour over the signatures
            // against a second of the page without it.
            bench::PauseWatch toured;
            std::vector<double> touredMs, tourCpu, bareCpu, repaintCpu, repaintSmallCpu;
            const auto cpuOver = [](int ms) {
                const qint64 before = bench::threadCpuNs();
                QElapsedTimer second;
                second.start();
                // The loop waits for its events (processEvents with a time limit would spin, and count
                // its own spinning).
                QTimer wake;
                wake.start(20);
                while (second.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                return double(bench::threadCpuNs() - before) / 1e6;
            };
            for (int run = 0; run < input.runs; ++run) {
                window = pageWindow(&page);
                OmniTour::startFromHeader(true);
                if (!OmniTour::current() || !OmniTour::current()->isShowing())
                    bench::fail("the tour did not show");
                toured.start();
                QElapsedTimer clock;
                clock.start();
                openThrough(
                    input.file,
                    [&] {
                        return listedSignatures(page->layer(OmniLayer::rightBar)) == input.signatures &&
                               signaturesOnPages(page) == input.signatures &&
                               DocumentsStack::instance().numToRenderDoc() == 0;
                    },
                    QStringLiteral("%1 signatures listed under the tour").arg(input.signatures));
                touredMs.push_back(clock.nsecsElapsed() / 1e6);
                if (!OmniTour::current()->isShowing()) OmniTour::startFromHeader(true);
                tourCpu.push_back(cpuOver(1000));
                toured.stop();
                repaintCpu.push_back(bench::repaintCpuMs(window.get()));
                OmniTour::current()->close();
                bareCpu.push_back(cpuOver(1000));
                window.reset();
                settle();
                // The same window holding the one-page PDF, the tour showing.
                window = pageWindow(&page);
                OmniTour::startFromHeader(true);
                openThrough(
                    minimal,
                    [&] {
                        return DocumentsStack::instance().numActiveDoc() == 2 &&
                               DocumentsStack::instance().numToRenderDoc() == 0;
                    },
                    QStringLiteral("a document alone under the tour"));
                if (!OmniTour::current()->isShowing()) OmniTour::startFromHeader(true);
                settle();
                repaintSmallCpu.push_back(bench::repaintCpuMs(window.get()));
                OmniTour::current()->close();
                window.reset();
                settle();
            }
            bench::Row tour("workspace_page",
                            QStringLiteral("%1 signatures: PDF opened under the guided tour, and 1 s more")
                                .arg(input.signatures),
                            "upload to the signatures listed, the tour showing",
                            "the same upload without the tour", input.runs,
                            bench::withPauses(bench::statsOf(touredMs), bench::statsOf(ours), toured));
            tour.goalNote = QStringLiteral("longest pause <= 50 ms");
            bench::printInternalRow(tour);
            bench::Row busy("workspace_page",
                            QStringLiteral("%1 signatures: window's thread CPU in 1 s of the tour over them")
                                .arg(input.signatures),
                            "1 s with the tour showing", "1 s with the tour closed", input.runs,
                            {bench::statsOf(tourCpu), bench::statsOf(bareCpu)});
            busy.goalNote = QStringLiteral("information");
            bench::printInternalRow(busy);
            bench::Row repaint(
                "workspace_page",
                QStringLiteral("%1 signatures: a whole repaint of the window, the tour showing")
                    .arg(input.signatures),
                "CPU of the repaint, the signatures listed and laid over the page",
                "the same with a one-page PDF", input.runs,
                {bench::statsOf(repaintCpu), bench::statsOf(repaintSmallCpu)});
            repaint.goalNote = QStringLiteral("CPU <= 50 ms");
            bench::printInternalRow(repaint);
            bench::Row entries(
                "workspace_page",
                QStringLiteral("%1 signatures: toolbar buttons made while the PDF opens, per run")
                    .arg(input.signatures),
                "buttons made", "buttons of the toolbar", input.runs,
                {one(double(entriesMade.made) / input.runs), one(toolbarEntries)});
            entries.unit = QStringLiteral("buttons");
            entries.noRatio = true;
            bench::printInternalRow(entries);
        }
        FileDialogs::install(nullptr);
        SignatureService::instance().setCertificateStatusSourceForTests(nullptr);
    }
    WorkspaceSeams::setFieldControlFactory(nullptr);
    PdfViewerFactory::install(nullptr);
    return 0;
}
