// One table over the CMS fixture files made by other tools: every envelope level is read as the CAdES
// analysis reads it (the outermost envelope, then the envelopes nested in the content), and every signer
// is checked against its own level's certificates. The expected outcomes are those a correct analyser
// reaches (the fixtures' README).
#include <gtest/gtest.h>

#include "signatures/cms/pkcs7.h"
#include "signatures/signature_test_support.h"

namespace velmora::test {
namespace {

// V verified, F failed (signature or content digest does not hold), NV not verified (algorithms OpenSSL
// cannot check, or no content), or the text of the SignatureException "003-SE" the check raises.
using Outcome = QString;
const Outcome V = QStringLiteral("V");
const Outcome F = QStringLiteral("F");
const Outcome NV = QStringLiteral("NV");

struct FixtureCase {
    const char* file;
    std::vector<std::vector<Outcome>> levels;  // per level, outermost first: the signers' outcomes
    const char* parseError = nullptr;          // the file is refused with this text instead
};

Outcome check(const Pkcs7& envelope, Pkcs7SignerInfo& signer) {
    try {
        switch (envelope.verifySignerInfo(signer, envelope.certificates())) {
            case SignerVerdict::verified:
                return V;
            case SignerVerdict::failed:
                return F;
            case SignerVerdict::notVerified:
                return NV;
            case SignerVerdict::unchecked:
                return QStringLiteral("unchecked");
        }
    } catch (const SignatureException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("003-SE"));
        EXPECT_EQ(signer.verdict(), SignerVerdict::failed);
        return e.message();
    }
    return {};
}

TEST(Pkcs7Fixtures, SignersReachTheExpectedVerdicts) {
    const std::vector<FixtureCase> cases = {
        {"p7m/doc.pdf.p7m", {{V}}},
        {"p7m/note.txt.p7m", {{V}}},
        {"p7m/doc.pdf.p7s", {{NV}}},  // detached: the content is not in the file
        {"p7m/parallel-2-signers.pdf.p7m", {{V, V}}},
        {"p7m/nested.pdf.p7m.p7m.p7m", {{V}, {V}, {V}}},  // outermost signer is ECDSA
        {"p7m/sha1.txt.p7m", {{V}}},
        {"p7m/sha384.txt.p7m", {{V}}},
        {"p7m/sha512.txt.p7m", {{V}}},
        {"p7m/rsa-pss.txt.p7m", {{V}}},
        {"p7m/ecdsa-p256.txt.p7m", {{V}}},
        // Intact signatures; the certificate's status is the remote service's to tell.
        {"p7m/expired-signer.txt.p7m", {{V}}},
        {"p7m/notyet-signer.txt.p7m", {{V}}},
        {"p7m/revoked-signer.txt.p7m", {{V}}},
        {"p7m/v1-cert-signer.txt.p7m", {{V}}},
        {"p7m/gt2050-cert-signer.txt.p7m", {{V}}},
        {"p7m/no-signed-attrs.txt.p7m", {{V}}},
        {"p7m/no-certs.txt.p7m", {{"Signer certificate not found"}}},
        {"p7m/ber-indefinite.pdf.p7m", {{V}}},
        {"p7m/pem-armored.txt.p7m", {{V}}},
        {"p7m/base64-no-armor.txt.p7m", {{V}}},
        {"p7m/altered-content.txt.p7m", {{F}}},
        {"p7m/truncated.pdf.p7m", {}, "ASN.1 length beyond the available bytes at offset 0"},
        {"external/dss/Signature-C-BES-4.p7m", {{V}}},
        {"external/dss/cades-bes-signeddata-enveloping.p7m", {{V}}},
        {"external/dss/counterSig.p7m", {{V}}},  // signer identified by subject key identifier
        {"external/dss/dss-1220--CAdES-BpB_revoked_signingCertificate.p7m", {{V}}},
        {"external/dss/cms-no-sign-cert.p7m", {{"Signer certificate not found"}}},
        // RSASSA-PSS whose own hash (SHA3-256) is not the digest algorithm (SHA-256): valid, as its maker
        // says; the openssl command line refuses the mismatch.
        {"external/dss/dss-1419--CAdES-BpB-att-SHA256-SHA3_256withRSAandMGF1.p7m", {{V}}},
    };
    const QString outputDir = testOutputDir(QStringLiteral("Pkcs7Fixtures.SignersReachTheExpectedVerdicts"));
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray bytes = fixtureBytes(QLatin1String(c.file));
        if (c.parseError != nullptr) {
            EXPECT_EQ(signatureFailure([&] { Pkcs7::fromBytes(bytes); }), QLatin1String(c.parseError));
            continue;
        }
        std::vector<std::vector<Outcome>> levels;
        QString dump;
        std::optional<Pkcs7> envelope = Pkcs7::fromBytes(bytes);
        while (envelope && levels.size() < 11) {
            dump += envelope->toString() + "\n\n";
            std::vector<Outcome> outcomes;
            for (Pkcs7SignerInfo& signer : envelope->signersInfo())
                outcomes.push_back(check(*envelope, signer));
            levels.push_back(outcomes);
            try {
                const std::optional<QByteArray> content = envelope->encapsulatedContent();
                envelope = content ? std::optional<Pkcs7>(Pkcs7::fromDer(*content)) : std::nullopt;
            } catch (const SignatureException&) {
                envelope.reset();  // the innermost content is the signed document itself
            }
        }
        writeFile(outputDir + "/" + QString::fromLatin1(c.file).section('/', -1) + ".txt", dump.toUtf8());
        EXPECT_EQ(levels, c.levels);
    }
}

}  // namespace
}  // namespace velmora::test
