// The fields that end the platform's request bodies.
#include "clients/process_platform/calvix_common.h"

#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/settings/environment_properties.h"

namespace velmora::calvix {

void appendCommonFields(Json& body) {
    body["version"] = EnvironmentProperties::instance().apiVersion.toStdString();
    body["revision"] = AppEngine::instance().velmoraRevision().toStdString();
    body["experience"] = experience.toStdString();
}

}  // namespace velmora::calvix
