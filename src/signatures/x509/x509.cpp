// X.509 certificate view, RSA checks and issuer-chain search.
#include "signatures/x509/x509.h"

#include <QStringList>
#include <algorithm>

#include "core/utils/clock.h"
#include "signatures/cms/signature_exception.h"

namespace velmora {

namespace {

// Bounds of the issuer search over untrusted certificate lists: certificates that all verify one another
// would otherwise make the search explore every ordering.
constexpr int kMaxChainLength = 16;
// One count for a whole search, shared by all its branches, whereas the length limit holds for
// each path on its own.
constexpr int kMaxChainChecks = 512;

PkcsException invalid(const QString& message) {
    return PkcsException(PkcsException::Kind::invalid, message);
}

bool contains(const std::vector<X509>& list, const X509& certificate) {
    return std::any_of(list.begin(), list.end(), [&](const X509& other) { return other == certificate; });
}

// Depth-first search: each level looks for an issuer of `certificate` and recurses with that
// issuer as the new `certificate`. `length` is the number of certificates already below this one.
std::optional<std::vector<X509>> searchChain(const X509& certificate, const std::vector<X509>& others,
                                             const std::vector<X509>& trusted, int length, int& budget) {
    // A trusted certificate ends the chain at once, with neither its dates nor its signature
    // checked here.
    if (contains(trusted, certificate)) return std::vector<X509>{certificate};
    const auto verifies = [&](const X509& candidate) {
        // Once the budget is spent, every further candidate is refused unchecked, so the search
        // unwinds and ends as if no chain existed.
        if (budget <= 0) return false;
        --budget;
        try {
            certificate.verify(candidate);
            return true;
        } catch (const SignatureException&) {
            return false;
        }
    };
    // At `length` 15 the test 16 < 16 fails and only the anchors are tried, so the longest chain
    // is 16 certificates plus an anchor.
    if (length + 1 < kMaxChainLength) {
        for (const X509& candidate : others) {
            if (!verifies(candidate)) continue;
            std::vector<X509> rest;
            // The chosen issuer, with any duplicates of it, is left out further up, so that
            // certificates verifying one another cannot form a loop.
            for (const X509& other : others)
                if (!(other == candidate)) rest.push_back(other);
            if (auto chain = searchChain(candidate, rest, trusted, length + 1, budget)) {
                // Each level puts itself in front while returning, which gives the order from the
                // first certificate to the trusted one.
                chain->insert(chain->begin(), certificate);
                return chain;
            }
        }
    }
    for (const X509& anchor : trusted)
        if (verifies(anchor)) return std::vector<X509>{certificate, anchor};
    return std::nullopt;
}

}  // namespace

// The base is initialised before the member, so element 0 is read while `certificate` is still
// whole; only then is it moved.
X509::X509(Asn1Object certificate)
    : X509Tbs(certificate.expect(asn1tag::sequence).at(0)), _certificate(std::move(certificate)) {}

X509 X509::fromDer(const QByteArray& der) {
    return X509(Asn1Object::parse(der, asn1tag::sequence));
}

ObjectIdentifier X509::signatureAlgorithm() const {
    return _certificate.at(1, asn1tag::sequence).at(0).toOid();
}

QByteArray X509::signatureValue() const {
    return _certificate.at(2).toBitStringBytes();
}

void X509::verify(const X509& issuerCandidate) const {
    const QDateTime now = Clock::instance().now();
    // Both ends of the validity period count as valid. The issuer candidate's own dates are not
    // looked at.
    if (now > notAfter())
        throw invalid(QStringLiteral("Certificate expired: ") + notAfter().toString(Qt::ISODate));
    if (now < notBefore())
        throw invalid(QStringLiteral("Certificate not yet valid: ") + notBefore().toString(Qt::ISODate));
    // The SHA-256 given here matters only when the algorithm identifier names just a key type,
    // such as rsaEncryption; otherwise the identifier settles the digest.
    const SignatureCheck check = issuerCandidate.checkSignature(_certificate.at(1, asn1tag::sequence),
                                                                digestOid(HashAlgorithm::sha256),
                                                                signatureValue(), {_tbs.encodedView()});
    // An unsupported algorithm or unreadable key is refused just like a wrong signature.
    if (check != SignatureCheck::holds)
        throw invalid(
            QStringLiteral("Certificate signature does not verify with the issuer candidate's key"));
}

std::vector<X509> X509::verifyChain(const std::vector<X509>& others, const std::vector<X509>& trusted) const {
    int budget = kMaxChainChecks;
    if (auto chain = searchChain(*this, others, trusted, 0, budget)) return *chain;
    throw invalid(QStringLiteral("No trusted certification chain found"));
}

bool X509::verifySignature(const QByteArray& signature, QByteArrayView data, HashAlgorithm algorithm) const {
    return verifySignatureOfHash(signature, Pkcs::digest(algorithm, data), algorithm);
}

bool X509::verifySignatureOfHash(const QByteArray& signature, const QByteArray& hash,
                                 HashAlgorithm algorithm) const {
    return rsaDigestInfoMatches(signature, hash, algorithm);
}

uint X509::hashCode() const {
    uint sum = 0;
    // The cast makes byte 0xFF add 255 whether or not char is signed.
    for (const char b : fingerprint()) sum += static_cast<quint8>(b);
    return sum;
}

QString X509::toString() const {
    QStringList lines;
    lines << X509Tbs::toString();
    lines << QStringLiteral("  Signature:");
    lines << QStringLiteral("    Algorithm: ") + signatureAlgorithm().name();
    lines << QStringLiteral("    Signature: ") + Pkcs::toHex(signatureValue());
    return lines.join(QLatin1Char('\n'));
}

}  // namespace velmora
