// The rows of the workspace field lists offscreen: tint and border by hover and selection, the icon colour
// of a field to sign, a found signature's colour by its verification result, and a click that runs the tap.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QTest>

#include "core/brand/app_fonts.h"
#include "core/brand/brand_image.h"
#include "standalone/documents/fields_service.h"
#include "standalone_screens/shared_views/widget_vari.h"
#include "support/service_reset.h"
#include "support/test_env.h"
#include "viewkit/theme/app_style.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

class ListItemsTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        ASSERT_TRUE(AppFonts::load());
        AppStyle::init();
    }

    static QRgb pixel(QWidget& widget, QPoint at) { return widget.grab().toImage().pixel(at); }
};

TEST_F(ListItemsTest, ToSignRowFollowsHoverAndSelectionAndRunsItsTap) {
    const auto field =
        PdfFieldHandle::generic(QStringLiteral("0-a.pdf"), 1, QStringLiteral("0-a.pdf-1"), MySignType::pades);
    int taps = 0;
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: white"));
    window.resize(200, 60);
    auto* row = new ToSignItem(
        field, [&] { ++taps; }, QStringLiteral("PAdES signature"), QStringLiteral("Page 1"),
        BrandImage::instance().iconPades, &window);
    row->move(10, 10);
    row->resize(150, 40);
    // The pointer away from where the window appears: an earlier test may have left it over the row's
    // place, and a window shown under the pointer hovers what lies there.
    QCursor::setPos(QPoint(-100, -100));
    window.show();
    QApplication::processEvents();
    auto* icon = row->findChild<MyIcon*>();
    ASSERT_TRUE(icon);
    const QPoint corner(2, 2);
    ASSERT_FALSE(row->hovered());
    const QRgb idle = pixel(*row, corner);

    QTest::mouseMove(row, row->rect().center());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(row, &enter);
    EXPECT_TRUE(row->hovered());
    EXPECT_NE(pixel(*row, corner), idle);  // tinted
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    EXPECT_FALSE(row->hovered());
    EXPECT_EQ(pixel(*row, corner), idle);

    FieldsService::instance().selectField(*field);
    row->update();
    EXPECT_TRUE(row->selected());
    EXPECT_NE(pixel(*row, QPoint(1, 20)), idle);  // the border
    row->grab().save(test::testOutputDir(QStringLiteral("workspace_list_items")) + "/to-sign-selected.png");

    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    EXPECT_EQ(taps, 1);

    // The keyboard: the row that has the focus shows a frame, and Space and Enter press it.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QImage unfocused = row->grab().toImage();
    row->setFocusPolicy(Qt::StrongFocus);
    row->setFocus();
    ASSERT_TRUE(row->hasFocus());
    EXPECT_NE(row->grab().toImage(), unfocused);
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(row, key);
    EXPECT_EQ(taps, 4);
}

TEST_F(ListItemsTest, SignedRowIsColouredByItsVerificationResult) {
    const auto field =
        PdfFieldHandle::signed_(QStringLiteral("0-a.pdf"), 1, QStringLiteral("0-a.pdf-1"),
                                QStringLiteral("Signature1"), MySignType::pades, MySignState::signed_);
    const struct {
        const char* what;
        std::optional<SignatureVerification> verification;
        QString result;
        QRgb colour;
    } cases[] = {
        {"not verified", std::nullopt, "NV", 0xFFFF9400},
        {"not checked", SignatureVerification{.verified = false, .integrity = false}, "NV", 0xFFFF9400},
        {"content changed", SignatureVerification{.verified = true, .integrity = false}, "F", 0xFFA52D35},
    };
    for (const auto& c : cases) {
        DocumentSignature signature;
        signature.verification = c.verification;
        int taps = 0;
        SignedItem row(signature, field, [&] { ++taps; });
        row.resize(150, 35);
        row.show();
        QApplication::processEvents();
        EXPECT_EQ(row.result(), c.result) << c.what;
        EXPECT_EQ(SignedItem::resultColor(row.result()), c.colour) << c.what;
        QTest::mouseClick(&row, Qt::LeftButton, {}, row.rect().center());
        EXPECT_EQ(taps, 1) << c.what;
    }
    EXPECT_EQ(SignedItem::resultColor(QStringLiteral("S")), 0xFF1E8B3CU);
    EXPECT_EQ(SignedItem::resultColor(QStringLiteral("U")), 0xFFFF9400U);
}

}  // namespace
