// The CMS builder: envelopes assembled from the parts of detached envelopes, read back by our reader and
// by `openssl cms`.
#include "signatures/cms/pkcs7_builder.h"

#include <gtest/gtest.h>

#include "signatures/asn1/der_writer.h"
#include "signatures/signature_test_support.h"

namespace velmora::test {
namespace {

// The trailing line feed matters: detachedBy signs with -binary, so openssl hashes these bytes as
// they stand, without turning LF into CRLF. The builder can then carry the same bytes and still
// match both signers' message digests.
const QByteArray kContent = "Fixture contract: signed by two people, one after the other.\n";

// A detached envelope over `content` made by openssl for the signer (what the remote service returns).
Pkcs7 detachedBy(const QString& dir, const QString& signer) {
    // Both calls write the same file with the same bytes. Two signers can share one envelope only
    // because their digests are over identical content.
    writeFile(dir + "/content.txt", kContent);
    // Without -nodetach openssl leaves the content out of its output. The -certfile option puts
    // the intermediate CA next to the signer's certificate, so it comes in with every envelope
    // made here.
    const ProcessResult made = runOpenssl(
        {"cms", "-sign", "-binary", "-md", "sha256", "-in", dir + "/content.txt", "-signer",
         fixturePath("certs/" + signer + ".pem"), "-inkey", fixturePath("certs/" + signer + ".key"),
         "-certfile", fixturePath(QStringLiteral("certs/intermediate-ca.pem")), "-outform", "DER", "-out",
         dir + "/" + signer + ".p7s"});
    // An ASSERT cannot be used in a function that returns a value, so after a failed openssl run
    // the code records the failure and still goes on to read the output file.
    EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    return Pkcs7::fromDer(readFile(dir + "/" + signer + ".p7s"));
}

TEST(Pkcs7Builder, EnvelopeOfTwoSignersIsAcceptedByOpenssl) {
    const QString dir = testOutputDir(QStringLiteral("Pkcs7Builder.EnvelopeOfTwoSignersIsAcceptedByOpenssl"));
    const Pkcs7 first = detachedBy(dir, QStringLiteral("signer-valid"));
    const Pkcs7 second = detachedBy(dir, QStringLiteral("signer-second"));

    Pkcs7Builder builder;
    builder.setContent(kContent);
    // The intermediate CA is in both envelopes, so it is pushed twice; the sum of sizes expected
    // further down holds only because the builder keeps repeated certificates.
    for (const Pkcs7* envelope : {&first, &second})
        for (const X509& certificate : envelope->certificates()) builder.certificates.push_back(certificate);
    builder.crls.emplace_back(Asn1Object::parse(fixtureBytes(QStringLiteral("certs/intermediate-ca.crl"))));
    // The order of these two calls decides the order of the signers in the envelope, which the
    // search through the dump relies on.
    builder.addSignerInfoSet(*first.signerInfosSet());
    builder.addSignerInfoSet(*second.signerInfosSet());
    const QByteArray der = builder.build().toDer();
    writeFile(dir + "/two-signers.txt.p7m", der);

    // Here -noverify skips only the check of the signers' certificates. The signatures and the
    // content digest are still checked, so exit code 0 means that both signers hold.
    const ProcessResult verified =
        runOpenssl({"cms", "-verify", "-noverify", "-inform", "DER", "-in", dir + "/two-signers.txt.p7m",
                    "-out", dir + "/verified-content.txt"});
    EXPECT_EQ(verified.exitCode, 0) << verified.err.toStdString();
    EXPECT_EQ(readFile(dir + "/verified-content.txt"), kContent);

    // openssl lists the signers in the order they were added.
    const ProcessResult printed =
        runOpenssl({"cms", "-cmsout", "-print", "-inform", "DER", "-in", dir + "/two-signers.txt.p7m"});
    ASSERT_EQ(printed.exitCode, 0);
    const QString dump = QString::fromUtf8(printed.out);
    const auto serial = [](const QString& stem) { return fixtureCert(stem).serialNumber().toDecimal(); };
    // The search for the serials starts at this heading because the certificates, printed earlier
    // in the dump, contain the same numbers.
    const qsizetype signers = dump.indexOf(QStringLiteral("signerInfos:"));
    const qsizetype firstAt = dump.indexOf(serial(QStringLiteral("signer-valid")), signers);
    const qsizetype secondAt = dump.indexOf(serial(QStringLiteral("signer-second")), signers);
    // A serial that is not found gives -1, so this check must stand beside the next one: with
    // firstAt at -1, any position of the second signer would count as later.
    EXPECT_GT(firstAt, 0);
    EXPECT_GT(secondAt, firstAt);

    // Our own reader: the same content, the certificates and CRL in order, both signers intact.
    const Pkcs7 built = Pkcs7::fromDer(der);
    EXPECT_EQ(built.version(), 1);
    EXPECT_EQ(built.encapsulatedContent(), kContent);
    EXPECT_EQ(built.certificates().size(), first.certificates().size() + second.certificates().size());
    ASSERT_EQ(built.crls().size(), 1u);
    EXPECT_EQ(built.crls()[0].der(), fixtureBytes(QStringLiteral("certs/intermediate-ca.crl")));
    // Both signers use SHA-256, yet two entries are expected: the list gets one entry per signer
    // and equal algorithms are not merged.
    EXPECT_EQ(built.digestAlgorithms().size(), 2u);
    for (Pkcs7SignerInfo& signer : built.signersInfo())
        EXPECT_EQ(built.verifySignerInfo(signer, built.certificates()), SignerVerdict::verified);
}

TEST(Pkcs7Builder, WritesThePartsInTheOrderAdded) {
    const Pkcs7 note = Pkcs7::fromDer(fixtureBytes(QStringLiteral("p7m/note.txt.p7m")));
    const Pkcs7 doc = Pkcs7::fromDer(fixtureBytes(QStringLiteral("p7m/doc.pdf.p7m")));

    // Content, one certificate, one signer.
    Pkcs7Builder single;
    single.setContent("first");
    // The second call replaces the content set by the first; nothing is appended, so "content"
    // alone is read back.
    single.setContent("content");
    single.certificates.push_back(fixtureCert(QStringLiteral("signer-valid")));
    // This signer signed another content. The builder copies it without checking any signature, so
    // only the structure is compared here and no signer is verified.
    single.addSignerInfoSet(*note.signerInfosSet());
    const Pkcs7 one = single.build();
    EXPECT_EQ(one.version(), 1);
    EXPECT_EQ(one.encapsulatedContent(), QByteArray("content"));
    EXPECT_EQ(one.certificates().size(), 1u);
    EXPECT_TRUE(one.crls().empty());
    ASSERT_EQ(one.signersInfo().size(), 1u);
    EXPECT_EQ(one.signersInfo()[0].signerInfo().encoded(), note.signersInfo()[0].signerInfo().encoded());

    // No content, no certificates, no CRLs: a detached envelope without [0] and [1].
    Pkcs7Builder bare;
    bare.addSignerInfoSet(*note.signerInfosSet());
    bare.addSignerInfoSet(*doc.signerInfosSet());
    const Pkcs7 two = bare.build();
    EXPECT_FALSE(two.encapsulatedContent().has_value());
    // The four elements are the version, the digest algorithms, the content info and the signer
    // infos. An empty [0] or [1] would raise the count to five or six.
    EXPECT_EQ(two.signedData().size(), 4);
    const std::vector<ObjectIdentifier> algorithms = two.digestAlgorithms();
    ASSERT_EQ(algorithms.size(), 2u);
    EXPECT_EQ(algorithms[0], algorithms[1]);
    // The expected entry is a SEQUENCE holding only the SHA-256 identifier, with no NULL
    // parameters after it.
    EXPECT_EQ(two.signedData().at(1).at(0).encoded(),
              DerWriter::sequence(
                  {DerWriter::objectIdentifier(ObjectIdentifier(QStringLiteral("2.16.840.1.101.3.4.2.1")))}));
    EXPECT_EQ(two.signersInfo()[0].signerInfo().encoded(), note.signersInfo()[0].signerInfo().encoded());
    EXPECT_EQ(two.signersInfo()[1].signerInfo().encoded(), doc.signersInfo()[0].signerInfo().encoded());
}

TEST(Pkcs7Builder, CopiesSignerInfosUnchanged) {
    // A signer whose digest algorithm carries NULL parameters keeps them; the envelope's list has none.
    const Pkcs7 note = Pkcs7::fromDer(fixtureBytes(QStringLiteral("p7m/note.txt.p7m")));
    const Pkcs7SignerInfo signer = note.signersInfo().at(0);
    const Asn1Object& parts = signer.signerInfo();
    std::vector<QByteArray> elements;
    for (const Asn1Object& element : parts.elements()) elements.push_back(element.encoded());
    // Index 2 is the digest algorithm, after the version and the signer identifier. The NULL adds
    // two octets, so the outer SEQUENCE is written anew to get its length right.
    elements[2] = DerWriter::sequence(
        {DerWriter::objectIdentifier(ObjectIdentifier(QStringLiteral("2.16.840.1.101.3.4.2.1"))),
         DerWriter::null()});
    const QByteArray withNull = DerWriter::sequence(elements);

    Pkcs7Builder builder;
    builder.addSignerInfoSet(Asn1Object::parse(DerWriter::set({withNull})));
    const Pkcs7 built = builder.build();
    EXPECT_EQ(built.signersInfo().at(0).signerInfo().encoded(), withNull);
    EXPECT_EQ(built.signedData().at(1).at(0).size(), 1);
    // The method takes the whole SET OF SignerInfo. A bare SignerInfo is refused by its tag, so a
    // single signer has to be wrapped in a SET first, as done above.
    EXPECT_EQ(signatureFailure([&] { builder.addSignerInfoSet(Asn1Object::parse(withNull)); }),
              QStringLiteral("Wrong ASN.1 type: expected SET, found SEQUENCE"));
}

TEST(Pkcs7Builder, WritesDerForPartsReadFromBer) {
    const Pkcs7 streamed = Pkcs7::fromDer(fixtureBytes(QStringLiteral("p7m/ber-indefinite.pdf.p7m")));
    Pkcs7Builder builder;
    // The fixture's content may lie in segments; encapsulatedContent gives it as one run of
    // octets, which the builder writes as a single value.
    builder.setContent(*streamed.encapsulatedContent());
    for (const X509& certificate : streamed.certificates()) builder.certificates.push_back(certificate);
    builder.addSignerInfoSet(*streamed.signerInfosSet());
    const QByteArray der = builder.build().toDer();
    const Pkcs7 built = Pkcs7::fromDer(der);
    EXPECT_FALSE(built.contentInfo().isIndefinite());
    // Parsing and writing again must change nothing. An indefinite length left anywhere inside
    // would be rewritten and show up as a difference, which the check on the outermost element
    // alone would miss.
    EXPECT_EQ(Asn1Object::parse(der).toDer(), der);
    Pkcs7SignerInfo signer = built.signersInfo().at(0);
    EXPECT_EQ(built.verifySignerInfo(signer, built.certificates()), SignerVerdict::verified);

    const QString dir = testOutputDir(QStringLiteral("Pkcs7Builder.WritesDerForPartsReadFromBer"));
    writeFile(dir + "/rewritten.pdf.p7m", der);
    const ProcessResult verified = runOpenssl({"cms", "-verify", "-noverify", "-inform", "DER", "-in",
                                               dir + "/rewritten.pdf.p7m", "-out", dir + "/doc.pdf"});
    EXPECT_EQ(verified.exitCode, 0) << verified.err.toStdString();
    EXPECT_EQ(readFile(dir + "/doc.pdf"), fixtureBytes(QStringLiteral("p7m/doc.pdf")));
}

// The envelope is written in one pass with every length computed first; it must equal the same envelope
// written element by element, for contents whose size moves a length of some enclosing element across the
// boundary of its short or long form (and a content of more than 16 MB, whose lengths take four octets).
TEST(Pkcs7Builder, OnePassEqualsTheEnvelopeWrittenElementByElement) {
    const Pkcs7 note = Pkcs7::fromDer(fixtureBytes(QStringLiteral("p7m/note.txt.p7m")));
    const auto elementByElement = [&](const std::optional<QByteArray>& content) {
        const QByteArray data =
            DerWriter::objectIdentifier(ObjectIdentifier(QStringLiteral("1.2.840.113549.1.7.1")));
        const QByteArray contentInfo =
            content ? DerWriter::sequence(
                          {data, DerWriter::contextConstructed(0, DerWriter::octetString(*content))})
                    : DerWriter::sequence({data});
        // The certificates are joined without a SET header of their own, because the [0] tag takes
        // the place of the SET tag.
        QByteArray certificates;
        for (const X509& certificate : note.certificates()) certificates.append(certificate.der());
        const QByteArray signedData = DerWriter::sequence(
            {DerWriter::integer(1),
             DerWriter::set({DerWriter::sequence(
                 {DerWriter::objectIdentifier(note.signersInfo().at(0).digestAlgorithmId())})}),
             contentInfo, DerWriter::contextConstructed(0, certificates),
             DerWriter::set({note.signersInfo().at(0).signerInfo().encoded()})});
        return DerWriter::sequence(
            {DerWriter::objectIdentifier(ObjectIdentifier(QStringLiteral("1.2.840.113549.1.7.2"))),
             DerWriter::contextConstructed(0, signedData)});
    };
    // Example: 127 bytes still have a one-octet length (7F), but with its header the OCTET STRING
    // takes 129, so the enclosing [0] already needs the long form 81 81. At 128 the string itself
    // changes to 81 80, at 256 to 82 01 00, at 65536 to 83 01 00 00.
    for (const qsizetype size :
         {qsizetype(-1), qsizetype(0), qsizetype(1), qsizetype(100), qsizetype(127), qsizetype(128),
          qsizetype(255), qsizetype(256), qsizetype(65535), qsizetype(65536), qsizetype(16777216)}) {
        std::optional<QByteArray> content;
        // Size -1 leaves the content absent, while 0 gives an empty content that is present. The
        // two differ in the envelope: no [0] element at all, or a [0] around an empty OCTET
        // STRING.
        if (size >= 0) content = QByteArray(size, 'x');
        Pkcs7Builder builder;
        if (content) builder.setContent(*content);
        for (const X509& certificate : note.certificates()) builder.certificates.push_back(certificate);
        builder.addSignerInfoSet(*note.signerInfosSet());
        const QByteArray der = builder.build().toDer();
        // Comparing inside EXPECT_TRUE keeps a failure message down to the size instead of
        // printing two envelopes of up to 16 MB.
        EXPECT_TRUE(der == elementByElement(content)) << "content of " << size << " bytes";
        EXPECT_EQ(Pkcs7::fromDer(der).encapsulatedContent(), content) << "content of " << size << " bytes";
    }
}

}  // namespace
}  // namespace velmora::test
