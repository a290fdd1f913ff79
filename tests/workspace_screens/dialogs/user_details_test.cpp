// The user's profile dialog and the workspace settings dialog: quota texts and colours for unlimited,
// counted, exhausted, expired and disabled quotas with Italian digit grouping; the rows, the card's place,
// the brand link opened through the browser opener, the close icons, what the next state does;
// screenshots of both dialogs.
#include "workspace_screens/dialogs/user_details.h"

#include <QLabel>
#include <QScrollArea>

#include "core/platform/browser_opener.h"
#include "core/utils/platform_information.h"
#include "standalone/login/auth_bloc.h"
#include "standalone_screens/settings/settings_page.h"
#include "support/qt_wait.h"
#include "support/standalone_fakes.h"
#include "viewkit/widgets/bloc_provider.h"
#include "workspace_model/state/signing_state.h"
#include "workspace_screens/dialogs/settings_modal.h"
#include "workspace_screens/workspace_view_support.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

// The arguments are two groups of three, signatures then time stamps: used, maximum, end date. All
// are strings, so a swapped pair still compiles. A maximum of "-1" means unlimited, an empty date
// means no end, and a timestamp of "disabled" switches time stamps off.
SignerPerm perm(QString signNumber, QString signMax, QString signNotAfter, QString tsaNumber, QString tsaMax,
                QString tsaNotAfter, QString timestamp = {}) {
    SignerPerm p;
    p.signNumber = signNumber;
    p.signMax = signMax;
    p.signNotAfter = signNotAfter;
    p.tsaNumber = tsaNumber;
    p.tsaMax = tsaMax;
    p.tsaNotAfter = tsaNotAfter;
    p.timestamp = timestamp;
    return p;
}

// A workspace state as the controller emits it: its markers set.
template <typename S>
S emitted() {
    S state;
    state.update();
    return state;
}

// The dialogs are built on a page wrapped in a provider that carries the login controller, which
// the brand link needs to open its address. The browser opener is replaced by a recorder, so a
// click on the link is noted and no real browser starts.
class UserDetailsTest : public test::WorkspaceViewTest {
protected:
    void SetUp() override {
        test::WorkspaceViewTest::SetUp();
        BrowserOpener::setForTests(&browser);
        PlatformInformation::init();
        page = new QWidget;
        provider = new BlocProviderBase(authBloc, {}, page, &host);
        provider->setGeometry(host.rect());
        provider->show();
    }
    void TearDown() override {
        delete provider;
        // The opener holds a pointer to a member of this fixture, so it must be reset before the
        // fixture is destroyed.
        BrowserOpener::setForTests(nullptr);
        test::WorkspaceViewTest::TearDown();
    }
    template <typename T = QWidget>
    T* find(QWidget* in, const QString& name) const {
        return in->findChild<T*>(name);
    }
    // The assertion leaves only this helper: with a null widget the test is marked failed but
    // carries on with its next line. Pending events are processed before returning, so queued
    // reactions to the click have run when the caller checks.
    void press(QWidget* widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QCoreApplication::processEvents();
    }

    test::RecordingBrowser browser;
    std::shared_ptr<AuthBloc> authBloc = std::make_shared<AuthBloc>();
    BlocProviderBase* provider = nullptr;
    QWidget* page = nullptr;
};

}  // namespace

TEST_F(UserDetailsTest, QuotaTextsAndColours) {
    using Q = UserDetails::Quota;
    // The flag beside each expected text says whether it is drawn in red. Red follows from nothing
    // left (10 of 10) or from a past end date, even with 9 left. What is left is maximum minus
    // used, grouped with a dot: 12000 - 1 gives "11.999". An unlimited quota shows only the used
    // count.
    const struct {
        const char* name;
        SignerPerm perm;
        Q signatures;
        Q timestamps;
    } cases[] = {
        {"unlimited", perm("7", "-1", "", "3", "-1", ""), {"7", false}, {"3", false}},
        {"counted without date, exhausted signatures",
         perm("10", "10", "", "2", "5000", ""),
         {"10 made, 0 left", true},
         {"2 used, 4.998 left", false}},
        {"counted with date",
         perm("1", "12000", "2030-12-31", "2", "5000", "2030-12-31"),
         {"1 made, 11.999 left until 2030-12-31", false},
         {"2 used, 4.998 left until 2030-12-31", false}},
        {"expired",
         perm("1", "10", "2020-01-01", "4", "5", "2020-01-01"),
         {"1 made, 9 left until 2020-01-01", true},
         {"4 used, 1 left until 2020-01-01", true}},
        // Disabled time stamps: the disabled text, never red, whatever the counts.
        {"time stamps disabled",
         perm("1", "10", "", "5", "5", "", "disabled"),
         {"1 made, 9 left", false},
         {"Time stamps are switched off", false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UserDetails::signatureQuota(c.perm), c.signatures) << c.name;
        EXPECT_EQ(UserDetails::timestampQuota(c.perm), c.timestamps) << c.name;
    }
    // Milliseconds are padded to three digits, so 7 becomes ".007", and the UTC time ends in "Z".
    EXPECT_EQ(UserDetails::dateTimeText(QDateTime(QDate(2030, 12, 31), QTime(23, 59, 58, 7), Qt::UTC)),
              "2030-12-31 23:59:58.007Z");
    // An invalid date gives an empty text, which is how the rows of a user without a certificate
    // stay blank.
    EXPECT_EQ(UserDetails::dateTimeText(QDateTime()), "");
}

TEST_F(UserDetailsTest, ProfileRowsPlaceLinkCloseAndNextState) {
    Signer& signer = Signer::instance();
    signer.userid = "anna.rossi";
    signer.givenName = "Anna";
    signer.surname = "Rossi";
    signer.email = "anna@example.test";
    signer.organization = "Example Org";
    signer.token.device = "AUTOTEMP";
    // Chosen to give one exhausted quota and one with a date and some left, so the two quota rows
    // differ in both text and colour.
    signer.perm = perm("10", "10", "", "2", "5000", "2030-12-31");
    nlohmann::ordered_json certificate = {
        {"serialNumber", "4660"},
        {"certificates", {test::readFile(test::fixturePath("clients/signer.der")).toBase64().toStdString()}}};
    signer.certificate = SignerCertificate::fromJson(certificate);
    // Both dates are overwritten after parsing, so the expected rows do not depend on the validity
    // of the fixture certificate. The "Second CA" expected below is not set here and does come
    // from that certificate.
    signer.certificate.certificates[0].notBefore = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
    signer.certificate.certificates[0].notAfter = QDateTime(QDate(2028, 1, 2), QTime(3, 4, 5), Qt::UTC);

    auto* dialog = new UserDetails(page);
    // The card is placed from the dialog's size, so the dialog must fill the page first. With its
    // left edge at the page width minus 600 and a width of 580, the card keeps 20 free at the
    // right.
    dialog->setGeometry(page->rect());
    dialog->applyState(emitted<omni::UserDetailShowState>());
    ASSERT_TRUE(dialog->card());
    // Anchored right, 60 from the top, 510 high with the brand text.
    EXPECT_EQ(dialog->card()->geometry(), QRect(page->width() - 600, 60, 580, 510));
    const QStringList values = [&] {
        QStringList shown;
        for (int i = 0; i < 10; ++i) {
            auto* value = find<QLabel>(dialog, QString("UserDetailsValue%1").arg(i));
            shown << (value ? value->text() : "<none>");
        }
        return shown;
    }();
    EXPECT_EQ(values, QStringList({"anna.rossi", "Anna Rossi", "anna@example.test", "Example Org",
                                   "2025-01-02 03:04:05.000Z", "2028-01-02 03:04:05.000Z", "AUTOTEMP",
                                   "Second CA", "10 made, 0 left", "2 used, 4.998 left until 2030-12-31"}));
    // Row 8 is the signature quota, red because 10 of 10 are used.
    EXPECT_EQ(find<QLabel>(dialog, "UserDetailsValue8")->palette().color(QPalette::WindowText),
              QColor::fromRgba(0xFFA52D35));
    shoot(&host, "user_details", "user-details");

    // The brand link opens through the login controller as the pointer goes down.
    auto* link = find<QWidget>(dialog, "UserDetailsLink");
    ASSERT_TRUE(link);
    // Only the press is sent before the check, so the test fails if the link waits for the
    // release. The opening may arrive later through the event loop, hence the waiting comparison.
    QTest::mousePress(link, Qt::LeftButton, {}, link->rect().center());
    VTRY_COMPARE(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0], QUrl("https://www.velmora.example/account"));
    QTest::mouseRelease(link, Qt::LeftButton, {}, link->rect().center());

    press(find(dialog, "UserDetailsClose"));
    // Only the last event is compared, as earlier steps may have recorded others. With an empty
    // list, value() returns an empty string and the check fails without an out-of-range access.
    EXPECT_EQ(eventNames().value(eventNames().size() - 1), "OnUserDetailsClosingEvent");

    // Without a certificate the certificate rows are empty; any other state takes the dialog away.
    signer.certificate = SignerCertificate();
    dialog->applyState(emitted<omni::UserDetailShowState>());
    // The search starts at the current card, not the dialog, so a label left from the previous
    // card cannot be found by mistake.
    EXPECT_EQ(find<QLabel>(dialog->card(), "UserDetailsValue4")->text(), "");
    EXPECT_EQ(find<QLabel>(dialog->card(), "UserDetailsValue7")->text(), "");
    dialog->applyState(emitted<omni::UserDetailHiddenState>());
    EXPECT_FALSE(dialog->card());
    EXPECT_TRUE(dialog->isHidden());
}

TEST_F(UserDetailsTest, SettingsDialogFramesTheSettingsPage) {
    auto* dialog = new omni::SettingsModal(page);
    dialog->setGeometry(page->rect());
    dialog->applyState(emitted<omni::AuthStateShowSettings>());
    ASSERT_TRUE(dialog->card());
    // The insets are 210 at the left and right, 120 at the top and 200 at the bottom: a page of
    // 1200 by 800 would give a card of 780 by 480.
    EXPECT_EQ(dialog->card()->geometry(), page->rect().adjusted(210, 120, -210, -200));
    // A QPointer turns null when its object is destroyed, which lets the last check see the page
    // go without touching freed memory.
    QPointer<SettingsPage> settings = dialog->page();
    ASSERT_TRUE(settings);
    // A second state asking for the dialog keeps the page (its tab and chooser stay as they are).
    dialog->applyState(emitted<omni::AuthStateShowSettings>());
    EXPECT_EQ(dialog->page(), settings.data());
    shoot(&host, "user_details", "workspace-settings");

    press(find(dialog, "OmniSettingsModalClose"));
    EXPECT_EQ(eventNames().value(eventNames().size() - 1), "OnOmniSettingsClosingEvent");
    dialog->applyState(emitted<omni::AuthStateSettingsHiddenState>());
    EXPECT_FALSE(dialog->card());
    EXPECT_TRUE(dialog->isHidden());
    // Hiding the dialog must also destroy the settings page, not just hide it. The check waits
    // because the deletion may happen only once the event loop runs again.
    VTRY_VERIFY(!settings);
}
