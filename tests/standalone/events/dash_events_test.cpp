// The standalone event family: one table of classes, and the sets each controller registers, in order.
#include "standalone/events/dash_events.h"

#include <gtest/gtest.h>

#include <set>

using namespace velmora::standalone;

namespace {

// Checks the event table in two ways: the sets that the controllers register, compared by class
// name, and the payload fields that a few events carry. Registration sets arrive as type indexes,
// so this helper turns each into its table name through dashEventName, keeping order and
// duplicates; a failed comparison then prints readable names. A type without a name becomes an
// empty string instead of being dropped, so it still breaks the comparison.
QStringList names(const std::vector<std::type_index>& types) {
    QStringList list;
    for (const auto& type : types) list << dashEventName(type);
    return list;
}

}  // namespace

TEST(DashEvents, RegistrationSetsFollowTheTable) {
    const auto& table = dashEventTable();
    // The total is a literal, so adding or removing an event class means changing it here along
    // with the list of each controller that handles the class.
    EXPECT_EQ(table.size(), 91u);
    std::set<std::type_index> distinct;
    // The set keeps one entry per type, so a class entered in two rows makes it smaller than the
    // table.
    for (const auto& row : table) distinct.insert(row.type);
    EXPECT_EQ(distinct.size(), table.size());

    // List equality covers order as well as content: a moved, missing or repeated class fails. The
    // auth controller's own registeredEvents() is compared with this same set in its test.
    EXPECT_EQ(names(dashEventRegistration(kAuthBloc)), QStringList({"OnInitializedEvent",
                                                                    "OnChangeTutorial",
                                                                    "OnShowEntraIDEvent",
                                                                    "OnTokenEntraIDEvent",
                                                                    "OnAuthenticationEvent",
                                                                    "OnCancelLoginEvent",
                                                                    "DoFailureEvent",
                                                                    "DoSuccessEvent",
                                                                    "DashChangeEvent",
                                                                    "OnLogoutEvent",
                                                                    "OnCloseAskedEvent",
                                                                    "OnLeaveAnswerEvent",
                                                                    "OnSessionTimeoutEvent",
                                                                    "OnLeaveNoticeClosingEvent",
                                                                    "DoExpiredEvent",
                                                                    "OnDownloadLog",
                                                                    "OnToPageSupport",
                                                                    "OnToRecoveryPassPage",
                                                                    "OnOpenBrowserPage",
                                                                    "OnChangeLanguages",
                                                                    "OnSettingsDialogEvent",
                                                                    "OnSettingsDialogClosingEvent",
                                                                    "OnChangeLogLevel",
                                                                    "OnInfoMobileModalEvent",
                                                                    "OnInfoMobileModalClosingEvent"}));
    EXPECT_EQ(names(dashEventRegistration(kDashBloc)),
              QStringList({"DashChangeEvent", "DashUploadEvent", "DashDropEvent", "DashUpdateEvent",
                           "DashRemoveEvent"}));

    const QStringList omni = names(dashEventRegistration(kOmniBloc));
    // Stops the test here on a wrong size, since the positions below, such as the tail from index
    // 62, count on 65 entries.
    ASSERT_EQ(omni.size(), 65);
    EXPECT_EQ(omni.mid(0, 6), QStringList({"OnRefreshEvent", "OnChangeLanguages", "OnChangeTutorial",
                                           "OnToPageSupport", "OmniChangeEvent", "OnUploadEvent"}));
    // Each of these pairs must be direct neighbours. A missing name cannot pass: indexOf gives -1,
    // so a lost first name yields 0, the place of OnRefreshEvent.
    EXPECT_EQ(omni.indexOf("OnUploadNativeEvent") + 1, omni.indexOf("OnOpenRefusedEvent"));
    EXPECT_EQ(omni.indexOf("FieldUnLockEvent") + 1, omni.indexOf("OnPreferencesClosingEvent"));
    EXPECT_EQ(omni.indexOf("OnPreferencesClosingEvent") + 1, omni.indexOf("OnFieldShowPreferenceEvent"));
    EXPECT_EQ(omni.indexOf("OnOtpTypedEvent") + 1, omni.indexOf("ProcessEvent"));
    EXPECT_EQ(omni.mid(62),
              QStringList({"OnVerifingClosingEvent", "OnOmniSettingsEvent", "OnOmniSettingsClosingEvent"}));

    // Every class has at least one controller; exactly four have two.
    int shared = 0;
    for (const auto& row : table) {
        EXPECT_NE(row.handledBy, 0u) << row.name;
        // handledBy combines controller flags, so a value equal to no single flag means more than
        // one controller. The lists above agree: 25 + 5 + 65 = 95 registrations for 91 classes,
        // the four extra being DashChangeEvent, OnChangeTutorial, OnChangeLanguages and
        // OnToPageSupport.
        if (row.handledBy != kAuthBloc && row.handledBy != kDashBloc && row.handledBy != kOmniBloc) ++shared;
    }
    EXPECT_EQ(shared, 4);
}

TEST(DashEvents, PayloadsInConstructorOrder) {
    const OnDocSelectEvent select(QStringLiteral("doc-1"), 3);
    EXPECT_EQ(select.docKey, "doc-1");
    EXPECT_EQ(select.page, 3);
    const DashDropEvent drop(DashUploadCardType::verify, DropDetails{{"/tmp/a.pdf"}, QPointF(4, 5)});
    EXPECT_EQ(drop.type, DashUploadCardType::verify);
    EXPECT_EQ(drop.details.files, QStringList{"/tmp/a.pdf"});
    EXPECT_EQ(OnChangeLanguages(velmora::LanguageTypes::english).language, velmora::LanguageTypes::english);
    // A type outside the table gives an empty name.
    EXPECT_EQ(dashEventName(typeid(int)), "");
}
