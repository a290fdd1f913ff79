// The clean start of a process interface test against the simulator.
#pragma once

#include <QString>

#include "clients/process_platform/calvix_client.h"
#include "clients/process_platform/calvix_config.h"
#include "clients/process_platform/client_environment.h"
#include "core/app/app_engine.h"
#include "core/localization/locale_service.h"
#include "core/settings/environment_properties.h"
#include "support/simulator_process.h"

namespace velmora::test {

// Points the process interface at `sim` from a clean start: the environment values with the simulator as
// the default platform, the build revision, the locale, the platform host, the platform configuration and
// a client holding no token; the simulator injects no faults and, unless `freshCases` is false (a signer
// after another in one test), serves the cases as it made them.
inline void startProcessAt(SimulatorProcess& sim, bool freshCases = true) {
    EnvironmentProperties::resetForTests();
    EnvironmentProperties::instance().platformDefault = sim.base();
    AppEngine::setRevisionForTests(QStringLiteral("1.0.0.1"));
    LocaleService::resetForTests();
    calvixHost = sim.base();
    CalvixConfig::resetForTests();
    CalvixClient::resetForTests();
    sim.clearFaults();
    if (freshCases) sim.restoreCases();
}

}  // namespace velmora::test
