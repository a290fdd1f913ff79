// The popup menu in a window: opening and closing by the button, the barrier and the close handle,
// every close reported to the owner, and the menu placed below the button by the offsets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "support/test_env.h"
#include "viewkit/widgets/custom_page_route.h"
#include "viewkit/widgets/custom_pop_menu.h"
#include "viewkit/window/page_navigator.h"

using namespace velmora;

namespace {

// Gives each test a fresh window of 400x300 with a closed popup in it. The popup's callbacks write
// into the fixture: each opening or closing is appended to reports, and closeMenu receives the
// function that closes the menu from outside. Tests act by tapButton, the barrier or closeMenu,
// then compare reports with the expected order.
class PopupMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(400, 300);
        // The window is the parent and so owns the popup; the fixture keeps a plain pointer and
        // must not delete it.
        popup = new CustomPopupMenu(
            {.child = new QLabel("menu"),
             .onOpenChanged = [this](bool open) { reports << open; },
             .menuBuilder = [](QWidget*) { return new QLabel("entry one\nentry two"); },
             .horizontalOffset = 0,
             .verticalOffset = -2,
             .closeHandle = [this](std::function<void()> close) { closeMenu = std::move(close); }},
            &window);
        popup->setGeometry(100, 50, 40, 30);
        window.show();
        QApplication::processEvents();
    }
    // The point is the middle of the 40x30 button, in its own coordinates. The click is sent
    // straight to the widget, so it arrives even while the barrier covers the window.
    void tapButton() { QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, QPoint(20, 15)); }

    QWidget window;
    CustomPopupMenu* popup = nullptr;
    QList<bool> reports;
    std::function<void()> closeMenu;
};

}  // namespace

TEST_F(PopupMenuTest, ButtonOpensAndClosesBelowItself) {
    tapButton();
    ASSERT_TRUE(popup->isOpen());
    ASSERT_TRUE(popup->menu());
    // The button's top 50 plus its height 30 plus the vertical offset -2 gives 78.
    EXPECT_EQ(popup->menu()->pos(), QPoint(100, 78));
    EXPECT_EQ(popup->buttonPosition(), QPoint(100, 50));
    EXPECT_EQ(popup->buttonSize(), QSize(40, 30));
    EXPECT_EQ(popup->barrier()->geometry(), window.rect());
    QApplication::processEvents();
    window.grab().save(test::testOutputDir("popup_menu") + "/open.png");
    tapButton();
    EXPECT_FALSE(popup->isOpen());
    EXPECT_EQ(reports, (QList<bool>{true, false}));
}

TEST_F(PopupMenuTest, BarrierClosesAndReportsTheClose) {
    tapButton();
    ASSERT_TRUE(popup->barrier());
    // The barrier fills the window, so this point is also a window position, well away from the
    // button.
    QTest::mouseClick(popup->barrier(), Qt::LeftButton, Qt::NoModifier, QPoint(350, 250));
    EXPECT_FALSE(popup->isOpen());
    EXPECT_EQ(reports, (QList<bool>{true, false}));
    QApplication::processEvents();
    tapButton();
    EXPECT_TRUE(popup->isOpen());
    EXPECT_EQ(reports, (QList<bool>{true, false, true}));
}

TEST_F(PopupMenuTest, CloseHandleClosesOnlyAnOpenMenu) {
    ASSERT_TRUE(closeMenu);
    // The handle is handed over during setup, before any opening; calling it on a closed menu must
    // report nothing.
    closeMenu();
    EXPECT_TRUE(reports.isEmpty());
    tapButton();
    closeMenu();
    EXPECT_FALSE(popup->isOpen());
    EXPECT_EQ(reports, (QList<bool>{true, false}));
}

TEST(PageNavigatorTest, ReplacingTheStackKeepsOnlyTheNewPage) {
    PageNavigator navigator(new QLabel("home"));
    navigator.push({[] { return new QLabel("one"); }, "one"});
    EXPECT_EQ(navigator.depth(), 2);
    // The home page counts towards the depth, so it is removed along with "one": the depth falls
    // from 2 to 1.
    QWidget* page = navigator.pushAndRemoveAll({[] { return new QLabel("two"); }, "two"});
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(navigator.currentPage(), page);
    EXPECT_EQ(navigator.currentRouteName(), "two");
}

TEST_F(PopupMenuTest, MenuStaysInsideTheWindowNearItsEdges) {
    // A button at the right edge opens its menu leftwards, one at the bottom upwards.
    for (const QPoint at : {QPoint(370, 50), QPoint(100, 280)}) {
        // Both positions push the button itself over an edge: 370 + 40 passes 400, and 280 + 30
        // passes 300.
        popup->move(at);
        tapButton();
        ASSERT_TRUE(popup->isOpen());
        EXPECT_TRUE(window.rect().contains(popup->menu()->geometry())) << at.x() << "," << at.y();
        // The tap toggles, so this closes the menu and the next position starts from a closed one.
        tapButton();
    }
}
