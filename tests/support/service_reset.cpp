// Every service and singleton of the program back to its first state (see service_reset.h).
#include "support/service_reset.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <vector>

#include "clients/process_platform/calvix_client.h"
#include "clients/process_platform/calvix_config.h"
#include "clients/signing_service/process/tarvos_config.h"
#include "clients/signing_service/standalone/tarvos_config.h"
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
#include "model/process_case/signing_conf_visible.h"
#include "model/progress/process/global_signing_state.h"
#include "model/signer/process/signer_bean.h"
#include "model/signer/standalone/signer.h"
#include "model/signer/standalone/signer_settings.h"
#include "model/store/process/store_service.h"
#include "model/store/shared/store_service.h"
#include "process/command_bar/signing_conf_command.h"
#include "process/controller/signer_bloc_singleton.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process/documents/upload_service.h"
#include "process/fields/field_service.h"
#include "signatures/analysis/process/documents_signatures.h"
#include "signatures/analysis/standalone/documents_signatures.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/documents/fields_service.h"
#include "standalone/documents/multidoc_service.h"
#include "standalone/documents/upload_service.h"
#include "standalone/login/auth_bloc.h"
#include "standalone/menus/menu_registry.h"
#include "standalone/workspace_controller/method_channel_omni_bloc.h"
#include "workspace_model/state/omni_onboarding.h"

namespace velmora::test {

namespace {
// One reset per library of screens that the test program links (the view kit's, the standalone screens').
std::vector<void (*)()>& screensResets() {
    static std::vector<void (*)()> resets;
    return resets;
}
}  // namespace

void installScreensReset(void (*reset)()) {
    screensResets().push_back(reset);
}

void resetServices() {
    // The screens' tours, themes and text styles: a tour may still show a widget.
    for (auto* reset : screensResets()) reset();
    standalone::OmniOnboarding::resetForTests();

    // The blocs first, since they hold on to the services below, then the program engine, which listens
    // to the log.
    process::SignerBlocSingleton::resetForTests();
    standalone::MethodChannelOmniBloc::resetForTests();
    AppEngine::resetForTests();

    // The process interface's document services, its signing configuration and its signer.
    process::MultidocService::resetForTests();
    process::FieldService::resetForTests();
    process::StackService::resetForTests();
    process::UploadService::resetForTests();
    process::StoreService::resetForTests();
    process::DocumentsSignatures::resetForTests();
    process::SigningConfVisible::resetForTests();
    process::SigningConfCommand::resetForTests();
    process::GlobalSigningState::resetForTests();
    process::SignerBean::resetForTests();

    // The standalone interface's document services, menus and signer.
    standalone::MultidocService::resetForTests();
    standalone::FieldsService::resetForTests();
    standalone::DocumentsStack::resetForTests();
    standalone::UploadService::resetForTests();
    shared::StoreService::resetForTests();
    standalone::DocumentsSignatures::resetForTests();
    standalone::MenuRegistry::resetForTests();
    standalone::Signer::resetForTests();
    standalone::SignerSettings::resetForTests();
    // The login form keeps what was typed for the program's run (the page shows the last user id again
    // after a logout); a test starts with an empty form, made again with the next login controller.
    standalone::AuthBloc::basicValidator() = MyFormValidator();

    // Settings, preferences, the temporaries journal and the locale.
    GlobalSettings::resetForTests();
    InstallationSettings::resetForTests();
    EnvironmentProperties::resetForTests();
    LocalPreferences::resetForTests();
    TemporariesJournal::resetForTests();
    LocaleService::resetForTests();

    // The tasks the test left: their owners were reset above, so each ends at its next step. One that
    // still runs then outlived its test, which fails: it would act on the next test's services.
    const QDeadlineTimer deadline(3000);
    while (launchedTasksRunning() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    if (launchedTasksRunning() > 0)
        ADD_FAILURE() << "tasks outlived the test: "
                      << launchedTasksRunningNames().join(QStringLiteral(", ")).toStdString();

    // The remote clients' configurations, after the environment values they are made from (the remote
    // signing service's are made again at once; a test that changes those values afterwards resets them
    // again).
    CalvixClient::resetForTests();
    CalvixConfig::resetForTests();
    process::TarvosConfig::resetForTests();
    standalone::TarvosConfig::resetForTests();

    // The log last: what the resets above log still reaches the test's listeners.
    LoggerManager::instance().resetForTests();
    Logger::resetForTests();
}

}  // namespace velmora::test
