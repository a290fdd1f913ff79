// The bounded ASN.1 reader, the DER writer, big integers, object identifiers and the shared operations of
// the certificate and CMS model.
#include <gtest/gtest.h>

#include <QTimeZone>

#include "signatures/asn1/asn1_common.h"
#include "signatures/asn1/asn1_object.h"
#include "signatures/asn1/der_writer.h"
#include "signatures/signature_test_support.h"

namespace velmora::test {
namespace {

// QByteArray::fromHex skips characters that are not hex digits, so a typing error in a test string
// shifts the octets without a message. Adjacent literals are joined before decoding and may be
// split in the middle of an octet.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}

// Parses `bytes` and walks every element, decoding nothing.
void walk(const Asn1Object& object) {
    // parse() alone does not report damage in deeper elements, because they are read on demand.
    // The recursion asks for the children of each constructed element, which makes their tags and
    // lengths be checked.
    if (object.isConstructed())
        for (const Asn1Object& element : object.elements()) walk(element);
}

TEST(Asn1Reader, RefusesMalformedInputWithAClearError) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
    };
    // Sixty open sequences without an end, against a limit of 48 levels. The input is also
    // truncated, so the expected message shows that the depth check strikes before the reader
    // reaches the end.
    QByteArray deepIndefinite;
    for (int i = 0; i < 60; ++i) deepIndefinite.append(hex("3080"));
    // Built from the inside out around a NULL, so every length is right and just the depth can
    // fail. The result has 2 + 60 * 2 = 122 octets, so one length octet is enough at each level.
    QByteArray deepDefinite = hex("0500");
    for (int i = 0; i < 60; ++i) deepDefinite = DerWriter::tlv(0x30, deepDefinite);
    // The messages are prefixes; the offset is given where it matters. Eight length octets of ff
    // must not wrap to a negative length, and nine, here the value 2^64, are refused as such. In
    // "element beyond its parent" the INTEGER claims five octets where its parent leaves one, and
    // offset 2 counts from the start of the whole input.
    const std::vector<Case> cases = {
        {"empty", QByteArray(), "Truncated ASN.1 object at offset 0"},
        {"header only", hex("30"), "Truncated ASN.1 object"},
        {"length beyond the bytes", hex("3005020101"), "ASN.1 length beyond the available bytes at offset 0"},
        {"huge length", hex("3084ffffffff00"), "ASN.1 length beyond the available bytes"},
        {"eight length octets", hex("3088ffffffffffffffff"), "ASN.1 length beyond the available bytes"},
        {"nine length octets", hex("308901000000000000000000"), "Invalid ASN.1 length"},
        {"truncated length octets", hex("308201"), "Truncated ASN.1 object"},
        {"indefinite primitive", hex("04800000"), "Indefinite length of a primitive object"},
        {"indefinite without end", hex("3080020101"), "Truncated ASN.1 object"},
        {"tag number too large", hex("1f818181818100"), "ASN.1 tag number too large"},
        {"stray end of contents", hex("0000"), "Unexpected end-of-contents"},
        {"element beyond its parent", hex("30030205010000"),
         "ASN.1 length beyond the available bytes at offset 2"},
        {"indefinite nesting too deep", deepIndefinite, "ASN.1 nesting deeper than 48 levels"},
        {"definite nesting too deep", deepDefinite, "ASN.1 nesting deeper than 48 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The walk is repeated after << to print the real message; gtest evaluates that part only
        // when the check fails.
        EXPECT_TRUE(
            signatureFailure([&] { walk(Asn1Object::parse(c.bytes)); }).startsWith(QLatin1String(c.message)))
            << signatureFailure([&] { walk(Asn1Object::parse(c.bytes)); }).toStdString();
    }
}

TEST(Asn1Reader, ReadsElementsLazilyWithinTheirSpans) {
    // SEQUENCE { INTEGER 5, OCTET STRING "ab", [0] { NULL } } followed by bytes that are not read.
    const QByteArray der =
        hex("300b0201050402616"
            "2a0020500");
    // Two octets follow the sequence. They are not part of the object and no error: its length is
    // the 2 header octets plus 0x0b = 11, so 13.
    const Asn1Object object = Asn1Object::parse(der + hex("ffff"));
    EXPECT_EQ(object.encodedLength(), 13);
    EXPECT_EQ(object.encoded(), der);
    ASSERT_EQ(object.size(), 3);
    EXPECT_EQ(object.at(0).toInt(), 5);
    EXPECT_EQ(object.at(1).toOctets(), QByteArray("ab"));
    // 0xa0 is the context-specific class with the constructed bit and number 0. Such a tag has no
    // universal name, so kindName gives the number in brackets.
    EXPECT_EQ(object.at(2).tagByte(), 0xa0);
    EXPECT_EQ(object.at(2).kindName(), QStringLiteral("[0]"));
    EXPECT_TRUE(object.at(2).at(0).isUniversal(asn1tag::null));
    EXPECT_EQ(signatureFailure([&] { object.at(3); }), QStringLiteral("Missing element 3 in SEQUENCE"));
    EXPECT_EQ(signatureFailure([&] { object.at(1).toOid(); }),
              QStringLiteral("Wrong ASN.1 type: expected OBJECT IDENTIFIER, found OCTET STRING"));
    EXPECT_EQ(signatureFailure([&] { Asn1Object::parse(hex("040100"), asn1tag::sequence); }),
              QStringLiteral("Wrong ASN.1 type: expected SEQUENCE, found OCTET STRING"));
    // Octet 0x10 has the number of SEQUENCE but lacks the constructed bit 0x20. The type is
    // therefore right and the form wrong, which gets its own message instead of the wrong-type one
    // above.
    EXPECT_EQ(signatureFailure([&] { Asn1Object::parse(hex("1000"), asn1tag::sequence); }),
              QStringLiteral("Malformed SEQUENCE at offset 0"));
}

TEST(Asn1Reader, ReadsBerIndefiniteLengthsAndWritesThemAsDer) {
    // SEQUENCE (indefinite) { OCTET STRING (constructed, indefinite) { "ab", "c" }, INTEGER 5 }
    const QByteArray ber =
        hex("3080"
            "2480"
            "04026162"
            "040163"
            "0000"
            "020105"
            "0000");
    // The appended NULL must not be taken as content: the end is found by matching the end
    // markers. The encoded length counts both markers, 18 octets in all.
    const Asn1Object object = Asn1Object::parse(ber + hex("0500"));
    EXPECT_TRUE(object.isIndefinite());
    EXPECT_EQ(object.encodedLength(), ber.size());
    EXPECT_EQ(object.at(0).toOctets(), QByteArray("abc"));
    EXPECT_EQ(object.at(1).toInt(), 5);
    // The string segments "ab" and "c" merge into one primitive string of 5 octets, and the outer
    // length is computed anew: 5 + 3 = 8.
    EXPECT_EQ(object.toDer(), hex("3008"
                                  "0403616263"
                                  "020105"));
    // DER input is written back byte for byte.
    const QByteArray der = hex("3006020105040161");
    EXPECT_EQ(Asn1Object::parse(der).toDer(), der);

    // BER inside an object of definite length, at any depth, is found and written as DER; bytes inside
    // that do not read fail as reading them fails.
    const struct {
        // In the first case all lengths are definite, yet the constructed string 24 07 is still
        // not DER, so looking for indefinite lengths alone would miss it. Merging it saves 4
        // octets, and the lengths of both parents shrink with it, from 9 to 5 and from 11 to 7.
        const char* name;
        const char* input;
        const char* der;
    } nested[] = {
        {"constructed string two levels down", "300b3009240704026162040163", "300730050403616263"},
        {"indefinite [0] one level down", "3007a0800201050000", "3005a003020105"},
        {"DER throughout", "30063004a0020500", "30063004a0020500"},
    };
    for (const auto& c : nested) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Asn1Object::parse(hex(c.input)).toDer(), hex(c.der));
    }
    EXPECT_TRUE(signatureFailure([&] {
                    // The innermost INTEGER claims 5 octets and has none. Writing has to look
                    // inside to find BER, so it fails here instead of copying the damaged bytes.
                    Asn1Object::parse(hex("300430020205")).toDer();
                }).startsWith(QLatin1String("ASN.1 length beyond the available bytes")));
}

TEST(DerWriter, WritesMinimalDefiniteLengths) {
    // 0x7f is the largest length that fits the short form. From 0x80 on, a first octet of 0x80
    // plus the count of length octets is needed: 81 80, then 82 01 00.
    EXPECT_EQ(DerWriter::length(0x7f), hex("7f"));
    EXPECT_EQ(DerWriter::length(0x80), hex("8180"));
    EXPECT_EQ(DerWriter::length(0x100), hex("820100"));
    EXPECT_EQ(DerWriter::length(0x1000000), hex("8401000000"));
    EXPECT_EQ(DerWriter::integer(-129), hex("0202ff7f"));
    // 128 needs a leading 00, because 80 alone would read as -128.
    EXPECT_EQ(DerWriter::integer(128), hex("02020080"));
    // DER sorts the members of a SET OF by their encoding, so 2 and 1 come out as 1 and 2 whatever
    // the order of the arguments.
    EXPECT_EQ(DerWriter::set({DerWriter::integer(2), DerWriter::integer(1)}), hex("3106020102020101"));
    // 300 octets need the long form with two length octets, so the round trip also covers the
    // reader's side of it.
    const QByteArray big(300, 'x');
    const Asn1Object parsed = Asn1Object::parse(DerWriter::octetString(big));
    EXPECT_EQ(parsed.toOctets(), big);
}

TEST(ObjectIdentifier, DecodesAndEncodesDottedText) {
    // The first two arcs share one number, 40 * first + second: 1.2 gives 42 = 0x2a. With 2 as
    // first arc the second may exceed 39, so 2.999 gives 1079 = 8 * 128 + 55, written in base 128
    // as 88 37.
    const struct {
        const char* dotted;
        const char* content;
    } cases[] = {
        {"1.2.840.113549.1.7.2", "2a864886f70d010702"},
        {"2.5.4.97", "550461"},
        {"0.9.2342.19200300.100.1.25", "0992268993f22c640119"},
        {"2.999.3", "883703"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ObjectIdentifier::fromContent(hex(c.content)).dotted(), QLatin1String(c.dotted));
        EXPECT_EQ(ObjectIdentifier(QLatin1String(c.dotted)).encodeContent(), hex(c.content));
    }
    // Octet 0x86 has the continuation bit set, but nothing follows it.
    EXPECT_TRUE(
        signatureFailure([] { ObjectIdentifier::fromContent(hex("2a86")); }).contains("truncated arc"));
    EXPECT_TRUE(signatureFailure([] { ObjectIdentifier::fromContent({}); }).contains("empty"));
    // The second arc of the content has eleven groups of 7 bits, 77 in all, which is more than a
    // 64-bit number holds.
    EXPECT_TRUE(signatureFailure([] {
                    ObjectIdentifier::fromContent(hex("2affffffffffffffffffff7f"));
                }).contains("arc too large"));
    EXPECT_TRUE(signatureFailure([] {
                    ObjectIdentifier(QStringLiteral("1.x")).encodeContent();
                }).contains("Malformed"));
}

TEST(BigInteger, KeepsSignedValuesOfAnySize) {
    // Pairs on both sides of an octet boundary show when a sign octet is needed: 127 is 7f but 128
    // is 0080, and -128 is 80 but -129 is ff7f.
    const struct {
        const char* decimal;
        const char* twos;
    } cases[] = {
        {"0", "00"},
        {"127", "7f"},
        {"128", "0080"},
        {"-1", "ff"},
        {"-128", "80"},
        {"-129", "ff7f"},
        {"255", "00ff"},
        {"-255", "ff01"},
        // Nine-digit groups of the text, with inner groups of zeros.
        {"1000000000", "3b9aca00"},
        {"-1000000000000000000000", "c9ca36523a21600000"},
        {"1000000000000000000000000005", "033b2e3c9fd0803ce8000005"},
        {"340282366920938463463374607431768211455", "00ffffffffffffffffffffffffffffffff"},
        {"-170141183460469231731687303715884105728", "80000000000000000000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decimal);
        const auto parsed = BigInteger::fromDecimal(QLatin1String(c.decimal));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->twosComplement(), hex(c.twos));
        // The way back has to pad inner groups to nine digits. In 1000000000000000000000000005 the
        // last group is 5 and the two before it are 0; written without padding they would shorten
        // the number to "1005".
        EXPECT_EQ(BigInteger::fromTwosComplement(hex(c.twos)).toDecimal(), QLatin1String(c.decimal));
    }
    // Redundant sign octets do not change the value.
    EXPECT_EQ(BigInteger::fromTwosComplement(hex("000005")), BigInteger::fromInt64(5));
    EXPECT_EQ(BigInteger::fromTwosComplement(hex("ffff80")).toDecimal(), QStringLiteral("-128"));
    // The text must be an optional minus and digits: blanks and a plus sign are refused, not
    // skipped.
    for (const char* bad : {"", "-", "12a", " 1", "+1"})
        EXPECT_FALSE(BigInteger::fromDecimal(QLatin1String(bad))) << bad;
    EXPECT_EQ(BigInteger::fromInt64(-5).toInt64(), -5);
    // The value is 2^64 - 1, above the signed 64-bit maximum. It gives no value instead of
    // wrapping to -1.
    EXPECT_FALSE(BigInteger::fromTwosComplement(hex("00ffffffffffffffff")).toInt64());
}

TEST(Pkcs, ToHexShortensLongByteLists) {
    EXPECT_EQ(Pkcs::toHex(hex("0aff00")), QStringLiteral("0a:ff:00"));
    EXPECT_EQ(Pkcs::toHex(QByteArray()), QString());
    // A missing list and an empty one stay distinguishable in the text.
    EXPECT_EQ(Pkcs::toHex(std::optional<QByteArray>()), QStringLiteral("(null)"));
    QByteArray bytes;
    for (int i = 0; i < 40; ++i) bytes.append(static_cast<char>(i));
    // 34 octets are the longest list written in full.
    EXPECT_EQ(Pkcs::toHex(bytes.left(34)).split(':').size(), 34);
    // From 35 octets on, the first 20, the mark and the last 10 are kept, so 31 items. Octets 0 to
    // 34 are listed, so the item after the mark is octet 35 - 10 = 25, hex 19.
    const QStringList items = Pkcs::toHex(bytes.left(35)).split(':');
    ASSERT_EQ(items.size(), 31);
    EXPECT_EQ(items[19], QStringLiteral("13"));
    EXPECT_EQ(items[20], QStringLiteral("(...)"));
    EXPECT_EQ(items[21], QStringLiteral("19"));
    EXPECT_EQ(Pkcs::toHex(bytes).split(':').size(), 31);
}

TEST(Pkcs, MapsDigestAlgorithmsAndEncodesDigestInfo) {
    // Identifiers of plain digests and of signature algorithms that include a digest lead to the
    // same value, so callers may pass either kind.
    const struct {
        const char* oid;
        HashAlgorithm algorithm;
    } known[] = {
        {"1.2.840.113549.1.1.5", HashAlgorithm::sha1},     {"1.3.14.3.2.26", HashAlgorithm::sha1},
        {"1.2.840.113549.1.1.11", HashAlgorithm::sha256},  {"2.16.840.1.101.3.4.2.1", HashAlgorithm::sha256},
        {"1.2.840.10045.4.3.2", HashAlgorithm::sha256},    {"1.2.840.113549.1.1.12", HashAlgorithm::sha384},
        {"2.16.840.1.101.3.4.2.2", HashAlgorithm::sha384}, {"1.2.840.113549.1.1.13", HashAlgorithm::sha512},
        {"2.16.840.1.101.3.4.2.3", HashAlgorithm::sha512},
    };
    for (const auto& k : known)
        EXPECT_EQ(Pkcs::commonDigestAlgorithm(ObjectIdentifier(QLatin1String(k.oid))), k.algorithm) << k.oid;
    // The match is by exact identifier and nothing is inferred from a neighbour:
    // 1.2.840.10045.4.3.2 is known, 1.2.840.10045.4.3.3 is refused. The message carries the
    // identifier, so the cause can be seen from it.
    for (const char* unknown : {"1.2.840.113549.1.1.10", "1.2.840.10045.4.3.3", "2.16.840.1.101.3.4.2.8"}) {
        EXPECT_EQ(
            signatureFailure([&] { Pkcs::commonDigestAlgorithm(ObjectIdentifier(QLatin1String(unknown))); }),
            QStringLiteral("Unsupported signature digest ") + unknown);
    }
    EXPECT_EQ(toString(HashAlgorithm::sha384), QStringLiteral("HashAlgorithm.sha384"));

    // The encoding is a fixed 19-octet prefix followed by the digest, 19 + 32 = 51. The second
    // octet, 0x31 = 49, is the length without the outer header.
    const QByteArray info = Pkcs::derEncode(QByteArray(32, '\x11'), HashAlgorithm::sha256);
    EXPECT_EQ(info.size(), 51);
    EXPECT_TRUE(info.startsWith(hex("3031300d060960864801650304020105000420")));
    for (HashAlgorithm algorithm :
         {HashAlgorithm::sha1, HashAlgorithm::sha256, HashAlgorithm::sha384, HashAlgorithm::sha512})
        EXPECT_EQ(Pkcs::digest(algorithm, "abc").size(), digestLength(algorithm));
    EXPECT_EQ(Pkcs::digest(HashAlgorithm::sha256, "abc").toHex(),
              QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_TRUE(Pkcs::listEquality(hex("0102"), hex("0102")));
    // A list that merely begins with the other one is not equal to it.
    EXPECT_FALSE(Pkcs::listEquality(hex("0102"), hex("010203")));
}

TEST(Pkcs, WalksNamePairsInStoredOrder) {
    const auto attribute = [](const char* oid, const QByteArray& value) {
        return DerWriter::sequence(
            {DerWriter::objectIdentifier(ObjectIdentifier(QLatin1String(oid))), value});
    };
    const QByteArray utf8 = DerWriter::tlv(0x0c, "Zo\xc3\xab");
    const QByteArray printable = DerWriter::tlv(0x13, "IT");
    const QByteArray bmp = DerWriter::tlv(0x1e, hex("00410042"));
    // The five members give four pairs: one, two, none, none and one. Skipped members leave no gap
    // in the indexes used below.
    const QByteArray name = DerWriter::sequence({
        DerWriter::set({attribute("2.5.4.6", printable)}),
        // Two attributes in one RDN, in their stored order.
        DerWriter::set({attribute("2.5.4.42", utf8), attribute("2.5.4.4", utf8)}),
        // Not a SET: skipped.
        DerWriter::sequence({attribute("2.5.4.3", utf8)}),
        // A member that does not open with an OBJECT IDENTIFIER: skipped.
        DerWriter::set({DerWriter::sequence({DerWriter::integer(1), utf8})}),
        DerWriter::set({attribute("2.5.4.97", bmp)}),
    });
    const std::vector<NamePair> pairs = Pkcs::namesFromAsn1(Asn1Object::parse(name)).toList();
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0].type.name(), QStringLiteral("countryName"));
    EXPECT_EQ(std::get<QString>(pairs[0].value), QStringLiteral("IT"));
    EXPECT_EQ(pairs[1].type.dotted(), QStringLiteral("2.5.4.42"));
    EXPECT_EQ(pairs[2].type.dotted(), QStringLiteral("2.5.4.4"));
    EXPECT_EQ(std::get<QString>(pairs[2].value), QString::fromUtf8("Zo\xc3\xab"));
    // A BMPString is yielded as the ASN.1 object; its text form decodes it.
    EXPECT_TRUE(std::holds_alternative<Asn1Object>(pairs[3].value));
    EXPECT_EQ(pairs[3].type.name(), QStringLiteral("organizationIdentifier"));
    EXPECT_EQ(Pkcs::asn1ToString(pairs[3].value), QStringLiteral("AB"));

    // Stopping early reads no further: the broken last RDN is never reached.
    const QByteArray partial = DerWriter::tlv(
        0x30, DerWriter::set({attribute("2.5.4.3", utf8)}) + DerWriter::tlv(0x31, hex("3005")));
    // The second SET holds a sequence that claims 5 octets and has none. begin() succeeds because
    // it reads up to the first pair; toList() starts again from the front and throws on reaching
    // the damage.
    NamePairs names(Asn1Object::parse(partial));
    EXPECT_EQ(names.begin()->type.name(), QStringLiteral("commonName"));
    EXPECT_THROW(names.toList(), SignatureException);
}

TEST(Pkcs, NamesObjectIdentifiersAndValues) {
    EXPECT_EQ(ObjectIdentifier(QStringLiteral("2.5.4.97")).name(), QStringLiteral("organizationIdentifier"));
    EXPECT_EQ(ObjectIdentifier(QStringLiteral("1.2.840.113549.1.9.16.2.14")).name(),
              QStringLiteral("timestamp"));
    EXPECT_EQ(ObjectIdentifier(QStringLiteral("2.5.4.3")).name(), QStringLiteral("commonName"));
    // An identifier without a known name is shown in dotted form, while one without any content is
    // "(unknown)", so name() gives readable text in both cases.
    EXPECT_EQ(ObjectIdentifier(QStringLiteral("1.2.3.4.5")).name(), QStringLiteral("1.2.3.4.5"));
    EXPECT_EQ(ObjectIdentifier().name(), QStringLiteral("(unknown)"));

    const auto text = [](const QByteArray& der) { return Pkcs::asn1ToString(Asn1Object::parse(der)); };
    EXPECT_EQ(text(DerWriter::integer(-42)), QStringLiteral("-42"));
    EXPECT_EQ(text(DerWriter::objectIdentifier(ObjectIdentifier(QStringLiteral("1.2.840.113549.1.7.1")))),
              QStringLiteral("data"));
    EXPECT_EQ(text(DerWriter::octetString(hex("0102"))), QStringLiteral("01:02"));
    EXPECT_EQ(text(DerWriter::tlv(0x16, "a@b")), QStringLiteral("a@b"));
    EXPECT_EQ(text(DerWriter::tlv(0x17, "240305140709Z")), QStringLiteral("2024-03-05T14:07:09Z"));
    // Members of a sequence are joined by a comma without brackets, and an empty one gets words of
    // its own so that it does not vanish from the text. A SET is marked, as the last check shows.
    EXPECT_EQ(text(DerWriter::sequence({DerWriter::integer(1), DerWriter::tlv(0x0c, "x")})),
              QStringLiteral("1, x"));
    EXPECT_EQ(text(DerWriter::sequence(std::vector<QByteArray>{})), QStringLiteral("empty sequence"));
    EXPECT_EQ(text(hex("0101ff")), QStringLiteral("true"));
    EXPECT_EQ(text(DerWriter::set({DerWriter::integer(7)})), QStringLiteral("SET {7}"));
}

TEST(Asn1Reader, DecodesTimesAsUtcInstants) {
    // Tag 0x17 is UTCTime with a two-digit year, 0x18 is GeneralizedTime with four digits.
    const auto time = [](quint8 tag, const char* text) {
        return Asn1Object::parse(DerWriter::tlv(tag, text)).toTime();
    };
    const QDateTime utc2024(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
    EXPECT_EQ(time(0x17, "240101000000Z"), utc2024);
    // The seconds may be left out and count as zero.
    EXPECT_EQ(time(0x17, "2401010000Z"), utc2024);
    // The offset is subtracted: 02:00 at +0200 is 00:00 UTC.
    EXPECT_EQ(time(0x17, "240101020000+0200"), utc2024);
    // Two-digit years turn at 50: 50 to 99 belong to the 1900s and 00 to 49 to the 2000s.
    EXPECT_EQ(time(0x17, "500101000000Z").date().year(), 1950);
    EXPECT_EQ(time(0x17, "491231235959Z").date().year(), 2049);
    EXPECT_EQ(time(0x18, "20601231235959Z"),
              QDateTime(QDate(2060, 12, 31), QTime(23, 59, 59), QTimeZone::utc()));
    EXPECT_EQ(time(0x18, "20240101000000.250Z"), utc2024.addMSecs(250));
    // In order: no zone, month 13, eleven digits so that the seconds are incomplete, text after
    // the Z, and an offset without minutes.
    for (const char* bad : {"2401010000", "241301000000Z", "24010100000Z", "240101000000Zx", "2401010000+02"})
        EXPECT_EQ(signatureFailure([&] { time(0x17, bad); }), QStringLiteral("Unable to decode time")) << bad;
    // An element that is no time at all fails with the same message as a malformed time, so the
    // two cannot be told apart by it.
    EXPECT_EQ(signatureFailure([] { Asn1Object::parse(DerWriter::integer(5)).toTime(); }),
              QStringLiteral("Unable to decode time"));
}

}  // namespace
}  // namespace velmora::test
