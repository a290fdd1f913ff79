// Reading the process signer token.
#include "model/signing_service/process/signer_token.h"

#include "model/wire/wire_json.h"

namespace velmora::process {

// Keeps the kind and device of the token; absent keys become "", so the three device and kind
// checks answer false for an empty object.
SignerToken SignerToken::fromJson(const nlohmann::ordered_json& json) {
    SignerToken token;
    // Read only to check their type.
    for (const char* key : {"presence", "label", "id", "description"}) (void)wire::optText(json, key);
    token.type = wire::optText(json, "type").value_or(QString());
    token.device = wire::optText(json, "device").value_or(QString());
    return token;
}

}  // namespace velmora::process
