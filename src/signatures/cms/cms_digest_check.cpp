// The check of a remote CMS signature against the digest it was asked for.
#include "signatures/cms/cms_digest_check.h"

#include <exception>

#include "signatures/cms/pkcs7.h"

namespace velmora {

// One matching signer is enough, and one without a messageDigest is passed over. Only digests are
// compared here; the signature value and the certificate chain are not evaluated.
std::optional<QString> CmsDigestCheck::problem(const QByteArray& cms, const QByteArray& digest) {
    if (cms.isEmpty()) return QStringLiteral("The remote signature is empty");
    try {
        const Pkcs7 envelope = Pkcs7::fromDer(cms);
        const auto signers = envelope.signersInfo();
        if (signers.empty()) return QStringLiteral("The remote signature has no signer");
        for (const Pkcs7SignerInfo& signer : signers) {
            const std::optional<QByteArray> signedDigest = signer.messageDigest();
            if (signedDigest && *signedDigest == digest) return std::nullopt;
        }
        return QStringLiteral("The remote signature does not sign the digest that was sent");
    } catch (const std::exception& e) {
        // Parse failures end here as text, so callers get a reason instead of an exception. One
        // malformed signer can cause this even when another would match.
        return QStringLiteral("The remote signature is not a CMS signed data (%1)")
            .arg(QString::fromUtf8(e.what()));
    }
}

}  // namespace velmora
