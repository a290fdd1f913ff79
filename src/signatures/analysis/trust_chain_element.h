// One element of a certificate-status answer's "trustChain" list, with every key read and its type
// checked in the answer's key order. Each interface's `CertChain` keeps the part it holds.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "signatures/analysis/signature_verification.h"

namespace velmora {

struct TrustChainElement {
    CertChainBase base;
    std::optional<QString> subjectSerialNumber;
    std::optional<QString> notAfter;
    std::optional<QString> notBefore;
    std::optional<QString> issuerDN;
    std::optional<QString> issuerSN;

    // An object or null (null gives the empty element: the four status texts "", every other key absent).
    // A key present with a value of another type, or an element that is neither, raises
    // nlohmann::json::type_error, which makes the whole answer unreadable. A null value reads as absent.
    static TrustChainElement fromJson(const nlohmann::ordered_json& json);
};

}  // namespace velmora
