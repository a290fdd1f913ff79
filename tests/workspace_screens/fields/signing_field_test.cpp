// The signature field control: the layers of each look, one gesture per handle at two zooms, the grip,
// moves within a page and across page boundaries at three zooms, the level controls of a nested .p7m
// file, and the tap of a found signature; screenshots of each look.
#include "workspace_screens/fields/signing_field.h"

#include <QLabel>
#include <QPushButton>
#include <set>

#include "support/fake_clock.h"
#include "workspace_screens/workspace_view_support.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

class SigningFieldTest : public test::WorkspaceViewTest {
protected:
    void SetUp() override {
        test::WorkspaceViewTest::SetUp();
        clock.install();
    }
    // A field to sign on page `page` of a shown, selected document with pages of several sizes.
    std::shared_ptr<PdfFieldHandle> fieldOnPage(int page, double zoom, QRectF rect) {
        const auto document = add(QStringLiteral("mixed.pdf"), pdf(QStringLiteral("mixed-page-sizes.pdf")));
        showAll();
        // A loaded viewer zooms out once after a pause: done now, not in the middle of a gesture.
        clock.advance(100);
        stack().selectByKey(document->key);
        // The viewer's zoom, which every overlay build writes into the fields.
        viewerOf(*document)->setZoom(zoom, QPointF());
        auto field = fields().addSignPadesHandle();
        if (page != 1) field->changePage(page);
        field->position.setLTWH(rect.top(), rect.left(), rect.width(), rect.height());
        field->zoomFactor = zoom;
        return field;
    }
    // The control laid on the host as the viewer lays it: at the field's rectangle on screen.
    SigningField* control(const std::shared_ptr<PdfFieldHandle>& field) {
        auto* made = new SigningField(field, QStringLiteral("k"), &host);
        made->setGeometry(field->getFieldToView().rect().toRect());
        made->show();
        QCoreApplication::processEvents();
        return made;
    }
    static QSizeF pageSize(int page) {
        static const QList<QSizeF> sizes{{595.276, 841.89}, {841.89, 595.276}, {841.89, 1190.55}, {612, 792}};
        return sizes[page - 1];
    }

    test::FakeClock clock;
    // The drawn box equals the stored rectangle times the zoom.
    static void expectDrawnIsStored(const SigningField& made, const PdfFieldHandle& field) {
        const double z = made.zoom();
        EXPECT_NEAR(made.fieldState().left, field.position.left * z, 1e-6);
        EXPECT_NEAR(made.fieldState().top, field.position.top * z, 1e-6);
        EXPECT_NEAR(made.fieldState().width, field.position.width * z, 1e-6);
        EXPECT_NEAR(made.fieldState().height, field.position.height * z, 1e-6);
    }
};

TEST_F(SigningFieldTest, LayersFollowSelectionScaleAndHeight) {
    const auto field = fieldOnPage(1, 1, QRectF(100, 100, 200, 60));
    SigningField* made = control(field);
    const auto shownLayers = [&] {
        std::set<int> shown;
        for (int i = 1; i <= 9; ++i)
            if (made->layer(i) && made->layer(i)->isVisible()) shown.insert(i);
        return shown;
    };
    fields().unselectField();
    made->refresh();
    EXPECT_EQ(shownLayers(), (std::set<int>{8}));
    shoot(&host, QStringLiteral("signing_field"), QStringLiteral("to-sign-unselected"));
    fields().selectField(*field);
    made->refresh();
    EXPECT_EQ(shownLayers(), (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    shoot(&host, QStringLiteral("signing_field"), QStringLiteral("to-sign-selected"));
    // The top-left handle stands 15 pixels above and left of the field, the grip at its bottom right.
    EXPECT_EQ(made->layer(1)->geometry(), QRect(85, 85, 20, 20));
    EXPECT_EQ(made->layer(9)->geometry().topLeft(), QPoint(299, 126));
    // With scale on (read when the control is made) only the grip remains.
    field->fieldSettings.scale = true;
    delete made;
    made = control(field);
    EXPECT_EQ(shownLayers(), (std::set<int>{8, 9}));
    delete made;
    EXPECT_TRUE(host.findChildren<ManipulatingDraw*>().isEmpty());  // the satellites go with the control
}

TEST_F(SigningFieldTest, EachHandleResizesAtTwoZoomsAndStoresWhatIsDrawn) {
    struct Case {
        int layer;
        QPoint move;
        QRectF expected;  // left, top, width, height on screen after the drag, at zoom 1
    };
    const Case cases[] = {
        {1, {10, 12}, {120, 124, 180, 56}}, {2, {0, 12}, {100, 112, 200, 68}},
        {3, {10, 12}, {100, 124, 220, 56}}, {4, {10, 0}, {100, 100, 210, 80}},
        {5, {0, 12}, {100, 100, 200, 92}},  {6, {10, 12}, {120, 100, 180, 104}},
        {7, {10, 0}, {110, 100, 190, 80}},
    };
    for (const double zoom : {1.0, 2.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("layer %1 zoom %2").arg(c.layer).arg(zoom).toStdString());
            resetAll();
            const auto field = fieldOnPage(1, zoom, QRectF(100 / zoom, 100 / zoom, 200 / zoom, 80 / zoom));
            fields().selectField(*field);
            SigningField* made = control(field);
            ManipulatingDraw* handle = made->layer(c.layer);
            ASSERT_TRUE(handle && handle->isVisible());
            const QPoint start = handle->geometry().center();
            // Past the start distance first, then the measured movement.
            drag(handle, start, {start + QPoint(0, 0), start + c.move});
            EXPECT_EQ(QRectF(made->fieldState().left, made->fieldState().top, made->fieldState().width,
                             made->fieldState().height),
                      c.expected);
            expectDrawnIsStored(*made, *field);
            EXPECT_EQ(made->geometry(), c.expected.toRect());
            delete made;
        }
    }
}

TEST_F(SigningFieldTest, ResizesAreRefusedBelowTenTimesZoomAndNeverLeaveThePage) {
    const auto field = fieldOnPage(1, 0.8, QRectF(2, 2, 15, 15));  // 12 x 12 pixels at 0.8
    fields().selectField(*field);
    SigningField* made = control(field);
    // The grip: shrinking below 8 x 8 pixels is refused.
    ManipulatingDraw* grip = made->layer(9);
    const QPoint at = grip->geometry().center();
    drag(grip, at, {at + QPoint(-4, -4), at + QPoint(-8, -8)});
    EXPECT_GE(made->fieldState().width, 8);
    EXPECT_GE(made->fieldState().height, 8);
    delete made;
    // A fast drag of the top-left corner towards the page's corner stops with the origin at 1 or more.
    field->position.setLTWH(50, 50, 200, 100);
    made = control(field);
    ManipulatingDraw* corner = made->layer(1);
    const QPoint c = corner->geometry().center();
    drag(corner, c, {c + QPoint(-4, -4), c + QPoint(-30, -30)});
    EXPECT_GE(made->fieldState().left, 1);
    EXPECT_GE(made->fieldState().top, 1);
    expectDrawnIsStored(*made, *field);
    delete made;
    // The right edge stops at the page's edge.
    field->position.setLTWH(50, 500, 80, 100);
    made = control(field);
    ManipulatingDraw* right = made->layer(4);
    const QPoint r = right->geometry().center();
    drag(right, r, {r + QPoint(5, 0), r + QPoint(300, 0)});
    EXPECT_LE((made->fieldState().left + made->fieldState().width) / 0.8, pageSize(1).width());
    expectDrawnIsStored(*made, *field);
}

TEST_F(SigningFieldTest, DraggingAcrossPageBoundariesLandsTheFieldWhollyInsideTheNextOrPreviousPage) {
    for (const double zoom : {0.5, 1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        resetAll();
        // Down from page 1 to page 2 (narrower and lower).
        const auto field = fieldOnPage(1, zoom, QRectF(400, 700, 150, 60));
        SigningField* made = control(field);
        ManipulatingDraw* centre = made->layer(8);
        QPoint at = centre->geometry().center() + made->pos();
        QList<QPoint> path{at + QPoint(0, 4)};
        for (int i = 1; i <= 40; ++i) path << at + QPoint(0, 4 + 15 * i);
        drag(centre, at, path);
        EXPECT_EQ(field->position.page(), 2);
        EXPECT_EQ(service().currentPage, 2);
        EXPECT_GE(field->position.top, 0);
        EXPECT_LE(field->position.top + field->position.height, pageSize(2).height() + 1e-6);
        EXPECT_LE(field->position.left + field->position.width, pageSize(2).width() + 1e-6);
        expectDrawnIsStored(*made, *field);
        delete made;

        // Up from page 2 to page 1.
        field->position.setLTWH(30, 100, 150, 60);
        made = control(field);
        centre = made->layer(8);
        at = centre->geometry().center() + made->pos();
        path = {at + QPoint(0, -4)};
        for (int i = 1; i <= 20; ++i) path << at + QPoint(0, -4 - 10 * i);
        drag(centre, at, path);
        EXPECT_EQ(field->position.page(), 1);
        EXPECT_GE(field->position.top, 1 / zoom - 1e-6);
        EXPECT_LE(field->position.top + field->position.height, pageSize(1).height() + 1e-6);
        expectDrawnIsStored(*made, *field);
        delete made;
    }
    // The drag hid the popup first, selected the field, and asked for the popup at its end.
    const QStringList names = eventNames();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.first(), QStringLiteral("OnFieldHidePreferenceEvent"));
    EXPECT_TRUE(names.contains(QStringLiteral("OnFieldSelectEvent")));
    EXPECT_EQ(names.last(), QStringLiteral("OnFieldShowPreferenceEvent"));
}

// The selection comes first: its state would otherwise close the options card just asked for.
TEST_F(SigningFieldTest, TapSelectsTheFieldThenShowsThePopup) {
    const auto field = fieldOnPage(1, 1, QRectF(100, 100, 200, 60));
    SigningField* made = control(field);
    QTest::mouseClick(made->layer(8), Qt::LeftButton);
    EXPECT_EQ(eventNames(), (QStringList{"OnFieldSelectEvent", "OnFieldShowPreferenceEvent"}));
    fields().selectField(*field);
    events.clear();
    QTest::mouseClick(made->layer(8), Qt::LeftButton);
    EXPECT_EQ(eventNames(), (QStringList{"OnFieldShowPreferenceEvent"}));
}

TEST_F(SigningFieldTest, NestedEnvelopeShowsOneLevelControlPerLevel) {
    const auto document = add(QStringLiteral("a.pdf.p7m.p7m"), "envelope");
    struct Expected {
        QString label;
        QRgb colour;
        QString extract;  // empty: no buttons
    };
    const Expected expected[] = {
        {"P7M", 0xFF1E8B3C, " P7M"}, {"P7M", 0xFF1E8B3C, " PDF"}, {"PDF", 0xFF761805, ""}};
    QList<SigningField*> made;
    for (int n = 0; n < 3; ++n) {
        const auto box = fields().addCaDESCommandHandle(document->key, 2, document->getFileNameLevel(n));
        ASSERT_TRUE(box);
        auto* level = new SigningField(box, QString(), &host);
        level->setGeometry(box->getFieldToView().rect().toRect());
        level->show();
        made << level;
    }
    QCoreApplication::processEvents();
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const QList<QWidget*> parts = made[n]->satellites();
        auto* label = qobject_cast<QLabel*>(parts.value(0));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), expected[n].label);
        EXPECT_TRUE(label->styleSheet().contains(QColor::fromRgba(expected[n].colour).name()));
        if (expected[n].extract.isEmpty()) {
            EXPECT_EQ(parts.size(), 1);
            continue;
        }
        ASSERT_EQ(parts.size(), 3);
        auto* extract = qobject_cast<QPushButton*>(parts[2]);
        EXPECT_TRUE(extract->text().endsWith(expected[n].extract));
        events.clear();
        QTest::mouseClick(extract, Qt::LeftButton);
        auto sent = last<OnP7mExtractEvent>();
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->level, n + 1);
        EXPECT_EQ(sent->fieldKey, fields().pdfSignedHandles()[n]->key);
        QTest::mouseClick(qobject_cast<QPushButton*>(parts[1]), Qt::LeftButton);
        EXPECT_TRUE(last<OnSignedSelectEvent>());
    }
    shoot(&host, QStringLiteral("signing_field"), QStringLiteral("levels"));
}

TEST_F(SigningFieldTest, FoundSignatureTapSelectsItFromThePage) {
    const auto document = add(QStringLiteral("s.pdf"), pdf());
    auto found = PdfFieldHandle::signed_(document->key, 1, QStringLiteral("1-s.pdf-1"), QStringLiteral("sig"),
                                         MySignType::pades, MySignState::signed_);
    found->position.setLTWH(100, 100, 180, 60);
    found->zoomFactor = 1;
    fields().appendSigned(found);
    auto* made = new SigningField(found, QString(), &host);
    made->setGeometry(found->getFieldToView().rect().toRect());
    made->show();
    QTest::mouseClick(made, Qt::LeftButton);
    auto sent = last<OnSignedSelectEvent>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->fieldKey, found->key);
    EXPECT_TRUE(sent->fromPage);
    shoot(&host, QStringLiteral("signing_field"), QStringLiteral("signed"));
}

}  // namespace
