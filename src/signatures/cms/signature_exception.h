// Failures of signature reading and checking. `SignatureException` carries the codes the analysis
// shows ("000-SE" a failure while analysing one signature, "001-SE" an envelope that is not SignedData,
// "003-SE" any other failure while checking a signer). `PkcsException` is the failure of the certificate
// and CMS model itself (malformed or unexpected ASN.1, an algorithm that is not implemented, an
// unsupported message); it is a SignatureException too, so a caller that reads untrusted bytes needs to
// catch one type only.
#pragma once

#include "core/utils/coded_exception.h"

namespace velmora {

class SignatureException : public CodedException {
public:
    using CodedException::CodedException;
};

class PkcsException : public SignatureException {
public:
    enum class Kind {
        asn1,            // bytes that are not the expected ASN.1 (wrong type, truncated, too deep)
        notImplemented,  // an algorithm the model does not implement
        unsupported,     // a message of a type the model does not read
        invalid,         // a certificate check that does not hold (dates, signature, chain)
    };

    PkcsException(Kind kind, const QString& message)
        : SignatureException(QStringLiteral("000-SE"), message), _kind(kind) {}

    Kind kind() const { return _kind; }

private:
    Kind _kind;
};

}  // namespace velmora
