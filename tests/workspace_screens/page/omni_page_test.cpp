// The workspace page offscreen: each arrangement's layers where they belong for an empty and a non-empty
// document stack, the arrangement chosen by width and layout key, the tour picture, and a narrow page
// resized across the bound keeping the workspace.
#include "workspace_screens/page/omni_page.h"

#include <gtest/gtest.h>

#include <QTabBar>
#include <QTest>

#include "model/signer/standalone/signer_settings.h"
#include "model/store/shared/store_service.h"
#include "standalone/documents/upload_service.h"
#include "standalone/menus/top_menu.h"
#include "standalone/workspace_controller/omni_bloc.h"
#include "support/qt_wait.h"
#include "viewkit/widgets/my_snack_bar.h"
#include "workspace_model/state/omni_onboarding.h"
#include "workspace_screens/confirmation/omni_authentication.h"
#include "workspace_screens/dialogs/signature_details.h"
#include "workspace_screens/fields/field_tosign_settings.h"
#include "workspace_screens/page/omni_footer.h"
#include "workspace_screens/page/omni_side_bars.h"
#include "workspace_screens/workspace_view_support.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

// Keeps one page in a bare window and rebuilds both on each show(). The page is a child of the
// window but is owned by its own pointer as well, so the page has to be destroyed first wherever
// the two are replaced or released. Tests go through open() when they need the started page, and
// through show() when they want to see it before the event loop has run.
class OmniPageTest : public test::WorkspaceViewTest {
protected:
    void TearDown() override {
        // The page goes first: destroying the window would delete its child, and the page's
        // pointer would then delete it a second time. The base class tears down after both views
        // are gone.
        page.reset();
        window.reset();
        WorkspaceViewTest::TearDown();
    }
    // A page alone in a window of this size, shown.
    void show(QSize size) {
        // Also needed before the assignment below, which destroys the old window and any child
        // still in it.
        page.reset();
        window = std::make_unique<QWidget>();
        window->resize(size);
        page = std::make_unique<OmniPage>();
        // The page joins the window before the window is shown, so it becomes visible with it and
        // needs no show() of its own. No layout manages it, so its geometry is set by hand here
        // and after each later resize.
        page->setParent(window.get());
        page->setGeometry(window->rect());
        window->show();
    }
    // The same, its start (placeholder only) done.
    void open(QSize size) {
        show(size);
        // The one document is the placeholder. A failed ASSERT here leaves just this helper, and
        // the calling test runs on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool((stack().numDoc()) == (1)); }, 5000));
        QCoreApplication::processEvents();
    }
    void openDocuments(int count) {
        for (int i = 0; i < count; ++i) add(QStringLiteral("doc-%1.pdf").arg(i), pdf());
        showAll();
        // As the controller does after opening documents.
        TopMenus::instance().reset();
        // Lays the page out again for the stack that now has documents; the larger side bars in
        // the table below depend on this.
        page->arrange();
    }
    // Gives an empty rectangle for a layer that is absent or hidden, so comparing with an expected
    // place also checks that the layer is visible.
    QRect rectOf(OmniLayer layer) const {
        QWidget* widget = page->layer(layer);
        return widget && widget->isVisible() ? widget->geometry() : QRect();
    }

    // Declared before the page, so that the page is destroyed first if the members go without
    // TearDown().
    std::unique_ptr<QWidget> window;
    std::unique_ptr<OmniPage> page;
};

// One case of the table: the inputs, the expected arrangement and the layers to check. Layers not
// listed are not compared, so a short list says nothing about the others.
struct Row {
    const char* key;
    int width;
    bool documents;
    OmniArrangement arrangement;
    QList<std::pair<OmniLayer, QRect>> layers;
};

// The numbers fit together. With documents the default page gives 200 to each side bar and leaves
// a gap of 2 beside each, so the body is 1280 - 400 - 4 = 876 wide. Its top is 40 + 42 = 82, and
// 82 + 696 = 778 ends 2 above the footer at 780. On a narrow page header, body and footer fill the
// height: 50 + 694 + 56 = 800. The rows for 576 and 575 lie on the two sides of the bound; below
// it the layout key no longer matters.
TEST_F(OmniPageTest, EachArrangementPlacesItsLayersForEmptyAndOpenStacks) {
    using L = OmniLayer;
    using A = OmniArrangement;
    // Window 1280 x 800, except the narrow page (500 x 800).
    const QList<Row> rows{
        {"default",
         1280,
         false,
         A::largeDefault,
         {{L::headerBar, {0, 0, 1280, 40}},
          {L::topBar, {0, 40, 1280, 42}},
          {L::leftBar, {0, 80, 20, 700}},
          {L::rightBar, {1260, 80, 20, 700}},
          {L::footerBar, {0, 780, 1280, 20}},
          {L::body, {20, 82, 1240, 696}}}},
        {"default",
         1280,
         true,
         A::largeDefault,
         {{L::leftBar, {0, 81, 200, 700}},
          {L::rightBar, {1080, 81, 200, 730}},
          {L::body, {202, 82, 876, 696}},
          {L::loadingCenter, {202, 82, 876, 696}}}},
        {"dynamic", 1280, true, A::largeDefault, {{L::body, {202, 82, 876, 696}}}},
        {"left", 576, false, A::largeDefault, {{L::body, {20, 82, 536, 696}}}},
        {"right", 1280, false, A::largeDefault, {{L::rightBar, {1260, 80, 20, 700}}}},
        {"onlyleft",
         1280,
         false,
         A::largeOmniOnlyLeft,
         {{L::topBar, {20, 40, 1260, 42}},
          {L::onlyLeftBar, {0, 40, 20, 730}},
          {L::body, {20, 82, 1260, 696}}}},
        {"onlyleft",
         1280,
         true,
         A::largeOmniOnlyLeft,
         {{L::topBar, {200, 40, 1080, 42}},
          {L::onlyLeftBar, {0, 40, 200, 780}},
          {L::body, {202, 82, 1076, 696}},
          {L::loadingCenter, {202, 82, 1076, 697}}}},
        {"onlyright",
         1280,
         false,
         A::largeOmniOnlyRight,
         {{L::topBar, {0, 40, 1280, 42}},
          {L::onlyRightBar, {1260, 40, 20, 740}},
          {L::body, {0, 82, 1260, 696}}}},
        {"onlyright",
         1280,
         true,
         A::largeOmniOnlyRight,
         {{L::topBar, {0, 40, 1080, 42}},
          {L::onlyRightBar, {1080, 40, 200, 790}},
          {L::body, {2, 82, 1076, 696}},
          {L::loadingCenter, {2, 82, 1076, 696}}}},
        {"onlyleft",
         575,
         false,
         A::smallOmni,
         {{L::headerBar, {0, 0, 575, 50}}, {L::body, {0, 50, 575, 694}}, {L::footerBar, {0, 744, 575, 56}}}},
        {"default",
         500,
         true,
         A::smallOmni,
         {{L::headerBar, {0, 0, 500, 50}},
          {L::body, {0, 50, 500, 694}},
          {L::loadingCenter, {0, 82, 500, 662}},
          {L::footerBar, {0, 744, 500, 56}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(row.key).arg(row.width).arg(row.documents).toStdString());
        resetAll();
        // Set after the reset and before the page is made, so that the key is in force at the
        // first arrangement.
        SignerSettings::instance().omniKey = QLatin1String(row.key);
        open(QSize(row.width, 800));
        if (row.documents) openDocuments(2);
        EXPECT_EQ(page->arrangement(), row.arrangement);
        for (const auto& [layer, expected] : row.layers) {
            if (layer == L::loadingCenter) {
                // The loading box's area: placed even while it draws nothing.
                ASSERT_TRUE(page->layer(layer));
                // Compares the geometry directly, because rectOf() would give an empty rectangle
                // for a hidden layer.
                EXPECT_EQ(page->layer(layer)->geometry(), expected) << int(layer);
            } else {
                EXPECT_EQ(rectOf(layer), expected) << int(layer);
            }
        }
        // The tour picture lies at (17, 44) on wide pages and draws nothing without the tour.
        if (row.arrangement != A::smallOmni) {
            ASSERT_TRUE(page->layer(L::menuStatic));
            EXPECT_FALSE(page->layer(L::menuStatic)->isVisible());
            EXPECT_EQ(page->layer(L::menuStatic)->pos(), QPoint(17, 44));
        } else {
            // A narrow page has no such layers at all, which is stricter than their being hidden.
            EXPECT_FALSE(page->layer(L::menuStatic));
            EXPECT_FALSE(page->layer(L::topBar));
        }
        // Every overlay covers the page and draws nothing.
        for (QWidget* overlay : page->overlays()) {
            EXPECT_EQ(overlay->geometry(), QRect(QPoint(0, 0), QSize(row.width, 800)));
            EXPECT_FALSE(overlay->isVisible());
        }
        if (row.documents && row.arrangement != A::smallOmni) {
            for (L bar : {L::rightBar, L::onlyLeftBar, L::onlyRightBar}) {
                // Bars that the arrangement lacks come back as null, which the cast passes on, and
                // are skipped.
                auto* side = qobject_cast<OmniSideBar*>(page->layer(bar));
                if (!side) continue;
                ASSERT_TRUE(side->tabBar());
                // Tabs are 35 high in the right bar of the default arrangement and 40 in the bars
                // of the one-sided ones.
                EXPECT_EQ(side->tabBar()->tabRect(0).height(), bar == L::rightBar ? 35 : 40);
            }
        }
        if (row.arrangement == A::largeDefault && row.width == 1280 && !row.documents)
            shoot(window.get(), QStringLiteral("workspace_omni_page"), QStringLiteral("default-empty"));
        if (row.arrangement == A::largeDefault && row.documents)
            shoot(window.get(), QStringLiteral("workspace_omni_page"), QStringLiteral("default-documents"));
        if (row.arrangement == A::largeOmniOnlyRight && row.documents)
            shoot(window.get(), QStringLiteral("workspace_omni_page"), QStringLiteral("onlyright-documents"));
        if (row.arrangement == A::smallOmni && row.documents)
            shoot(window.get(), QStringLiteral("workspace_omni_page"), QStringLiteral("narrow-documents"));
        // Releases the views before the next row resets the workspace, so no page is watching
        // while its state is cleared.
        page.reset();
        window.reset();
    }
}

// The page opens in the turn of a login: its overlays are made after it shows, one in each later turn of the
// event loop, each over the whole page and drawing nothing; one asked for before is made at once, with the
// others.
TEST_F(OmniPageTest, OverlaysAreMadeInLaterTurnsOrAtOnceWhenNeeded) {
    // Counts the three overlay types anywhere below the page, so an overlay made twice shows up as
    // a 2 and fails the comparison.
    const auto made = [&] {
        return std::vector<int>{int(page->findChildren<OmniAuthentication*>().size()),
                                int(page->findChildren<SiganturesDetails*>().size()),
                                int(page->findChildren<FieldTosignSettings*>().size())};
    };
    for (const bool askedAtOnce : {false, true}) {
        SCOPED_TRACE(askedAtOnce ? "asked for at once" : "made in later turns");
        // Uses show() rather than open(), since open() runs the event loop and could make overlays
        // before the zeros are checked.
        show(QSize(1280, 800));
        EXPECT_EQ(made(), (std::vector<int>{0, 0, 0}));
        if (askedAtOnce) {
            // Asking for one overlay makes all three within the call; no turn of the event loop
            // runs before the count.
            ASSERT_TRUE(page->fieldSettings());
            EXPECT_EQ(made(), (std::vector<int>{1, 1, 1}));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return made() == std::vector<int>{1, 1, 1}; }, 5000));
        }
        for (QWidget* overlay : page->overlays()) {
            EXPECT_EQ(overlay->geometry(), page->rect());
            EXPECT_FALSE(overlay->isVisible());
        }
    }
}

TEST_F(OmniPageTest, TheTourPictureShowsOnlyDuringThePreferencesStep) {
    open(QSize(1280, 800));
    // Replaces the lookup of step names, so that index 3 is the preferences step whatever steps
    // the tour has.
    OmniOnboarding::stepKey = [](int index) {
        return index == 3 ? QStringLiteral("onboard.omni.header.preferences") : QStringLiteral("other");
    };
    auto* menu = qobject_cast<MenuStatic*>(page->layer(OmniLayer::menuStatic));
    ASSERT_TRUE(menu);
    // Either condition alone is not enough: the right step without the tour and the tour at
    // another step both draw nothing.
    for (const auto& [active, step, drawn] :
         {std::tuple{false, 3, false}, {true, 2, false}, {true, 3, true}}) {
        OmniOnboarding::active = active;
        OmniOnboarding::stepIndex = step;
        // Makes the page take up the flag and the step just set.
        page->arrange();
        EXPECT_EQ(menu->drawing(), drawn);
        EXPECT_EQ(menu->isVisible(), drawn);
        if (drawn) {
            EXPECT_EQ(menu->geometry(), QRect(17, 44, 226, 337));
            EXPECT_EQ(menu->target()->geometry(), QRect(15, 36, 186, 30));
            // The name is "focus:" followed by the key of the step.
            EXPECT_EQ(menu->target()->objectName(), QStringLiteral("focus:onboard.omni.header.preferences"));
        }
    }
}

TEST_F(OmniPageTest, ANarrowPageResizedAcrossTheBoundKeepsTheWorkspace) {
    open(QSize(500, 800));
    openDocuments(2);
    fields().addSignPadesHandle();
    // Together with the field above and the controller below, this is state that a rebuilt
    // workspace could lose; the resizes at the end check all three.
    shared::StoreService::instance().pendingSave = true;
    const auto bloc = page->bloc();
    // The sheet opens from a footer button and the body ends above it.
    auto* footer = qobject_cast<OmniFooterBar*>(page->layer(OmniLayer::footerBar));
    ASSERT_TRUE(footer);
    // Brings the footer up to date before its buttons are counted; the clicks below index into
    // that list.
    footer->applyState();
    ASSERT_EQ(footer->tabButtons().size(), 3);
    // The body moves at once; the footer grows to the sheet's height over its animation, its bottom edge
    // fixed and its content built once.
    for (const auto& [tab, from, to, body] : {std::tuple{1, 56, 356, QRect(0, 50, 500, 394)},
                                              {-1, 356, 56, QRect(0, 50, 500, 694)},
                                              {1, 56, 356, QRect(0, 50, 500, 394)}}) {
        SCOPED_TRACE(to);
        // A tab of -1 stands for the close button, which is looked up by name in the open sheet.
        if (tab >= 0)
            QTest::mouseClick(footer->tabButtons().at(tab), Qt::LeftButton);
        else
            QTest::mouseClick(footer->findChild<QWidget*>(QStringLiteral("footerClose")), Qt::LeftButton);
        // The controller holds the final height straight after the click, while the footer itself
        // is still at its starting height. The body follows the controller: 800 - 50 - 356 = 394
        // when the sheet opens.
        EXPECT_EQ(page->footerController()->height(), double(to));
        EXPECT_EQ(rectOf(OmniLayer::body), body);
        EXPECT_EQ(rectOf(OmniLayer::footerBar), QRect(0, 800 - from, 500, from));
        EXPECT_TRUE(footer->animating());
        // Taken after the click, which has already built or dropped the sheet. Equal values after
        // the animation show that its steps did not build the content again.
        const int builds = footer->builds();
        const QWidget* sheet = footer->sheet();
        int last = from;
        bool monotonic = true;
        // The condition is polled until the height is reached and the animation has stopped. Each
        // poll also compares with the height seen before, so one step backwards leaves monotonic
        // false for good. The bottom is 799 in a window 800 high because QRect counts the last row
        // inside.
        VTRY_VERIFY(([&] {
            const QRect now = rectOf(OmniLayer::footerBar);
            monotonic =
                monotonic && now.bottom() == 799 && (to > from ? now.height() >= last : now.height() <= last);
            last = now.height();
            return now.height() == to && !footer->animating();
        }()));
        EXPECT_TRUE(monotonic);
        EXPECT_FALSE(footer->animating());
        EXPECT_EQ(footer->builds(), builds);
        EXPECT_EQ(footer->sheet(), sheet);
        // On closing, the sheet is gone from the start of the animation, so the pointer is null
        // all the while the footer shrinks.
        EXPECT_EQ(bool(sheet), to == 356);
        EXPECT_EQ(rectOf(OmniLayer::body), body);
    }
    shoot(window.get(), QStringLiteral("workspace_omni_page"), QStringLiteral("narrow-sheet"));

    // Starting from 500, each width crosses the bound at 576: to wide, back to narrow, and to wide
    // again by a single pixel.
    for (int width : {700, 575, 576}) {
        SCOPED_TRACE(width);
        window->resize(width, 800);
        page->setGeometry(window->rect());
        QCoreApplication::processEvents();
        EXPECT_EQ(page->arrangement(),
                  width < 576 ? OmniArrangement::smallOmni : OmniArrangement::largeDefault);
        EXPECT_EQ(page->bloc(), bloc);
        // The two opened documents and the placeholder.
        EXPECT_EQ(stack().numActiveDoc(), 3);
        EXPECT_EQ(fields().numSigningFieldsPades(), 1);
        EXPECT_TRUE(shared::StoreService::instance().pendingSave);
    }
    // Back on a narrow page the footer's sheet is still open.
    window->resize(500, 800);
    page->setGeometry(window->rect());
    QCoreApplication::processEvents();
    // The last click above opened the sheet, and its height of 356 puts the top at 800 - 356 =
    // 444.
    EXPECT_EQ(rectOf(OmniLayer::footerBar), QRect(0, 444, 500, 356));
}

}  // namespace

// A bar tells of what happened while the page was open: a page made anew (the workspace opened again)
// does not tell again of an image refused or a save failed before it.
TEST_F(OmniPageTest, AFreshPageDoesNotTellAgainOfEarlierFailures) {
    // The counts are already above zero when the page is made, so a page that merely tested for a
    // count above zero would show a bar at once.
    UploadService::instance().imagesTooLarge = 1;
    UploadService::instance().lastImageTooLarge = 2000000;
    shared::StoreService::instance().saveFailures = 1;
    open(QSize(1280, 800));
    // Null means that no bar is showing in the window.
    EXPECT_EQ(MySnackBar::current(window.get()), nullptr);
    // Cleared by hand so that the failure does not carry over into what runs next.
    shared::StoreService::instance().saveFailures = 0;
}
