// Strict readers for remote answers.
#include "tarvos/client/wire_json.h"

#include <QStringDecoder>

namespace velmora::wire {

namespace {
// Reads typed values out of parsed JSON answers and refuses a wrong shape instead of converting
// it. The opt readers all look their key up through member, so an absent key and a JSON null both
// count as not there, while a present value of another type throws WireFormatError. requiredText
// builds on optText and makes absence an error too. parseWholeInt is the exception to the throwing
// style: it reports bad input as nullopt.
QString keyName(const char* key) {
    return QString::fromUtf8(key);
}
}  // namespace

// The returned pointer refers into the given object, so it may be used only while that object
// lives unchanged.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) throw WireFormatError(QStringLiteral("type error: expected a JSON object"));
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<QString> optText(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value) return std::nullopt;
    return textValue(*value, keyName(key));
}

std::optional<bool> optBool(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value) return std::nullopt;
    if (!value->is_boolean())
        throw WireFormatError(QStringLiteral("type error: '%1' must be a boolean").arg(keyName(key)));
    return value->get<bool>();
}

std::optional<qint64> optInt(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value) return std::nullopt;
    // Tested first because is_number_integer is also true for unsigned values. Without the range
    // check 9223372036854775808, one above the qint64 maximum, would turn negative in the
    // conversion.
    if (value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            throw WireFormatError(QStringLiteral("type error: '%1' is out of range").arg(keyName(key)));
        return static_cast<qint64>(v);
    }
    // A number written as 5.0 is stored as floating point and refused here, although its value is
    // whole.
    if (!value->is_number_integer())
        throw WireFormatError(QStringLiteral("type error: '%1' must be an integer").arg(keyName(key)));
    return value->get<qint64>();
}

const Json* optObject(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value && !value->is_object())
        throw WireFormatError(QStringLiteral("type error: '%1' must be an object").arg(keyName(key)));
    return value;
}

const Json* optArray(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value && !value->is_array())
        throw WireFormatError(QStringLiteral("type error: '%1' must be an array").arg(keyName(key)));
    return value;
}

QString requiredText(const Json& object, const char* key) {
    const auto value = optText(object, key);
    if (!value) throw WireFormatError(QStringLiteral("missing '%1'").arg(keyName(key)));
    return *value;
}

QString textValue(const Json& value, const QString& what) {
    if (!value.is_string())
        throw WireFormatError(QStringLiteral("type error: '%1' must be a text").arg(what));
    // Passing the size explicitly keeps any text after an embedded NUL, which a JSON escape can
    // produce.
    const auto& text = value.get_ref<const std::string&>();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

Json parseObject(const QByteArray& bytes) {
    // With exceptions off, a syntax error yields a discarded value, so callers see WireFormatError
    // and not the JSON library's own exception type.
    Json value = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) throw WireFormatError(QStringLiteral("the answer is not JSON"));
    if (!value.is_object()) throw WireFormatError(QStringLiteral("the answer is not a JSON object"));
    return value;
}

QByteArray decodeBase64Strict(const QString& text) {
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1 turns characters outside Latin-1 into '?', which the strict decoder refuses.
    if (!result) throw WireFormatError(QStringLiteral("invalid Base64 text"));
    return *result;
}

QString decodeUtf8Strict(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end of the bytes an error; otherwise it would be
    // held back for a next chunk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work on the conversion to QString, so hasError has a meaning only after
    // this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw WireFormatError(QStringLiteral("invalid UTF-8 text"));
    return text;
}

std::optional<qint64> parseWholeInt(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // isDigit also accepts decimal digits of other scripts, hence the ASCII bound. "+12" gives
        // 12, while "1-2" and " 12" give nullopt; a lone sign passes this loop and is refused by
        // toLongLong, as is a number too large for qint64.
        if (!(c.isDigit() && c.unicode() < 128) &&
            !(i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'))))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace velmora::wire
