// The signing page's start against the simulator, with a case of three PDFs (the second turned by 90
// degrees on every page) and a .p7m, over fake viewers that know each file's pages and refuse what is
// no PDF, on the fake clock: the start ends in PageInitializedState and then LoadedState, document
// jumps skip the .p7m, page jumps stop at the first and last page, zoom steps through its table and
// stops at its ends, choosing another document waits 300 ms. A document the platform refuses, one whose
// content is not Base64 and one that never renders end in a failure state with the recorded code; an envelope
// whose analysis fails keeps its placeholder view while the page loads; none leaves the page waiting.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "clients/process_platform/calvix_client.h"
#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/bloc/launch.h"
#include "core/localization/locale_service.h"
#include "core/pdf/pdf_viewer_factory.h"
#include "core/settings/global_settings.h"
#include "model/documents/process/velmora_document.h"
#include "model/documents/process/vistra_handle.h"
#include "model/signer/process/signer_bean.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_bloc_singleton.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_service.h"
#include "support/fake_clock.h"
#include "support/fake_pdf_viewer_controller.h"
#include "support/process_simulator.h"
#include "support/service_reset.h"
#include "support/signing_page_fixture.h"
#include "support/simulator_process.h"
#include "support/test_env.h"

using namespace velmora;
using namespace velmora::process;

namespace {

QByteArray fixture(const QString& name) {
    return test::readFile(test::fixturePath(name));
}

// The case's documents: platform name, fixture, pages as shown (width, height, rotation).
struct CaseFile {
    const char* name;
    const char* fixture;
    QList<PdfPageInfo> pages;
};

QList<PdfPageInfo> pagesOf(int count, QSizeF size, int rotation = 0) {
    QList<PdfPageInfo> pages;
    for (int i = 1; i <= count; ++i) pages << PdfPageInfo{i, size, rotation};
    return pages;
}

const QList<CaseFile>& caseFiles() {
    static const QList<CaseFile> files = {
        {"contratto.pdf", "pdf/cairo.pdf", pagesOf(3, QSizeF(595, 842))},
        {"allegato.pdf.p7m", "p7m/doc.pdf.p7m", {}},
        {"planimetria.pdf", "pdf/rotate-90.pdf", pagesOf(2, QSizeF(842, 595), 90)},
        {"privacy.pdf", "pdf/libreoffice-writer.pdf", pagesOf(2, QSizeF(595, 842))},
    };
    return files;
}

// Fakes with each file's pages; bytes that are no PDF fail to load as the engine's would, and bytes
// listed in `neverLoad` never become ready.
class CaseViewerFactory : public test::FakePdfViewerFactory {
public:
    QList<QByteArray> neverLoad;

    std::shared_ptr<PdfViewerController> create(const QByteArray& data, PdfViewerParams params) override {
        pages = test::FakePdfViewerController::a4Pages(3);
        for (const CaseFile& file : caseFiles())
            if (!file.pages.isEmpty() && fixture(file.fixture) == data) pages = file.pages;
        loadAtOnce = data.startsWith("%PDF") && !neverLoad.contains(data);
        auto viewer = test::FakePdfViewerFactory::create(data, std::move(params));
        if (!data.startsWith("%PDF")) {
            std::weak_ptr<test::FakePdfViewerController> weak = made.last();
            QTimer::singleShot(0, [weak] {
                if (auto alive = weak.lock())
                    alive->failLoad(CodedException(QStringLiteral("PDF.OPEN"), QStringLiteral("Not a PDF")));
            });
        }
        return viewer;
    }
};

class PageStartTest : public test::ServicesTest {
protected:
    // The simulator gets the case "case-pages-1" for the launch code "LC-PAGES-1" with the files above.
    static void SetUpTestSuite() {
        sim = new test::SimulatorProcess(QStringLiteral("page_start"));
        std::vector<test::SimulatorProcess::CaseDocument> documents;
        for (const CaseFile& file : caseFiles()) documents.push_back({file.name, fixture(file.fixture)});
        sim->addCase(QStringLiteral("LC-PAGES-1"), QStringLiteral("case-pages-1"), documents);
    }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }

    void SetUp() override {
        ServicesTest::SetUp();
        Logger::setRootLevel(Level::All);
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        clock.install();
        test::startProcessAt(*sim);
        factory = std::make_shared<CaseViewerFactory>();
        PdfViewerFactory::install(factory);
    }
    void TearDown() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        test::writeFile(test::testOutputDir("page_start") + "/" + info->name() + ".log",
                        lines.join('\n').toUtf8());
        if (bloc) bloc->close();
        // Every task the start launched (the loading wait, the documents' chain) ends while this test's
        // clock and simulator still stand.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                clock.advance(1000);
                return launchedTasksRunning() == 0;
            },
            20000));
        bloc.reset();
        for (const auto& d : StackService::instance().documents) d->vistraHandle.reset();
        QCoreApplication::processEvents();
        PdfViewerFactory::install(nullptr);
        ServicesTest::TearDown();
    }

    // Launches the case and runs the start until the page's documents end loading (or fail), moving
    // the clock by `step` ms per turn.
    void start(qint64 step = 200) {
        test::engageProcessLaunch(QStringLiteral("LC-PAGES-1"));
        bloc = SignerBloc::create();
        QObject::connect(bloc.get(), &BlocBase::stateChanged, [this] {
            states << bloc->state()->name();
            if (states.last() == "LoadedState") selectedWhenLoaded = selected();
        });
        bloc->add<OnInitProcessEvent>();
        const auto ended = [this] {
            return states.contains("LoadedState") || states.contains("LoadingFailedState") ||
                   states.contains("PageFailedState") || states.contains("ProcessFailedState");
        };
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                clock.advance(step);
                return ended();
            },
            30000))
            << states.join(' ').toStdString();
        // The loading wait itself ends one poll after the state that reports its end.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                clock.advance(step);
                return launchedTasksRunning() == 0;
            },
            10000));
    }
    template <class E, class... Args>
    void send(Args&&... args) {
        bloc->add<E>(std::forward<Args>(args)...);
        QCoreApplication::processEvents();
    }
    // The trace lines with the tag written since line `from`, from the tag on, without their time detail.
    QStringList traces(const QString& tag, qsizetype from = 0) const {
        QStringList found;
        for (const QString& line : lines.mid(from).filter(tag))
            found << line.mid(line.indexOf(tag)).section(QStringLiteral("|MILLS:"), 0, 0);
        return found;
    }
    static PdfViewerController* viewer(int index) {
        const VelmoraDocument* document = StackService::instance().get(index);
        return document && document->vistraHandle ? document->vistraHandle->controller.get() : nullptr;
    }
    static int selected() { return StackService::instance().selectedIndex; }

    static test::SimulatorProcess* sim;
    test::FakeClock clock;
    std::shared_ptr<CaseViewerFactory> factory;
    std::shared_ptr<SignerBloc> bloc;
    QStringList states;
    int selectedWhenLoaded = -1;
    QStringList lines;
};

test::SimulatorProcess* PageStartTest::sim = nullptr;

TEST_F(PageStartTest, TheCaseLoadsAndItsDocumentsPagesAndZoomAreWalked) {
    start();
    // The page's own start ends before the documents' loading wait does.
    const int initialized = states.indexOf("PageInitializedState");
    ASSERT_GE(initialized, 0) << states.join(' ').toStdString();
    EXPECT_GT(states.lastIndexOf("LoadedState"), initialized);
    EXPECT_FALSE(states.contains("LoadingFailedState"));
    EXPECT_EQ(GlobalSigningState::instance().pageWaiting, PageWaitingType::none);
    EXPECT_EQ(SignerBean::instance().errorCode, "");
    const StackService& stack = StackService::instance();
    ASSERT_EQ(stack.numActiveDoc(), 5);
    EXPECT_TRUE(stack.get(2)->isP7m);
    // The page shows what the loaded state finds selected: the first document.
    EXPECT_EQ(selectedWhenLoaded, 1);
    EXPECT_EQ(selected(), 1);
    ASSERT_NE(viewer(3), nullptr);
    EXPECT_EQ(viewer(3)->document()->page(2)->rotation, 90);

    // Document jumps pass over the envelope and stop at both ends.
    const struct {
        int step;
        int selectedAfter;
    } jumps[] = {{1, 3}, {1, 4}, {1, 4}, {-1, 3}, {-1, 1}, {-1, 1}};
    for (const auto& jump : jumps) {
        send<OnDocJumpEvent>(jump.step);
        clock.advance(300);
        QCoreApplication::processEvents();
        EXPECT_EQ(selected(), jump.selectedAfter) << jump.step;
        EXPECT_EQ(GlobalSigningState::instance().pageWaiting, PageWaitingType::none);
    }

    // Page jumps in the three-page document stop at its first and last page.
    const struct {
        int step;
        int page;
        QString trace;
    } pageJumps[] = {
        {-1, 1, "BLC.SGN.PAGE.JUMP: -1|CURR.INDEX:1:3|TO.VIEW 1 --> 1|SAME.PAGE"},
        {1, 2, "BLC.SGN.PAGE.JUMP: 1|CURR.INDEX:1:3|TO.VIEW 1 --> 2|TO.VIEW 1 --> 2"},
        {5, 3, "BLC.SGN.PAGE.JUMP: 5|CURR.INDEX:2:3|TO.VIEW 2 --> 3|TO.VIEW 2 --> 3"},
        {1, 3, "BLC.SGN.PAGE.JUMP: 1|CURR.INDEX:3:3|TO.VIEW 3 --> 3|SAME.PAGE"},
    };
    for (const auto& jump : pageJumps) {
        const qsizetype from = lines.size();
        send<OnPageJumpEvent>(jump.step);
        EXPECT_EQ(viewer(1)->currentPage(), jump.page) << jump.step;
        EXPECT_EQ(traces("BLC.SGN.PAGE.JUMP", from), QStringList{jump.trace});
    }

    // Zoom walks the table up to its last step and down to its second (the smallest is never stepped
    // to); one more step at either end writes the start line only.
    ProcessConf& conf = SignerBean::instance().processConf;
    const int first = conf.zoomIndex;
    for (int i = first + 1; i < ProcessConf::kZoomSteps; ++i) {
        send<OnDocZoomEvent>(true);
        EXPECT_EQ(conf.zoomIndex, i);
        EXPECT_DOUBLE_EQ(viewer(1)->zoom(), conf.zoomTable[i]);
    }
    qsizetype from = lines.size();
    send<OnDocZoomEvent>(true);
    EXPECT_EQ(conf.zoomIndex, ProcessConf::kZoomSteps - 1);
    EXPECT_EQ(traces("BLC.SGN.DOC.ZOOM", from), QStringList{"BLC.SGN.DOC.ZOOM: true"});
    for (int i = ProcessConf::kZoomSteps - 2; i >= 1; --i) {
        send<OnDocZoomEvent>(false);
        EXPECT_EQ(conf.zoomIndex, i);
    }
    from = lines.size();
    send<OnDocZoomEvent>(false);
    EXPECT_EQ(conf.zoomIndex, 1);
    EXPECT_EQ(traces("BLC.SGN.DOC.ZOOM", from), QStringList{"BLC.SGN.DOC.ZOOM: false"});

    // Choosing a page of another document: the page waits 300 ms, then shows that page.
    const QString rotated = stack.get(3)->key;
    states.clear();
    send<OnDocSelectEvent>(rotated, 2);
    EXPECT_EQ(GlobalSigningState::instance().pageWaiting, PageWaitingType::waiting);
    clock.advance(299);
    QCoreApplication::processEvents();
    EXPECT_EQ(GlobalSigningState::instance().pageWaiting, PageWaitingType::waiting);
    EXPECT_EQ(states, QStringList{"DocUpoadingState"});
    clock.advance(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return states.contains("DocUploadedState"); }, 5000));
    EXPECT_EQ(GlobalSigningState::instance().pageWaiting, PageWaitingType::none);
    EXPECT_EQ(selected(), 3);
    EXPECT_EQ(viewer(3)->currentPage(), 2);
}

TEST_F(PageStartTest, FailuresEndWithTheirCodeAndNothingWaits) {
    enum Kind { refused, notBase64, emptyContent, nullContent, neverRenders, analysisFails };
    const struct {
        Kind kind;
        QString finalState;
        QString code;
        QString subCode;
    } cases[] = {
        // The platform refuses the third document: its code is recorded.
        {refused, "PageFailedState", "B.DENIED", ""},
        // The third document's content is not Base64: the start fails with the content's code rather
        // than waiting for a document that never opens.
        {notBase64, "PageFailedState", "A.DOCUMENT.CONTENT", ""},
        // The third document comes without content, as "" or null: the same code, rather than a case that
        // loads and a viewer that finds no document.
        {emptyContent, "PageFailedState", "A.DOCUMENT.CONTENT", ""},
        {nullContent, "PageFailedState", "A.DOCUMENT.CONTENT", ""},
        // The rotated document's viewer never becomes ready: the wait ends at its bound.
        {neverRenders, "LoadingFailedState", "A.DOCUMENT", "6"},
        // The envelope's bytes are cut: its analysis fails and it keeps its placeholder view; the
        // other documents load and the page goes on.
        {analysisFails, "LoadedState", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        sim->clearFaults();
        if (c.kind == refused)
            sim->fault({{"path", "/api/v2/documents/case/case-pages-1/document/doc-3/download"},
                        {"times", 1},
                        {"errorCode", "B.DENIED"}});
        if (c.kind == notBase64)
            sim->fault({{"path", "/api/v2/documents/case/case-pages-1/document/doc-3/download"},
                        {"times", 1},
                        {"body", R"({"success":true,"document":{"contentB64":"%PDF-1.7 not Base64"}})"}});
        if (c.kind == emptyContent || c.kind == nullContent)
            sim->fault(
                {{"path", "/api/v2/documents/case/case-pages-1/document/doc-3/download"},
                 {"times", 1},
                 {"body", c.kind == emptyContent ? R"({"success":true,"document":{"contentB64":""}})"
                                                 : R"({"success":true,"document":{"contentB64":null}})"}});
        if (c.kind == neverRenders) factory->neverLoad = {fixture("pdf/rotate-90.pdf")};
        const QString envelope = sim->stateFolder() + "/platform/cases/case-pages-1/documents/doc-2.pdf";
        if (c.kind == analysisFails) test::writeFile(envelope, fixture("p7m/truncated.pdf.p7m"));
        start(1000);
        test::writeFile(envelope, fixture("p7m/doc.pdf.p7m"));
        factory->neverLoad.clear();

        EXPECT_EQ(states.last(), c.finalState) << states.join(' ').toStdString();
        EXPECT_EQ(SignerBean::instance().errorCode, c.code);
        if (!c.subCode.isEmpty()) {
            EXPECT_EQ(SignerBean::instance().errorSubCode, c.subCode);
        }
        EXPECT_EQ(GlobalSigningState::instance().pageWaiting, PageWaitingType::none);
        if (c.kind == analysisFails) {
            const VelmoraDocument* damaged = StackService::instance().get(2);
            ASSERT_NE(damaged, nullptr);
            EXPECT_TRUE(damaged->isAnalyzed);
            EXPECT_FALSE(damaged->pkcs7.has_value());
            EXPECT_FALSE(lines.filter("VERIFY.CADES 001-SE").isEmpty());
        }

        bloc->close();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                clock.advance(1000);
                return launchedTasksRunning() == 0;
            },
            20000));
        bloc.reset();
        states.clear();
        for (const auto& d : StackService::instance().documents) d->vistraHandle.reset();
        SignerBlocSingleton::resetForTests();
        SignerBean::resetForTests();
        GlobalSigningState::resetForTests();
        StackService::resetForTests();
        FieldService::resetForTests();
        MultidocService::resetForTests();
    }
}

}  // namespace
