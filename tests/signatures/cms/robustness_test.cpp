// Damaged input for the DER, certificate and CMS readers: every cut of a file and random bit flips, read
// the way the analysis reads envelopes. The only failure allowed out is a SignatureException; a crash, a
// hang or another exception fails the test (the sanitizer build runs it too).
#include <gtest/gtest.h>

#include <random>

#include "signatures/envelope_reading.h"
#include "signatures/signature_test_support.h"

namespace velmora::test {
namespace {

template <typename Reader>
void damageAndRead(const QByteArray& original, Reader read, bool cutsMustBeRefused) {
    ASSERT_TRUE(read(original));
    // Every cut (strided for large files).
    const qsizetype stride = std::max<qsizetype>(1, original.size() / 1500);
    for (qsizetype length = 0; length < original.size(); length += stride) {
        const bool accepted = read(original.left(length));
        if (cutsMustBeRefused) {
            EXPECT_FALSE(accepted) << "a cut at " << length << " was read as a whole file";
        }
    }
    // Random flips of one to three bits, the same on every run.
    std::mt19937 random(20261214);
    for (int round = 0; round < 1500; ++round) {
        QByteArray damaged = original;
        const int flips = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < flips; ++i) {
            const auto at = static_cast<qsizetype>(random() % static_cast<quint32>(damaged.size()));
            damaged[at] = static_cast<char>(damaged[at] ^ (1 << (random() % 8)));
        }
        read(damaged);
    }
}

TEST(Robustness, DamagedEnvelopesAreRefusedCleanly) {
    for (const char* file : {"p7m/note.txt.p7m", "p7m/doc.pdf.p7s", "p7m/ber-indefinite.pdf.p7m",
                             "p7m/parallel-2-signers.pdf.p7m", "p7m/nested.pdf.p7m.p7m.p7m",
                             "p7m/no-signed-attrs.txt.p7m", "external/dss/counterSig.p7m"}) {
        SCOPED_TRACE(file);
        damageAndRead(fixtureBytes(QLatin1String(file)), readEnvelope, true);
    }
    SCOPED_TRACE("p7m/pem-armored.txt.p7m");
    damageAndRead(fixtureBytes(QStringLiteral("p7m/pem-armored.txt.p7m")), readEnvelope, false);
}

TEST(Robustness, DamagedCertificatesAreRefusedCleanly) {
    for (const char* stem : {"signer-valid", "signer-v1", "signer-ecdsa", "signer-gt2050"}) {
        SCOPED_TRACE(stem);
        damageAndRead(fixtureBytes(QStringLiteral("certs/") + stem + ".cer"), readCertificate, true);
    }
}

}  // namespace
}  // namespace velmora::test
