// Shared steps of the login loops.
#include "clients/signing_service/login_loop.h"

#include <optional>

#include "core/settings/global_settings.h"
#include "core/utils/pauses.h"

namespace velmora::tarvos {

// Supplies the login loops with their logger, the test that ends a loop early and the settings
// load after a successful login. loginLoop reaches isStopCode through keepOrStop, and appends the
// text from loadLoginSettings to its trace.
const Logger& repositoryLogger() {
    static const Logger logger(loggerName15(QStringLiteral("TarvosRepository")));
    return logger;
}

bool isStopCode(const std::optional<QString>& code) {
    if (!code) return false;
    return *code == QLatin1String("010") || *code == QLatin1String("019") || *code == QLatin1String("028") ||
           *code == QLatin1String("027");
}

QCoro::Task<QString> loadLoginSettings(QString settingsB64, TaskToken owner) {
    auto reading = forOwner(owner, GlobalSettings::readFromServer(std::move(settingsB64)));
    std::optional<GlobalSettings> server = co_await std::move(reading);
    // An empty result falls through to the default asset. An exception from the read does not: it
    // leaves through the co_await above.
    if (server) {
        GlobalSettings::install(std::move(*server));
        co_return QStringLiteral("|SETTINGS.SERVER");
    }
    auto assets = GlobalSettings::parserJsonFromAssets();
    const OrderedJson map = co_await std::move(assets);
    GlobalSettings::fromJson(map);
    co_return QStringLiteral("|SETTINGS.DEFAULT");
}

}  // namespace velmora::tarvos
