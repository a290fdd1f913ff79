// The CMS SignedData reader: structure, attributes, the text form, and the signer check with the faults
// it must catch (altered content, altered signed attributes, a signer identifier naming another
// certificate, a certificate list unrelated to the trusted one).
#include "signatures/cms/pkcs7.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include "signatures/asn1/der_writer.h"
#include "signatures/cms/pkcs7_builder.h"
#include "signatures/signature_test_support.h"
#include "support/fake_clock.h"

namespace velmora::test {
namespace {

QByteArray bytesFromHex(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}
ObjectIdentifier oid(const char* dotted) {
    return ObjectIdentifier(QLatin1String(dotted));
}

// A SignerInfo SEQUENCE made of the given parts (each DER).
QByteArray signerInfoDer(int version, const QByteArray& sid, const QByteArray& digestAlgorithm,
                         const QByteArray& signedAttributes, const QByteArray& signatureAlgorithm,
                         const QByteArray& signature) {
    // The order is fixed by the SignerInfo structure. With signed attributes present, the parts
    // read back at index 2, 4 and 5 are the digest algorithm, the signature algorithm and the
    // signature.
    std::vector<QByteArray> parts{DerWriter::integer(version), sid, digestAlgorithm};
    // A null array means that the optional element is left out; an array that is empty but not
    // null would still be pushed.
    if (!signedAttributes.isNull()) parts.push_back(signedAttributes);
    parts.push_back(signatureAlgorithm);
    parts.push_back(signature);
    return DerWriter::sequence(parts);
}

// An envelope over `content` holding `signerInfo` and the certificates.
Pkcs7 envelopeWith(const QByteArray& content, const QByteArray& signerInfo,
                   const QStringList& certificateStems) {
    Pkcs7Builder builder;
    builder.setContent(content);
    for (const QString& stem : certificateStems) builder.certificates.push_back(fixtureCert(stem));
    // The builder takes a whole SET of signers, so the single SignerInfo is wrapped in one.
    builder.addSignerInfoSet(Asn1Object::parse(DerWriter::set({signerInfo})));
    // The result is written to DER and parsed again, so the tests work on an envelope read from
    // bytes rather than on the builder's own object.
    return Pkcs7::fromDer(builder.build().toDer());
}

// The check records its verdict in the signer passed to it. That signer is a local copy here, so
// the verdict is dropped with it and the envelope can be checked again. An envelope without
// signers makes at(0) throw.
SignerVerdict verifyFirst(const Pkcs7& envelope, const std::vector<X509>& trusted) {
    Pkcs7SignerInfo signer = envelope.signersInfo().at(0);
    return envelope.verifySignerInfo(signer, trusted);
}

TEST(Pkcs7, ReadsAnAttachedEnvelope) {
    const Pkcs7 envelope = Pkcs7::fromDer(fixtureBytes(QStringLiteral("p7m/doc.pdf.p7m")));
    const X509 signerCert = fixtureCert(QStringLiteral("signer-valid"));
    EXPECT_EQ(envelope.contentType(), "1.2.840.113549.1.7.2");
    EXPECT_EQ(envelope.version(), 1);
    ASSERT_EQ(envelope.digestAlgorithms().size(), 1u);
    EXPECT_EQ(envelope.digestAlgorithms()[0].name(), QStringLiteral("sha256"));
    EXPECT_EQ(envelope.eContentType().name(), QStringLiteral("data"));
    EXPECT_EQ(envelope.encapsulatedContent(), fixtureBytes(QStringLiteral("p7m/doc.pdf")));
    const std::vector<X509> certificates = envelope.certificates();
    ASSERT_EQ(certificates.size(), 2u);
    // The certificates come in the order of the file, here with the intermediate CA first. The
    // signer's certificate therefore has to be looked up by the signer's identifier and not taken
    // from the front.
    EXPECT_TRUE(certificates[0] == fixtureCert(QStringLiteral("intermediate-ca")));
    EXPECT_TRUE(certificates[1] == signerCert);
    EXPECT_TRUE(envelope.crls().empty());
    // An envelope that is already DER is written back octet for octet.
    EXPECT_EQ(envelope.toDer(), fixtureBytes(QStringLiteral("p7m/doc.pdf.p7m")));

    const std::vector<Pkcs7SignerInfo> signers = envelope.signersInfo();
    ASSERT_EQ(signers.size(), 1u);
    const Pkcs7SignerInfo& signer = signers[0];
    EXPECT_EQ(signer.version(), 1);
    EXPECT_EQ(signer.serial(), signerCert.serialNumber());
    EXPECT_EQ(signer.issuer().firstText("2.5.4.3"), QStringLiteral("Fixture Test Intermediate CA A"));
    EXPECT_EQ(signer.digestAlgorithm(), HashAlgorithm::sha256);
    // This identifier names no hash; for such a signer the hash comes from the digest algorithm
    // checked just above.
    EXPECT_EQ(signer.signatureAlgorithmId().name(), QStringLiteral("rsaEncryption"));
    // An RSA signature is as long as the modulus: 256 octets for a 2048-bit key.
    EXPECT_EQ(signer.signature().size(), 256);
    // The attribute holds the digest of the bare content octets, without the tag and length of the
    // OCTET STRING around them.
    EXPECT_EQ(signer.messageDigest(),
              Pkcs::digest(HashAlgorithm::sha256, fixtureBytes(QStringLiteral("p7m/doc.pdf"))));
    ASSERT_TRUE(signer.signingTime().has_value());
    EXPECT_GE(signer.signingTime()->date().year(), 2024);
    EXPECT_EQ(signer.signedAttributes().size(), 5u);
    EXPECT_TRUE(signer.unsignedAttributes().empty());
    // Signer and certificate build the same key from issuer and serial number, which is what lets
    // one be matched with the other.
    EXPECT_EQ(signer.signerKey(), signerCert.issuerSerialKey());
    // Reading an envelope checks no signature; a signer counts as verified only after
    // verifySignerInfo has said so.
    EXPECT_FALSE(signer.verified());
    ASSERT_TRUE(envelope.signerCertificate(signer).has_value());
    EXPECT_TRUE(*envelope.signerCertificate(signer) == signerCert);
}

TEST(Pkcs7, DumpsTheEnvelope) {
    const Pkcs7 envelope = Pkcs7::fromDer(fixtureBytes(QStringLiteral("p7m/note.txt.p7m")));
    const QStringList lines = envelope.toString().split('\n');
    const QStringList head = {"Pkcs7",         "  Content Type: signedData",
                              "  Version: 1",  "  Algorithms:",
                              "    - sha256",  "  Content:",
                              "    Type: data"};
    // The head has seven lines, so the content value is expected at index 7. Using value() instead
    // of an index gives an empty string past the end, and a short dump then fails the comparison
    // instead of stopping the run.
    EXPECT_EQ(lines.mid(0, head.size()), head);
    EXPECT_TRUE(lines.value(7).startsWith(QStringLiteral("    Value: 4e:6f:74:61:20:64:69:20")));
    // The mark shows that a long value is cut in the dump, so the text form cannot be used to get
    // the content back.
    EXPECT_TRUE(lines.value(7).contains(QStringLiteral("(...)")));
    EXPECT_EQ(lines.value(8), QStringLiteral("  Certificates:"));
    EXPECT_EQ(lines.value(9), QStringLiteral("    - X509"));
    EXPECT_EQ(lines.value(10), QStringLiteral("        Version: 3"));
    // The number of certificate lines before this heading is not fixed, so the signer's lines are
    // counted from the heading. A missing heading gives -1 and ends the test here.
    const qsizetype signers = lines.indexOf(QStringLiteral("  Signer Infos:"));
    ASSERT_GT(signers, 0);
    EXPECT_EQ(lines.value(signers + 1), QStringLiteral("    - Pkcs7SignerInfo"));
    EXPECT_EQ(lines.value(signers + 2), QStringLiteral("        Version: 1"));
    // The signer's own lines ("  Issuer", "    commonName: ...") indented by six more blanks.
    EXPECT_EQ(lines.value(signers + 3), QStringLiteral("        Issuer"));
    EXPECT_EQ(lines.value(signers + 6),
              QStringLiteral("          commonName: Fixture Test Intermediate CA A"));
    EXPECT_TRUE(lines.contains(QStringLiteral("        Signed Attributes:")));
    EXPECT_TRUE(lines.contains(QStringLiteral("          contentType: data")));
    EXPECT_TRUE(lines.contains(QStringLiteral("        Signature Algorithm: rsaEncryption")));
    // The heading is printed even when the signer has no unsigned attributes, and nothing follows
    // it.
    EXPECT_EQ(lines.last(), QStringLiteral("        Non-signed Attributes:"));

    const Pkcs7 detached = Pkcs7::fromDer(fixtureBytes(QStringLiteral("p7m/doc.pdf.p7s")));
    EXPECT_FALSE(detached.encapsulatedContent().has_value());
    // Absent content is shown as "(null)", so the Value line is there for detached envelopes too.
    EXPECT_TRUE(detached.toString().contains(QStringLiteral("\n    Value: (null)\n")));
}

TEST(Pkcs7, ReadsParallelNestedAndBerEnvelopes) {
    const QByteArray document = fixtureBytes(QStringLiteral("p7m/doc.pdf"));
    // The certificate is dereferenced without a check, so this helper is only for envelopes that
    // carry the certificate of the signer asked for.
    const auto signerName = [](const Pkcs7& envelope, const Pkcs7SignerInfo& signer) {
        return envelope.signerCertificate(signer)->subject().firstText("2.5.4.3");
    };

    const Pkcs7 parallel = Pkcs7::fromDer(fixtureBytes(QStringLiteral("p7m/parallel-2-signers.pdf.p7m")));
    const std::vector<Pkcs7SignerInfo> pair = parallel.signersInfo();
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(signerName(parallel, pair[0]), QStringLiteral("Mario Rossi"));
    EXPECT_EQ(signerName(parallel, pair[1]), QStringLiteral("Anna Bianchi"));

    QStringList names;
    std::optional<Pkcs7> level = Pkcs7::fromDer(fixtureBytes(QStringLiteral("p7m/nested.pdf.p7m.p7m.p7m")));
    QByteArray innermost;
    // The loop walks from the outermost envelope inwards and takes one name per level, so the
    // names come out with the last person to sign first.
    while (level) {
        names << signerName(*level, level->signersInfo().at(0));
        innermost = *level->encapsulatedContent();
        // An envelope in DER or BER starts with 0x30, the SEQUENCE tag. Content that starts
        // otherwise, or that equals the document, ends the walk before fromDer could refuse it.
        level = innermost.startsWith('\x30') && innermost != document
                    ? std::optional<Pkcs7>(Pkcs7::fromDer(innermost))
                    : std::nullopt;
    }
    EXPECT_EQ(names, QStringList({QString::fromUtf8("Zoë Niccolò Müller"), "Anna Bianchi", "Mario Rossi"}));
    EXPECT_EQ(innermost, document);

    // BER: indefinite lengths and the content in 4096-byte segments.
    const QByteArray ber = fixtureBytes(QStringLiteral("p7m/ber-indefinite.pdf.p7m"));
    const Pkcs7 streamed = Pkcs7::fromDer(ber);
    EXPECT_TRUE(streamed.contentInfo().isIndefinite());
    EXPECT_EQ(streamed.encapsulatedContent(), document);
    const QByteArray der = streamed.toDer();
    EXPECT_NE(der, ber);
    const Pkcs7 rewritten = Pkcs7::fromDer(der);
    // Writing is stable: once the envelope is DER, reading and writing it again gives the same
    // bytes.
    EXPECT_EQ(rewritten.toDer(), der);
    EXPECT_EQ(rewritten.encapsulatedContent(), document);
    // The signature survives the rewriting because the message digest covers only the content
    // octets, not the segment headers or length forms that have changed.
    EXPECT_EQ(verifyFirst(rewritten, rewritten.certificates()), SignerVerdict::verified);
}

TEST(Pkcs7, RefusesWhatIsNotSignedData) {
    const QByteArray data = DerWriter::objectIdentifier(oid("1.2.840.113549.1.7.1"));
    // The content type is not signedData in this case either, but the element under [0] is read
    // first, so the complaint is about its ASN.1 type.
    EXPECT_EQ(signatureFailure([&] {
                  Pkcs7::fromDer(DerWriter::sequence(
                      {data, DerWriter::contextConstructed(0, DerWriter::octetString("x"))}));
              }),
              QStringLiteral("Wrong ASN.1 type: expected SEQUENCE, found OCTET STRING"));
    // With a SEQUENCE under [0] the reader gets as far as the content type, and now refuses the
    // envelope by its identifier.
    EXPECT_EQ(
        signatureFailure([&] {
            Pkcs7::fromDer(DerWriter::sequence(
                {data, DerWriter::contextConstructed(0, DerWriter::sequence({DerWriter::integer(1)}))}));
        }),
        QStringLiteral("Not a Pkcs7 signature message (1.2.840.113549.1.7.1)"));
    EXPECT_EQ(signatureFailure([&] { Pkcs7::fromDer(DerWriter::octetString("abc")); }),
              QStringLiteral("Wrong ASN.1 type: expected SEQUENCE, found OCTET STRING"));
    // fromBytes also takes armoured and base64 input; text that is none of these ends in the ASN.1
    // parser's message, not in one of its own.
    EXPECT_EQ(signatureFailure([&] { Pkcs7::fromBytes("not an envelope at all"); }),
              QStringLiteral("ASN.1 length beyond the available bytes at offset 0"));
    // With no octets there is not even a tag to read, which is reported differently from a length
    // that runs past the end.
    EXPECT_EQ(signatureFailure([&] { Pkcs7::fromDer(QByteArray()); }),
              QStringLiteral("Truncated ASN.1 object at offset 0"));
}

TEST(Pkcs7, ReadsTheEncapsulatedContentForms) {
    // The smallest SignedData that can be read: a version, an empty set of digest algorithms, the
    // content info under test and an empty set of signers.
    const auto envelope = [](const QByteArray& encapContentInfo) {
        const QByteArray signedData = DerWriter::sequence(
            {DerWriter::integer(1), DerWriter::set({}), encapContentInfo, DerWriter::set({})});
        return Pkcs7::fromDer(DerWriter::sequence({DerWriter::objectIdentifier(oid("1.2.840.113549.1.7.2")),
                                                   DerWriter::contextConstructed(0, signedData)}));
    };
    const QByteArray type = DerWriter::objectIdentifier(oid("1.2.840.113549.1.7.1"));
    EXPECT_EQ(envelope(DerWriter::sequence({type})).encapsulatedContent(), std::nullopt);
    // The reader also takes an OCTET STRING placed directly after the type, without the [0]
    // wrapper that CMS prescribes.
    EXPECT_EQ(envelope(DerWriter::sequence({type, DerWriter::octetString("bare")})).encapsulatedContent(),
              QByteArray("bare"));
    EXPECT_EQ(envelope(DerWriter::sequence(
                           {type, DerWriter::contextConstructed(0, DerWriter::octetString("wrapped"))}))
                  .encapsulatedContent(),
              QByteArray("wrapped"));
    // The numbers in the text are whole tag octets: 161 is 0xA1, constructed context tag 1, and
    // 160 is 0xA0, constructed context tag 0.
    EXPECT_EQ(signatureFailure([&] {
                  envelope(DerWriter::sequence(
                               {type, DerWriter::contextConstructed(1, DerWriter::octetString("x"))}))
                      .encapsulatedContent();
              }),
              QStringLiteral("Unexpected tag 161 (expecting 160)"));
    EXPECT_EQ(signatureFailure([&] {
                  envelope(DerWriter::sequence({type, DerWriter::integer(3)})).encapsulatedContent();
              }),
              QStringLiteral("Invalid content element type: INTEGER"));
    // Missing certificates and an empty set of signers read as empty lists and raise no exception.
    const Pkcs7 empty = envelope(DerWriter::sequence({type}));
    EXPECT_TRUE(empty.certificates().empty());
    EXPECT_TRUE(empty.signersInfo().empty());
}

// A nested envelope is read where it lies in its outer envelope's content: the same envelope, the same
// content digest and the same failure texts (offsets count from the content) as reading a copy.
TEST(Pkcs7, ReadsTheNestedEnvelopeInPlace) {
    const QByteArray type = DerWriter::objectIdentifier(oid("1.2.840.113549.1.7.1"));
    // A null eContent leaves out the [0] element and gives a detached outer envelope, as the last
    // check of this test needs.
    const auto outer = [&](const QByteArray& eContent) {
        const QByteArray signedData = DerWriter::sequence(
            {DerWriter::integer(1), DerWriter::set({}),
             eContent.isNull() ? DerWriter::sequence({type})
                               : DerWriter::sequence({type, DerWriter::contextConstructed(0, eContent)}),
             DerWriter::set({})});
        return Pkcs7::fromDer(DerWriter::sequence({DerWriter::objectIdentifier(oid("1.2.840.113549.1.7.2")),
                                                   DerWriter::contextConstructed(0, signedData)}));
    };
    const QByteArray inner = fixtureBytes(QStringLiteral("p7m/doc.pdf.p7m"));
    // Tag 0x24 is the OCTET STRING tag 0x04 with the constructed bit 0x20. The inner envelope is
    // split after 100 octets, so a second segment header lies in the middle of it; the segments
    // must be joined before the envelope can be parsed.
    const QByteArray segmented = DerWriter::tlv(
        0x24, DerWriter::octetString(inner.left(100)) + DerWriter::octetString(inner.mid(100)));
    for (const QByteArray& eContent : {DerWriter::octetString(inner), segmented}) {
        // The outer envelope is a temporary that ends with this statement, while nested is used in
        // the lines below. It must therefore hold on to its bytes by itself.
        const Pkcs7 nested = outer(eContent).encapsulatedEnvelope();
        EXPECT_EQ(nested.toDer(), inner);
        EXPECT_EQ(outer(eContent).contentDigest(HashAlgorithm::sha256),
                  Pkcs::digest(HashAlgorithm::sha256, inner));
        EXPECT_EQ(verifyFirst(nested, nested.certificates()), SignerVerdict::verified);
    }
    // Four ways to fail: an envelope cut short, plain text, a well-formed element of another type,
    // and an indefinite-length header with nothing after it.
    const QByteArray notEnvelopes[] = {inner.left(500), QByteArray("%PDF-1.4 plain content"),
                                       DerWriter::octetString("x"), QByteArray("\x30\x80", 2)};
    for (const QByteArray& content : notEnvelopes)
        EXPECT_EQ(signatureFailure([&] { outer(DerWriter::octetString(content)).encapsulatedEnvelope(); }),
                  signatureFailure([&] { Pkcs7::fromDer(content); }))
            << content.left(20).toHex().constData();
    // An envelope without content has nothing to parse, so this case is told apart by its
    // exception code.
    EXPECT_EQ(signatureFailureCode([&] { outer(QByteArray()).encapsulatedEnvelope(); }),
              QStringLiteral("000-SE"));
}

TEST(Pkcs7, ReadsSigningTimesOfBothKindsAndTheFirstMessageDigest) {
    const auto attribute = [](const char* type, std::vector<QByteArray> values) {
        return DerWriter::sequence({DerWriter::objectIdentifier(oid(type)), DerWriter::set(values)});
    };
    const auto signer = [&](std::vector<QByteArray> attributes) {
        // The attributes are joined without a SET header, since the [0] tag put around them
        // replaces it.
        QByteArray list;
        for (const QByteArray& a : attributes) list.append(a);
        // The issuer is an empty name, the serial 7 and the signature a dummy: these signers are
        // only read, never verified. Without attributes a null array is passed, so the [0] element
        // is absent rather than empty.
        return Pkcs7SignerInfo(Asn1Object::parse(
            signerInfoDer(1, DerWriter::sequence({DerWriter::sequence({}), DerWriter::integer(7)}),
                          DerWriter::sequence({DerWriter::objectIdentifier(oid("2.16.840.1.101.3.4.2.1"))}),
                          attributes.empty() ? QByteArray() : DerWriter::contextConstructed(0, list),
                          DerWriter::sequence({DerWriter::objectIdentifier(oid("1.2.840.113549.1.1.1"))}),
                          DerWriter::octetString("sig"))));
    };
    const char* signingTime = "1.2.840.113549.1.9.5";
    const char* messageDigest = "1.2.840.113549.1.9.4";
    // Tag 0x17 is UTCTime, whose year has two digits: 24 is read as 2024. Tag 0x18 below is
    // GeneralizedTime with a four-digit year, the form CMS requires from 2050 on.
    EXPECT_EQ(signer({attribute(signingTime, {DerWriter::tlv(0x17, "240305140709Z")})}).signingTime(),
              QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone::utc()));
    EXPECT_EQ(signer({attribute(signingTime, {DerWriter::tlv(0x18, "20510102030405Z")})}).signingTime(),
              QDateTime(QDate(2051, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
    // A signing time of the wrong ASN.1 type counts as no signing time; it does not make the
    // signer unreadable.
    EXPECT_EQ(signer({attribute(signingTime, {DerWriter::integer(5)})}).signingTime(), std::nullopt);
    EXPECT_EQ(signer({}).signingTime(), std::nullopt);
    EXPECT_EQ(signer({}).messageDigest(), std::nullopt);
    // Of several values, and of several attributes of the same type, the first value of the first
    // attribute is taken.
    EXPECT_EQ(
        signer({attribute(messageDigest, {DerWriter::octetString("first"), DerWriter::octetString("second")}),
                attribute(messageDigest, {DerWriter::octetString("third")})})
            .messageDigest(),
        QByteArray("first"));
    EXPECT_EQ(signer({}).serial().toDecimal(), QStringLiteral("7"));

    // A signer identified by subject key identifier has serial 0 and no issuer.
    const Pkcs7SignerInfo bySki(Asn1Object::parse(
        signerInfoDer(3, DerWriter::tlv(0x80, bytesFromHex("0102")),
                      DerWriter::sequence({DerWriter::objectIdentifier(oid("1.3.14.3.2.26"))}), QByteArray(),
                      DerWriter::sequence({DerWriter::objectIdentifier(oid("1.2.840.113549.1.1.1"))}),
                      DerWriter::octetString("sig"))));
    // Only a missing serial has a neutral value. Asking this signer for its issuer throws, so
    // callers have to know which kind of identifier they hold.
    EXPECT_TRUE(bySki.serial().isZero());
    EXPECT_EQ(bySki.subjectKeyIdentifier(), bytesFromHex("0102"));
    // The prefix keeps a key made from a subject key identifier apart from one made from issuer
    // and serial.
    EXPECT_EQ(bySki.signerKey(), QStringLiteral("ski:0102"));
    EXPECT_THROW(bySki.issuer(), SignatureException);

    // The fourth element is already the signature, where the signature algorithm should stand. The
    // constructor itself refuses this, so no half-read signer comes into being.
    EXPECT_EQ(signatureFailure([] {
                  Pkcs7SignerInfo(Asn1Object::parse(
                      DerWriter::sequence({DerWriter::integer(1), DerWriter::sequence({}),
                                           DerWriter::sequence({}), DerWriter::octetString("sig")})));
              }),
              QStringLiteral("SignerInfo without signature algorithm"));
}

TEST(Pkcs7, SignerCheckComparesTheContentWithTheMessageDigest) {
    // A signer whose signed attributes verify but whose content was altered afterwards.
    const Pkcs7 altered = Pkcs7::fromDer(fixtureBytes(QStringLiteral("p7m/altered-content.txt.p7m")));
    Pkcs7SignerInfo signer = altered.signersInfo().at(0);
    EXPECT_EQ(altered.verifySignerInfo(signer, altered.certificates()), SignerVerdict::failed);
    EXPECT_FALSE(signer.verified());

    // Detached: the content comes from the caller; without it nothing shows the content intact.
    const Pkcs7 detached = Pkcs7::fromDer(fixtureBytes(QStringLiteral("p7m/doc.pdf.p7s")));
    Pkcs7SignerInfo detachedSigner = detached.signersInfo().at(0);
    // No content at hand is not a failure: the signer stays undecided, since its message digest
    // has nothing to be compared with.
    EXPECT_EQ(detached.verifySignerInfo(detachedSigner, detached.certificates()), SignerVerdict::notVerified);
    EXPECT_EQ(detached.verifySignerInfo(detachedSigner, detached.certificates(),
                                        fixtureBytes(QStringLiteral("p7m/doc.pdf"))),
              SignerVerdict::verified);
    // The same signer object goes through three checks, and its state follows the latest one: not
    // verified, then verified, then failed with the other content.
    EXPECT_TRUE(detachedSigner.verified());
    EXPECT_EQ(detached.verifySignerInfo(detachedSigner, detached.certificates(), QByteArray("other content")),
              SignerVerdict::failed);
}

// An attached CMS over `content` made by openssl with a fresh self-signed key named `name`, made with the
// `key` options of openssl req, and the extra `options` of openssl cms; empty when openssl fails.
QByteArray signWithFreshKey(const QString& name, const QStringList& key, const QStringList& options,
                            const QByteArray& content) {
    // The directory is that of the one test that calls this helper. The name keeps the key and
    // certificate files of its cases apart, so it must differ from call to call.
    const QString stem =
        testOutputDir(QStringLiteral("Pkcs7.SignerCheckCatchesAlteredContentAttributesAndSignatures")) +
        QLatin1Char('/') + name;
    // The -nodes option writes the key unencrypted; otherwise openssl would ask for a passphrase
    // here and again when signing.
    if (runOpenssl(QStringList{"req", "-x509", "-nodes", "-subj", "/CN=Fresh Key Signer", "-days", "30",
                               "-keyout", stem + ".key", "-out", stem + ".pem"} +
                   key)
            .exitCode != 0)
        return {};
    // The content goes in on standard input, as no -in option is given, and -nodetach puts it into
    // the envelope, where the test can alter it.
    const ProcessResult signed_ =
        runOpenssl(QStringList{"cms", "-sign", "-binary", "-nodetach", "-outform", "DER", "-signer",
                               stem + ".pem", "-inkey", stem + ".key"} +
                       options,
                   content);
    return signed_.exitCode == 0 ? signed_.out : QByteArray();
}

// Every signature algorithm OpenSSL checks reaches the same verdicts: intact as made; failed with one byte
// of the content, of a signed attribute or of the signature value changed.
TEST(Pkcs7, SignerCheckCatchesAlteredContentAttributesAndSignatures) {
    const QByteArray note = fixtureBytes(QStringLiteral("p7m/note.txt"));
    struct Case {
        QString what;
        QByteArray envelope;
    };
    const std::vector<Case> cases = {
        {"RSA PKCS#1 v1.5", fixtureBytes(QStringLiteral("p7m/note.txt.p7m"))},
        {"RSA-PSS SHA-256 salt 32", fixtureBytes(QStringLiteral("p7m/rsa-pss.txt.p7m"))},
        {"ECDSA P-256", fixtureBytes(QStringLiteral("p7m/ecdsa-p256.txt.p7m"))},
        {"ECDSA P-384", signWithFreshKey("p384", {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-384"},
                                         {"-md", "sha384"}, note)},
        {"ECDSA P-521", signWithFreshKey("p521", {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-521"},
                                         {"-md", "sha512"}, note)},
        {"RSA-PSS SHA-512 salt 20",
         signWithFreshKey("pss", {"-newkey", "rsa:2048"},
                          {"-md", "sha512", "-keyopt", "rsa_padding_mode:pss", "-keyopt",
                           "rsa_pss_saltlen:20", "-keyopt", "rsa_mgf1_md:sha512"},
                          note)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        // The helper reports a failed openssl run only by an empty array, so it has to be caught
        // here before the parser sees it.
        ASSERT_FALSE(c.envelope.isEmpty()) << "openssl failed";
        const Pkcs7 envelope = Pkcs7::fromDer(c.envelope);
        // The unaltered envelope must verify first; otherwise the failures expected below would
        // prove nothing about the alterations.
        ASSERT_EQ(verifyFirst(envelope, envelope.certificates()), SignerVerdict::verified);
        const Pkcs7SignerInfo signer = envelope.signersInfo().at(0);

        // The 1 of "Amount: 100 EUR" in the content changed to 9.
        QByteArray alteredContent = c.envelope;
        const qsizetype amount = alteredContent.indexOf("Amount: 100");
        ASSERT_GT(amount, 0);
        // "Amount: " is eight characters long, so the octet at amount + 8 is the first digit of
        // 100. Replacing it with another digit keeps each length in the envelope valid.
        alteredContent[amount + 8] = '9';
        // One digit of the signingTime attribute changed: the content still matches its messageDigest.
        const QByteArray time = signer.signedAttributes().at(1).values.at(0).encoded();
        // The digit changed next is counted from the start of a UTCTime, so the tag is checked
        // first: octet 0 is the tag, 1 the length, and 2 and 3 are the two digits of the year.
        ASSERT_EQ(time.at(0), '\x17');
        QByteArray changedTime = time;
        // The last digit of the year becomes 1, or 2 if it was 1 already: 24 turns into 21 and 21
        // into 22. The result is always another digit, so the attribute still reads as a time.
        changedTime[3] = changedTime[3] == '1' ? '2' : '1';
        QByteArray alteredAttribute = c.envelope;
        alteredAttribute.replace(time, changedTime);
        // The last octet of the signature value flipped.
        const QByteArray signature = signer.signature();
        QByteArray changedSignature = signature;
        // One bit changes and the length stays. In an ECDSA signature, which is itself a SEQUENCE
        // of two integers, the last octet belongs to the second integer, so the structure can
        // still be read.
        changedSignature[changedSignature.size() - 1] = static_cast<char>(changedSignature.back() ^ 0x01);
        QByteArray alteredSignature = c.envelope;
        alteredSignature.replace(signature, changedSignature);

        for (const QByteArray& altered : {alteredContent, alteredAttribute, alteredSignature}) {
            // Guards against a replacement that found nothing, which would leave the envelope
            // intact.
            ASSERT_NE(altered, c.envelope);
            const Pkcs7 changed = Pkcs7::fromDer(altered);
            // Altered data gives the verdict failed and no exception, since the envelope can still
            // be parsed and its certificate still be found.
            EXPECT_EQ(verifyFirst(changed, changed.certificates()), SignerVerdict::failed);
        }
    }
}

TEST(Pkcs7, SignerCheckUsesOnlyTheCertificateTheSignerNames) {
    const Pkcs7 envelope = Pkcs7::fromDer(fixtureBytes(QStringLiteral("p7m/note.txt.p7m")));
    const Pkcs7SignerInfo signer = envelope.signersInfo().at(0);
    const Asn1Object& parts = signer.signerInfo();
    const QByteArray content = *envelope.encapsulatedContent();
    // Builds the signer identifier from the certificate's issuer name and serial number, the pair
    // by which the check looks the certificate up.
    const auto sidFor = [](const X509& certificate) {
        return DerWriter::sequence(
            {certificate.issuerName().toDer(), DerWriter::integer(certificate.serialNumber())});
    };
    // Only the identifier is exchanged. It lies outside the signed attributes, so the signature
    // value itself is as good as before, and the outcome depends on which certificate is chosen.
    const auto rebuilt = [&](const QByteArray& sid) {
        return signerInfoDer(1, sid, parts.at(2).toDer(), signer.signedAttributesElement()->toDer(),
                             parts.at(4).toDer(), parts.at(5).toDer());
    };
    // Made by Mario Rossi but naming Anna Bianchi's certificate, with both certificates present: the check
    // must not fall back on whichever certificate happens to verify.
    const Pkcs7 misnamed =
        envelopeWith(content, rebuilt(sidFor(fixtureCert(QStringLiteral("signer-second")))),
                     {"signer-valid", "signer-second", "intermediate-ca"});
    EXPECT_EQ(verifyFirst(misnamed, misnamed.certificates()), SignerVerdict::failed);

    // Naming a certificate the envelope does not carry.
    const Pkcs7 missing = envelopeWith(content, rebuilt(sidFor(fixtureCert(QStringLiteral("signer-second")))),
                                       {"signer-valid", "intermediate-ca"});
    // A certificate that cannot be found is reported by an exception, unlike a signature that does
    // not hold, which comes back as a verdict.
    EXPECT_EQ(signatureFailure([&] { verifyFirst(missing, missing.certificates()); }),
              QStringLiteral("Signer certificate not found"));
    EXPECT_EQ(signatureFailureCode([&] { verifyFirst(missing, missing.certificates()); }),
              QStringLiteral("003-SE"));

    // The right certificate, found by issuer and serial among others.
    const Pkcs7 named = envelopeWith(content, rebuilt(sidFor(fixtureCert(QStringLiteral("signer-valid")))),
                                     {"signer-second", "intermediate-ca", "signer-valid"});
    EXPECT_EQ(verifyFirst(named, named.certificates()), SignerVerdict::verified);
}

TEST(Pkcs7, SignerCheckLeavesOnlyWhatCannotBeCheckedNotVerified) {
    const Pkcs7 envelope = Pkcs7::fromDer(fixtureBytes(QStringLiteral("p7m/note.txt.p7m")));
    const Pkcs7SignerInfo signer = envelope.signersInfo().at(0);
    const Asn1Object& parts = signer.signerInfo();
    const QByteArray content = *envelope.encapsulatedContent();
    // A digest algorithm nobody knows, under rsaEncryption, which takes its hash from it.
    const QByteArray unknownOid = DerWriter::sequence({DerWriter::objectIdentifier(oid("1.2.3.4.6"))});
    const Pkcs7 unknownDigest = envelopeWith(
        content,
        signerInfoDer(1, parts.at(1).toDer(), unknownOid, signer.signedAttributesElement()->toDer(),
                      parts.at(4).toDer(), parts.at(5).toDer()),
        {"signer-valid"});
    EXPECT_EQ(verifyFirst(unknownDigest, unknownDigest.certificates()), SignerVerdict::notVerified);
    // An envelope with an unknown digest can still be read; the exception comes only when the
    // algorithm is asked for. verifySignerInfo turns the same situation into notVerified.
    EXPECT_EQ(signatureFailure([&] { unknownDigest.signersInfo().at(0).digestAlgorithm(); }),
              QStringLiteral("Unsupported signature digest 1.2.3.4.6"));

    // A signature algorithm nobody knows: not verified over the content it was made for, failed as soon as
    // the content no longer matches its messageDigest.
    const auto unknownAlgorithm = [&](const QByteArray& over) {
        return envelopeWith(
            over,
            signerInfoDer(
                1, parts.at(1).toDer(), parts.at(2).toDer(), signer.signedAttributesElement()->toDer(),
                DerWriter::sequence({DerWriter::objectIdentifier(oid("1.2.3.4.5"))}), parts.at(5).toDer()),
            {"signer-valid"});
    };
    const Pkcs7 unknown = unknownAlgorithm(content);
    EXPECT_EQ(verifyFirst(unknown, unknown.certificates()), SignerVerdict::notVerified);
    // The replacement works on a copy, because content is also what the signer's message digest
    // was made over and has to stay as it is.
    const Pkcs7 unknownChanged = unknownAlgorithm(QByteArray(content).replace("100", "900"));
    EXPECT_EQ(verifyFirst(unknownChanged, unknownChanged.certificates()), SignerVerdict::failed);

    // An RSA algorithm named for a signer whose certificate holds an EC key does not hold.
    const Pkcs7 ecdsa = Pkcs7::fromDer(fixtureBytes(QStringLiteral("p7m/ecdsa-p256.txt.p7m")));
    const Pkcs7SignerInfo ecdsaParts = ecdsa.signersInfo().at(0);
    // 1.2.840.113549.1.1.11 is sha256WithRSAEncryption. The signer's other parts are taken over
    // unchanged, so the algorithm name is all that contradicts the EC key.
    const Pkcs7 rsaNamed = envelopeWith(
        *ecdsa.encapsulatedContent(),
        signerInfoDer(1, ecdsaParts.signerInfo().at(1).toDer(), ecdsaParts.signerInfo().at(2).toDer(),
                      ecdsaParts.signedAttributesElement()->toDer(),
                      DerWriter::sequence({DerWriter::objectIdentifier(oid("1.2.840.113549.1.1.11"))}),
                      DerWriter::octetString(ecdsaParts.signature())),
        {"signer-ecdsa"});
    // The algorithm is known and the key does not fit it, so the verdict is failed; notVerified is
    // kept for what cannot be checked at all.
    EXPECT_EQ(verifyFirst(rsaNamed, rsaNamed.certificates()), SignerVerdict::failed);
}

TEST(Pkcs7, SignerCheckNeedsAChainToTheTrustedCertificates) {
    // Installed before the first check, so that code reading the application's clock sees noon UTC
    // on 1 June 2030 whatever the day of the run.
    FakeClock clock(QDateTime(QDate(2030, 6, 1), QTime(12, 0), QTimeZone::utc()));
    clock.install();
    const Pkcs7 envelope = Pkcs7::fromDer(fixtureBytes(QStringLiteral("p7m/doc.pdf.p7m")));
    // The trusted list holds only the root, so the intermediate CA that links the signer to it has
    // to come from the envelope's own certificates.
    EXPECT_EQ(verifyFirst(envelope, {fixtureCert(QStringLiteral("root-ca"))}), SignerVerdict::verified);
    // A trusted intermediate is enough to end the chain; the root need not be in the list.
    EXPECT_EQ(verifyFirst(envelope, {fixtureCert(QStringLiteral("intermediate-ca"))}),
              SignerVerdict::verified);
    Pkcs7SignerInfo signer = envelope.signersInfo().at(0);
    try {
        envelope.verifySignerInfo(signer, {fixtureCert(QStringLiteral("signer-second"))});
        // Reached only when nothing was thrown. Without this line the test would pass silently in
        // that case, because the expectations on the exception sit in the catch block.
        ADD_FAILURE() << "an unrelated trusted list was accepted";
    } catch (const SignatureException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("003-SE"));
        // Only the end of the message is compared, so text in front of it does not matter here.
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("No trusted certification chain found")));
    }
    EXPECT_FALSE(signer.verified());
    // The verdict is set even though the call ended in an exception, so a caller that catches it
    // finds the signer failed and not merely unchecked.
    EXPECT_EQ(signer.verdict(), SignerVerdict::failed);
}

}  // namespace
}  // namespace velmora::test
