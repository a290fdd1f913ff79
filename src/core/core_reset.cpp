// The core's singletons back to their first state, for tests (see core_reset.h).
#include "core/core_reset.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "core/app/app_engine.h"
#include "core/bloc/launch.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "core/logging/logger_manager.h"
#include "core/settings/environment_properties.h"
#include "core/settings/global_settings.h"
#include "core/settings/installation_settings.h"
#include "core/storage/local_preferences.h"
#include "core/storage/temporaries_journal.h"

namespace velmora {

// Resets the engine first, then the settings, storage and locale singletons, and after that lets
// launched tasks run out under a time limit. The log has its own function, to be called last.
QStringList resetCoreForTests() {
    AppEngine::resetForTests();
    GlobalSettings::resetForTests();
    InstallationSettings::resetForTests();
    EnvironmentProperties::resetForTests();
    LocalPreferences::resetForTests();
    TemporariesJournal::resetForTests();
    LocaleService::resetForTests();

    const QDeadlineTimer deadline(3000);
    // Work queued to this thread runs only while its events are processed, so a plain sleep could
    // keep tasks from ending. The deadline is checked between passes.
    while (launchedTasksRunning() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    // Counts again, so a task that ended in the last pass is not reported; an empty list means
    // none still runs.
    return launchedTasksRunning() > 0 ? launchedTasksRunningNames() : QStringList();
}

void resetCoreLogForTests() {
    LoggerManager::instance().resetForTests();
    Logger::resetForTests();
}

}  // namespace velmora
