// The process document pipeline against the fake viewer: the rendering wait with its bound and the
// document it shows, viewers made in order of need, the completed fields of the analysis and the CAdES
// command fields, the fields to sign of the acting signer and the ones that cannot be placed, the field
// overlays on pages of each rotation, and the driver arrow.
#include "process/documents/multidoc_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include "core/bloc/launch.h"
#include "core/brand/app_fonts.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "model/process_case/signing_conf_visible.h"
#include "model/process_platform/calvix_exception.h"
#include "model/progress/process/global_signing_state.h"
#include "model/signer/process/signer_bean.h"
#include "process/command_bar/signing_conf_command.h"
#include "process/controller/signer_event.h"
#include "process/documents/stack_service.h"
#include "process/documents/wizard_button_factory.h"
#include "signatures/analysis/process/documents_signatures.h"
#include "signing/process/signature_service.h"
#include "support/fake_clock.h"
#include "support/fake_pdf_viewer_controller.h"
#include "support/fake_process_seams.h"
#include "support/service_reset.h"
#include "support/test_env.h"

namespace velmora::process {
namespace {

using test::FakePdfViewerController;
using test::runTask;

// Certificate status questions fail at once: the analysis keeps its rows without a status.
class NoStatus : public CertificateStatusSource<CertChain> {
public:
    // Answers with a default Answer without suspending, so the analysis needs no network and no
    // movement of the fake clock to get past the certificate check.
    QCoro::Task<Answer> verifyCertificate(QString) override { co_return Answer{}; }
};

// The outcome of one started task, shared between the test and the coroutine that runs it. `done`
// is set last and also after an exception, so a test that looks at `done` alone does not learn
// whether the task succeeded; `failure` tells that. `doneAt` is in milliseconds of the fake clock.
struct TaskRun {
    bool done = false;
    qint64 doneAt = 0;
    std::exception_ptr failure;
};

// Gives the pages the size they have on screen: an A4 sheet of 595 x 842 is reported as 842 x 595
// at 90 and 270 degrees. Pages count from 1 and share one rotation.
QList<PdfPageInfo> multidocPagesTurned(int rotation, int count = 2) {
    const bool sideways = rotation == 90 || rotation == 270;
    QList<PdfPageInfo> pages;
    for (int i = 1; i <= count; ++i)
        pages << PdfPageInfo{i, sideways ? QSizeF(842, 595) : QSizeF(595, 842), rotation};
    return pages;
}

// The case carries positions as text, so the numbers are turned into strings here. The page is
// taken as a string already, which lets a test pass a blank, "0" or "-1" as well as a real page
// number.
CalvixField signField(const QString& uuid, const QString& documentId, const QString& page, double x, double y,
                      double w, double h) {
    CalvixField field;
    field.fieldUuid = uuid;
    field.type = QStringLiteral("SIGN");
    field.documentId = documentId;
    field.position.pageNumber = page;
    field.position.x = QString::number(x);
    field.position.y = QString::number(y);
    field.position.w = QString::number(w);
    field.position.h = QString::number(h);
    return field;
}

// The fields are taken by value and moved in, so callers can build them in place. `order` is text,
// as in the case documents.
Recipient recipient(const QString& id, const QString& order, std::vector<CalvixField> fields) {
    Recipient r;
    r.profile.id = id;
    r.profile.givenName = r.profile.surName = QStringLiteral("N");
    r.profile.email = id + QStringLiteral("@example.test");
    r.order = order;
    r.fields.signFields = std::move(fields);
    return r;
}

// Common ground of the pipeline tests. It swaps the clock, the viewer factory and the certificate
// status source for fakes and drives the real singletons with them. Tests add documents to the
// stack, start a task of the service and move the clock until it ends.
class MultidocServiceTest : public test::ServicesTest {
protected:
    // The base set-up runs first and the fakes go in after it. The stack is reset at the end, when
    // the clock and the viewer factory are in place; it then holds the placeholder at index 0, so
    // the first document a test adds gets index 1.
    void SetUp() override {
        ServicesTest::SetUp();
        Logger::addRecordListener([this](const LogRecord& r) { lines << r.message; });
        clock.install();
        PdfViewerFactory::install(viewers);
        SignatureService::instance().setCertificateStatusSourceForTests(&status);
        AppFonts::load();
        runTask(stack.reset());
    }
    // The service holds a plain pointer to `status`, a member of this fixture, so it is taken back
    // before the fixture goes away. The base tear-down comes last, mirroring the set-up.
    void TearDown() override {
        SignatureService::instance().setCertificateStatusSourceForTests(nullptr);
        PdfViewerFactory::install(nullptr);
        ServicesTest::TearDown();
    }

    // Sends the bytes through Base64, the form in which a case delivers its content, and turns the
    // event loop once so that work queued by the addition has run when the caller looks. The
    // returned pointer does not own the document: the stack does, and resetting the stack ends its
    // use.
    VelmoraDocument* add(const QString& name, const QByteArray& bytes, const QString& documentId = {}) {
        CalvixDocument document;
        document.name = name;
        document.documentId = documentId;
        document.contentB64 = QString::fromLatin1(bytes.toBase64());
        VelmoraDocument* added = stack.addCalvixDoc(document);
        QCoreApplication::processEvents();
        return added;
    }
    // The document is named after the last part of the path: "p7m/doc.pdf.p7m" becomes
    // "doc.pdf.p7m".
    VelmoraDocument* addFixture(const QString& fixture, const QString& documentId = {}) {
        return add(fixture.section('/', -1), test::readFile(test::fixturePath(fixture)), documentId);
    }
    // Adds the same PDF under the names d1.pdf, d2.pdf and so on, with ids doc-1, doc-2. The list
    // counts from 0 while the stack counts from 1, so `added[0]` has stack index 1 on a freshly
    // reset stack.
    QList<VelmoraDocument*> addPdfs(int count) {
        QList<VelmoraDocument*> added;
        for (int i = 1; i <= count; ++i)
            added << add(QStringLiteral("d%1.pdf").arg(i),
                         test::readFile(test::fixturePath("pdf/rotate-90.pdf")),
                         QStringLiteral("doc-%1").arg(i));
        return added;
    }

    // Starts a task of the pipeline; it runs while the test moves the clock.
    std::shared_ptr<TaskRun> start(QCoro::Task<> task) {
        // The run is held by both the coroutine and the caller, so it stays valid whichever of the
        // two lets go first. The clock is passed as a plain pointer and has to outlive the task.
        auto run = std::make_shared<TaskRun>();
        launch(track(std::move(task), run, &clock), Logger(QStringLiteral("test")));
        return run;
    }
    // Static and with its arguments by value on purpose: a coroutine keeps copies of its
    // parameters in its frame, so the task and the run survive each suspension without relying on
    // a temporary or on `this`.
    static QCoro::Task<> track(QCoro::Task<> task, std::shared_ptr<TaskRun> run, test::FakeClock* clock) {
        try {
            co_await std::move(task);
        } catch (...) {
            // The exception is kept instead of passed on, so the test decides when to look at it.
            // The lines below still run, which is why a failed task counts as done too.
            run->failure = std::current_exception();
        }
        run->doneAt = clock->now().toMSecsSinceEpoch();
        run->done = true;
    }
    // Moves the clock in small steps, turning the event loop, until the run ends or `ms` have passed.
    void drive(const std::shared_ptr<TaskRun>& run, qint64 ms) {
        // The limit is not an error here: when it is reached the function just returns, and the
        // caller has to check `done`.
        for (qint64 t = 0; t < ms && !run->done; t += 20) {
            QCoreApplication::processEvents();
            // The clock stands still once the run has ended, so the time a test reads afterwards
            // is the time of the end. The 20 ms step is also the precision of the times measured
            // this way.
            if (!run->done) clock.advance(20);
        }
        QCoreApplication::processEvents();
    }
    // Unlike `drive` this does not stop when a task ends, so the whole time passes. It is rounded
    // up to the next multiple of 20 ms: 300 takes 15 steps, 310 would take 16 and move the clock
    // by 320.
    void advance(qint64 ms) {
        for (qint64 t = 0; t < ms; t += 20) {
            QCoreApplication::processEvents();
            clock.advance(20);
        }
        QCoreApplication::processEvents();
    }
    // Allows ten minutes of fake time and hands an exception of the task on to the caller, so a
    // test can catch it as if it had called the task directly. The ASSERT leaves this helper only;
    // the test that called it goes on after recording the failure.
    void runToEnd(QCoro::Task<> task) {
        auto run = start(std::move(task));
        drive(run, 600'000);
        ASSERT_TRUE(run->done);
        if (run->failure) std::rethrow_exception(run->failure);
    }
    qint64 now() const { return clock.now().toMSecsSinceEpoch(); }

    // The cast holds because the factories installed by these tests make fake viewers. The
    // document must already have a handle, from `createPdfHandles` or `show`, since the pointer is
    // followed without a check.
    FakePdfViewerController* viewerOf(const VelmoraDocument* document) const {
        return static_cast<FakePdfViewerController*>(document->vistraHandle->controller.get());
    }

    // The document's viewer loaded with the given pages and view size, zoomed to the step.
    FakePdfViewerController* show(VelmoraDocument* document, int rotation, int zoomIndex) {
        // Pages and view size are set on the factory before the handle is asked for, because the
        // viewer is made from them. Loading is held back so that `load` below runs when the handle
        // is stored on the document and the document is selected.
        viewers->pages = multidocPagesTurned(rotation);
        viewers->viewSize = QSizeF(1000, 700);
        viewers->loadAtOnce = false;
        stack.selectByKey(document->key);
        // `instanceHandle` wants the owning pointer, not the plain one the test holds, so the
        // stack is searched for the entry with the same address.
        document->vistraHandle = MultidocService::instance().instanceHandle(
            document->index, *std::find_if(stack.documents.begin(), stack.documents.end(),
                                           [&](const auto& d) { return d.get() == document; }));
        stack.selectByKey(document->key);
        FakePdfViewerController* viewer = viewerOf(document);
        viewer->load();
        zoomTo(viewer, zoomIndex);
        return viewer;
    }
    // The zoom step applied around a document point (by default one on the first page).
    static void zoomTo(FakePdfViewerController* viewer, int zoomIndex, std::optional<QPointF> centre = {}) {
        // The configuration and the viewer are moved together: `conf.zoom()` reads the index just
        // set, and the arrow code looks up its offsets by that index. Setting the viewer alone
        // would leave the two out of step.
        ProcessConf& conf = SignerBean::instance().processConf;
        conf.zoomIndex = zoomIndex;
        viewer->setZoom(conf.zoom(), centre.value_or(viewer->pageRect(1).topLeft() + QPointF(300, 300)));
    }

    test::FakeClock clock;
    // Its `made` list holds the viewers in the order of creation and keeps them alive, also those
    // a document has since replaced. Tests count on both.
    std::shared_ptr<test::FakePdfViewerFactory> viewers = std::make_shared<test::FakePdfViewerFactory>();
    test::FakeFieldViewFactory views;
    NoStatus status;
    QStringList lines;
    // These references point to process-wide singletons, so what one test leaves in them is
    // visible to the next unless it is reset. The same goes for the cases of a loop inside one
    // test.
    StackService& stack = StackService::instance();
    MultidocService& service = MultidocService::instance();
    FieldService& fields = FieldService::instance();
};

TEST_F(MultidocServiceTest, RenderingWaitEndsOneTickAfterTheLastViewerAndShowsTheDocumentOfTheRules) {
    struct Case {
        const char* name;
        int documents;
        int lastAdded;
        int firstSigned;  // stack index of the first signed document, 0 for none
        // Stack index expected at the end. A first signed document wins; otherwise the first of
        // the last uploaded ones is shown, with 5 documents and 2 uploaded 5 - 2 + 1 = 4; with no
        // upload it is 1, and 0 when there is just the placeholder.
        int shown;
    };
    const Case cases[] = {
        {"placeholder only", 0, 0, 0, 0},
        {"three documents", 3, 0, 0, 1},
        {"two uploaded onto three", 5, 2, 0, 4},
        {"first signed wins over the upload", 5, 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runTask(stack.reset());
        // The loop runs inside one fixture, so the viewers of the case before have to be dropped
        // here. Otherwise the loading loop below would wait on them too.
        viewers->made.clear();
        viewers->loadAtOnce = false;
        const QList<VelmoraDocument*> documents = addPdfs(c.documents);
        stack.lastAddedCount = c.lastAdded;
        stack.firstDocSigned(QString());
        // Turns the stack index into a place in the list: stack index 2 is `documents[1]`.
        if (c.firstSigned) stack.firstDocSigned(documents[c.firstSigned - 1]->key);
        runTask(service.createPdfHandles());

        auto run = start(service.loading());
        advance(500);
        // After 500 ms without a loaded viewer the wait is over only in the case without
        // documents. This shows that the unloaded placeholder does not hold it up, and that the
        // unloaded documents do.
        EXPECT_EQ(run->done, c.documents == 0);
        qint64 lastReady = now();
        for (const auto& viewer : viewers->made) {
            // Viewers become ready 300 ms apart, longer than the 200 ms allowed below, so a wait
            // that ended on an earlier viewer would show. `lastReady` is overwritten in each round
            // and ends as the time of the last one.
            advance(300);
            if (!viewer->isReady()) viewer->load();
            lastReady = now();
        }
        drive(run, 5000);
        ASSERT_TRUE(run->done);
        // For the placeholder case the difference is negative, because the wait ended before the
        // viewer was loaded, and the check still holds.
        EXPECT_LE(run->doneAt - lastReady, 200);
        EXPECT_EQ(stack.selectedIndex, c.shown);
        if (c.documents > 0) {
            EXPECT_EQ(service.streamUploading.status, UploadingStateType::completed);
        }
    }
}

TEST_F(MultidocServiceTest, ADocumentThatNeverRendersEndsTheWaitAfterTheBoundNamingIt) {
    viewers->loadAtOnce = false;
    const QList<VelmoraDocument*> documents = addPdfs(3);
    runTask(service.createPdfHandles());
    auto run = start(service.loading());
    for (VelmoraDocument* document : documents) {
        if (document->index == 2)
            viewerOf(document)->failLoad(CodedException(QStringLiteral("PDF.DAMAGED"), QString()));
        else
            viewerOf(document)->load();
    }
    // The clock has not moved since the wait was started, so this is also its starting time and
    // the bound can be measured from here. A viewer that failed to load does not end the wait
    // early: it is still open one second before the bound.
    const qint64 lastReady = now();
    drive(run, MultidocService::kRenderingBoundMs - 1000);
    EXPECT_FALSE(run->done);
    // Goes up to one second past the bound. Together with the check above this pins the end to
    // within a second on either side, and the next check narrows it to 200 ms after the bound.
    drive(run, 2000);
    ASSERT_TRUE(run->done);
    EXPECT_LE(run->doneAt - lastReady, MultidocService::kRenderingBoundMs + 200);
    EXPECT_EQ(service.streamUploading.status, UploadingStateType::failed);
    EXPECT_EQ(service.streamUploading.reading(), UploadingStateType::failed);
    // `filter` with a string looks for plain text, so the bars in the message are ordinary
    // characters. The entry names the document by stack index and file name, here 2 and d2.pdf.
    EXPECT_FALSE(lines.filter("SRV.MULTIDOC.LOADING.BOUND|NOT.RENDERED:2-d2.pdf").isEmpty());
    // The others are shown and usable.
    EXPECT_EQ(stack.selectedIndex, 1);
    EXPECT_TRUE(documents[0]->isRendered && documents[2]->isRendered);
    EXPECT_EQ(documents[2]->pageCount, 1);
}

TEST_F(MultidocServiceTest, ViewersAreMadeInOrderOfNeedAndRenderedOnesKept) {
    viewers->loadAtOnce = false;
    const QList<VelmoraDocument*> documents = addPdfs(3);
    stack.lastAddedCount = 1;
    runTask(service.createPdfHandles());
    // Three documents and the placeholder. With one upload the shown document is 3 - 1 + 1 = 3,
    // which is `documents[2]`, so its viewer has to come first.
    ASSERT_EQ(viewers->made.size(), 4);
    // The document shown first, then the placeholder and the others in stack order.
    EXPECT_EQ(viewers->made[0].get(), viewerOf(documents[2]));
    EXPECT_EQ(viewers->made[1].get(), viewerOf(stack.get(0)));
    EXPECT_EQ(stack.selectedIndex, 3);
    const PdfViewerParams& params = viewers->made[0]->params();
    EXPECT_EQ(params.sourceName, documents[2]->viewName);
    EXPECT_EQ(params.extraWidth, 100);
    EXPECT_EQ(params.pageMargin, 8);
    // QMarginsF takes left, top, right, bottom: the 140 lies on the left side.
    EXPECT_EQ(params.boundaryMargin, QMarginsF(140, 0, 0, 0));
    ASSERT_TRUE(params.verticalThumb.has_value());
    EXPECT_EQ(params.verticalThumb->size, QSizeF(40, 25));
    EXPECT_TRUE(params.verticalThumb->showsPageNumber);

    // Ready: rendered with its page count, the zoom snapped to the table and applied.
    FakePdfViewerController* first = viewerOf(documents[0]);
    // Loading reports ready within the call, so the checks below need no turn of the event loop.
    first->load();
    EXPECT_TRUE(documents[0]->isRendered);
    EXPECT_EQ(documents[0]->pageCount, 1);
    const ProcessConf& conf = SignerBean::instance().processConf;
    EXPECT_DOUBLE_EQ(first->zoom(), conf.zoomTable[conf.zoomIndex]);

    // A rendered document keeps its viewer; the others get new ones, and the old ones report nothing.
    FakePdfViewerController* oldSecond = viewerOf(documents[1]);
    runTask(service.createPdfHandles());
    EXPECT_EQ(viewerOf(documents[0]), first);
    EXPECT_NE(viewerOf(documents[1]), oldSecond);
    // The first four plus three new ones: the placeholder and the second and third documents. The
    // first document was rendered and adds none.
    ASSERT_EQ(viewers->made.size(), 7);
}

TEST_F(MultidocServiceTest, CompletedFieldsComeFromTheAnalysisAndCommandFieldsStayOnePerLevel) {
    VelmoraDocument* pdf = addFixture("signed-pdf/podofosign-2sig.pdf");
    VelmoraDocument* p7m = addFixture("p7m/nested.pdf.p7m.p7m.p7m");
    VelmoraDocument* rotated = addFixture("signed-pdf/podofosign-visible-rotate90.pdf");
    runToEnd(service.analyzeDocuments());

    // Completed fields of the documents share one list, so the tests pick them out by document
    // key. The order of the list is kept, which the comparison by index with the analysis rows
    // relies on.
    const auto completedOf = [&](const VelmoraDocument* document) {
        QList<FieldService::Field> found;
        for (const auto& f : fields.fieldsCompleted)
            if (f->docKey == document->key) found << f;
        return found;
    };
    const auto commandFieldsOf = [&](const VelmoraDocument* document) {
        return std::count_if(fields.fieldsToSign.begin(), fields.fieldsToSign.end(), [&](const auto& f) {
            return f->docKey == document->key && f->signType == SignType::cmd;
        });
    };
    // One completed field per signature, on the page and rectangle the analysis found.
    for (const VelmoraDocument* document : {pdf, rotated}) {
        const auto& found = DocumentsSignatures::instance().documents;
        const auto rows = std::find_if(found.begin(), found.end(), [&](const DocumentSignatures& d) {
            return d.documentKey == document->key;
        });
        ASSERT_NE(rows, found.end());
        const QList<FieldService::Field> completed = completedOf(document);
        ASSERT_EQ(completed.size(), static_cast<qsizetype>(rows->signatures.size()));
        for (qsizetype i = 0; i < completed.size(); ++i) {
            const DocumentSignature& signature = rows->signatures[i];
            // Guards the `front()` below, which is undefined on an empty list.
            ASSERT_FALSE(signature.appearance.squares.empty());
            const SignatureSquare& square = signature.appearance.squares.front();
            const PdfFieldPosition& p = completed[i]->fieldAppearance().position;
            EXPECT_EQ(completed[i]->state, FieldState::completed);
            EXPECT_EQ(completed[i]->id, signature.name);
            EXPECT_EQ(completed[i]->pageKey,
                      PdfPageBean::buildKey(document->index, document->fileName, square.page));
            EXPECT_EQ(QRectF(QPointF(p.left, p.top), QPointF(p.right, p.bottom)),
                      QRectF(QPointF(square.left, square.top), QPointF(square.right, square.bottom)));
        }
        EXPECT_TRUE(document->signedFieldsSet);
    }
    EXPECT_EQ(completedOf(pdf).size(), 2);
    // The envelope's signers have no rectangle: page 1 at 0, 0, 0, 0.
    ASSERT_GE(p7m->p7mLevels, 1);
    for (const auto& f : completedOf(p7m)) {
        EXPECT_TRUE(f->pageKey.endsWith("-1"));
        EXPECT_EQ(f->fieldAppearance().position.right, 0);
    }
    // Levels 0 to p7mLevels, one command field each.
    EXPECT_EQ(commandFieldsOf(p7m), p7m->p7mLevels + 1);
    EXPECT_EQ(commandFieldsOf(pdf), 0);

    // Two reloads keep one command field per level.
    runToEnd(service.setSignedFields());
    runToEnd(service.setSignedFields());
    EXPECT_EQ(commandFieldsOf(p7m), p7m->p7mLevels + 1);
    EXPECT_EQ(completedOf(pdf).size(), 2);
}

// Records, for each viewer made, which documents had been analysed by then.
class RecordingViewerFactory : public test::FakePdfViewerFactory {
public:
    // Takes its record before the viewer is made, so it shows the state of the analysis at the
    // moment the pipeline asked. The index check leaves the placeholder out. The name is copied
    // into the record before `params` is moved on to the base class.
    std::shared_ptr<PdfViewerController> create(const QByteArray& data, PdfViewerParams params) override {
        QStringList analysed;
        for (const auto& d : StackService::instance().documents)
            if (d->isAnalyzed && d->index > 0) analysed << d->fileName;
        created << qMakePair(params.sourceName, analysed);
        return FakePdfViewerFactory::create(data, std::move(params));
    }
    // One entry for each call of `create`, in order, so an index in this list is also the index of
    // the matching entry in the `bytes` the base class records.
    QList<QPair<QString, QStringList>> created;
};

TEST_F(MultidocServiceTest, PreparingShowsTheFirstDocumentBeforeTheOthersAreAnalysed) {
    auto recording = std::make_shared<RecordingViewerFactory>();
    // Replaces the factory installed by the set-up, so the fixture's `viewers` sees nothing in
    // this test. The tear-down removes whichever one is installed.
    PdfViewerFactory::install(recording);
    VelmoraDocument* first = addFixture("signed-pdf/podofosign-visible.pdf");
    VelmoraDocument* envelope = addFixture("p7m/doc.pdf.p7m");
    VelmoraDocument* third = addFixture("pdf/rotate-90.pdf");
    runToEnd(service.prepareDocuments());

    const auto madeFor = [&](const VelmoraDocument* d) {
        for (const auto& entry : recording->created)
            if (entry.first == d->viewName) return entry.second;
        // A lambda that returns a value cannot use ASSERT, which returns nothing, so the failure
        // is recorded and an empty list handed back.
        ADD_FAILURE() << "no viewer for " << d->fileName.toStdString();
        return QStringList();
    };
    ASSERT_EQ(recording->created.size(), 4);
    // The shown document first, analysed alone; the other PDF's viewer before its analysis; the
    // envelope's viewer after its analysis, showing the PDF it holds.
    EXPECT_EQ(recording->created.front().first, first->viewName);
    EXPECT_EQ(madeFor(first), QStringList{first->fileName});
    // The third document is not in its own list: its viewer was made while the first was the one
    // document analysed. The envelope differs, since the PDF to show has to be taken out of it
    // first.
    EXPECT_EQ(madeFor(third), QStringList{first->fileName});
    EXPECT_TRUE(madeFor(envelope).contains(envelope->fileName));
    EXPECT_EQ(recording->bytes[recording->created.indexOf(qMakePair(envelope->viewName, madeFor(envelope)))],
              test::readFile(test::fixturePath("p7m/doc.pdf")));

    // The same end as analysis, viewers and wait one after the other.
    EXPECT_EQ(stack.selectedIndex, 1);
    for (const VelmoraDocument* d : {first, envelope, third}) {
        EXPECT_TRUE(d->isRendered && d->isAnalyzed) << d->fileName.toStdString();
    }
    EXPECT_EQ(fields.fieldsCompleted.size(), 2);  // the PDF's signature and the envelope's signer
    EXPECT_EQ(service.streamUploading.reading(), UploadingStateType::completed);
}

// Adds a case to the pipeline tests: two documents of the stack matched to the case by document
// id, and an acting signer whose open fields are to become fields to sign.
class TodoFieldsTest : public MultidocServiceTest {
protected:
    // A case of two documents (and one the stack does not hold) with two signers; the acting one is "a".
    void SetUp() override {
        MultidocServiceTest::SetUp();
        first = addFixture("pdf/rotate-90.pdf", "doc-1");
        form = addFixture("pdf/acroform-empty-sigfield.pdf", "doc-2");
        CalvixCase calvixCase;
        calvixCase.caseUuid = QStringLiteral("case-1");
        calvixCase.status = QStringLiteral("SENT");
        // Listed out of order on purpose, so a pipeline that kept the order of the case would put
        // doc-2 first. doc-9 has no document in the stack and must be passed over.
        for (const auto& [id, order] :
             {std::pair("doc-2", "2"), std::pair("doc-9", "3"), std::pair("doc-1", "1")}) {
            CalvixDocument d;
            d.documentId = id;
            d.order = order;
            calvixCase.documents.push_back(d);
        }
        CalvixField done = signField("f-done", "doc-1", "1", 10, 10, 100, 40);
        // Padding and letter case vary in these values: " completed " still counts as completed
        // and " TRUE " as optional, while "yes" is not taken as true and leaves its field
        // mandatory.
        done.status = QStringLiteral(" completed ");
        CalvixField optional = signField("f-opt", "doc-1", "2", 100, 700, 150, 50);
        optional.optional = QStringLiteral(" TRUE ");
        CalvixField yes = signField("f-yes", "doc-2", "1", 50, 60, 100, 40);
        yes.optional = QStringLiteral("yes");
        Recipients recipients;
        recipients.currentId = QStringLiteral("a");
        // The acting signer stands second and its fields start with one on the second document, so
        // neither the first signer nor the first field is the right answer by accident.
        recipients.signers = {recipient("b", "1", {signField("f-b", "doc-1", "1", 1, 1, 10, 10)}),
                              recipient("a", "2", {yes, done, optional})};
        calvixCase.recipients = recipients;
        SignerBean& bean = SignerBean::instance();
        bean.actorId = QStringLiteral("a");
        bean.processConf.actingRecipient = recipients.signers[1];
        bean.processConf.fieldDrive = true;
        ProcessBean::instance().loaded(calvixCase);
    }

    QList<FieldService::Field> todoFields() const {
        QList<FieldService::Field> todo;
        for (const auto& f : fields.fieldsToSign)
            if (f->state == FieldState::todo) todo << f;
        return todo;
    }
    // Changes the acting recipient's own copy, not the one inside the loaded case. The recipient
    // must be set, because it is followed without a check.
    void actingFields(std::vector<CalvixField> signFields) {
        SignerBean::instance().processConf.actingRecipient->fields.signFields = std::move(signFields);
    }

    VelmoraDocument* first = nullptr;
    VelmoraDocument* form = nullptr;
};

TEST_F(TodoFieldsTest, OnlyTheActingSignersOpenFieldsBecomeFieldsToSign) {
    runToEnd(service.setTodoFields());
    const QList<FieldService::Field> todo = todoFields();
    // Documents in their order ("1" before "2"); the completed field and the other signer's are left out.
    ASSERT_EQ(todo.size(), 2);
    EXPECT_EQ(todo[0]->docKey, first->key);
    EXPECT_EQ(todo[0]->pageKey, PdfPageBean::buildKey(first->index, first->fileName, 2));
    EXPECT_EQ(todo[0]->mandatory, FieldMandatory::optional);
    // The index counts from 1 across the documents, not anew in each: the field on the first
    // document gets 1, the one on the second 2.
    EXPECT_EQ(todo[0]->index, 1);
    EXPECT_EQ(todo[1]->docKey, form->key);
    EXPECT_EQ(todo[1]->mandatory, FieldMandatory::mandatory);
    EXPECT_EQ(todo[1]->index, 2);
    EXPECT_FALSE(todo[0]->key.endsWith("f-opt"));
    // With field drive on, the actor's first field is selected.
    EXPECT_EQ(fields.selectedToSignKey, todo[0]->key);
    EXPECT_EQ(ProcessBean::instance().calvixCase->documents.front().documentId, "doc-1");

    // A viewer of another recipient's turn gets none.
    FieldService::resetForTests();
    // Without an acting recipient there is nobody to sign for, and the task ends normally with no
    // field to sign instead of failing.
    SignerBean::instance().processConf.actingRecipient.reset();
    runToEnd(service.setTodoFields());
    EXPECT_TRUE(todoFields().isEmpty());
}

TEST_F(TodoFieldsTest, AFormFieldNamedByItsTagLandsOnItsPageAndRectangle) {
    // Page and rectangle are left blank, so the place can come from nothing but the tag name,
    // looked up among the form fields of the PDF.
    CalvixField tagged = signField("f-tag", "doc-2", "", 0, 0, 0, 0);
    tagged.position.tagName = QStringLiteral("Signature1");
    tagged.position.tagType = QStringLiteral("field");
    tagged.position.isField = true;
    actingFields({tagged});
    SignerBean::instance().brandConf = BrandConf::fromJson({{"naturalCoords", "false"}});
    runToEnd(service.setTodoFields());
    const QList<FieldService::Field> todo = todoFields();
    ASSERT_EQ(todo.size(), 1);
    EXPECT_EQ(todo[0]->pageKey, PdfPageBean::buildKey(form->index, form->fileName, 1));

    // Laid out with its page (595 x 842, upright), it sits on the widget's rectangle [320 80 560 160].
    FakePdfViewerController* viewer = show(form, 0, 3);
    const PdfFieldPosition& p = todo[0]->fieldAppearance().position;
    // The widget's rectangle counts from the bottom of the page and the position from the top: 842
    // - 160 = 682 for the top and 842 - 80 = 762 for the bottom. Left and right stay as they are.
    EXPECT_EQ(QRectF(QPointF(p.left, p.top), QPointF(p.right, p.bottom)),
              QRectF(QPointF(320, 682), QPointF(560, 762)));
    ASSERT_EQ(viewer->pageOverlays(1).size(), 1);
    EXPECT_EQ(viewer->overlayGeometry(1, viewer->pageOverlays(1).front()),
              viewer->transformation().mapRect(viewer->documentRect(1, QRectF(320, 682, 240, 80))));
}

TEST_F(TodoFieldsTest, AFieldThatCannotBePlacedEndsWithCFields) {
    struct Case {
        const char* name;
        CalvixField field;
    };
    CalvixField placeholder = signField("f-ph", "doc-1", "", 0, 0, 100, 40);
    placeholder.position.tagName = QStringLiteral("<sign-here>");
    placeholder.position.tagType = QStringLiteral("placeholder");
    placeholder.position.isTag = true;
    CalvixField unknownName = signField("f-name", "doc-2", "", 0, 0, 0, 0);
    unknownName.position.tagName = QStringLiteral("NoSuchField");
    unknownName.position.isField = true;
    CalvixField nameOnNoForm = unknownName;
    // A copy of the field above with its own id and the other document, so its entry in the log
    // can be told apart from that of the case before.
    nameOnNoForm.fieldUuid = QStringLiteral("f-noform");
    nameOnNoForm.documentId = QStringLiteral("doc-1");
    const Case cases[] = {
        {"placeholder tag", placeholder},
        {"blank page", signField("f-blank", "doc-1", "", 10, 10, 100, 40)},
        {"page 0", signField("f-zero", "doc-1", "0", 10, 10, 100, 40)},
        {"page -1", signField("f-minus", "doc-1", "-1", 10, 10, 100, 40)},
        {"form field not in the document", unknownName},
        {"form field in a document without form", nameOnNoForm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the message found below was written by this one and not by an
        // earlier round.
        lines.clear();
        actingFields({c.field});
        try {
            runToEnd(service.setTodoFields());
            // Reached when nothing was thrown. An exception of another type is not caught here and
            // fails the test by itself.
            ADD_FAILURE() << "no failure";
        } catch (const CalvixException& e) {
            EXPECT_EQ(e.code(), "C.FIELDS");
        }
        EXPECT_FALSE(
            lines.filter("SRV.MULTIDOC.SET.TODO.FIELDS|PROC:case-1|UNPLACED:" + c.field.fieldUuid).isEmpty())
            << lines.join('\n').toStdString();
    }
}

// A case field at x 100, y 300, w 150, h 50 (natural coordinates) and a field placed by the signer, on
// the first page turned by each rotation, at two zoom steps: the page rectangle is the one that gets
// signed, the overlay lies on the case's rectangle as the page is shown.
TEST_F(MultidocServiceTest, OverlaysOfEachRotationFollowThePageRectangleAtEveryZoom) {
    struct Case {
        int rotation;
        QRectF pageRect;  // left, top, right, bottom of the unrotated page
    };
    const Case cases[] = {
        {0, QRectF(QPointF(100, 300), QPointF(250, 350))},
        {90, QRectF(QPointF(300, 592), QPointF(350, 742))},
        {180, QRectF(QPointF(345, 492), QPointF(495, 542))},
        {270, QRectF(QPointF(245, 100), QPointF(295, 250))},
    };
    VelmoraDocument* document = addPdfs(1).front();
    const QString pageKey = PdfPageBean::buildKey(document->index, document->fileName, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        // Each rotation starts without fields, so the page carries exactly one overlay, the one
        // checked below.
        FieldService::resetForTests();
        FieldService::Field todo = FieldBean::todo(document->key, 1, FieldMandatory::mandatory, pageKey);
        todo->setFieldAppearance(PdfFieldAppearance::todo(1, 100, 300, 150, 50));
        fields.fieldsToSign << todo;
        FakePdfViewerController* viewer = show(document, c.rotation, 2);
        // The page rectangle must stay the same at both steps while the painted position grows
        // with the zoom: x 100 is painted at 100 at step 2 and at 130 at step 3, where the zoom is
        // 1.3.
        for (const int zoomIndex : {2, 3}) {
            zoomTo(viewer, zoomIndex);
            const PdfFieldPosition& p = todo->fieldAppearance().position;
            // Worked out for 90 degrees: the shown y of 300 to 350 becomes x on the unrotated
            // page, and the shown x of 100 to 250 becomes y counted from the far side, 842 - 250 =
            // 592 to 842 - 100 = 742. At 180 degrees both axes are mirrored: 595 - 250 = 345 and
            // 842 - 350 = 492.
            EXPECT_EQ(QRectF(QPointF(p.left, p.top), QPointF(p.right, p.bottom)), c.pageRect);
            ASSERT_EQ(viewer->pageOverlays(1).size(), 1);
            const QRectF expected =
                viewer->transformation().mapRect(viewer->documentRect(1, QRectF(100, 300, 150, 50)));
            const QRectF actual = viewer->overlayGeometry(1, viewer->pageOverlays(1).front());
            EXPECT_NEAR(actual.left(), expected.left(), 1e-6);
            EXPECT_NEAR(actual.top(), expected.top(), 1e-6);
            EXPECT_NEAR(actual.width(), expected.width(), 1e-6);
            EXPECT_NEAR(actual.height(), expected.height(), 1e-6);
            EXPECT_NEAR(p.paintX, 100 * viewer->zoom(), 1e-6);
        }
        // The page bean knows the page's rotation.
        ASSERT_NE(fields.getPdfPageBean(pageKey), nullptr);
    }

    // Case coordinates from the bottom-left corner, on an upright page 842 high.
    FieldService::resetForTests();
    SignerBean::instance().brandConf = BrandConf::fromJson({{"naturalCoords", "false"}});
    FieldService::Field todo = FieldBean::todo(document->key, 1, FieldMandatory::mandatory, pageKey);
    // y now means the distance of the field's lower edge from the bottom of the page: its top lies
    // at 842 - 700 - 50 = 92 and its bottom at 142.
    todo->setFieldAppearance(PdfFieldAppearance::todo(1, 100, 700, 150, 50));
    fields.fieldsToSign << todo;
    FakePdfViewerController* viewer = show(document, 0, 3);
    ASSERT_EQ(viewer->pageOverlays(1).size(), 1);
    // Placed at the zoom now, as the viewer does at every zoom.
    viewer->overlayGeometry(1, viewer->pageOverlays(1).front());
    const PdfFieldPosition& p = todo->fieldAppearance().position;
    EXPECT_EQ(QRectF(QPointF(p.left, p.top), QPointF(p.right, p.bottom)),
              QRectF(QPointF(100, 92), QPointF(250, 142)));
    // The paint values are the page rectangle times the zoom of 1.3: 100 gives 130, 92 gives
    // 119.6, 150 gives 195 and 50 gives 65.
    EXPECT_NEAR(p.paintX, 130, 1e-9);
    EXPECT_NEAR(p.paintY, 119.6, 1e-9);
    EXPECT_NEAR(p.paintW, 195, 1e-9);
    EXPECT_NEAR(p.paintH, 65, 1e-9);
}

TEST_F(MultidocServiceTest, CompletedFieldOfATurnedPageSitsOnTheSignaturesRectangle) {
    VelmoraDocument* document = addFixture("signed-pdf/podofosign-visible-rotate90.pdf");
    runToEnd(service.analyzeDocuments());
    ASSERT_EQ(fields.fieldsCompleted.size(), 1);
    // Copied instead of referenced, so it does not depend on the list of the analysis staying
    // unchanged. Its coordinates are those of the page as shown, which is why it goes into
    // `documentRect` below without being turned.
    const SignatureSquare square =
        DocumentsSignatures::instance().documents.front().signatures.front().appearance.squares.front();
    FakePdfViewerController* viewer = show(document, 90, 4);
    ASSERT_EQ(viewer->pageOverlays(square.page).size(), 1);
    EXPECT_EQ(
        viewer->overlayGeometry(square.page, viewer->pageOverlays(square.page).front()),
        viewer->transformation().mapRect(viewer->documentRect(
            square.page, QRectF(QPointF(square.left, square.top), QPointF(square.right, square.bottom)))));
}

// The green ink of the arrow painted over the page, in view pixels.
QRect arrowInk(FakePdfViewerController* viewer) {
    // The image has the size of the view, so its pixels are view pixels. The colour is compared
    // exactly, so blended pixels on the arrow's edges do not count and the box can differ by a
    // pixel or so between zooms. It stays null when no pixel matches.
    QImage image(viewer->viewSize().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    viewer->paintPage(painter, 1);
    painter.end();
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == 0xFF1E8B3C) ink |= QRect(x, y, 1, 1);
    return ink;
}

TEST_F(MultidocServiceTest, DriverArrowKeepsItsSizeOnScreenAndItsPlaceByZoomStep) {
    VelmoraDocument* document = addPdfs(1).front();
    const QString pageKey = PdfPageBean::buildKey(document->index, document->fileName, 1);
    FieldService::Field todo = FieldBean::todo(document->key, 1, FieldMandatory::mandatory, pageKey);
    todo->setFieldAppearance(PdfFieldAppearance::todo(1, 200, 400, 150, 50));
    fields.fieldsToSign << todo;
    fields.selectField(*todo);
    ProcessConf& conf = SignerBean::instance().processConf;

    // Without field drive nothing is painted.
    FakePdfViewerController* viewer = show(document, 0, 2);
    EXPECT_TRUE(arrowInk(viewer).isNull());

    conf.fieldDrive = true;
    runTask(LocaleService::instance().change(LanguageTypes::english));
    QList<QRect> inks;
    for (int zoomIndex = 0; zoomIndex < ProcessConf::kZoomSteps; ++zoomIndex) {
        // The view's left edge 60 units left of the document, the field's top in the middle.
        const double zoom = conf.zoomTable[zoomIndex];
        // The view is 1000 x 700, so half its width is 500 / zoom document units. A centre at -60
        // + 500 / zoom puts the left edge at -60 whatever the zoom: at 1.0 the centre is x 440, at
        // 3.0 about 106.7.
        zoomTo(viewer, zoomIndex, QPointF(-60 + 500 / zoom, viewer->pageRect(1).top() + 400));
        const QRect ink = arrowInk(viewer);
        ASSERT_FALSE(ink.isNull()) << zoomIndex;
        const double z = viewer->zoom();
        EXPECT_EQ(conf.driveX, conf.driverOffsets[zoomIndex]);
        // The arrow's top lies 20 view pixels above the field's top, turned back into document
        // units: at zoom 1.0 that is 400 - 20 = 380 below the page's top, at 3.0 it is 1180 / 3,
        // about 393.3.
        EXPECT_NEAR(conf.driveY, viewer->pageRect(1).top() + (400 * z - 20) / z, 1e-9);
        EXPECT_EQ(conf.driveDoc, document->index);
        EXPECT_EQ(conf.drivePage, 1);
        // The arrow's corner in view pixels: the ink keeps the same offset from it at every zoom.
        const QPointF corner = viewer->transformation().map(QPointF(conf.driveX, conf.driveY));
        // Moves the ink so that the arrow's corner is the origin. What remains is the drawing
        // itself, which can be compared across zooms; the corner is rounded to whole pixels, one
        // reason for the tolerance of 2 below.
        inks << ink.translated(-corner.toPoint());
        // Writes one picture for looking at by eye. No check depends on it.
        if (zoomIndex == 9) {
            QImage image(viewer->viewSize().toSize(), QImage::Format_ARGB32);
            image.fill(Qt::lightGray);
            QPainter painter(&image);
            viewer->paintPage(painter, 1);
            painter.end();
            image.save(test::testOutputDir("multidoc_driver_arrow") + "/arrow-zoom-3.0.png");
        }
    }
    for (const QRect& ink : inks) {
        EXPECT_NEAR(ink.height(), inks.front().height(), 2);
        EXPECT_NEAR(ink.width(), inks.front().width(), 2);
        EXPECT_NEAR(ink.left(), inks.front().left(), 2);
        EXPECT_NEAR(ink.top(), inks.front().top(), 2);
    }
    EXPECT_GT(inks.front().height(), 30);
    EXPECT_LE(inks.front().height(), 80);
    // At step 2 (zoom 1.0) and 9 (zoom 3.0) the arrow lies at -16 and 33 document units.
    EXPECT_EQ(conf.driverOffsets[2], -16);
    EXPECT_EQ(conf.driverOffsets[9], 33);

    // Only the shown document leads the signer.
    stack.selectByIndex(0);
    EXPECT_TRUE(arrowInk(viewer).isNull());
}

TEST_F(MultidocServiceTest, PageChangesKeepTheDocumentsPageAndTheDriveDirection) {
    VelmoraDocument* document = addPdfs(1).front();
    const QString pageKey = PdfPageBean::buildKey(document->index, document->fileName, 2);
    FieldService::Field todo = FieldBean::todo(document->key, 1, FieldMandatory::mandatory, pageKey);
    todo->setFieldAppearance(PdfFieldAppearance::todo(2, 100, 100, 150, 50));
    fields.fieldsToSign << todo;
    ProcessConf& conf = SignerBean::instance().processConf;
    // Puts the arrow on page 2 at y 300. The direction is judged from there: nothing while that
    // page is shown, NEXT from page 1, PREVIOUS from a place below.
    conf.setFieldDrive(document->index, 2, 10, 300);
    FakePdfViewerController* viewer = show(document, 0, 2);
    document->pageCount = 2;
    viewer->goToPage(2);
    EXPECT_EQ(document->pageSelected, 2);
    EXPECT_FALSE(document->hasNextPage);
    EXPECT_EQ(conf.driveDirection, "");
    viewer->goToPage(1);
    EXPECT_EQ(conf.driveDirection, "NEXT");
    // A scroll far below the arrow: the field lies above.
    viewer->userScroll(QPointF(0, 3000));
    EXPECT_EQ(conf.driveDirection, "PREVIOUS");
    // The count is taken before the event loop turns, because the refresh after a scroll is queued
    // and not done within the call. Reading it later would miss the difference.
    const int refreshes = viewer->refreshCount();
    QCoreApplication::processEvents();
    EXPECT_GT(viewer->refreshCount(), refreshes);
}

}  // namespace
}  // namespace velmora::process

namespace velmora::process {
namespace {

// Remembers where the pipeline asked for the wizard button and what a tap does.
class FakeWizardButtons : public WizardButtonFactory {
public:
    // Installs itself for as long as it lives, so it has to be made before the viewer is shown and
    // kept until the end of the test.
    FakeWizardButtons() { install(this); }
    ~FakeWizardButtons() override { install(nullptr); }
    QWidget* createWizardButton(PdfViewerController&, double topOffset, double angle,
                                std::function<void()> onTap) override {
        top = topOffset;
        this->angle = angle;
        tap = std::move(onTap);
        // The fake keeps no pointer to the widget, so whoever asked for it has to take it over.
        return new QWidget;
    }
    // -1 is neither an offset nor an angle the tests expect, so it shows that no button was asked
    // for. With several requests the last one wins, and `tap` is empty until the first.
    double top = -1;
    double angle = -1;
    std::function<void()> tap;
};

// A pointer-down jumps only strictly inside the arrow's 85 by 65 pixels, at every zoom.
TEST_F(MultidocServiceTest, ArrowHitTestIsStrictOnEveryEdge) {
    test::FakeSignerEventSink sink;
    VelmoraDocument* document = addPdfs(1).front();
    ProcessConf& conf = SignerBean::instance().processConf;
    FakePdfViewerController* viewer = show(document, 0, 2);
    struct Case {
        double dx, dy;  // screen pixels from the arrow's top-left corner
        bool jumps;
    };
    const Case cases[] = {{0, 10, false},  {0.5, 10, true}, {85, 10, false}, {84.5, 10, true},
                          {10, 0, false},  {10, 0.5, true}, {10, 65, false}, {10, 64.5, true},
                          {-5, -5, false}, {90, 70, false}};
    for (int zoomIndex : {2, 7}) {
        zoomTo(viewer, zoomIndex);
        // Scale from document units to view pixels. The arrow is set 40 and 50 units inside the
        // visible corner, so in pixels its corner lies at 40 * z and 50 * z, and the offsets of
        // the cases are added unscaled. A hit area measured in document units would fail at the
        // larger zoom.
        const double z = viewer->transformation().m11();
        const QRectF visible = viewer->visibleRect();
        conf.driveX = visible.left() + 40;
        conf.driveY = visible.top() + 50;
        for (const Case& c : cases) {
            sink.events.clear();
            viewer->press(QPointF(40 * z + c.dx, 50 * z + c.dy));
            EXPECT_EQ(sink.events.size(), c.jumps ? 1u : 0u) << zoomIndex << " " << c.dx << "," << c.dy;
            if (!sink.events.empty()) {
                EXPECT_NE(dynamic_cast<const OnFieldJumpNextToSignEvent*>(sink.events.front().get()),
                          nullptr);
            }
        }
    }
}

// The wizard button sits at the bottom pointing down while the field lies further on, at the top
// pointing up while it lies before, and a tap jumps to the selected field to sign.
TEST_F(MultidocServiceTest, WizardButtonFollowsTheDriveDirection) {
    test::FakeSignerEventSink sink;
    FakeWizardButtons buttons;
    SigningConfVisible::instance().rightHeight = 600;
    ProcessConf& conf = SignerBean::instance().processConf;
    // Set before the viewer is shown, because the first button is made while its overlays are
    // built.
    conf.driveDirection = QStringLiteral("NEXT");
    VelmoraDocument* document = addPdfs(1).front();
    FakePdfViewerController* viewer = show(document, 0, 2);
    ASSERT_EQ(viewer->viewerOverlay().size(), 1);
    // At the bottom the offset comes from the height of the right side: 600 - 81 = 519. At the top
    // it is a fixed 10, whatever the height.
    EXPECT_EQ(buttons.top, 600 - 81);
    EXPECT_EQ(buttons.angle, 270);

    conf.driveDirection = QStringLiteral("PREVIOUS");
    viewer->refreshOverlays();
    EXPECT_EQ(buttons.top, 10);
    EXPECT_EQ(buttons.angle, 90);
    // Runs the action of the latest button, the one pointing up, as each request replaces the
    // stored one.
    buttons.tap();
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_NE(dynamic_cast<const OnFieldJumpToSignSelectedEvent*>(sink.events.front().get()), nullptr);
}

}  // namespace
}  // namespace velmora::process
