// Process twins of the signer's certificates: each certificate parsed and kept with its DER bytes.
#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <vector>

#include "signatures/x509/x509.h"

namespace velmora::process {

class SignerX509 {
public:
    explicit SignerX509(X509 certificate) : x509(std::move(certificate)), der(x509.der()) {}

    X509 x509;
    QByteArray der;
};

class SignerCertificate {
public:
    // The account's own certificate first, then its chain.
    std::vector<SignerX509> certificates;

    // The account's own certificate (the first of the list); none when the list is empty.
    const SignerX509* own() const { return certificates.empty() ? nullptr : &certificates.front(); }

    // "serialNumber" is accepted as a text and not kept; each text of "certificates" is Base64 of a DER
    // certificate. Absent keys are no error; anything unreadable fails the parse.
    static SignerCertificate fromJson(const nlohmann::ordered_json& json);
};

}  // namespace velmora::process
