// The workspace controller's states.
#include "workspace_model/state/signing_state.h"

#include <initializer_list>

#include "core/logging/logger.h"
#include "core/utils/clock.h"
#include "model/signer/standalone/signer_settings.h"

namespace velmora::standalone::omni {

namespace {

// Built on the first call, not during static initialisation, and then shared by every state.
const Logger& stateLogger() {
    static const Logger logger(loggerName15(QStringLiteral("SigningState")));
    return logger;
}

// Names are found by position, so each list must follow its enumerator order, and a value inserted
// in the middle of an enumeration must be inserted at the same place here. An index past the list
// gives "?" instead of reading beyond it.
template <typename E>
QString nameOf(const char* enumeration, E value, std::initializer_list<const char*> names) {
    const auto index = static_cast<std::size_t>(value);
    return QString::fromLatin1(enumeration) + QLatin1Char('.') +
           QString::fromLatin1(index < names.size() ? names.begin()[index] : "?");
}

}  // namespace

// The fifth name stands for signed_, whose underscore is dropped in the trace:
// "OmniStateType.signed".
QString toString(OmniStateType value) {
    return nameOf("OmniStateType", value,
                  {"editing", "waiting", "authentication", "processing", "signed", "failed", "completed"});
}
QString toString(OmniLayoutType value) {
    return nameOf("OmniLayoutType", value, {"changed", "changing"});
}
QString toString(PreferencesState value) {
    return nameOf("PreferencesState", value,
                  {"hidden", "loading", "selecting", "changing", "selected", "saving", "failed"});
}
QString toString(PreferenceFieldState value) {
    return nameOf("PreferenceFieldState", value, {"hidden", "loading", "choosing"});
}
QString toString(VerifingState value) {
    return nameOf("VerifingState", value, {"hidden", "show"});
}
QString toString(UserDetailStatus value) {
    return nameOf("UserDetailStatus", value, {"hidden", "show"});
}
QString toString(SettingsModalStatus value) {
    return nameOf("SettingsModalStatus", value, {"hidden", "show"});
}

// Does not call stamp(): name() is pure virtual and has no derived version to reach while the base
// is being built.
SigningState::SigningState()
    : millis(Clock::instance().nowMs()), selectedLanguage(SignerSettings::instance().selectedLanguage) {}

// The update() overrides call this after setting their markers, so the trace line follows the
// finished change.
void SigningState::stamp() {
    millis = Clock::instance().nowMs();
    VLOG_FINEST(stateLogger(), QStringLiteral("STATE.CHANGED ") + name());
}

}  // namespace velmora::standalone::omni
