// What both twins' login loops share: the stop codes, the choice between the kept answer and a new
// failure, and loading the settings document of a successful login into GlobalSettings.
#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace velmora::tarvos {

// "010", "019", "028", "027": a failure that ends the loop (when it is not the loop's first failure).
bool isStopCode(const std::optional<QString>& code);

// A failed answer of one endpoint: the first failure is kept and the loop goes on without looking at its
// code; a later failure with a stop code ends the loop (true). `Answer` has `placeholder` and
// `errorCode`.
template <typename Answer>
bool keepOrStop(Answer& kept, const Answer& answer) {
    if (kept.placeholder) {
        kept = answer;
        return false;
    }
    return isStopCode(answer.errorCode);
}

// Fills GlobalSettings from the account's Base64 settings document, or from the default settings asset
// when that gives nothing; answers the trace detail "|SETTINGS.SERVER" or "|SETTINGS.DEFAULT". A
// document of the wrong shape raises.
QCoro::Task<QString> loadLoginSettings(QString settingsB64);

}  // namespace velmora::tarvos
