// The process signing page under progress states: four documents open with their viewers, the page ready
// and the fields-to-sign drawer open; each run applies 1,000 controller states that change nothing on
// screen (as the pollers' readings do) against building the page once, in the same run. The row shows the
// time of one state (a run's time divided by 1,000) against one build; the widgets made while the states
// arrive are counted (none should be). Then the page built for a case shown without a completion opened,
// against the same page built with its completion dialog (as every case load made it). Then the thumbnails
// drawer on a 300-page document: from opening the drawer and its document to the first page drawn, against
// drawing page 1 at full size through the same viewer (its engine worker and cache). Each run starts from a
// fresh page and viewer, so neither side finds its image already in the cache.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include "bench_support.h"
#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/logging/logger.h"
#include "model/process_platform/calvix_case.h"
#include "model/progress/process/global_signing_state.h"
#include "model/signer/process/signer_bean.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_bloc_singleton.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_bean.h"
#include "process/fields/field_service.h"
#include "process_screens/signing_page/signing_body.h"
#include "process_screens/signing_page/signing_complete.h"
#include "process_screens/signing_page/signing_page.h"
#include "process_screens/signing_page/signing_thumbnails.h"
#include "viewkit/pdf_viewer/pdf_viewer_widget_factory.h"

using namespace velmora;
using namespace velmora::process;

namespace {

constexpr int kStates = 1000;
constexpr int kDocuments = 4;

// Counts the widgets given a parent while `counting` is on.
class WidgetCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (counting && event->type() == QEvent::ChildAdded &&
            static_cast<QChildEvent*>(event)->child()->isWidgetType())
            ++made;
        return false;
    }
    bool counting = false;
    int made = 0;
};

// A page shown at 1200 x 800 that has applied its first state.
std::unique_ptr<SigningPage> shownPage() {
    auto page = std::make_unique<SigningPage>();
    page->resize(1200, 800);
    page->show();
    bench::turnUntil([&] { return page->bloc() != nullptr; }, QStringLiteral("page controller"));
    QCoreApplication::processEvents();
    return page;
}

QByteArray fixture(const QString& name) {
    QFile file(QStringLiteral(VELMORA_FIXTURES "/pdf/") + name);
    if (!file.open(QIODevice::ReadOnly)) bench::fail(QStringLiteral("fixture missing: ") + name);
    return file.readAll();
}

// The stack emptied (viewers closed first) and given the documents, each prepared with its viewer; the
// first one selected.
void stackOf(const QList<QByteArray>& pdfs) {
    for (const auto& d : StackService::instance().documents) d->vistraHandle.reset();
    QCoreApplication::processEvents();
    bench::resetProcessStack();
    for (int i = 0; i < pdfs.size(); ++i)
        bench::addCaseDocument(QStringLiteral("document-%1.pdf").arg(i + 1),
                               QStringLiteral("doc-%1").arg(i + 1), pdfs[i]);
    bool prepared = false;
    bench::prepareProcessDocuments(&prepared);
    bench::turnUntil([&] { return prepared; }, QStringLiteral("documents prepared"));
    StackService::instance().selectByIndex(1);
}

// One run of the thumbnails case on a fresh page and viewer: milliseconds from opening the drawer to the
// 300-page document's first page drawn, and from asking its viewer for page 1 at full size to the image.
// The two sides alternate which goes first. `pauses`, when given, watches the event loop while the drawer
// opens.
std::pair<double, double> thumbnailsRun(const QByteArray& pdf, bool drawerFirst,
                                        bench::PauseWatch* pauses = nullptr) {
    stackOf({pdf});
    GlobalSigningState::instance().setPanel(SigningPanel::fieldSigning, ModalStateType::hidden);
    std::unique_ptr<SigningPage> page = shownPage();
    bench::turnUntil([&] { return page->body()->shown() != nullptr; }, QStringLiteral("document shown"));
    VelmoraDocument* document = StackService::instance().get(1);
    const std::shared_ptr<PdfViewerController> viewer =
        document && document->vistraHandle ? document->vistraHandle->controller : nullptr;
    if (!viewer || viewer->pageCount() != 300) bench::fail(QStringLiteral("300-page viewer missing"));

    auto drawer = [&] {
        if (pauses) pauses->start();
        QElapsedTimer timer;
        timer.start();
        page->bloc()->add<OnShowingThumbnailsEvent>();
        bench::turnUntil([&] { return !page->thumbnails()->tiles().isEmpty(); },
                         QStringLiteral("thumbnail tile"));
        ThumbnailTile* tile = page->thumbnails()->tiles().first();
        tile->setExpanded(true);
        bench::turnUntil([&] { return !tile->pages().isEmpty() && !tile->pages().first()->image().isNull(); },
                         QStringLiteral("first thumbnail"));
        const double ms = timer.nsecsElapsed() / 1e6;
        if (pauses) pauses->stop();
        return ms;
    };
    auto fullPage = [&] {
        // One pixel over the page's size: full size, yet not the image the body already shows at zoom 1
        // (which the cache would answer at once).
        const QSize box = viewer->pageRect(1).size().toSize() + QSize(1, 1);
        QElapsedTimer timer;
        timer.start();
        QImage image;
        bool drawn = false;
        launch(
            [](std::shared_ptr<PdfViewerController> v, QSize size, QImage* out, bool* flag) -> QCoro::Task<> {
                auto call = v->thumbnail(1, size);
                *out = co_await std::move(call);
                *flag = true;
            }(viewer, box, &image, &drawn),
            Logger(QStringLiteral("bench")));
        bench::turnUntil([&] { return drawn; }, QStringLiteral("page 1 at full size"));
        const double ms = timer.nsecsElapsed() / 1e6;
        if (image.isNull()) bench::fail(QStringLiteral("page 1 not drawn"));
        return ms;
    };
    double drawerMs = 0;
    double pageMs = 0;
    if (drawerFirst) {
        drawerMs = drawer();
        pageMs = fullPage();
    } else {
        pageMs = fullPage();
        drawerMs = drawer();
    }
    page.reset();
    QCoreApplication::processEvents();
    return {drawerMs, pageMs};
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options = bench::parseOptions(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::sendConsoleAway();
    QApplication app(argc, argv);
    PdfViewerFactory::install(std::make_shared<PdfViewerWidgetFactory>());
    EngagedParameters parameters;
    parameters.desktop({QStringLiteral("tenant=calvix"), QStringLiteral("code=bench")});
    AppEngine::instance().setEngagedParameters(parameters);
    SignerBean::instance().processToken.setEngaged(parameters);
    const QByteArray pdf = fixture(QStringLiteral("minimal-1.4-classic-xref.pdf"));

    // Four documents behind the placeholder, each with its viewer and one field to sign.
    StackService& stack = StackService::instance();
    stackOf(QList<QByteArray>(kDocuments, pdf));
    for (int i = 1; i <= kDocuments; ++i) {
        const VelmoraDocument* document = stack.get(i);
        auto field = FieldBean::todo(document->key, i, FieldMandatory::mandatory,
                                     document->key + QStringLiteral("-1"));
        field->setFieldAppearance(PdfFieldAppearance::todo(1, 50, 50, 150, 50));
        FieldService::instance().fieldsToSign << field;
    }
    GlobalSigningState& board = GlobalSigningState::instance();
    board.processStatus = ProcessStateType::initialized;
    board.pageStatus = PageStateType::initialized;
    board.setPanel(SigningPanel::fieldSigning, ModalStateType::loaded);
    // The board is set by hand here: the pages do not load a case.
    SigningBody::holdLoadingForTests(true);

    WidgetCounter counter;
    app.installEventFilter(&counter);
    std::unique_ptr<SigningPage> page = shownPage();
    const bench::PairTimes times = bench::timePair(
        options,
        [&] {
            counter.counting = true;
            const quint64 before = page->bloc()->stateSequence();
            for (int i = 0; i < kStates; ++i) {
                page->bloc()->add<DoRefreshCommand>();
                QCoreApplication::processEvents();
            }
            counter.counting = false;
            if (page->bloc()->stateSequence() - before != quint64(kStates))
                bench::fail(QStringLiteral("states lost"));
        },
        [&] {
            auto another = shownPage();
            another.reset();
            QCoreApplication::processEvents();
        });
    // Each run applies kStates states; the row shows the time of one (the run's time divided by kStates).
    bench::PairTimes perState = times;
    for (double* value : {&perState.ours.min, &perState.ours.median, &perState.ours.max}) *value /= kStates;
    bench::Row row(
        QStringLiteral("Signing page"),
        QStringLiteral("4 documents, drawer open; widgets made while states arrive: %1").arg(counter.made),
        QStringLiteral("one progress state (a run's 1,000 / 1,000)"),
        QStringLiteral("building the page once"), options.runs, perState);
    row.goalNote = QStringLiteral("information");
    bench::printInternalRow(row);
    page.reset();
    QCoreApplication::processEvents();
    app.removeEventFilter(&counter);

    // A case shown without opening a completion: the page makes its completion dialog when a completion
    // first opens, against the page that made it with its layers (as every case load did).
    const bench::PairTimes lazyDialog = bench::timePair(
        options,
        [&] {
            auto shown = shownPage();
            if (shown->completeDialog()) bench::fail(QStringLiteral("completion dialog made at load"));
            shown.reset();
            QCoreApplication::processEvents();
        },
        [&] {
            auto shown = shownPage();
            new SigningComplete(shown.get());
            QCoreApplication::processEvents();
            shown.reset();
            QCoreApplication::processEvents();
        });
    bench::Row lazy(QStringLiteral("Signing page"), QStringLiteral("4 documents, no completion opened"),
                    QStringLiteral("page built, completion dialog left until needed"),
                    QStringLiteral("page built with its completion dialog"), options.runs, lazyDialog);
    lazy.goalNote = QStringLiteral("information");
    bench::printInternalRow(lazy);

    // The thumbnails drawer on a 300-page document.
    FieldService::instance().fieldsToSign.clear();
    const QByteArray pages300 = fixture(QStringLiteral("pages-300.pdf"));
    for (int i = 0; i < options.warmups; ++i) thumbnailsRun(pages300, i % 2 == 0);
    std::vector<double> drawerTimes;
    std::vector<double> pageTimes;
    bench::PauseWatch pauses;
    for (int i = 0; i < options.runs; ++i) {
        const auto [drawerMs, pageMs] = thumbnailsRun(pages300, i % 2 == 0, &pauses);
        drawerTimes.push_back(drawerMs);
        pageTimes.push_back(pageMs);
    }
    bench::Row thumbnails(QStringLiteral("Signing page"), QStringLiteral("thumbnails drawer, pages-300.pdf"),
                          QStringLiteral("opening the drawer to its first page drawn"),
                          QStringLiteral("drawing page 1 at full size"), options.runs,
                          bench::withPauses(bench::statsOf(drawerTimes), bench::statsOf(pageTimes), pauses));
    bench::printInternalRow(thumbnails);
    stackOf({});
    SignerBlocSingleton::resetForTests();
    return 0;
}
