// The check of a CMS signature that a remote service returned for a digest we sent: before it is
// embedded anywhere it must be a SignedData with at least one signer whose signed messageDigest equals
// that digest. Anything else would become a broken signature reported as signed.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace velmora {

class CmsDigestCheck {
public:
    // What is wrong with `cms` as a signature over `digest`; none when it holds.
    static std::optional<QString> problem(const QByteArray& cms, const QByteArray& digest);
};

}  // namespace velmora
