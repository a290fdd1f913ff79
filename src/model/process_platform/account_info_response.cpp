// Reading the platform account.
#include "model/process_platform/account_info_response.h"

namespace velmora {

using namespace calvix;

// Builds an account from the JSON object of the answer, starting from the defaults that
// AccountInfo declares. Flags such as valid and locked stay text, and settingsB64 is stored still
// encoded.
AccountInfo AccountInfo::fromJson(const Json& json) {
    AccountInfo a;
    readText(json, "userId", a.userId);
    readText(json, "transactionUUID", a.transactionUUID);
    readText(json, "customerCode", a.customerCode);
    readText(json, "organization", a.organization);
    readText(json, "surName", a.surName);
    readText(json, "givenName", a.givenName);
    readText(json, "email", a.email);
    readText(json, "mobileNumber", a.mobileNumber);
    readText(json, "valid", a.valid);
    readText(json, "status", a.status);
    readText(json, "enabling", a.enabling);
    readText(json, "locked", a.locked);
    readObject(json, "certificate", a.certificate);
    readObject(json, "token", a.token);
    readObject(json, "permissions", a.permissions);
    readText(json, "settingsB64", a.settingsB64);
    // These keys have no member in AccountInfo; acceptText gets only the JSON and the key, so
    // nothing of them reaches the result.
    for (const char* key :
         {"clientData", "identificationMode", "onboardingUrl", "identificationToken", "accessToken"})
        acceptText(json, key);
    return a;
}

}  // namespace velmora
