// Request pieces shared by both remote signing clients.
#include "model/signing_service/account_credentials.h"

#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/settings/environment_properties.h"

namespace velmora::tarvos {

// Builds the JSON pieces of the signing requests. accountCredentials writes the login fields first
// and calls appendClientFields last, because ordered_json keeps keys in the order they were added.
void appendClientFields(Json& body) {
    body["version"] = EnvironmentProperties::instance().apiVersion.toStdString();
    body["revision"] = AppEngine::instance().velmoraRevision().toStdString();
    body["experience"] = experience.toStdString();
}

Json accountCredentials(const QString& userid, const QString& password,
                        const std::optional<QString>& signaturePassword) {
    Json credentials = Json::object();
    credentials["userid"] = userid.toStdString();
    credentials["password"] = password.toStdString();
    // Without a signature password the key is left out, not sent as null; an empty password that
    // is present is still sent as "".
    if (signaturePassword) credentials["signaturePassword"] = signaturePassword->toStdString();
    appendClientFields(credentials);
    return credentials;
}

}  // namespace velmora::tarvos
