// The one-pass decoder of Base64 in a JSON string: the same bytes as a JSON reader followed by Qt's strict
// Base64 decoding, whatever pieces the text comes in, and refusal of what either of them refuses.
#include "model/wire/base64_text_decoder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>

using velmora::wire::Base64TextDecoder;

namespace {

struct Decoded {
    std::optional<QByteArray> bytes;  // none when refused
    bool ended = false;
    qsizetype read = 0;  // text bytes read (the closing quote not included)
};

// Feeds `text` (followed by a closing quote when `quoted`) in pieces of at most `piece` bytes.
Decoded decode(const QByteArray& text, qsizetype piece, bool quoted = true) {
    const QByteArray input = quoted ? text + '"' + "tail" : text;
    Base64TextDecoder decoder;
    QByteArray out(Base64TextDecoder::maxDecodedSize(input.size()), '\0');
    qsizetype written = 0;
    Decoded result;
    for (qsizetype at = 0; at < input.size() && !decoder.ended();) {
        const qsizetype size = std::min(piece, input.size() - at);
        const qsizetype used = decoder.feed(input.constData() + at, size, out.data() + written, &written);
        result.read += used;
        at += used;
        if (used < size) break;
    }
    result.ended = decoder.ended();
    if (decoder.accepted()) result.bytes = out.left(written);
    return result;
}

// What reading the JSON string and decoding it with Qt gives: the reference.
std::optional<QByteArray> reference(const QByteArray& text) {
    const QByteArray json = '"' + text + '"';
    if (!nlohmann::json::accept(json.constData(), json.constData() + json.size())) return std::nullopt;
    const std::string value = nlohmann::json::parse(json.constData(), json.constData() + json.size());
    // Characters past Latin-1 cannot be Base64: they become a byte that is not (as QString::toLatin1).
    QByteArray latin1;
    for (const QChar c : QString::fromStdString(value))
        latin1 += c.unicode() < 0x100 ? char(c.unicode()) : '?';
    auto decoded = QByteArray::fromBase64Encoding(latin1, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return decoded.decoded;
}

}  // namespace

// Short texts over the alphabet, padding and a few other characters: every one decodes to what Qt's strict
// decoder gives (or is refused where it refuses), fed whole or a byte at a time.
TEST(Base64TextDecoder, MatchesQtStrictDecodingOnEveryShortText) {
    const QByteArray alphabet = "AQgw+/=Zz09- \t";
    std::mt19937 random(59);
    for (int round = 0; round < 40000; ++round) {
        QByteArray text;
        const int length = int(random() % 14);
        for (int i = 0; i < length; ++i) text += alphabet[int(random() % alphabet.size())];
        SCOPED_TRACE(text.toStdString());
        auto qt = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        const std::optional<QByteArray> expected =
            qt ? std::optional<QByteArray>(qt.decoded) : std::optional<QByteArray>();
        for (const qsizetype piece : {qsizetype(1), qsizetype(64)}) {
            const Decoded got = decode(text, piece);
            ASSERT_EQ(got.bytes, expected);
            ASSERT_TRUE(got.ended);
            ASSERT_EQ(got.read, text.size());
        }
    }
}

// Escapes as a JSON reader reads them, line breaks, and what ends or breaks the text.
TEST(Base64TextDecoder, EscapesLineBreaksAndBrokenTexts) {
    struct Case {
        const char* name;
        QByteArray text;
        std::optional<QByteArray> bytes;
    };
    const Case cases[] = {
        {"plain", "QUJD", QByteArray("ABC")},
        {"escaped slash", "P\\/8=", QByteArray("?\xff")},
        {"unicode escapes of Base64 characters", "\\u0051\\u0055J\\u0044", QByteArray("ABC")},
        {"an escaped padding, upper-case digits", "QUI\\u003D", QByteArray("AB")},
        {"an escaped slash written as \\u", "P\\u002f8=", QByteArray("?\xff")},
        {"empty", "", QByteArray()},
        {"no padding", "QUJDRA", QByteArray("ABCD")},
        {"a surrogate pair", "QUJD\\uD83D\\uDE00", std::nullopt},
        {"a character past ASCII", "QUJD\\u00e9", std::nullopt},
        {"raw UTF-8", "QUJD\xc3\xa9", std::nullopt},
        {"an escaped line break", "QUJD\\nREVG", std::nullopt},
        {"escaped CR LF", "QUJD\\r\\nREVG", std::nullopt},
        {"a raw line break", "QUJD\nREVG", std::nullopt},
        {"a blank", "QUJD REVG", std::nullopt},
        {"an escaped quote", "QU\\\"JD", std::nullopt},
        {"an escaped backslash", "QU\\\\JD", std::nullopt},
        {"an escaped quote as \\u", "QU\\u0022JD", std::nullopt},
        {"a broken escape", "QUJD\\x", std::nullopt},
        {"a \\u cut by the closing quote", "QUJD\\u00", std::nullopt},
        {"a \\u with a letter that is no digit", "QUJD\\u00g1", std::nullopt},
        {"padding in the middle", "QQ==QUJD", std::nullopt},
        {"padding on a length not a multiple of four", "QUJDQ=", std::nullopt},
        {"three pads", "Q===", std::nullopt},
        {"a character after the padding", "QUI=Q", std::nullopt},
        {"a URL-safe character", "QU-D", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reference(c.text), c.bytes);
        for (const qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(1000)}) {
            SCOPED_TRACE(piece);
            const Decoded got = decode(c.text, piece);
            EXPECT_EQ(got.bytes, c.bytes);
            EXPECT_TRUE(got.ended);
            EXPECT_EQ(got.read, c.text.size());
        }
    }
}

// A large text in pieces of awkward sizes, with escaped slashes among them, decodes to its bytes; decoded in
// the memory it is read from, the same; without its closing quote the text has not ended.
TEST(Base64TextDecoder, LargeTextInPiecesAndInPlace) {
    std::mt19937 random(7);
    QByteArray bytes(3 * 1024 * 1024 + 1, Qt::Uninitialized);
    for (char& b : bytes) b = char(random());
    QByteArray text = bytes.toBase64();
    text.replace("/", "\\/");
    for (const qsizetype piece : {qsizetype(4093), qsizetype(65536)}) {
        const Decoded got = decode(text, piece);
        ASSERT_TRUE(got.bytes.has_value());
        EXPECT_TRUE(*got.bytes == bytes);
    }
    QByteArray memory = "{\"contentB64\":\"" + text + "\"}";
    const qsizetype begin = memory.indexOf(':') + 2;
    Base64TextDecoder decoder;
    qsizetype written = 0;
    const qsizetype read =
        decoder.feed(memory.constData() + begin, memory.size() - begin, memory.data(), &written);
    EXPECT_EQ(read, text.size());
    EXPECT_TRUE(decoder.ended() && decoder.accepted());
    EXPECT_TRUE(memory.left(written) == bytes);

    const Decoded open = decode(text.left(1000), 100, false);
    EXPECT_FALSE(open.ended);
    EXPECT_EQ(open.read, 1000);
}

// Once refused, the text is read on to its closing quote (escaped quotes are not it), and what follows the
// refusal is kept for a check as JSON.
TEST(Base64TextDecoder, RefusedTextIsReadToItsEndAndKept) {
    const QByteArray input = "QUJD\\uD83D\\uDE00 \\\" end\"after";
    for (const qsizetype piece : {qsizetype(1), qsizetype(100)}) {
        Base64TextDecoder decoder;
        decoder.keepRefusedText();
        QByteArray out(100, '\0');
        qsizetype written = 0;
        qsizetype read = 0;
        for (qsizetype at = 0; at < input.size() && !decoder.ended(); at = read)
            read += decoder.feed(input.constData() + at, std::min(piece, input.size() - at),
                                 out.data() + written, &written);
        EXPECT_TRUE(decoder.ended());
        EXPECT_FALSE(decoder.accepted());
        EXPECT_EQ(read, input.indexOf("\"after"));
        EXPECT_EQ(decoder.refusedText(), "\\uD83D\\uDE00 \\\" end");
    }
}
