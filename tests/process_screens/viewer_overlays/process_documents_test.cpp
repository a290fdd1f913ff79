// The process document pipeline with the real viewer offscreen: a case of three PDFs (one turned, one
// signed) and one .p7m becomes ready, the signed document shows its signature's field and the turned one
// the signer's field on its rectangle; a damaged PDF among them is named and the others stay usable.
// An image of each document with its overlays is written under build/test-output/process_documents/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include "core/bloc/launch.h"
#include "core/brand/app_fonts.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "core/pdf/pdf_viewer_controller.h"
#include "model/process_case/process_bean.h"
#include "model/process_case/signing_conf_visible.h"
#include "model/progress/process/global_signing_state.h"
#include "model/signer/process/signer_bean.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_service.h"
#include "process_screens/viewer_overlays/field_page.h"
#include "process_screens/viewer_overlays/pdf_viewer_buttom_thumb.h"
#include "signatures/analysis/process/documents_signatures.h"
#include "signing/process/signature_service.h"
#include "support/fake_clock.h"
#include "support/service_reset.h"
#include "support/test_env.h"
#include "viewkit/pdf_viewer/pdf_viewer.h"
#include "viewkit/pdf_viewer/pdf_viewer_widget_factory.h"

using namespace velmora;
using namespace velmora::process;

namespace {

// Certificate status questions fail at once: the analysis keeps its rows without a status.
class NoStatus : public CertificateStatusSource<CertChain> {
public:
    QCoro::Task<Answer> verifyCertificate(QString) override { co_return Answer{}; }
};

bool isGreen(QRgb p) {
    return qGreen(p) > 110 && qRed(p) < 90 && qBlue(p) < 110;
}
// The half-transparent grey border of a signed field over a white page.
bool isGrey(QRgb p) {
    return std::abs(qRed(p) - 0xCD) <= 4 && std::abs(qGreen(p) - 0xCB) <= 4 && std::abs(qBlue(p) - 0xCB) <= 4;
}
int count(const QImage& image, bool (*test)(QRgb)) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixel(x, y))) ++n;
    return n;
}

class ProcessDocumentsTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        Logger::addRecordListener([this](const LogRecord& r) { lines << r.message; });
        clock.install();
        AppFonts::load();
        test::runTask(LocaleService::instance().change(LanguageTypes::english));
        PdfViewerFactory::install(std::make_shared<PdfViewerWidgetFactory>());
        FieldViewFactory::install(&fieldViews);
        WizardButtonFactory::install(&wizardButtons);
        SignatureService::instance().setCertificateStatusSourceForTests(&status);
        test::runTask(StackService::instance().reset());
    }
    void TearDown() override {
        for (const auto& d : StackService::instance().documents) d->vistraHandle.reset();
        QApplication::processEvents();
        SignatureService::instance().setCertificateStatusSourceForTests(nullptr);
        WizardButtonFactory::install(nullptr);
        FieldViewFactory::install(nullptr);
        PdfViewerFactory::install(nullptr);
        ServicesTest::TearDown();
    }

    VelmoraDocument* add(const QString& name, const QByteArray& bytes, const QString& documentId) {
        CalvixDocument document;
        document.name = name;
        document.documentId = documentId;
        document.order = documentId.section('-', -1);
        document.contentB64 = QString::fromLatin1(bytes.toBase64());
        VelmoraDocument* added = StackService::instance().addCalvixDoc(document);
        QApplication::processEvents();
        return added;
    }
    VelmoraDocument* addFixture(const QString& fixture, const QString& documentId) {
        return add(fixture.section('/', -1), test::readFile(test::fixturePath(fixture)), documentId);
    }

    // The case of the documents added, the acting signer with one field on the document (by default at
    // (60, 80) on page 1, 150 x 50 points).
    void caseWithField(const QString& documentId, const QRect& at = QRect(60, 80, 150, 50), int page = 1) {
        CalvixCase calvixCase;
        calvixCase.caseUuid = QStringLiteral("case-1");
        calvixCase.status = QStringLiteral("SENT");
        for (const auto& d : StackService::instance().documents) {
            if (d->index < 1) continue;
            CalvixDocument document;
            document.documentId = d->documentId;
            document.order = QString::number(d->index);
            calvixCase.documents.push_back(document);
        }
        CalvixField field;
        field.fieldUuid = QStringLiteral("f-1");
        field.type = QStringLiteral("SIGN");
        field.documentId = documentId;
        field.position.pageNumber = QString::number(page);
        field.position.x = QString::number(at.x());
        field.position.y = QString::number(at.y());
        field.position.w = QString::number(at.width());
        field.position.h = QString::number(at.height());
        Recipient signer;
        signer.profile.id = QStringLiteral("a");
        signer.order = QStringLiteral("1");
        signer.fields.signFields = {field};
        Recipients recipients;
        recipients.currentId = QStringLiteral("a");
        recipients.signers = {signer};
        calvixCase.recipients = recipients;
        SignerBean& bean = SignerBean::instance();
        bean.actorId = QStringLiteral("a");
        bean.processConf.actingRecipient = signer;
        bean.brandConf = BrandConf::fromJson({{"naturalCoords", "true"}});
        ProcessBean::instance().loaded(calvixCase);
    }

    // Every viewer made so far has loaded or failed: nothing is left to the engine.
    static bool viewersSettled() {
        for (const auto& d : StackService::instance().documents) {
            if (!d->vistraHandle || !d->vistraHandle->controller) continue;
            auto* viewer = dynamic_cast<PdfViewer*>(d->vistraHandle->controller.get());
            if (viewer && !viewer->isReady() && !viewer->hasFailed()) return false;
        }
        return true;
    }
    // Runs the pipeline to its end. The program's clock moves only while the engine has nothing to do,
    // so its waits and bound count no time the engine takes.
    void prepare() {
        bool done = false;
        launch(
            [](bool* flag) -> QCoro::Task<> {
                auto call = MultidocService::instance().setTodoFields();
                co_await std::move(call);
                auto task = MultidocService::instance().prepareDocuments();
                co_await std::move(task);
                *flag = true;
            }(&done),
            Logger(QStringLiteral("test")));
        QElapsedTimer real;
        real.start();
        while (!done && real.elapsed() < 120000) {
            QApplication::processEvents();
            if (viewersSettled())
                clock.advance(20);
            else
                QTest::qWait(2);
        }
        ASSERT_TRUE(done);
    }

    // The document's viewer in a window, drawn, saved under the test output.
    QImage shot(VelmoraDocument* document, const QString& name) {
        auto* viewer = dynamic_cast<PdfViewer*>(document->vistraHandle->controller.get());
        EXPECT_NE(viewer, nullptr);
        if (!viewer) return {};
        viewer->setParent(&window);
        viewer->setGeometry(0, 0, 700, 900);
        viewer->show();
        window.resize(700, 900);
        window.show();
        viewer->refreshOverlays();
        QApplication::processEvents();
        viewer->grab();
        EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->pendingRenders() == 0; }, 20000));
        const QImage image = viewer->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        image.save(test::testOutputDir("process_documents") + "/" + name + ".png");
        viewer->hide();
        return image;
    }

    // The fixture of many signatures prepared as the only document, its viewer shown in the window at its
    // first page; null when it has no viewer.
    PdfViewer* showMany(VelmoraDocument*& many) {
        many = add(QStringLiteral("many-signatures.pdf"),
                   test::readFile(QStringLiteral(VELMORA_SIGNATURES_OVER_PAGES_PDF)), "doc-1");
        prepare();
        auto* viewer = dynamic_cast<PdfViewer*>(many->vistraHandle->controller.get());
        if (!viewer) return nullptr;
        viewer->setParent(&window);
        viewer->setGeometry(0, 0, 700, 900);
        window.resize(700, 900);
        window.show();
        viewer->show();
        viewer->goToPage(1);
        return viewer;
    }

    test::FakeClock clock;
    NoStatus status;
    FieldPageFactory fieldViews;
    PdfViewerButtomThumbFactory wizardButtons;
    QWidget window;
    QStringList lines;
};

TEST_F(ProcessDocumentsTest, ACaseOfThreePdfsAndAnEnvelopeBecomesReadyWithItsFields) {
    VelmoraDocument* signedPdf = addFixture("signed-pdf/podofosign-visible.pdf", "doc-1");
    VelmoraDocument* turned = addFixture("pdf/rotate-90.pdf", "doc-2");
    VelmoraDocument* form = addFixture("pdf/acroform-empty-sigfield.pdf", "doc-3");
    VelmoraDocument* envelope = addFixture("p7m/doc.pdf.p7m", "doc-4");
    caseWithField(turned->documentId);
    SignerBean::instance().processConf.fieldDrive = true;
    SigningConfVisible::instance().rightHeight = 900;
    prepare();

    MultidocService& service = MultidocService::instance();
    EXPECT_EQ(service.streamUploading.reading(), UploadingStateType::completed);
    for (VelmoraDocument* d : {signedPdf, turned, form, envelope}) {
        EXPECT_TRUE(d->isRendered && d->isAnalyzed) << d->fileName.toStdString();
        EXPECT_TRUE(d->vistraHandle->controller && d->vistraHandle->controller->isReady());
    }
    // Nothing signed or added yet: the first document is shown.
    EXPECT_EQ(StackService::instance().selectedKey, signedPdf->key);
    const auto& toSign = FieldService::instance().fieldsToSign;
    ASSERT_EQ(std::count_if(toSign.begin(), toSign.end(),
                            [](const auto& f) { return f->state == FieldState::todo; }),
              1);

    // The signature of the signed PDF drawn as a grey outline, the field to sign as a green one.
    const QImage signedImage = shot(signedPdf, "signed-pdf");
    EXPECT_GT(count(signedImage, isGrey), 100);
    const QImage turnedImage = shot(turned, "turned-pdf");
    EXPECT_GT(count(turnedImage, isGreen), 300);  // the outline, the page thumb and the wizard button
    shot(form, "form-pdf");
    shot(envelope, "envelope");
}

TEST_F(ProcessDocumentsTest, AFieldOnALaterLandscapePageLandsWhereItWasPlaced) {
    // Pages of five sizes; the field lies on page 2, landscape, right of where an upright A4 page ends.
    VelmoraDocument* mixed = addFixture("pdf/mixed-page-sizes.pdf", "doc-1");
    caseWithField(mixed->documentId, QRect(640, 300, 150, 50), 2);
    SignerBean::instance().processConf.fieldDrive = true;
    SigningConfVisible::instance().rightHeight = 900;
    prepare();
    PdfViewerController& viewer = *mixed->vistraHandle->controller;
    ASSERT_TRUE(viewer.isReady());
    EXPECT_EQ(viewer.document()->page(2)->size.toSize(), QSize(842, 595));
    viewer.goToPage(2);
    EXPECT_NEAR(viewer.visibleRect().top(), viewer.pageRect(2).top(), 0.5);
    const QImage image = shot(mixed, "mixed-sizes-field-on-page-2");
    // The field's outline, on the page's own width: green beyond 600 points from the page's left edge.
    const QRectF page2 = viewer.pageRect(2);
    const QRect beyondA4 =
        viewer.transformation()
            .mapRect(QRectF(page2.left() + 600, page2.top(), page2.width() - 600, page2.height()))
            .toRect()
            .intersected(image.rect());
    ASSERT_FALSE(beyondA4.isEmpty());
    EXPECT_GT(count(image.copy(beyondA4), isGreen), 100);
}

TEST_F(ProcessDocumentsTest, ADamagedPdfIsNamedAndTheOthersStayUsable) {
    VelmoraDocument* good = addFixture("pdf/rotate-90.pdf", "doc-1");
    QByteArray damaged = test::readFile(test::fixturePath("pdf/truncated.pdf"));
    VelmoraDocument* bad = add(QStringLiteral("damaged.pdf"), damaged, "doc-2");
    VelmoraDocument* other = addFixture("pdf/inherited-rotate.pdf", "doc-3");
    prepare();

    EXPECT_TRUE(good->isRendered) << lines.filter("RENDER").join("\n").toStdString()
                                  << lines.filter("VIEWER").join("\n").toStdString()
                                  << lines.filter("MULTIDOC").join("\n").toStdString();
    EXPECT_TRUE(other->isRendered);
    EXPECT_FALSE(bad->isRendered);
    EXPECT_EQ(MultidocService::instance().streamUploading.reading(), UploadingStateType::failed);
    EXPECT_FALSE(lines.filter("VIEWER.LOAD.FAILED " + QString::number(bad->index) + "-damaged.pdf").isEmpty())
        << lines.join('\n').toStdString();
    shot(other, "usable-beside-damaged");
}

// The signed fields' views over a viewer's page `page` (all pages: 0), by the field's name.
QHash<QString, FieldPage*> signedViews(QWidget* viewer, int page = 0) {
    QHash<QString, FieldPage*> views;
    for (FieldPage* view : viewer->findChildren<FieldPage*>()) {
        const FieldBean& field = *view->field();
        if (view->look() != FieldPage::Look::signed_ || !view->isVisible() || !field.signature) continue;
        if (page == 0 || field.fieldAppearance().page == page) views.insert(field.signature->name, view);
    }
    return views;
}

// The fixture of many signatures: 240 dealt over three pages, 80 a page, 20 across, 25 x 13 points each.
constexpr int kPages = 3, kSignatures = 240;

// Where signature `name` of the fixture lies on the view, from the place the file gives it (points from
// the page's bottom-left corner), moved `shift` points to the right: its page and box.
std::pair<int, QRect> expectedPlace(const PdfViewer& viewer, const QString& name, double shift = 0) {
    const int i = name.mid(QStringLiteral("Signature").size()).toInt() - 1;
    const int page = i % kPages + 1, k = i / kPages;
    const double x = 20 + (k % 20) * 28 + shift, y = 40 + (k / 20) * 15;
    const QRectF pageRect = viewer.pageRect(page);
    const QRectF box(pageRect.left() + x, pageRect.bottom() - y - 13, 25, 13);
    return std::pair(page, viewer.transformation().mapRect(box).toRect());
}

TEST_F(ProcessDocumentsTest, ManySignaturesGetTheirViewsOnThePagesShownWhereTheyLieAlsoAfterAScroll) {
    VelmoraDocument* many = nullptr;
    PdfViewer* viewer = showMany(many);
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(FieldService::instance().fieldsCompleted.size(), kSignatures);

    // Every signature of `page` has its view, on its own place; no signature of page `far` has one.
    const auto shownOn = [&](int page, int far, const QString& shot) {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return signedViews(viewer, page).size() == kSignatures / kPages; }, 20000))
            << signedViews(viewer, page).size();
        EXPECT_TRUE(signedViews(viewer, far).isEmpty());
        const QHash<QString, FieldPage*> views = signedViews(viewer, page);
        for (auto it = views.cbegin(); it != views.cend(); ++it) {
            const auto [onPage, box] = expectedPlace(*viewer, it.key());
            EXPECT_EQ(onPage, page) << it.key().toStdString();
            const QRect drawn = it.value()->geometry().marginsRemoved(FieldPage::kOutset);
            EXPECT_LE((drawn.topLeft() - box.topLeft()).manhattanLength(), 2) << it.key().toStdString();
            EXPECT_LE(std::abs(drawn.width() - box.width()) + std::abs(drawn.height() - box.height()), 2)
                << it.key().toStdString();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->pendingRenders() == 0; }, 20000));
        const QImage image = viewer->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        image.save(test::testOutputDir("process_documents") + "/" + shot + ".png");
        // The views draw the fields' grey outlines over the page.
        EXPECT_GT(count(image, isGrey), 1000);
    };
    shownOn(1, 3, QStringLiteral("many-signatures-page-1"));
    // A scroll to the last page: its views come, those of the first page go.
    viewer->goToPage(3);
    shownOn(3, 1, QStringLiteral("many-signatures-page-3"));
    // And back to the middle page (there is no page 4).
    viewer->goToPage(2);
    shownOn(2, kPages + 1, QStringLiteral("many-signatures-page-2"));
}

TEST_F(ProcessDocumentsTest, SignedFieldsFoundAgainKeepTheirViewsAndAMovedOneGetsANewOneAlsoAfterAZoom) {
    VelmoraDocument* many = nullptr;
    PdfViewer* viewer = showMany(many);
    ASSERT_NE(viewer, nullptr);
    constexpr int kOnPage = kSignatures / kPages;
    ASSERT_TRUE(QTest::qWaitFor([&] { return signedViews(viewer, 1).size() == kOnPage; }, 20000));
    QHash<QString, QPointer<FieldPage>> before;
    for (auto [name, view] : signedViews(viewer, 1).asKeyValueRange()) before.insert(name, view);

    // The analysis finds the signatures again, the first one moved 100 points to the right.
    const QString moved = QStringLiteral("Signature1");
    for (DocumentSignatures& rows : DocumentsSignatures::instance().documents)
        for (DocumentSignature& signature : rows.signatures)
            if (rows.documentKey == many->key && signature.name == moved) {
                signature.appearance.squares.front().left += 100;
                signature.appearance.squares.front().right += 100;
            }
    bool rebuilt = false;
    launch(
        [](bool* flag) -> QCoro::Task<> {
            auto rebuild = MultidocService::instance().setSignedFields();
            co_await std::move(rebuild);
            *flag = true;
        }(&rebuilt),
        Logger(QStringLiteral("test")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rebuilt; }, 20000));
    // Zoomed in, the page's foot (where the signatures lie) in view.
    viewer->setZoom(viewer->zoom() * 1.5, viewer->centerPosition());
    viewer->goToPage(1, PdfPageAnchor::bottom);
    ASSERT_TRUE(QTest::qWaitFor([&] { return signedViews(viewer, 1).size() == kOnPage; }, 20000));
    QApplication::processEvents();

    // Each view lies where its signature is at the new zoom; only the moved signature's view is new.
    const QHash<QString, FieldPage*> after = signedViews(viewer, 1);
    ASSERT_EQ(after.size(), kOnPage);
    for (auto [name, view] : after.asKeyValueRange()) {
        const auto [onPage, box] = expectedPlace(*viewer, name, name == moved ? 100 : 0);
        EXPECT_EQ(onPage, 1) << name.toStdString();
        const QRect drawn = view->geometry().marginsRemoved(FieldPage::kOutset);
        EXPECT_LE((drawn.topLeft() - box.topLeft()).manhattanLength(), 2) << name.toStdString();
        EXPECT_LE(std::abs(drawn.width() - box.width()) + std::abs(drawn.height() - box.height()), 2)
            << name.toStdString();
        EXPECT_EQ(view == before.value(name), name != moved) << name.toStdString();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->pendingRenders() == 0; }, 20000));
    viewer->grab().toImage().save(test::testOutputDir("process_documents") + "/many-signatures-rebuilt.png");
}

}  // namespace
