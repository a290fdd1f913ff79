// The certificate summary of the signer's account.
#include "model/signing_service/standalone/signer_x509.h"

namespace velmora::standalone {

SignerX509::SignerX509(X509 certificate) : x509(std::move(certificate)) {
    der = x509.der();
    for (const NamePair& pair : x509.issuer())
        if (pair.type == "2.5.4.3") issuer = Pkcs::asn1ToString(pair.value);
    notAfter = x509.notAfter();
    notBefore = x509.notBefore();
}

}  // namespace velmora::standalone
