// The fields of a case with two fields to sign on one page, on the desktop rig at 1280 x 800 against the
// simulator: selecting and confirming a field already in view holds the page still under the pointer,
// and only a field out of view is brought into it. Images under build/test-output/<Suite>.<Test>/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "desktop_process/process_desktop_fixture.h"

using namespace velmora;
using namespace velmora::process;
using test::ProcessDesktop;

// A click on a field in view selects it and (selected by the time the button is up) confirms it; the
// page holds still for the selection and for the jump to the next field, which is in view too, so a
// second click on the same spot meets the same field. Zoomed in so far that the next field is out of
// view, a confirmation brings it in.
TEST_F(ProcessDesktop, SelectingAFieldInViewHoldsThePageUnderThePointer) {
    SigningPage page;
    ASSERT_NO_FATAL_FAILURE(openCaseOf(page, "LC-FIELDS-1", QSize(1280, 800)));
    FieldService& fields = FieldService::instance();
    ASSERT_EQ(fields.fieldsToSign.size(), 2);
    const auto upper = fields.fieldsToSign[0];
    const auto lower = fields.fieldsToSign[1];
    rig.shot("01-case");
    // The case opens with its first field selected: the lower one is chosen with the pointer.
    ASSERT_FALSE(lower->isSelected());
    FieldPage* view = fieldView(page, lower->key);
    ASSERT_TRUE(view);
    const QPoint spot = view->moveArea()->mapToGlobal(view->moveArea()->rect().center());
    const QRectF shown = viewer()->visibleRect();
    rig.moveTo(spot);
    rig.click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lower->confirmed && upper->isSelected(); }, 5000));
    rig.wait(700);
    rig.shot("02-lower-confirmed");
    EXPECT_EQ(viewer()->visibleRect(), shown);
    EXPECT_EQ(lines.filter("SET.ZOOM.5").size(), 0) << lines.filter("SET.ZOOM.5").join('\n').toStdString();
    // The same spot still holds the lower field: a second click selects it again, and nothing moves.
    rig.click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lower->isSelected(); }, 5000));
    rig.wait(500);
    rig.shot("03-lower-selected-again");
    EXPECT_EQ(viewer()->visibleRect(), shown);

    // Zoomed in until the lower field is out of view: confirming the upper one brings the lower one in.
    for (int i = 0; i < 3; ++i) {
        rig.click(zoomEntry(page, true));
        rig.wait(300);
    }
    lower->confirmed = false;
    const auto inView = [&](const FieldBean& field) {
        const PdfFieldPosition& p = field.fieldAppearance().position;
        return viewer()->visibleRect().contains(
            viewer()->documentRect(p.page, QRectF(p.left, p.top, p.right - p.left, p.bottom - p.top)));
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return fieldView(page, upper->key) != nullptr; }, 5000));
    ASSERT_TRUE(inView(*upper));
    ASSERT_FALSE(inView(*lower));
    rig.shot("04-zoomed-in");
    view = fieldView(page, upper->key);
    rig.moveTo(view->moveArea()->mapToGlobal(view->moveArea()->rect().center()));
    rig.click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return upper->confirmed && lower->isSelected(); }, 5000));
    rig.wait(700);
    rig.shot("05-next-field-brought-in");
    EXPECT_TRUE(inView(*lower));
}
