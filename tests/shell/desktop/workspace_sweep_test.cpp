// Every screen of the standalone interface on the desktop rig: the login page with its tour, menu,
// settings and information dialogs, the organisation card, the workspace empty, with documents, with
// fields, its confirmation panel and completion, its tour, settings, user details and preset editor. On
// each the real pointer rests on every widget that takes the mouse (the page stays calm), Tab walks the
// focus stops (each visibly marked), Escape closes tours, popups and dialogs, and the tours' cards stay
// inside the window off the control they describe. Images under build/test-output/WorkspaceSweep.<test>/.
#include <QPushButton>

#include "shell/desktop/workspace_desktop_support.h"
#include "standalone/events/dash_events.h"
#include "standalone/login/auth_bloc.h"
#include "standalone_screens/login/auth_page.h"
#include "standalone_screens/login/info_mobile_modal.h"
#include "standalone_screens/login/settings_modal.h"
#include "standalone_screens/shared_views/widget_vari.h"
#include "viewkit/tour/guided_tour.h"
#include "workspace_screens/dialogs/settings_modal.h"
#include "workspace_screens/dialogs/user_details.h"
#include "workspace_screens/preset_editor/color_picker_dialog.h"
#include "workspace_screens/preset_editor/preferences_page.h"
#include "workspace_screens/tour/omni_tour.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

// The tests share one pattern: bring a screen up, wait until it is there, photograph it, then hand
// the pointer sweep's result to expectCalm and the Tab walk's stops to expectMarked. Steps that a
// later step rests on are ASSERTs. Escape checks in the dialog tests are EXPECTs, followed where
// needed by another way of closing, so one dialog that stays open does not hide the results of the
// next.
class WorkspaceSweep : public test::WorkspaceDesktop {
protected:
    // The tour's card lies inside the window and off the control it describes.
    void expectCardPlaced(GuidedTour* tour, const QString& where) {
        // A fatal failure here leaves only this helper. Its callers invoke it bare, so the test is
        // marked as failed but goes on with its next key.
        ASSERT_TRUE(tour && tour->card()) << where.toStdString();
        // What is measured is the widget around card(), so whatever that parent adds around the
        // card has to fit as well.
        QWidget* frame = tour->card()->parentWidget();
        const QRect card(frame->mapTo(app.get(), QPoint(0, 0)), frame->size());
        // Both rectangles are in window coordinates, where app->rect() starts at 0,0. A card flush
        // with the window's edge still counts as inside.
        EXPECT_TRUE(app->rect().contains(card)) << where.toStdString() << ": card at " << card.x() << ","
                                                << card.y() << " " << card.width() << "x" << card.height();
        // highlight() is in the tour's own coordinates, so its corner is mapped to the window and
        // its size kept. Touching is allowed: a target at y 20 with height 40 covers rows 20 to
        // 59, so a card starting at row 60 passes. A null highlight intersects nothing and passes
        // too.
        const QRect target(tour->mapTo(app.get(), tour->highlight().topLeft()), tour->highlight().size());
        EXPECT_FALSE(card.intersects(target)) << where.toStdString() << ": the card covers its control";
    }
    // Read anew on each call and possibly null before the tour exists, which is why the first wait
    // of a test checks the pointer before asking it anything.
    GuidedTour* loginTour() const { return AuthOnboarding::onboardingKey; }
    AuthPage* authPage() const { return app->findChild<AuthPage*>(); }
};

// Walks the tour by keyboard alone, one step with Right and one with Return, then leaves it with
// Escape and types without clicking, so the text shows where the focus really went.
TEST_F(WorkspaceSweep, LoginTourAnswersTheKeysAndKeepsItsCardInside) {
    // In this suite start() gets true in the two tests that wait for a tour and false in the
    // others, which go straight to the page.
    start(true);
    ASSERT_NO_FATAL_FAILURE(showLogin());
    // The card is part of the condition because the placement check and the pointer sweep below
    // both use it at once.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return loginTour() && loginTour()->isShowing() && loginTour()->card(); }, 5000));
    rig.wait(300);
    rig.shot("01-tour-step-1");
    expectCardPlaced(loginTour(), "step 1");
    expectCalm(rig.hoverSweep(app.get(), 1500, loginTour()->card()), "login tour card");
    expectMarked(rig.walkTabs(app.get(), 6, "tour"), "login tour card");
    // Right and Return go on, Escape ends the tour and gives the keyboard back to the form.
    const int first = loginTour()->step();
    rig.press(Qt::Key_Right);
    // The step was read just before the key, after the sweep and the Tab walk, so the test needs
    // no fixed step number. Only a higher step passes; a tour that went back would time out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loginTour()->step() > first; }, 3000)) << "Right did not go on";
    rig.wait(300);
    rig.shot("02-tour-step-2");
    expectCardPlaced(loginTour(), "step 2");
    const int second = loginTour()->step();
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loginTour()->step() > second; }, 3000))
        << "Return did not go on";
    rig.wait(300);
    rig.shot("03-tour-step-3");
    expectCardPlaced(loginTour(), "step 3");
    rig.press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loginTour()->isShowing(); }, 3000))
        << "Escape did not end the tour";
    // The keyboard is back on the form's first empty field: the user id (no user id is remembered),
    // where what is typed shows, not in the password.
    ASSERT_TRUE(form->useridField()->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), form->useridField())
        << test::DesktopRig::describe(QApplication::focusWidget()).toStdString();
    // The keys go to whichever widget has the focus. The two text checks that follow therefore
    // catch a focus that only looks right, such as characters landing in the password.
    rig.type(kUser);
    rig.shot("04-tour-closed-user-id-typed");
    EXPECT_EQ(form->useridField()->text(), kUser);
    EXPECT_TRUE(form->passwordField()->text().isEmpty());
}

TEST_F(WorkspaceSweep, LoginPageMenuSettingsAndInformationDialogs) {
    start(false);
    ASSERT_NO_FATAL_FAILURE(showLogin());
    rig.shot("01-login");
    expectCalm(rig.hoverSweep(app.get()), "login page");
    expectMarked(rig.walkTabs(app.get(), 30, "login"), "login page");
    // The settings button's menu: Escape closes it; opened again, its settings entry opens the dialog.
    QWidget* settingsButton = app->findChild<QWidget*>("LoginSettingsButton");
    rig.click(settingsButton);
    // The panel is looked up by name on every poll, so it is found even if it is only made after
    // the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->findChild<QWidget*>("AuthMenuPanel"); }, 3000));
    rig.wait(200);
    rig.shot("02-login-menu");
    expectCalm(rig.hoverSweep(app.get(), 1500, app->findChild<QWidget*>("AuthMenuPanel")), "login menu");
    rig.press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Closed may mean deleted or merely hidden, and both pass. Looking the panel up again
            // each time avoids keeping a pointer to a widget that may be gone.
            auto* menu = app->findChild<QWidget*>("AuthMenuPanel");
            return !menu || !menu->isVisible();
        },
        3000))
        << "Escape did not close the menu";
    rig.click(settingsButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->findChild<QWidget*>("AuthMenuItem:settings"); }, 3000));
    rig.click(app->findChild<QWidget*>("AuthMenuItem:settings"));
    SettingsModal* settings = authPage()->settingsModal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings->isVisible(); }, 3000));
    rig.wait(300);
    rig.shot("03-settings-dialog");
    expectCalm(rig.hoverSweep(app.get(), 1500, settings), "login settings dialog");
    expectMarked(rig.walkTabs(app.get(), 30, "settings"), "login settings dialog");
    rig.press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !settings->isVisible(); }, 3000))
        << "Escape did not close the settings";
    // If Escape failed, the close button clears the dialog away, so the information dialog is not
    // tested underneath it.
    if (settings->isVisible()) rig.click(app->findChild<QWidget*>("SettingsModalClose"));
    // The information dialog (no control of the page opens it; the controller's event does).
    app->bloc()->add<OnInfoMobileModalEvent>();
    InfoMobileModal* info = authPage()->infoModal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return info->isVisible(); }, 3000));
    rig.wait(300);
    rig.shot("04-information-dialog");
    expectCalm(rig.hoverSweep(app.get(), 1500, info), "information dialog");
    expectMarked(rig.walkTabs(app.get(), 10, "info"), "information dialog");
    rig.press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !info->isVisible(); }, 3000))
        << "Escape did not close the information";
}

TEST_F(WorkspaceSweep, OrganisationCard) {
    start(false);
    // Set before showLogin(), so the login page is built with the value already in place. The
    // property is a string, not a bool.
    EnvironmentProperties::instance().oauth2Enable = "true";
    ASSERT_NO_FATAL_FAILURE(showLogin(QSize(1280, 860), false));
    rig.wait(300);
    rig.shot("01-organisation-card");
    expectCalm(rig.hoverSweep(app.get()), "organisation card");
    expectMarked(rig.walkTabs(app.get(), 30, "card"), "organisation card");
}

// Two tours follow each other here: the login page's has to be ended before the user id can be
// typed, and the workspace's own appears after the login.
TEST_F(WorkspaceSweep, WorkspaceTourAndEmptyPage) {
    start(true);
    ASSERT_NO_FATAL_FAILURE(showLogin());
    ASSERT_TRUE(QTest::qWaitFor([&] { return loginTour() && loginTour()->isShowing(); }, 5000));
    rig.press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loginTour()->isShowing(); }, 3000));
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return OmniTour::current() && OmniTour::current()->isShowing() && OmniTour::current()->card();
        },
        8000));
    rig.wait(500);
    OmniTour* tour = OmniTour::current();
    // At most four steps are visited, fewer if the tour ends itself. n only numbers the images;
    // the failure text carries the tour's own step().
    for (int n = 1; n <= 4 && tour->isShowing(); ++n) {
        // Waited for on every turn, since expectCardPlaced fails on a null card.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tour->card() != nullptr; }, 3000));
        rig.wait(300);
        rig.shot(QStringLiteral("0%1-workspace-tour").arg(n));
        expectCardPlaced(tour, QStringLiteral("workspace tour step %1").arg(tour->step()));
        if (n == 1) expectCalm(rig.hoverSweep(app.get(), 1500, tour->card()), "workspace tour card");
        const int step = tour->step();
        rig.press(Qt::Key_Right);
        // Here any change of step counts, unlike the login tour's test, which asks for a higher
        // one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tour->step() != step; }, 3000)) << "Right did not go on";
    }
    rig.press(Qt::Key_Escape);
    // If the loop stopped because the tour had already ended, this holds at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tour->isShowing(); }, 3000)) << "Escape did not end the tour";
    ASSERT_NO_FATAL_FAILURE(settled());
    rig.shot("05-empty-workspace");
    expectCalm(rig.hoverSweep(app.get()), "empty workspace");
    expectMarked(rig.walkTabs(app.get(), 60, "empty"), "empty workspace");
}

TEST_F(WorkspaceSweep, DocumentsFieldsConfirmationAndCompletion) {
    start(false);
    ASSERT_NO_FATAL_FAILURE(showLogin());
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    // The answer is queued before the click, because the file dialog that the click opens has to
    // find it waiting.
    dialogs.answerFiles(QStringList{files.filePath(QStringLiteral("a-contract.pdf")),
                                    files.filePath(QStringLiteral("b-offer.pdf"))});
    rig.click(visible(OmniOnboarding::focusName(QStringLiteral("onboard.omni.top.upload"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return allShown(2); }, 20000));
    ASSERT_NO_FATAL_FAILURE(settled());
    rig.shot("01-documents");
    expectCalm(rig.hoverSweep(app.get()), "workspace with documents");
    expectMarked(rig.walkTabs(app.get(), 80, "documents"), "workspace with documents");
    // A field on the shown document.
    rig.click(visible(OmniOnboarding::focusName(QStringLiteral("onboard.omni.top.addfield"))));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return FieldsService::instance().numSigningFieldsPades() == 1; }, 5000));
    ASSERT_NO_FATAL_FAILURE(settled());
    rig.shot("02-field");
    SigningField* control = nullptr;
    // The service counting one field does not yet mean that its control is on the page, so the
    // visible control is awaited separately.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (SigningField* made : page->findChildren<SigningField*>())
                if (made->isVisible()) control = made;
            return control != nullptr;
        },
        5000));
    expectCalm(rig.hoverSweep(app.get(), 1500, control), "signature field");
    // The confirmation panel: Escape closes it; opened again, the code confirms.
    auto openPanel = [&] {
        // An ASSERT inside a lambda leaves only the lambda. The calls are therefore wrapped in
        // ASSERT_NO_FATAL_FAILURE, which stops the test itself.
        rig.click(visible(OmniOnboarding::focusName(QStringLiteral("onboard.omni.top.complete"))));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Both are needed: the stage says which panel is up, and the code field is what
                // the test later clicks and types into.
                return page->authentication()->shownStage() == AuthPanelStage::authentication && codeField();
            },
            10000));
        rig.wait(300);
    };
    ASSERT_NO_FATAL_FAILURE(openPanel());
    rig.shot("03-confirmation-panel");
    expectCalm(rig.hoverSweep(app.get(), 1500, page->authentication()), "confirmation panel");
    const auto stops = rig.walkTabs(app.get(), 20, "confirmation");
    expectMarked(stops, "confirmation panel");
    // The code's show/hide switch is a stop of its own.
    EXPECT_TRUE(std::any_of(stops.begin(), stops.end(), [&](const test::FocusStop& stop) {
        // The switch is recognised by its parent, the code field. The field itself does not match,
        // as its parent is another widget.
        return stop.widget && stop.widget->parentWidget() == codeField();
    }));
    rig.press(Qt::Key_Escape);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return page->authentication()->shownStage() == AuthPanelStage::none; }, 3000))
        << "Escape did not close the confirmation panel";
    // The second half opens the panel afresh, so it must be gone by now: "cancel" is tried when
    // Escape did not work, and the test stops if that fails too.
    if (page->authentication()->shownStage() != AuthPanelStage::none) {
        auto* cancel = page->authentication()->findChild<QPushButton*>(QStringLiteral("cancel"));
        if (cancel) rig.click(cancel);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return page->authentication()->shownStage() == AuthPanelStage::none; }, 5000));
    }
    ASSERT_NO_FATAL_FAILURE(settled());
    ASSERT_NO_FATAL_FAILURE(openPanel());
    rig.click(codeField());
    rig.type(otp());
    // Both answers are queued before "confirm" is clicked, so a file dialog opened during the run
    // finds one ready. std::nullopt carries no path.
    dialogs.answer(std::nullopt);
    dialogs.answer(std::nullopt);
    rig.click(page->authentication()->findChild<QPushButton*>(QStringLiteral("confirm")));
    ASSERT_NO_FATAL_FAILURE(test::waitRunEnded(*page));
    rig.wait(300);
    rig.shot("04-completion");
    // The run may end with the panel at another stage, so the completion is swept only if it is
    // still up. The signed workspace below is swept in either case.
    if (page->authentication()->shownStage() == AuthPanelStage::completed)
        expectCalm(rig.hoverSweep(app.get(), 1500, page->authentication()), "completion");
    ASSERT_NO_FATAL_FAILURE(settled());
    rig.shot("05-signed");
    expectCalm(rig.hoverSweep(app.get()), "signed workspace");
}

TEST_F(WorkspaceSweep, SettingsUserDetailsAndPresetEditor) {
    start(false);
    ASSERT_NO_FATAL_FAILURE(showLogin());
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    ASSERT_NO_FATAL_FAILURE(settled());
    // One row per dialog: open posts the event that brings it up, and shown returns its widget, or
    // null while it is not up. The loop uses shown for both waits, the opening and the closing.
    struct Dialog {
        // Also part of the image's file name and the key by which the loop picks another way of
        // closing.
        const char* name;
        std::function<void()> open;
        std::function<QWidget*()> shown;
    };
    // The argument is a typed null pointer that only tells the lambda which T to look for; it is
    // never dereferenced. The first overlay of that type is returned, or null if there is none.
    const auto overlay = [&]<class T>(T*) -> T* {
        for (QWidget* w : page->overlays())
            if (auto* match = qobject_cast<T*>(w)) return match;
        return nullptr;
    };
    const std::vector<Dialog> dialogsToSweep{
        {"settings", [&] { page->bloc()->add<OnOmniSettingsEvent>(); },
         [&]() -> QWidget* {
             // The omni:: prefix matters: plain SettingsModal in this file is the login page's
             // dialog.
             auto* d = overlay(static_cast<omni::SettingsModal*>(nullptr));
             // Being among the overlays is not enough, since an overlay can be there without
             // showing. Each of the three rows asks its dialog in that dialog's own way.
             return d && d->isShowing() ? d : nullptr;
         }},
        {"user-details", [&] { page->bloc()->add<OnUserDetailsEvent>(); },
         [&]() -> QWidget* {
             auto* d = overlay(static_cast<UserDetails*>(nullptr));
             return d && d->card() ? d : nullptr;
         }},
        {"preset-editor", [&] { page->bloc()->add<OnPreferencesLoadingEvent>(); },
         [&]() -> QWidget* {
             auto* d = overlay(static_cast<PreferencesPage*>(nullptr));
             return d && d->shown() ? d : nullptr;
         }},
    };
    int n = 1;
    for (const Dialog& dialog : dialogsToSweep) {
        // Adds the dialog's name to every failure inside this turn, including those reported from
        // the shared helpers.
        SCOPED_TRACE(dialog.name);
        dialog.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.shown() != nullptr; }, 5000)) << dialog.name;
        rig.wait(400);
        // Gives 01-settings, 02-user-details and 03-preset-editor, in the order of the table.
        rig.shot(QStringLiteral("0%1-%2").arg(n++).arg(dialog.name));
        expectCalm(rig.hoverSweep(app.get(), 1500, dialog.shown()), dialog.name);
        expectMarked(rig.walkTabs(app.get(), 40, dialog.name), dialog.name);
        rig.press(Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.shown() == nullptr; }, 3000))
            << dialog.name << ": Escape did not close it";
        // A dialog that ignored Escape would cover the next one, so it is closed by its event or
        // hidden before the loop goes on.
        if (dialog.shown()) {
            // Compared as std::string because == on two const char pointers would compare
            // addresses, not text.
            if (std::string(dialog.name) == "preset-editor")
                page->bloc()->add<OnPreferencesClosingEvent>();
            else if (std::string(dialog.name) == "user-details")
                page->bloc()->add<OnUserDetailsClosingEvent>();
            else
                dialog.shown()->hide();
            EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.shown() == nullptr; }, 3000));
        }
    }
}

}  // namespace

namespace {

// A tooltip shown under the resting pointer goes when a dialog opens over its control, and when the
// control's surroundings move (the window is made narrower, so the toolbar is laid out again).
TEST_F(WorkspaceSweep, TooltipGoesWhenADialogOpensOrItsControlMoves) {
    start(false);
    ASSERT_NO_FATAL_FAILURE(showLogin());
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    ASSERT_NO_FATAL_FAILURE(settled());
    QWidget* entry = visible(OmniOnboarding::focusName(QStringLiteral("onboard.omni.top.upload")));
    ASSERT_TRUE(entry);
    CustomTooltip* tooltip = CustomTooltip::of(entry);
    ASSERT_TRUE(tooltip);
    rig.rest(entry, 800);
    // Checked without a further wait, so the 800 ms of rest must be longer than the tooltip's
    // delay.
    ASSERT_TRUE(tooltip->isShown());
    rig.shot("01-tooltip");
    // Opened by its event and not by a click, so the pointer stays on the entry and only the
    // dialog can make the tooltip go.
    page->bloc()->add<OnOmniSettingsEvent>();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tooltip->isShown(); }, 2000))
        << "the tooltip stays over the dialog";
    rig.wait(300);
    rig.shot("02-dialog-open");
    // The dialog has to go before the second half, which rests the pointer on the header it would
    // cover.
    rig.press(Qt::Key_Escape);
    // A control at the header's right end moves when the window is made narrower.
    QWidget* right = nullptr;
    // Takes a visible widget with a tooltip whose centre lies right of x 1100 and above y 40 in
    // the window: (1150, 20) qualifies, (900, 20) does not. If several do, the last one found is
    // used.
    for (QWidget* w : page->findChildren<QWidget*>())
        if (w->isVisible() && CustomTooltip::of(w) && w->mapTo(app.get(), w->rect().center()).x() > 1100 &&
            w->mapTo(app.get(), w->rect().center()).y() < 40)
            right = w;
    ASSERT_TRUE(right);
    CustomTooltip* rightTip = CustomTooltip::of(right);
    rig.rest(right, 800);
    ASSERT_TRUE(rightTip->isShown());
    // Only the window changes, not the pointer, so the tooltip has to notice that its control was
    // laid out elsewhere.
    app->resize(1200, 860);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rightTip->isShown(); }, 2000))
        << "the tooltip stays after a move";
    rig.shot("03-after-move");
}

}  // namespace
