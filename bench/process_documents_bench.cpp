// Process documents: the time from a case's ten 100-page documents having arrived in the stack to the
// first document shown (its viewer ready), against the same pipeline with that document alone. The documents
// are prepared in order of need, so the other nine should cost the first one little. Each run starts
// from an empty stack; the ten-document run is let finish (untimed) before the next run.
//
// Then, logging as the program does (FINE, to the day's file and the console), a case document of 1,000
// signatures prepared to its end (analysed, its signed fields listed, its viewer ready): its time against
// the same with the log at INFO, with the longest pause of the window's loop; and the bytes that load writes
// to the day's file against those of a load of 300 signatures, which grow with the signatures (at most 4
// times for 3.3 times the signatures), not with their square.
//
// Last, the case window itself (the signing page, its viewer and the real field views over the pages)
// given a case document of 300 and of 1,000 signatures: from its arrival to every signed field's view made
// over the shown page, a scroll to the page's end and back, and 250 ms more; the longest hold of the window's
// thread (CPU) meanwhile, against the same document prepared with no window and no field views. And the CPU
// of a whole repaint of that window, every view made, against the same window's before the document came.
// (The process interface has no guided tour.)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>

#include "bench_support.h"
#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/logging/logger.h"
#include "core/pdf/pdf_viewer_controller.h"
#include "model/progress/process/global_signing_state.h"
#include "model/signer/process/signer_bean.h"
#include "process/controller/signer_bloc.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_service.h"
#include "process_screens/signing_page/signing_body.h"
#include "process_screens/signing_page/signing_page.h"
#include "process_screens/viewer_overlays/field_page.h"
#include "signatures/analysis/process/documents_signatures.h"
#include "viewkit/pdf_viewer/pdf_viewer_widget_factory.h"

using namespace velmora;
using namespace velmora::process;

namespace {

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

void emptyStack() {
    StackService& stack = StackService::instance();
    for (const auto& d : stack.documents) d->vistraHandle.reset();
    QCoreApplication::processEvents();
    StackService::resetForTests();
    FieldService::resetForTests();
    DocumentsSignatures::resetForTests();
    GlobalSigningState::resetForTests();
    MultidocService::resetForTests();
    bench::resetProcessStack();
}

// Milliseconds from the documents arriving to the first one ready; the pipeline then runs to its end.
// `pauses`, when given, watches the event loop meanwhile.
double firstShown(const std::vector<QByteArray>& documents, bench::PauseWatch* pauses = nullptr) {
    emptyStack();
    StackService& stack = StackService::instance();
    for (std::size_t i = 0; i < documents.size(); ++i)
        bench::addCaseDocument(QStringLiteral("document-%1.pdf").arg(i + 1),
                               QStringLiteral("doc-%1").arg(i + 1), documents[i]);
    if (pauses) pauses->start();
    QElapsedTimer timer;
    timer.start();
    bool done = false;
    bench::prepareProcessDocuments(&done);
    bench::turnUntil(
        [&] {
            const VelmoraDocument* first = stack.get(1);
            return done || (first && first->isRendered);
        },
        QStringLiteral("first document shown"));
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    bench::turnUntil([&] { return done; }, QStringLiteral("documents prepared"));
    if (pauses) pauses->stop();
    return elapsed;
}

// The bytes of every file in `folder`.
qint64 folderBytes(const QString& folder) {
    qint64 bytes = 0;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) bytes += file.size();
    return bytes;
}

// Milliseconds to prepare a case of the one document `pdf`, to its end; `logBytes`, when given, receives
// the bytes the log folder grew by meanwhile.
double preparedAlone(const QByteArray& pdf, bench::PauseWatch* pauses, const QString& logs = {},
                     qint64* logBytes = nullptr) {
    emptyStack();
    bench::addCaseDocument(QStringLiteral("firmato.pdf"), QStringLiteral("doc-1"), pdf);
    const qint64 before = logBytes ? folderBytes(logs) : 0;
    if (pauses) pauses->start();
    QElapsedTimer timer;
    timer.start();
    bool done = false;
    bench::prepareProcessDocuments(&done);
    bench::turnUntil([&] { return done; }, QStringLiteral("signed document prepared"));
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    if (pauses) pauses->stop();
    if (logBytes) *logBytes = folderBytes(logs) - before;
    return elapsed;
}

// The views of signed fields over the shown document's pages.
int signedViews(QWidget* page) {
    int n = 0;
    for (FieldPage* view : page->findChildren<FieldPage*>())
        n += view->isVisible() && view->look() == FieldPage::Look::signed_;
    return n;
}

// Turns the event loop for `ms` milliseconds, waiting for its events (a time limit given to processEvents
// would spin).
void turnFor(int ms) {
    QElapsedTimer after;
    after.start();
    QTimer wake;
    wake.start(20);
    while (after.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The case window given a document of `signatures` signatures, watched by `pauses` from its arrival to
// every signed field's view made, the page scrolled to its end and back, and 250 ms more (its arrival in the
// stack, the document decoded, is not watched). Milliseconds to the views made.
double caseWindow(const QByteArray& pdf, int signatures, bench::PauseWatch* pauses,
                  const bench::Options& options, std::vector<double>* repaints = nullptr,
                  std::vector<double>* emptyRepaints = nullptr) {
    emptyStack();
    GlobalSigningState& board = GlobalSigningState::instance();
    board.processStatus = ProcessStateType::initialized;
    board.pageStatus = PageStateType::initialized;
    auto page = std::make_unique<SigningPage>();
    page->resize(1200, 800);
    page->show();
    bench::turnUntil([&] { return page->bloc() != nullptr; }, QStringLiteral("page controller"));
    QCoreApplication::processEvents();
    if (emptyRepaints) emptyRepaints->push_back(bench::repaintCpuMs(page.get()));
    bench::addCaseDocument(QStringLiteral("firmato.pdf"), QStringLiteral("doc-1"), pdf);
    if (pauses) pauses->start();
    QElapsedTimer timer;
    timer.start();
    bool done = false;
    bench::prepareProcessDocuments(&done);
    QElapsedTimer waited;
    waited.start();
    qint64 refreshed = -1000;
    while (!done || signedViews(page.get()) < signatures) {
        // The page shows the selected document at its next state, as the controller's progress states
        // bring it during a load.
        if (!page->body()->shown() && waited.elapsed() - refreshed >= 100) {
            refreshed = waited.elapsed();
            page->bloc()->add<DoRefreshCommand>();
        }
        if (waited.elapsed() > options.limitMs(120'000))
            bench::fail(
                QStringLiteral("%1 signed views of %2 made").arg(signedViews(page.get())).arg(signatures));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // A scroll over the page and back, as a person reading it.
    const VelmoraDocument* document = StackService::instance().get(1);
    if (document && document->vistraHandle && document->vistraHandle->controller) {
        PdfViewerController& viewer = *document->vistraHandle->controller;
        for (int step = 0; step < 2; ++step) {
            viewer.goToPage(viewer.pageCount(), step == 0 ? PdfPageAnchor::bottom : PdfPageAnchor::top);
            turnFor(100);
        }
    }
    turnFor(250);
    if (pauses) pauses->stop();
    if (repaints) repaints->push_back(bench::repaintCpuMs(page.get()));
    page.reset();
    QCoreApplication::processEvents();
    return ms;
}

// The case window's rows, 300 and 1,000 signatures.
void caseWindowRows(const bench::Options& options, const bench::Options& loadOptions,
                    const QByteArray& threeHundred, const QByteArray& thousand) {
    EngagedParameters parameters;
    parameters.desktop({QStringLiteral("tenant=calvix"), QStringLiteral("code=bench")});
    AppEngine::instance().setEngagedParameters(parameters);
    SignerBean::instance().processToken.setEngaged(parameters);
    SigningBody::holdLoadingForTests(true);
    FieldPageFactory views;
    for (const auto& [pdf, signatures] : {std::pair{threeHundred, 300}, std::pair{thousand, 1000}}) {
        std::vector<double> repaints, emptyRepaints;
        const bench::PairTimes times = bench::timeSelfTimedPair(
            loadOptions,
            [&](bench::PauseWatch* pauses) {
                FieldViewFactory::install(&views);
                // The warm-up's repaints are not kept.
                const bool timed = pauses != nullptr;
                const double ms = caseWindow(pdf, signatures, pauses, options, timed ? &repaints : nullptr,
                                             timed ? &emptyRepaints : nullptr);
                FieldViewFactory::install(nullptr);
                return ms;
            },
            [&] { return preparedAlone(pdf, nullptr); });
        bench::Row window(QStringLiteral("process_documents"),
                          QStringLiteral("case window, a document of %1 signatures: arrival to its signed "
                                         "fields' views made")
                              .arg(signatures),
                          QStringLiteral("signing page, viewer and field views, scrolled, 250 ms more"),
                          QStringLiteral("the document prepared without a window"), loadOptions.runs, times);
        window.goalNote = QStringLiteral("longest hold of the window's thread <= 50 ms");
        bench::printInternalRow(window);
        bench::Row repaint(
            QStringLiteral("process_documents"),
            QStringLiteral("case window, a document of %1 signatures: a whole repaint").arg(signatures),
            QStringLiteral("CPU of the repaint, every signed field's view made"),
            QStringLiteral("the same window before the document came"), loadOptions.runs,
            {bench::statsOf(repaints), bench::statsOf(emptyRepaints)});
        repaint.goalNote = QStringLiteral("CPU <= 50 ms");
        bench::printInternalRow(repaint);
    }
    emptyStack();
    SigningBody::holdLoadingForTests(false);
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options = bench::parseOptions(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::sendConsoleAway();
    QApplication app(argc, argv);
    PdfViewerFactory::install(std::make_shared<PdfViewerWidgetFactory>());
    QTemporaryDir dir;
    const QString pages300 = QStringLiteral(VELMORA_FIXTURES "/pdf/pages-300.pdf");
    // Ten different 100-page documents.
    std::vector<QByteArray> ten;
    for (int i = 0; i < 10; ++i) {
        const QString file = dir.filePath(QStringLiteral("pages-100-%1.pdf").arg(i));
        run("qpdf", {"--empty", "--pages", pages300,
                     QStringLiteral("%1-%2").arg(i * 20 + 1).arg(i * 20 + 100), "--", file});
        ten.push_back(readAll(file));
    }
    const std::vector<QByteArray> alone{ten.front()};

    std::vector<double> ours, reference;
    // The event loop's longest pause while the ten documents are prepared, to their end.
    bench::PauseWatch pauses;
    for (int round = 0; round < options.warmups + options.runs; ++round) {
        // The side that goes first alternates.
        const bool oursFirst = round % 2 == 0;
        bench::PauseWatch* watch = round < options.warmups ? nullptr : &pauses;
        const double a = oursFirst ? firstShown(ten, watch) : firstShown(alone);
        const double b = oursFirst ? firstShown(alone) : firstShown(ten, watch);
        if (round < options.warmups) continue;
        ours.push_back(oursFirst ? a : b);
        reference.push_back(oursFirst ? b : a);
    }
    emptyStack();
    bench::printInternalRow({"process_documents", "ten 100-page documents: arrival to the first shown",
                             "MultidocService.prepareDocuments", "the first document alone", options.runs,
                             bench::withPauses(bench::statsOf(ours), bench::statsOf(reference), pauses)});

    // A case document of many signatures, logging as the program does.
    const QString logs = dir.filePath(QStringLiteral("logs"));
    bench::startProgramLogging(logs);
    const QByteArray thousand = readAll(QStringLiteral(VELMORA_BENCH_INPUTS "/thousand-signatures.pdf"));
    const QByteArray threeHundred =
        readAll(QStringLiteral(VELMORA_BENCH_INPUTS "/three-hundred-signatures.pdf"));
    bench::Options loadOptions = options;
    loadOptions.runs = std::min(options.runs, 10);
    loadOptions.warmups = std::min(options.warmups, 1);
    // The same load at FINE (ours, watched) and at INFO.
    const auto at = [&](Level level, bench::PauseWatch* pauses) {
        Logger::setRootLevel(level);
        const double ms = preparedAlone(thousand, pauses);
        Logger::setRootLevel(Level::Fine);
        return ms;
    };
    const bench::PairTimes loadTimes = bench::timeSelfTimedPair(
        loadOptions, [&](bench::PauseWatch* pauses) { return at(Level::Fine, pauses); },
        [&] { return at(Level::Info, nullptr); });
    bench::Row load(QStringLiteral("process_documents"),
                    QStringLiteral("a document of 1,000 signatures: arrival to prepared"),
                    QStringLiteral("MultidocService.prepareDocuments, log at FINE"),
                    QStringLiteral("the same, log at INFO"), loadOptions.runs, loadTimes);
    load.goalNote = QStringLiteral("information");
    bench::printInternalRow(load);

    qint64 thousandBytes = 0;
    qint64 threeHundredBytes = 0;
    preparedAlone(thousand, nullptr, logs, &thousandBytes);
    preparedAlone(threeHundred, nullptr, logs, &threeHundredBytes);
    emptyStack();
    const auto bytes = [](qint64 value) { return bench::Stats{double(value), double(value), double(value)}; };
    bench::Row logged(QStringLiteral("process_documents"),
                      QStringLiteral("a document of 1,000 signatures prepared: bytes written to the log"),
                      QStringLiteral("1,000 signatures"), QStringLiteral("300 signatures"), 1,
                      {bytes(thousandBytes), bytes(threeHundredBytes)});
    logged.unit = QStringLiteral("B");
    logged.goal = 4.0;
    bench::printInternalRow(logged);

    caseWindowRows(options, loadOptions, threeHundred, thousand);
    return 0;
}
