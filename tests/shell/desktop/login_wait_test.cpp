// A login that waits on the desktop rig with the real keys: the waiting veil offers a cancel button that
// holds the keyboard while the login waits (Tab stays on it, typing reaches no field under the veil), and
// Escape gives the login up and brings the form back at once, ready for the next try.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "shell/desktop/workspace_desktop_support.h"
#include "standalone_screens/login/auth_waiting.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

class LoginWaitTest : public test::WorkspaceDesktop {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        start(false);
    }
    AuthWaiting* waiting() const {
        for (auto* overlay : app->findChildren<AuthWaiting*>())
            if (overlay->isVisible()) return overlay;
        return nullptr;
    }
};

}  // namespace

TEST_F(LoginWaitTest, ALoginThatWaitsIsCancelledWithEscape) {
    ASSERT_NO_FATAL_FAILURE(showLogin());
    // The service takes its time over the account.
    sim->fault({{"path", "*"}, {"delayMs", 60000}});
    rig.click(form->useridField());
    rig.type(kUser);
    rig.press(Qt::Key_Tab);
    rig.type(kPassword);
    rig.press(Qt::Key_Return);
    AuthWaiting* overlay = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (overlay = waiting()) != nullptr; }, 10000));
    QWidget* cancel = overlay->findChild<QWidget*>(QStringLiteral("LoginCancel"));
    ASSERT_TRUE(cancel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == cancel; }, 5000));
    // Tab stays on the cancel button, and what is typed reaches no field under the veil.
    rig.press(Qt::Key_Tab);
    rig.type(QStringLiteral("xyz"));
    EXPECT_EQ(QApplication::focusWidget(), cancel);
    rig.wait(600);
    rig.parkPointer();
    rig.shot(QStringLiteral("01-waiting-with-a-cancel"));

    rig.press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* page = navigator->currentPage();
            return page && page->findChild<AuthForm*>() && !waiting();
        },
        5000));
    form = navigator->currentPage()->findChild<AuthForm*>();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->passwordField()->text(), kPassword);
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("AuthPage"));
    // The cancelled login never comes back: no workspace opens later.
    rig.wait(1000);
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("AuthPage"));
    rig.shot(QStringLiteral("02-cancelled-the-form-is-back"));

    // The next try goes through.
    sim->clearFaults();
    rig.click(form->passwordField());
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return navigator->currentRouteName() == QStringLiteral("OmniPage"); }, 15000));
}
