// Reading the members every remote signing answer shares.
#include "model/signing_service/tarvos_response_base.h"

#include "model/wire/wire_json.h"

namespace velmora::tarvos {

// Reads and checks what the answers have in common, throwing on a wrong shape. readCommon() stores
// the error code that ownText() consults, so it has to run first.
std::optional<bool> TarvosResponseBase::readCommon(const Json& json) {
    if (!json.is_object()) throw wire::WireFormatError(QStringLiteral("the answer is not a JSON object"));
    const auto success = wire::optBool(json, "success");
    errorCode = wire::optText(json, "errorCode");
    errorMessage = wire::optText(json, "errorMessage");
    elapsed = wire::optInt(json, "elapsed");
    return success;
}

std::optional<QString> TarvosResponseBase::ownText(const Json& json, const char* key) const {
    // The key is not even looked at here, so its type cannot fail an error answer.
    if (errorCode) return std::nullopt;
    return wire::optText(json, key);
}

void TarvosResponseBase::requireChainElement(const Json& element) {
    if (!element.is_object() && !element.is_null())
        throw wire::WireFormatError(QStringLiteral("type error: 'trustChain' must hold objects"));
}

}  // namespace velmora::tarvos
