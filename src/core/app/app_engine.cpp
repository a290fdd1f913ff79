// The application engine's values that start-up keeps for the whole run, and the hand-over of a later
// start (start-up itself is in main.cpp, in the shell library on top).
#include "core/app/app_engine.h"

#include <stdexcept>

#include "core/app/globals.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "core/settings/environment_properties.h"

namespace velmora {
namespace {

const Logger& logger() {
    static const Logger l(QStringLiteral("AppEngine.init"));
    return l;
}

}  // namespace

AppEngine& AppEngine::instance() {
    static AppEngine engine;
    return engine;
}

void AppEngine::resetForTests() {
    auto& engine = instance();
    if (engine._levelListener) Logger::removeListener(engine._levelListener);
    engine = AppEngine();
}

const QString& AppEngine::velmoraRevision() const {
    if (!_velmoraRevision) throw std::logic_error("AppEngine revision read before init");
    return *_velmoraRevision;
}

const EngagedParameters& AppEngine::engagedParameters() const {
    if (!_engagedParameters) throw std::logic_error("AppEngine launch parameters read before start-up");
    return *_engagedParameters;
}

bool AppEngine::oauth2Enable() const {
    return EnvironmentProperties::instance().oauth2Enable == QLatin1String("true");
}

bool AppEngine::brandIsVelmora() const {
    return LocaleService::translate(QStringLiteral("label.brand.name")).toLower().trimmed() ==
           QLatin1String("velmora");
}

bool AppEngine::brandIsRondel() const {
    return LocaleService::translate(QStringLiteral("label.brand.name")).toLower().trimmed() ==
           QLatin1String("rondel");
}

void AppEngine::openAsStart(const QStringList& received) {
    if (received.isEmpty()) return;
    const QString& first = received.first();
    const bool file = EngagedParameters::namesExistingFile(first);
    VLOG_FINE(logger(), QStringLiteral("OPEN.AS.START: ") +
                            (file ? first : EngagedParameters::loggableArgument(first)));
    // A path that names no regular file is handed over too (a launch parameter, "key=value", is not):
    // the workspace tells the person why it cannot be opened.
    if (file || !first.contains(QLatin1Char('='))) openAsPath = first;
}

}  // namespace velmora
