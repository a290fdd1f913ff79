// Reads bytes the way the analysis reads envelopes and certificates, touching every part the readers
// offer. Shared by the damaged-input test and the fuzz target: the only failure allowed out is a
// SignatureException.
#pragma once

#include <QByteArray>
#include <optional>

#include "signatures/asn1/asn1_object.h"
#include "signatures/cms/pkcs7.h"

namespace velmora::test {

// True when the bytes were read as an envelope (whatever its signers' outcomes), false when refused.
inline bool readEnvelope(const QByteArray& bytes) {
    try {
        std::optional<Pkcs7> envelope = Pkcs7::fromBytes(bytes);
        for (int level = 0; envelope && level < 4; ++level) {
            (void)envelope->toString();
            (void)envelope->toDer();
            (void)envelope->crls();
            const std::vector<X509> certificates = envelope->certificates();
            for (Pkcs7SignerInfo& signer : envelope->signersInfo()) {
                (void)signer.signingTime();
                (void)signer.signerKey();
                try {
                    envelope->verifySignerInfo(signer, certificates);
                } catch (const SignatureException&) {
                }
            }
            const std::optional<QByteArray> content = envelope->encapsulatedContent();
            envelope = content && content->startsWith('\x30') ? std::optional<Pkcs7>(Pkcs7::fromDer(*content))
                                                              : std::nullopt;
        }
        return true;
    } catch (const SignatureException&) {
        return false;
    }
}

inline bool readCertificate(const QByteArray& bytes) {
    try {
        const X509 certificate = X509::fromDer(bytes);
        (void)certificate.toString();
        (void)certificate.issuerSerialKey();
        (void)certificate.subjectKeyIdentifier();
        try {
            certificate.verifyChain({certificate}, {});
        } catch (const SignatureException&) {
        }
        return true;
    } catch (const SignatureException&) {
        return false;
    }
}

// Every element of any DER object, with its generic text and its DER form.
inline bool readAsn1(const QByteArray& bytes) {
    try {
        const Asn1Object object = Asn1Object::parse(bytes);
        (void)object.genericText();
        (void)object.toDer();
        return true;
    } catch (const SignatureException&) {
        return false;
    }
}

}  // namespace velmora::test
