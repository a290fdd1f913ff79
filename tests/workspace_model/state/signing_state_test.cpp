// The workspace state family: each class sets only its own markers in update, stamps itself again and
// writes its FINEST line; states emitted as made keep the defaults and write nothing.
#include "workspace_model/state/signing_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/logging/logger.h"
#include "model/signer/standalone/signer_settings.h"
#include "support/fake_clock.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;
using namespace velmora::standalone;
using namespace velmora::standalone::omni;

namespace {

// The markers of a state as one comparable record.
struct Markers {
    // These initial values are themselves an expectation: Markers{} is what every state must show
    // when it is made. A row of the table below names just the markers its update changes, and the
    // others keep these defaults.
    OmniStateType stateType = OmniStateType::editing;
    OmniLayoutType layoutType = OmniLayoutType::changed;
    PreferencesState preferencesState = PreferencesState::hidden;
    VerifingState verifingState = VerifingState::hidden;
    PreferenceFieldState preferenceFieldState = PreferenceFieldState::hidden;
    UserDetailStatus userDetailStatus = UserDetailStatus::hidden;
    SettingsModalStatus settingsModalStatus = SettingsModalStatus::hidden;
    // The defaulted comparison covers every member, so a marker added to this struct is compared
    // without further code, provided markersOf fills it too.
    bool operator==(const Markers&) const = default;
};

Markers markersOf(const SigningState& s) {
    // The values are matched by position, so they must stand in the order in which Markers
    // declares its fields.
    return {s.stateType,          s.layoutType,           s.preferencesState,
            s.verifingState,      s.preferenceFieldState, s.userDetailStatus,
            s.settingsModalStatus};
}

template <class S>
std::function<std::shared_ptr<SigningState>()> make() {
    // The table holds factories instead of finished states because the clock moves on with each
    // row. States built together at time T would break the stamp check from the second row on:
    // that update would stamp T + 10, while the check expects T + 5.
    return [] { return std::make_shared<S>(); };
}

struct Row {
    // The name serves twice, as the expected result of name() and as the end of the log line.
    const char* name;
    std::function<std::shared_ptr<SigningState>()> make;
    // The complete set of markers expected after update, including those that must have stayed at
    // their defaults.
    Markers after;
};

class SigningStateTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // The states write at FINEST, so the root level must let everything through; with a higher
        // threshold the listener below would receive no lines to check.
        Logger::setRootLevel(Level::All);
        // Records are formatted as they arrive, so the tests compare the finished log text and not
        // the fields of a record.
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        // With the fake clock installed, time moves only when a test advances it, and stamps can
        // be compared exactly.
        clock.install();
    }

    test::FakeClock clock;
    QStringList lines;
};

}  // namespace

TEST_F(SigningStateTest, UpdateSetsOnlyTheClassMarkersStampsAndTraces) {
    using O = OmniStateType;
    // Rows with {} are classes whose update changes no marker; they must still stamp themselves
    // and write their line. DocRemoveState is the one row that changes two markers at once.
    const Row rows[] = {
        {"OmniChangeState", make<OmniChangeState>(), {.layoutType = OmniLayoutType::changing}},
        {"DocUploaingState", make<DocUploaingState>(), {}},
        {"DocUploadedState", make<DocUploadedState>(), {.stateType = O::completed}},
        {"DocResettingState", make<DocResettingState>(), {}},
        {"DocRemoveState",
         make<DocRemoveState>(),
         {.stateType = O::completed, .layoutType = OmniLayoutType::changing}},
        {"LoadingState", make<LoadingState>(), {.stateType = O::waiting}},
        {"LoadedState", make<LoadedState>(), {.stateType = O::completed}},
        {"FailedState", make<FailedState>(), {.stateType = O::failed}},
        {"FieldsUpdableState", make<FieldsUpdableState>(), {.stateType = O::completed}},
        {"FieldSelectedState", make<FieldSelectedState>(), {.stateType = O::completed}},
        {"FieldSignedSelectedState",
         make<FieldSignedSelectedState>(),
         {.stateType = O::completed, .verifingState = VerifingState::show}},
        {"FieldSettingState",
         make<FieldSettingState>(),
         {.preferenceFieldState = PreferenceFieldState::loading}},
        {"PreferenceChoosingState",
         make<PreferenceChoosingState>(),
         {.preferenceFieldState = PreferenceFieldState::choosing}},
        {"PreferenceChoosedState",
         make<PreferenceChoosedState>(),
         {.preferenceFieldState = PreferenceFieldState::loading}},
        {"AuthenticationState", make<AuthenticationState>(), {.stateType = O::authentication}},
        {"ProcessingState", make<ProcessingState>(), {.stateType = O::processing}},
        {"SignedState", make<SignedState>(), {.stateType = O::signed_}},
        {"CompletedState", make<CompletedState>(), {.stateType = O::completed}},
        {"SigningCloseState", make<SigningCloseState>(), {}},
        {"PreferenceHiddenState", make<PreferenceHiddenState>(), {}},
        {"PreferenceLoadingState",
         make<PreferenceLoadingState>(),
         {.preferencesState = PreferencesState::loading}},
        {"PreferenceSelectingState",
         make<PreferenceSelectingState>(),
         {.preferencesState = PreferencesState::selecting}},
        {"PreferenceChangingState",
         make<PreferenceChangingState>(),
         {.preferencesState = PreferencesState::changing}},
        {"PreferenceSelectedState",
         make<PreferenceSelectedState>(),
         {.preferencesState = PreferencesState::selected}},
        {"PreferenceSavingState",
         make<PreferenceSavingState>(),
         {.preferencesState = PreferencesState::saving}},
        {"PreferenceFailedState",
         make<PreferenceFailedState>(),
         {.preferencesState = PreferencesState::failed}},
        {"UserDetailShowState", make<UserDetailShowState>(), {.userDetailStatus = UserDetailStatus::show}},
        {"UserDetailHiddenState", make<UserDetailHiddenState>(), {}},
        {"AuthStateShowSettings",
         make<AuthStateShowSettings>(),
         {.settingsModalStatus = SettingsModalStatus::show}},
        {"AuthStateSettingsHiddenState", make<AuthStateSettingsHiddenState>(), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clearing before the state is made has a second effect: the check for exactly one line
        // then also proves that the constructor wrote nothing.
        lines.clear();
        const auto state = row.make();
        // The stamp is read before the clock moves, because update overwrites it.
        const qint64 made = state->millis;
        EXPECT_EQ(markersOf(*state), Markers{}) << "defaults when made";
        EXPECT_EQ(state->name(), QString::fromLatin1(row.name));
        clock.advance(5);
        state->update();
        EXPECT_EQ(markersOf(*state), row.after);
        // Without a new stamp in update the value would still equal made; with it, the 5 ms the
        // clock was advanced must show exactly.
        EXPECT_EQ(state->millis, made + 5);
        // This must be an ASSERT, since the next checks index lines[0], which does not exist if
        // nothing was written.
        ASSERT_EQ(lines.size(), 1);
        // Only the beginning and the end of the line are compared, so whatever the format puts
        // between them is left open. The blanks after SigningState in the expected end are part of
        // the layout and must match.
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("FINEST ")));
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" SigningState   : STATE.CHANGED ") + row.name))
            << lines[0].toStdString();
    }
}

TEST_F(SigningStateTest, StatesAsMadeKeepTheDefaultsAndTheLanguageOfTheirMaking) {
    // The language is English while the states are made and switched to Italian before they are
    // checked. A state that looked up the setting when read, instead of keeping the value from its
    // construction, would show Italian and fail.
    SignerSettings::instance().selectedLanguage = LanguageTypes::english;
    const std::shared_ptr<SigningState> made[] = {std::make_shared<LanguageState>(),
                                                  std::make_shared<CompletedState>(),
                                                  std::make_shared<SigningCloseState>()};
    SignerSettings::instance().selectedLanguage = LanguageTypes::italiano;
    for (const auto& state : made) {
        // CompletedState is the telling case: its update would set the completed marker, but as
        // made it still carries the default editing type.
        EXPECT_EQ(markersOf(*state), Markers{}) << state->name().toStdString();
        EXPECT_EQ(state->selectedLanguage, LanguageTypes::english);
        // The clock has not been advanced in this test, so the stamp from construction equals the
        // current fake time.
        EXPECT_EQ(state->millis, clock.nowMs());
    }
    // The language state has no update of its own: nothing changes, nothing is written.
    made[0]->update();
    EXPECT_EQ(markersOf(*made[0]), Markers{});
    // The list is not cleared anywhere in this test, so being empty covers the making of all three
    // states as well as the update call.
    EXPECT_TRUE(lines.isEmpty());
    // signed is a C++ keyword, so the enumerator needs its trailing underscore; the text form must
    // come out without it.
    EXPECT_EQ(toString(OmniStateType::signed_), QStringLiteral("OmniStateType.signed"));
    EXPECT_EQ(toString(PreferencesState::failed), QStringLiteral("PreferencesState.failed"));
}
