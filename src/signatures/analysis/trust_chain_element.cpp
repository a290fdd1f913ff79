// Reading of a trust-chain element.
#include "signatures/analysis/trust_chain_element.h"

namespace velmora {

namespace {

using Json = nlohmann::ordered_json;

// Reads one trust-chain element from JSON into typed fields. A missing key and a null value look
// the same to the helpers, and a value of the wrong type throws. fromJson asks for the keys in a
// fixed order, so with several wrong keys the first in that order is the one reported.
const Json* member(const Json& json, const char* key) {
    const auto it = json.find(key);
    return it == json.end() || it->is_null() ? nullptr : &*it;
}

// An empty string in the answer gives a present, empty text; nullopt is kept for a missing or null
// key.
std::optional<QString> text(const Json& json, const char* key) {
    const Json* value = member(json, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string())
        throw Json::type_error::create(
            302, std::string("type must be string for \"") + key + "\", but is " + value->type_name(), value);
    return QString::fromStdString(value->get<std::string>());
}

// Checks without returning the value: 1.5 or "1" throws, while an absent key passes.
void integer(const Json& json, const char* key) {
    const Json* value = member(json, key);
    if (value != nullptr && !value->is_number_integer())
        throw Json::type_error::create(
            302, std::string("type must be integer for \"") + key + "\", but is " + value->type_name(),
            value);
}

}  // namespace

TrustChainElement TrustChainElement::fromJson(const Json& json) {
    TrustChainElement element;
    // Must come before the object test, which would reject null.
    if (json.is_null()) return element;
    if (!json.is_object())
        throw Json::type_error::create(
            302, std::string("trust chain element must be an object, but is ") + json.type_name(), &json);
    element.base.status = text(json, "status").value_or(QString());
    // The result is dropped on purpose; the call is there for its type check, as with the other
    // bare text and integer calls below.
    text(json, "statusDetail");
    element.base.serialNumber = text(json, "serialNumber");
    element.subjectSerialNumber = text(json, "subjectSerialNumber");
    element.base.commonName = text(json, "commonName");
    element.base.givenName = text(json, "givenName");
    element.base.surName = text(json, "surName");
    text(json, "country");
    text(json, "keyUsages");
    element.base.subjectDN = text(json, "subjectDN");
    integer(json, "certDateFrom");
    integer(json, "certDateTo");
    element.notAfter = text(json, "notAfter");
    element.notBefore = text(json, "notBefore");
    element.base.revocation = text(json, "revocation").value_or(QString());
    element.base.revocationReason = text(json, "revocationReason").value_or(QString());
    text(json, "revocationDate");
    element.base.validity = text(json, "validity").value_or(QString());
    element.issuerDN = text(json, "issuerDN");
    element.issuerSN = text(json, "issuerSN");
    return element;
}

}  // namespace velmora
