// X.509 certificate view: fields by position, serials, dumps, RSA signature checks and the issuer chain.
#include "signatures/x509/x509.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <QTimeZone>

#include "signatures/asn1/der_writer.h"
#include "signatures/signature_test_support.h"
#include "support/fake_clock.h"

namespace velmora::test {
namespace {

// Tests X509 against fixture certificates, with expected values from three sources: literals, the
// openssl command line, and RSA signatures made during the test with a fixture's private key. A
// bad signature shows up in two ways: verifySignatureOfHash returns false for an RSA key, while
// verify and verifyChain throw a SignatureException whose text is read through signatureFailure.
// The results of verify and verifyChain depend on the date, so their tests install a FakeClock
// first. The tests share no changing state and can run in any order.
QString serialDecimalFromOpenssl(const QString& stem) {
    const ProcessResult result = runOpenssl({"x509", "-inform", "DER", "-noout", "-serial", "-in",
                                             fixturePath(QStringLiteral("certs/") + stem + ".cer")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The command prints one line such as "serial=3039"; trimming drops the line end and mid skips
    // the seven characters of the prefix.
    const QByteArray hexSerial = result.out.trimmed().mid(QByteArray("serial=").size());
    BIGNUM* bn = nullptr;
    // With a null pointer passed in, BN_hex2bn allocates the number itself, so it has to be freed
    // here. It also accepts a leading minus sign.
    BN_hex2bn(&bn, hexSerial.constData());
    char* text = BN_bn2dec(bn);
    const QString decimal = QString::fromLatin1(text);
    // The text comes from OpenSSL's allocator, so plain free or delete would be wrong. The QString
    // already holds its own copy.
    OPENSSL_free(text);
    BN_free(bn);
    return decimal;
}

// The RSA signature of `block` as it is (PKCS#1 v1.5 type 1 padding, no DigestInfo added).
QByteArray signRaw(const QString& keyStem, const QByteArray& block) {
    const QByteArray pem = fixtureBytes(QStringLiteral("certs/") + keyStem + ".key");
    // The BIO reads straight from the bytes of pem without copying them, so pem must stay alive
    // and unchanged until the key has been read.
    BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    EVP_PKEY_sign_init(ctx);
    // No digest is set on the context, and that is why OpenSSL pads the block exactly as given.
    // Setting one would make it expect a bare hash and add a DigestInfo, and the tests could no
    // longer sign odd blocks.
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    size_t length = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(block.constData());
    // The first call has no output buffer and just reports the size needed, 256 bytes for a
    // 2048-bit key. The second call writes the signature.
    EVP_PKEY_sign(ctx, nullptr, &length, in, static_cast<size_t>(block.size()));
    QByteArray signature(static_cast<qsizetype>(length), '\0');
    EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length, in,
                  static_cast<size_t>(block.size()));
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
    return signature;
}

// The ECDSA certificate belongs here too, because the loop over these stems never asks for the
// public key.
const QStringList kStems = {"root-ca",        "intermediate-ca", "signer-valid", "signer-second",
                            "signer-expired", "signer-notyet",   "signer-v1",    "signer-gt2050",
                            "signer-ecdsa",   "signer-revoked"};

TEST(X509, ReadsSerialsAsOpensslDoes) {
    for (const QString& stem : kStems) {
        SCOPED_TRACE(stem.toStdString());
        const X509 certificate = fixtureCert(stem);
        EXPECT_EQ(certificate.serialNumber().toDecimal(), serialDecimalFromOpenssl(stem));
        EXPECT_EQ(certificate.version(), stem == QLatin1String("signer-v1") ? 1 : 3);
        EXPECT_EQ(certificate.digestAlgorithm(), HashAlgorithm::sha256);
        // The fingerprint is the SHA-256 of the to-be-signed part, not of the whole certificate,
        // so it differs from the one common tools print.
        EXPECT_EQ(certificate.fingerprint(),
                  Pkcs::digest(HashAlgorithm::sha256, certificate.tbs().encoded()));
        EXPECT_EQ(certificate.der(), fixtureBytes(QStringLiteral("certs/") + stem + ".cer"));
    }
}

TEST(X509, ReadsNegativeSerialsAsSignedIntegers) {
    const QString dir = testOutputDir(QStringLiteral("X509.ReadsNegativeSerialsAsSignedIntegers"));
    const ProcessResult made =
        runOpenssl({"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", dir + "/key.pem", "-subj",
                    "/CN=Negative Serial", "-set_serial", "-12345", "-days", "1", "-outform", "DER", "-out",
                    dir + "/negative.cer"});
    // Stops here on failure, since there would be no certificate to parse.
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const X509 certificate = X509::fromDer(readFile(dir + "/negative.cer"));
    // DER integers are two's complement: -12345 is stored as the bytes CF C7. Read as unsigned
    // they would give 53191.
    EXPECT_EQ(certificate.serialNumber().toDecimal(), QStringLiteral("-12345"));
    EXPECT_EQ(certificate.serialNumber(), *BigInteger::fromDecimal(QStringLiteral("-12345")));
}

TEST(X509, ReadsNamesDatesAndKeysByPosition) {
    const X509 valid = fixtureCert(QStringLiteral("signer-valid"));
    // The offset is 0 when the explicit version field is present and -1 when it is absent.
    // Counting from 0, the subject is element 5 of the to-be-signed sequence here and element 4 in
    // a version 1 certificate.
    EXPECT_EQ(valid.offset(), 0);
    EXPECT_EQ(valid.subject().firstText("2.5.4.3"), QStringLiteral("Mario Rossi"));
    EXPECT_EQ(valid.subject().firstText("2.5.4.42"), QStringLiteral("Mario"));
    EXPECT_EQ(valid.subject().firstText("2.5.4.4"), QStringLiteral("Rossi"));
    EXPECT_EQ(valid.subject().firstText("2.5.4.5"), QStringLiteral("TINIT-RSSMRA80A01H501U"));
    EXPECT_EQ(valid.issuer().firstText("2.5.4.3"), QStringLiteral("Fixture Test Intermediate CA A"));
    EXPECT_EQ(valid.notBefore().date(), QDate(2024, 1, 1));
    EXPECT_EQ(valid.notAfter().date(), QDate(2045, 12, 31));
    EXPECT_EQ(valid.publicKeyAlgorithm().name(), QStringLiteral("rsaEncryption"));
    // A 2048-bit modulus has its top bit set, so DER puts a zero byte in front and stores 257
    // bytes. A size of 256 shows that the sign byte is not part of the value.
    EXPECT_EQ(valid.publicKey().modulus.size(), 256);
    EXPECT_EQ(valid.publicKey().exponent, QByteArray::fromHex("010001"));
    EXPECT_TRUE(valid.subjectKeyIdentifier().has_value());

    // Version 1: no [0] field, every element one position earlier.
    const X509 v1 = fixtureCert(QStringLiteral("signer-v1"));
    EXPECT_EQ(v1.offset(), -1);
    EXPECT_EQ(v1.subject().firstText("2.5.4.3"), QStringLiteral("Version One Signer Paolo Gialli"));
    EXPECT_EQ(v1.notAfter().date(), QDate(2045, 12, 31));
    // Extensions exist from version 3 on, so a version 1 certificate has no place for a key
    // identifier.
    EXPECT_FALSE(v1.subjectKeyIdentifier().has_value());
    EXPECT_EQ(v1.publicKey().modulus.size(), 256);

    const X509 gt2050 = fixtureCert(QStringLiteral("signer-gt2050"));
    // Dates from 2050 on are written as GeneralizedTime with a four-digit year. In the two-digit
    // UTCTime form, 60 would mean 1960.
    EXPECT_EQ(gt2050.notAfter(), QDateTime(QDate(2060, 12, 31), QTime(23, 59, 59), QTimeZone::utc()));

    const X509 ecdsa = fixtureCert(QStringLiteral("signer-ecdsa"));
    EXPECT_EQ(ecdsa.subject().firstText("2.5.4.3"), QString::fromUtf8("Zoë Niccolò Müller"));
    // A certificate with an unsupported key still parses and gives its names; the error comes when
    // the key is asked for.
    EXPECT_EQ(signatureFailure([&] { ecdsa.publicKey(); }),
              QStringLiteral("Unknown algorithm id-ecPublicKey"));
    // The signature and hash are filler of plausible length. An unsupported key algorithm throws,
    // unlike a wrong RSA signature, which gives false.
    EXPECT_EQ(signatureFailure([&] {
                  ecdsa.verifySignatureOfHash(QByteArray(64, 'x'), QByteArray(32, 'y'),
                                              HashAlgorithm::sha256);
              }),
              QStringLiteral("Unknown algorithm id-ecPublicKey"));
}

TEST(X509, DumpsItsFields) {
    const X509 valid = fixtureCert(QStringLiteral("signer-valid"));
    // The checks below use value(), which returns an empty string past the end, so a dump that is
    // too short fails the comparison instead of asserting inside Qt.
    const QStringList lines = valid.toString().split('\n');
    EXPECT_EQ(lines.value(0), QStringLiteral("X509"));
    EXPECT_EQ(lines.value(1), QStringLiteral("  Version: 3"));
    EXPECT_EQ(lines.value(2), QStringLiteral("  Serial: ") + valid.serialNumber().toDecimal());
    EXPECT_EQ(lines.value(3), QStringLiteral("  Signature Algorithm ID: sha256WithRSAEncryption"));
    EXPECT_EQ(lines.value(4), QStringLiteral("  Fingerprint: ") + Pkcs::toHex(valid.fingerprint()));
    EXPECT_EQ(lines.value(5), QStringLiteral("  Not Before: 2024-01-01T00:00:00Z"));
    EXPECT_EQ(lines.value(6), QStringLiteral("  Not After: 2045-12-31T23:59:59Z"));
    EXPECT_EQ(lines.value(7), QStringLiteral("  Subject:"));
    EXPECT_TRUE(lines.contains(QStringLiteral("    commonName: Mario Rossi")));
    EXPECT_TRUE(lines.contains(QStringLiteral("    countryName: IT")));
    // contains() matches whole lines, so indentation and punctuation count: this heading has no
    // colon, while "Subject:" has one.
    EXPECT_TRUE(lines.contains(QStringLiteral("  Issuer")));
    EXPECT_TRUE(lines.contains(QStringLiteral("    commonName: Fixture Test Intermediate CA A")));
    EXPECT_TRUE(lines.contains(QStringLiteral("    Algorithm: rsaEncryption")));
    EXPECT_TRUE(lines.contains(QStringLiteral("  Signature:")));
    EXPECT_TRUE(lines.contains(QStringLiteral("    Algorithm: sha256WithRSAEncryption")));
    // The total catches extra lines that the checks above would miss, including an empty last one
    // from a trailing line break.
    EXPECT_EQ(lines.size(), 24);
}

TEST(X509, ComparesByFingerprint) {
    const X509 a = fixtureCert(QStringLiteral("signer-valid"));
    // Parsed a second time from the same bytes, so equality has to come from the content and not
    // from a shared object.
    const X509 b = X509::fromDer(fixtureBytes(QStringLiteral("certs/signer-valid.cer")));
    const X509 other = fixtureCert(QStringLiteral("signer-second"));
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_FALSE(a == other);
    // 02 01 01 is a well-formed INTEGER of value 1, so the failure is about the outer type and not
    // about broken DER.
    EXPECT_EQ(signatureFailure([] { X509::fromDer(QByteArray::fromHex("020101")); }),
              QStringLiteral("Wrong ASN.1 type: expected SEQUENCE, found INTEGER"));
}

TEST(X509, VerifiesDigestInfoWithAndWithoutNullParameters) {
    const X509 valid = fixtureCert(QStringLiteral("signer-valid"));
    const QByteArray hash = Pkcs::digest(HashAlgorithm::sha256, "content");
    const QByteArray withNull = Pkcs::derEncode(hash, HashAlgorithm::sha256);
    // Same DigestInfo without the NULL parameters (both sequence lengths two shorter).
    QByteArray withoutNull = withNull;
    // The DigestInfo starts 30 31 30 0d 06 09, then nine bytes of identifier, which puts the NULL
    // (05 00) at offsets 15 and 16. Removing it turns the outer length 31 into 2f and the inner 0d
    // into 0b, both hexadecimal.
    withoutNull.remove(15, 2);
    withoutNull[1] = static_cast<char>(withoutNull[1] - 2);
    withoutNull[3] = static_cast<char>(withoutNull[3] - 2);
    ASSERT_EQ(withoutNull.left(4), QByteArray::fromHex("302f300b"));

    for (const QByteArray& block : {withNull, withoutNull}) {
        const QByteArray signature = signRaw(QStringLiteral("signer-valid"), block);
        EXPECT_TRUE(valid.verifySignatureOfHash(signature, hash, HashAlgorithm::sha256));
        // Flips one bit in the first byte and in each of the last two of the 32, so a comparison
        // that stops short at either end would be noticed.
        for (const int at : {0, 30, 31}) {
            QByteArray changed = hash;
            changed[at] = static_cast<char>(changed[at] ^ 0x01);
            EXPECT_FALSE(valid.verifySignatureOfHash(signature, changed, HashAlgorithm::sha256)) << at;
        }
        EXPECT_FALSE(valid.verifySignatureOfHash(signature, Pkcs::digest(HashAlgorithm::sha512, "content"),
                                                 HashAlgorithm::sha512));
        EXPECT_FALSE(fixtureCert(QStringLiteral("signer-second"))
                         .verifySignatureOfHash(signature, hash, HashAlgorithm::sha256));
    }
    // verifySignature takes the content and hashes it itself, whereas verifySignatureOfHash takes
    // the finished hash.
    EXPECT_TRUE(valid.verifySignature(signRaw(QStringLiteral("signer-valid"), withNull), "content",
                                      HashAlgorithm::sha256));
    // The RSA operation failing gives false, never an error.
    EXPECT_FALSE(valid.verifySignatureOfHash(QByteArray(256, '\xff'), hash, HashAlgorithm::sha256));
    // 300 bytes is longer than the 256-byte modulus, and the next check covers an empty signature.
    EXPECT_FALSE(valid.verifySignatureOfHash(QByteArray(300, '\x01'), hash, HashAlgorithm::sha256));
    EXPECT_FALSE(valid.verifySignatureOfHash(QByteArray(), hash, HashAlgorithm::sha256));
    // Here the RSA operation and its padding succeed, but the recovered block is no DigestInfo.
    // That too must give false and not a parsing error.
    EXPECT_FALSE(
        valid.verifySignatureOfHash(signRaw(QStringLiteral("signer-valid"), QByteArray("not a digest info")),
                                    hash, HashAlgorithm::sha256));
}

TEST(X509, VerifyChecksDatesOnTheProgramClock) {
    const X509 valid = fixtureCert(QStringLiteral("signer-valid"));
    const X509 intermediate = fixtureCert(QStringLiteral("intermediate-ca"));
    // A date inside the certificate's validity, 2024 to 2045, so the failures before the clock is
    // moved come from the signature alone.
    FakeClock clock(QDateTime(QDate(2030, 6, 1), QTime(12, 0), QTimeZone::utc()));
    clock.install();
    EXPECT_NO_THROW(valid.verify(intermediate));
    EXPECT_TRUE(signatureFailure([&] {
                    valid.verify(fixtureCert(QStringLiteral("root-ca")));
                }).startsWith("Certificate signature does not verify"));
    // An issuer with an elliptic curve key gives the ordinary "does not verify" message, not the
    // "Unknown algorithm" that a direct check with that certificate raises.
    EXPECT_TRUE(signatureFailure([&] {
                    valid.verify(fixtureCert(QStringLiteral("signer-ecdsa")));
                }).startsWith("Certificate signature does not verify"));
    // One second after notAfter, which is 23:59:59 on the last day of 2045.
    clock.setNow(QDateTime(QDate(2046, 1, 1), QTime(0, 0), QTimeZone::utc()));
    EXPECT_EQ(signatureFailure([&] { valid.verify(intermediate); }),
              QStringLiteral("Certificate expired: 2045-12-31T23:59:59Z"));
    clock.setNow(QDateTime(QDate(2023, 12, 31), QTime(0, 0), QTimeZone::utc()));
    EXPECT_EQ(signatureFailure([&] { valid.verify(intermediate); }),
              QStringLiteral("Certificate not yet valid: 2024-01-01T00:00:00Z"));
}

TEST(X509, FindsTheIssuerChain) {
    FakeClock clock(QDateTime(QDate(2030, 6, 1), QTime(12, 0), QTimeZone::utc()));
    clock.install();
    // One search: the leaf, the untrusted certificates offered as links, the trusted ones, and the
    // expected chain from the leaf up to the trusted end.
    struct Case {
        const char* leaf;
        QStringList others;
        QStringList trusted;
        QStringList chain;  // empty: "No trusted certification chain found"
    };
    // Points the rows fix: the leaf or an unrelated certificate among the others does not appear
    // in the chain; a trusted intermediate ends the chain without the root; a self-signed root
    // that is not trusted gives no chain; a root present in both lists appears once. The expired
    // signer is accepted when it is itself trusted, but not through its intermediate.
    const std::vector<Case> cases = {
        {"signer-valid", {"intermediate-ca"}, {"root-ca"}, {"signer-valid", "intermediate-ca", "root-ca"}},
        {"signer-valid",
         {"signer-valid", "signer-second", "intermediate-ca"},
         {"root-ca"},
         {"signer-valid", "intermediate-ca", "root-ca"}},
        {"signer-valid", {}, {"intermediate-ca"}, {"signer-valid", "intermediate-ca"}},
        {"signer-valid", {"intermediate-ca"}, {"signer-second"}, {}},
        {"signer-valid", {}, {"root-ca"}, {}},
        {"signer-v1", {"intermediate-ca"}, {"root-ca"}, {"signer-v1", "intermediate-ca", "root-ca"}},
        {"signer-gt2050", {"intermediate-ca"}, {"root-ca"}, {"signer-gt2050", "intermediate-ca", "root-ca"}},
        // An ECDSA certificate issued by the RSA intermediate: its signature is the issuer's, RSA.
        {"signer-ecdsa", {"intermediate-ca"}, {"root-ca"}, {"signer-ecdsa", "intermediate-ca", "root-ca"}},
        // In the trusted list itself: one element, dates not checked.
        {"signer-expired", {}, {"signer-expired"}, {"signer-expired"}},
        {"signer-expired", {"intermediate-ca"}, {"root-ca"}, {}},
        {"root-ca", {"root-ca"}, {}, {}},
        {"intermediate-ca", {"root-ca"}, {"root-ca"}, {"intermediate-ca", "root-ca"}},
    };
    const auto certs = [](const QStringList& stems) {
        std::vector<X509> list;
        for (const QString& stem : stems) list.push_back(fixtureCert(stem));
        return list;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.leaf) + " via " + c.others.join(',').toStdString() + " to " +
                     c.trusted.join(',').toStdString());
        const X509 leaf = fixtureCert(QLatin1String(c.leaf));
        if (c.chain.isEmpty()) {
            // The call must run inside signatureFailure, because an exception leaving the test
            // body would end the remaining cases.
            EXPECT_EQ(signatureFailure([&] { leaf.verifyChain(certs(c.others), certs(c.trusted)); }),
                      QStringLiteral("No trusted certification chain found"));
            continue;
        }
        const std::vector<X509> chain = leaf.verifyChain(certs(c.others), certs(c.trusted));
        // Guards the indexing below. A wrong size ends the whole test, not just this case.
        ASSERT_EQ(chain.size(), static_cast<size_t>(c.chain.size()));
        for (int i = 0; i < c.chain.size(); ++i)
            EXPECT_TRUE(chain[static_cast<size_t>(i)] == fixtureCert(c.chain[i])) << i;
    }
}

}  // namespace
}  // namespace velmora::test
