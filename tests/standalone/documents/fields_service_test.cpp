// Field handles and the fields service: sizes and places of new fields, requests per document, numbering,
// found signatures and level boxes, the screen rectangle on turned pages, the options popup's side, and
// the field controls laid over each page.
#include <QWidget>

#include "signing/standalone/signature_service.h"
#include "standalone/events/dash_events.h"
#include "support/documents_test_support.h"

using namespace velmora;
using namespace velmora::standalone;
using velmora::test::runTask;

namespace {

class FieldsServiceTest : public test::DocumentsTest {
protected:
    // A shown PDF, selected.
    std::shared_ptr<MultidocDocument> shownPdf(const QString& name = QStringLiteral("a.pdf")) {
        const auto document = add(name, pdf());
        showAll();
        stack().selectByKey(document->key);
        return document;
    }
    // The preset every new field takes its appearance from.
    static void presetRatio(double ratio) {
        Signer::instance().fieldInstance(MySignType::pades).preference->ratio = ratio;
    }
};

// A control factory that counts the controls it makes.
struct CountingControls : FieldControlFactory {
    QWidget* createSigningField(PdfFieldHandle&) override {
        ++made;
        return new QWidget;
    }
    int made = 0;
};

TEST_F(FieldsServiceTest, NewPadesFieldTakesItsSizeFromThePresetsProportions) {
    shownPdf();
    struct Case {
        double ratio, width, height;
    };
    // A strip lower than 45 is made 45 high and as wide as its proportions ask, up to 450.
    for (const Case c : {Case{0.3, 300, 90}, Case{0.5, 105, 52.5}, Case{0.4, 300, 120}, Case{0.12, 375, 45},
                         Case{0.06, 450, 45}}) {
        presetRatio(c.ratio);
        const auto field = fields().addSignPadesHandle();
        ASSERT_TRUE(field);
        EXPECT_DOUBLE_EQ(field->position.width, c.width) << c.ratio;
        EXPECT_DOUBLE_EQ(field->position.height, c.height) << c.ratio;
        EXPECT_EQ(field->position.page(), 1);
        EXPECT_GE(field->position.left, 0);
    }
}

TEST_F(FieldsServiceTest, TwoFieldsAddedInOneSpotAreKeptApart) {
    const auto document = shownPdf();
    presetRatio(0.3);
    const auto first = fields().addSignPadesHandle();
    const auto second = fields().addSignPadesHandle();
    EXPECT_DOUBLE_EQ(second->position.left, first->position.left - 50);
    EXPECT_DOUBLE_EQ(second->position.top, first->position.top - 50);
    EXPECT_EQ(fields().lastAddedKey, second->key);
    EXPECT_EQ(first->getDocKey(), document->key);
    EXPECT_EQ(first->pageHandleKey, QStringLiteral("1-a.pdf-1"));
}

// The walk over candidate spots, and the clamp that keeps a field on its page whatever the view showed.
TEST_F(FieldsServiceTest, FreeSpotWalkAndClampToThePage) {
    const auto box = [](double left, double top, double width, double height) {
        auto h = std::make_shared<PdfFieldHandle>();
        h->position.setLTWH(top, left, width, height);
        return h;
    };
    // A4 page seen whole (visible rectangle wider than the page, its bottom below the view): start at
    // x = 595 - 300 - 50 = 245, y = 842 - (849 - 458) - 90 = 361.
    const QRectF view(0, 0, 611, 458);
    const double bottom = 849;
    QList<FieldsService::Handle> diagonal;
    for (int k = 0; k < 5; ++k) diagonal << box(245 - 50.0 * k, 361 - 50.0 * k, 10, 10);
    struct Case {
        const char* what;
        double Wp, Hp, W, H;
        QList<FieldsService::Handle> others;
        QPointF expected;
    };
    const Case cases[] = {
        {"free", 595, 842, 300, 90, {}, {245, 361}},
        {"one step", 595, 842, 300, 90, {box(245, 361, 300, 90)}, {195, 311}},
        {"restart after five", 595, 842, 300, 90, diagonal, {170, 336}},
        {"no free spot", 595, 842, 300, 90, {box(0, 0, 595, 842)}, {245, 361}},
        // A page narrower than the field: x = 200 - 300 - 50 would leave the page.
        {"clamped left", 200, 842, 300, 90, {}, {0, 361}},
        // A page shorter than two fields: the start would hang below the page.
        {"clamped top", 595, 100, 300, 90, {}, {245, 10}},
    };
    for (const Case& c : cases) {
        const double B = c.Hp == 100 ? 458 + 60 + 1 : bottom;
        EXPECT_EQ(FieldsService::placeNewField(c.Wp, c.Hp, c.W, c.H, view, B, c.others), c.expected)
            << c.what;
    }
}

TEST_F(FieldsServiceTest, RequestsPerDocumentAndNumbering) {
    const auto document = shownPdf();
    presetRatio(0.3);
    const auto cades = fields().addSignCadesHandle();
    ASSERT_TRUE(cades);
    EXPECT_EQ(fields().addSignCadesHandle(), nullptr);  // one request per document
    EXPECT_EQ(cades->pageHandleKey, QStringLiteral("1-a.pdf-0"));
    // A PAdES field goes before the document's request, which keeps its number.
    const auto pades = fields().addSignPadesHandle();
    ASSERT_EQ(fields().pdfFieldHandles().size(), 2u);
    EXPECT_EQ(fields().pdfFieldHandles()[0], pades);
    EXPECT_EQ(pades->iField, 2);
    EXPECT_EQ(cades->iField, 1);
    const auto third = fields().addSignPadesHandle();
    EXPECT_EQ(fields().numSigningFields(), 3);
    EXPECT_EQ(fields().numSigningFieldsPades(), 2);
    EXPECT_EQ(fields().numDocSigning(), 1);
    EXPECT_TRUE(fields().isDocSigningByType(MySignType::cades, document->key));

    fields().removeFieldByKey(pades->key);
    EXPECT_EQ(third->iField, 1);
    EXPECT_EQ(cades->iField, 2);
    fields().removeToSignFields();
    EXPECT_EQ(fields().numSigningFields(), 0);

    // A .p7m file's request is stored as CAdES with the nested envelope in its options.
    const auto envelope = add(QStringLiteral("a.pdf.p7m"), "not read here");
    stack().selectByKey(envelope->key);
    const auto request = fields().addSignCadesHandle();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->type, MySignType::cades);
    EXPECT_EQ(request->fieldSettings.cadesType, CadesTypeList::matrioska);
    EXPECT_TRUE(fields().isSigningCadesP7mFile());
    EXPECT_EQ(fields().addSignXadesHandle()->type, MySignType::xades);
    EXPECT_EQ(fields().addSignXadesHandle(), nullptr);
}

TEST_F(FieldsServiceTest, LevelBoxesNestAndAreNotCountedAsSignatures) {
    const auto document = add(QStringLiteral("atto.pdf.p7m.p7m"), "envelope");
    struct Case {
        double at, width, height;
    };
    const Case expected[] = {{50, 500, 750}, {100, 400, 650}, {150, 300, 550}};
    for (int n = 0; n < 3; ++n) {
        const auto box = fields().addCaDESCommandHandle(document->key, 2, document->getFileNameLevel(n));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->level, n + 1);
        EXPECT_EQ(box->state, MySignState::cmd);
        EXPECT_DOUBLE_EQ(box->position.left, expected[n].at);
        EXPECT_DOUBLE_EQ(box->position.top, expected[n].at);
        EXPECT_DOUBLE_EQ(box->position.width, expected[n].width);
        EXPECT_DOUBLE_EQ(box->position.height, expected[n].height);
        EXPECT_EQ(fields().selectedSignedKey, std::nullopt);  // a box is not a found signature
        EXPECT_EQ(fields().selectedKey, box->key);
    }
    EXPECT_EQ(fields().pdfSignedHandles()[1]->levelName, QStringLiteral("atto.pdf.p7m"));
    EXPECT_EQ(fields().pdfSignedHandles()[2]->levelName, QStringLiteral("atto.pdf"));
    EXPECT_EQ(fields().numSignedFields(), 0);
    EXPECT_TRUE(fields().getSignedByDoc(document->key, -1).isEmpty());
    EXPECT_TRUE(fields().isDocSigned(document->key));
    EXPECT_EQ(fields().addCaDESCommandHandle(QStringLiteral("no such document"), 1, QString()), nullptr);
}

// A found rectangle comes from the analysis in the coordinates of the page as shown, so on any turned page
// it is only scaled by the zoom; the viewer lays the control exactly over it.
TEST_F(FieldsServiceTest, FoundSignatureOnATurnedPageLandsOnItsAppearance) {
    for (const int rotation : {0, 90, 180, 270}) {
        PdfFieldHandle found;
        found.position.setPage(1);
        found.position.left = 10;
        found.position.top = 20;
        found.position.right = 110;
        found.position.bottom = 60;
        found.pageR = rotation;
        found.pageW = rotation % 180 ? 842 : 595;
        found.pageH = rotation % 180 ? 595 : 842;
        found.zoomFactor = 2;
        EXPECT_EQ(found.getFieldToView().rect(), QRectF(20, 40, 200, 80)) << rotation;
    }

    // The field of signed-rotate90.pdf (/Rect [100 100 300 150] on a /Rotate 90 page).
    struct Recorder : FieldControlFactory {
        QWidget* createSigningField(PdfFieldHandle& handle) override {
            handles << handle.shared_from_this();
            return new QWidget;
        }
        QList<std::shared_ptr<PdfFieldHandle>> handles;
    } controls;
    WorkspaceSeams::setFieldControlFactory(&controls);
    const auto document =
        add(QStringLiteral("signed-rotate90.pdf"),
            test::readFile(test::fixturePath(QStringLiteral("signed-pdf/signed-rotate90.pdf"))));
    runTask(SignatureService::instance().analyze(document.get()));
    service().setSignedFields();
    ASSERT_EQ(fields().numSignedFields(), 1);
    showAll();
    const auto viewer = viewerOf(*document);
    ASSERT_TRUE(viewer);
    ASSERT_EQ(viewer->pageOverlays(1).size(), 1);
    const auto& found = fields().pdfSignedHandles().front();
    EXPECT_EQ(found->pageR, 90);
    EXPECT_EQ(viewer->pageOverlays(1).front().rect(), QRectF(100, 100, 50, 200));
    EXPECT_EQ(fields().getPdfPageHandle(found->pageHandleKey)->rotation(), 90);
    EXPECT_EQ(controls.handles, QList<std::shared_ptr<PdfFieldHandle>>{found});
}

// The found signatures read again (an analysis that ends, a document opened beside) keep their fields, and
// the controls over their pages stay; only a document whose found fields changed has its page's controls
// made again.
TEST_F(FieldsServiceTest, FoundSignaturesReadAgainKeepTheirFieldsAndControls) {
    CountingControls controls;
    WorkspaceSeams::setFieldControlFactory(&controls);
    const auto turned =
        add(QStringLiteral("turned.pdf"),
            test::readFile(test::fixturePath(QStringLiteral("signed-pdf/signed-rotate90.pdf"))));
    const auto twice = add(QStringLiteral("twice.pdf"),
                           test::readFile(test::fixturePath(QStringLiteral("signed-pdf/two-signers.pdf"))));
    for (const auto& document : {turned, twice})
        runTask(SignatureService::instance().analyze(document.get()));
    service().setSignedFields();
    ASSERT_EQ(fields().numSignedFields(), 3);
    showAll();
    const auto widgetsOf = [&](const MultidocDocument& document) {
        QList<QWidget*> widgets;
        for (const PdfPageOverlay& overlay : viewerOf(document)->pageOverlays(1)) widgets << overlay.widget;
        return widgets;
    };
    const QList<QWidget*> turnedControls = widgetsOf(*turned);
    ASSERT_EQ(turnedControls.size(), 1);
    ASSERT_EQ(widgetsOf(*twice).size(), 2);
    const std::vector<FieldsService::Handle> found = fields().pdfSignedHandles();
    const int made = controls.made;

    service().setSignedFields();
    EXPECT_EQ(fields().pdfSignedHandles(), found);
    EXPECT_EQ(widgetsOf(*turned), turnedControls);
    EXPECT_EQ(controls.made, made);

    DocumentsSignatures::instance().removeDocumentSignatures(twice->key);
    service().setSignedFields();
    ASSERT_EQ(fields().numSignedFields(), 1);
    EXPECT_EQ(fields().pdfSignedHandles().front(), found.front());
    EXPECT_EQ(widgetsOf(*turned), turnedControls);
    EXPECT_TRUE(widgetsOf(*twice).isEmpty());
    EXPECT_EQ(controls.made, made);
    WorkspaceSeams::setFieldControlFactory(nullptr);
}

TEST_F(FieldsServiceTest, OptionsPopupOpensBelowTheFieldUnlessTooCloseToTheViewsBottom) {
    const auto document = shownPdf();
    presetRatio(0.3);
    const auto viewer = viewerOf(*document);
    const QRectF visible = viewer->visibleRect();
    const double zoom = viewer->zoom();
    const double pageTop = viewer->pageRect(1).top();
    struct Case {
        double top;
        bool above;
    };
    for (const Case c : {Case{20, false}, Case{visible.bottom() - pageTop - 60, true}}) {
        const auto field = fields().addSignPadesHandle();
        field->position.top = c.top;
        field->zoomFactor = zoom;
        runTask(field->setWPosition());
        const double fieldTopOnScreen = (pageTop + c.top - visible.top()) * zoom;
        const double fieldBottomOnScreen = fieldTopOnScreen + field->position.height * zoom;
        if (c.above)
            EXPECT_LE(field->popupPosition.top + 250, fieldTopOnScreen) << c.top;
        else
            EXPECT_GE(field->popupPosition.top, fieldBottomOnScreen) << c.top;
    }
    // The left edge follows the field, or the right-only layout's fixed offset.
    const auto field = fields().addSignPadesHandle();
    field->zoomFactor = zoom;
    runTask(field->setWPosition());
    const double wide = field->popupPosition.left;
    SignerSettings::instance().omniKey = QStringLiteral("onlyright");
    runTask(field->setWPosition());
    SignerSettings::instance().omniKey = QStringLiteral("default");
    EXPECT_DOUBLE_EQ(wide - field->popupPosition.left, (210 - (viewer->pageRect(1).left() + 1) - 10) * zoom);
}

// One control per field of the page, rebuilt when the fields change; a rebuild closes the options popup
// of the selected field.
TEST_F(FieldsServiceTest, EachPageGetsOneControlPerFieldAndFieldChangesRebuildThem) {
    CountingControls controls;
    WorkspaceSeams::setFieldControlFactory(&controls);
    QStringList events;
    WorkspaceSeams::setWorkspaceEvents(
        [&](std::shared_ptr<const DashEvent> event) { events << dashEventName(typeid(*event)); });
    const auto document = shownPdf();
    const auto viewer = viewerOf(*document);
    presetRatio(0.3);
    const auto first = fields().addSignPadesHandle();
    EXPECT_EQ(viewer->pageOverlays(1).size(), 1);
    fields().addSignPadesHandle();
    EXPECT_EQ(viewer->pageOverlays(1).size(), 2);
    EXPECT_DOUBLE_EQ(first->zoomFactor, viewer->zoom());
    EXPECT_EQ(viewer->pageOverlays(1).front().rect(), first->pageRect());
    EXPECT_TRUE(events.isEmpty());
    fields().selectField(*first);
    fields().removeFieldByKey(fields().pdfFieldHandles().back()->key);
    EXPECT_EQ(viewer->pageOverlays(1).size(), 1);
    EXPECT_EQ(events, QStringList{QStringLiteral("OnFieldHidePreferenceEvent")});
    EXPECT_EQ(controls.made, 4);
}

}  // namespace
