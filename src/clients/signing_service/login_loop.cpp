// Shared steps of the login loops.
#include "clients/signing_service/login_loop.h"

#include "core/settings/global_settings.h"

namespace velmora::tarvos {

const Logger& repositoryLogger() {
    static const Logger logger(loggerName15(QStringLiteral("TarvosRepository")));
    return logger;
}

bool isStopCode(const std::optional<QString>& code) {
    if (!code) return false;
    return *code == QLatin1String("010") || *code == QLatin1String("019") || *code == QLatin1String("028") ||
           *code == QLatin1String("027");
}

QCoro::Task<QString> loadLoginSettings(QString settingsB64) {
    OrderedJson map = GlobalSettings::parserJsonFromServer(
        settingsB64.isEmpty() ? std::nullopt : std::optional<QString>(settingsB64));
    QString detail = QStringLiteral("|SETTINGS.SERVER");
    if (map.empty()) {
        auto assets = GlobalSettings::parserJsonFromAssets();
        map = co_await std::move(assets);
        detail = QStringLiteral("|SETTINGS.DEFAULT");
    }
    GlobalSettings::fromJson(map);
    co_return detail;
}

}  // namespace velmora::tarvos
