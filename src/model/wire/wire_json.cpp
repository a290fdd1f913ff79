// Strict readers for remote answers.
#include "model/wire/wire_json.h"

#include <QStringDecoder>

#include "core/utils/json_fields.h"

namespace velmora::wire {

namespace {

QString keyName(const char* key) {
    return QString::fromUtf8(key);
}

// The shared member readers, reporting in the wire form: WireFormatError "type error: 'key' must be ...".
class WireErrors : public json::ReadErrors {
public:
    // The article follows the first letter of the expected kind: "array" gives "must be an array",
    // "string" gives "must be a string". Both overrides have to leave by throwing, since returning
    // from a [[noreturn]] function is undefined behaviour.
    [[noreturn]] void wrongType(const char* key, const char* expected, const Json&) const override {
        const QString kind = QString::fromUtf8(expected);
        const QString article =
            QStringLiteral("aeiou").contains(kind.left(1)) ? QStringLiteral("an ") : QStringLiteral("a ");
        throw WireFormatError(
            QStringLiteral("type error: '%1' must be %2").arg(keyName(key), article + kind));
    }
    [[noreturn]] void outOfRange(const char* key, const Json&) const override {
        throw WireFormatError(QStringLiteral("type error: '%1' is out of range").arg(keyName(key)));
    }
};

const WireErrors& wireErrors() {
    static const WireErrors errors;
    return errors;
}

}  // namespace

// Checks the container before the lookup, so a list or a number in place of an object fails
// instead of reading as an absent member.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) throw WireFormatError(QStringLiteral("type error: expected a JSON object"));
    return json::member(object, key);
}

// The result of member() is dropped here and in the opt readers below: the call is made only for
// its throw when `object` is not a JSON object.
std::optional<QString> optText(const Json& object, const char* key) {
    (void)member(object, key);
    return json::optString(object, key, wireErrors());
}

std::optional<bool> optBool(const Json& object, const char* key) {
    (void)member(object, key);
    return json::optBool(object, key, wireErrors());
}

std::optional<qint64> optInt(const Json& object, const char* key) {
    (void)member(object, key);
    return json::optInt64(object, key, wireErrors());
}

const Json* optObject(const Json& object, const char* key) {
    (void)member(object, key);
    return json::optObject(object, key, wireErrors());
}

const Json* optArray(const Json& object, const char* key) {
    (void)member(object, key);
    return json::optArray(object, key, wireErrors());
}

QString requiredText(const Json& object, const char* key) {
    const auto value = optText(object, key);
    // Absent and null both arrive here as nullopt and give the same error; an empty string is
    // present and passes.
    if (!value) throw WireFormatError(QStringLiteral("missing '%1'").arg(keyName(key)));
    return *value;
}

QString textValue(const Json& value, const QString& what) {
    // The UTF-8 copy of `what` is a temporary that lives until this call ends, so its pointer must
    // not be kept longer.
    return json::stringValue(value, what.toUtf8().constData(), wireErrors());
}

Json parseObject(const QByteArray& bytes) {
    // Runs on the raw bytes, so text nested too deep is turned down before a value tree is built
    // from it.
    if (json::nestsTooDeep(bytes))
        throw WireFormatError(
            QStringLiteral("the answer nests deeper than %1 levels").arg(json::kMaxNesting));
    // With exceptions off, a syntax error comes back as a discarded value, which the next check
    // turns into WireFormatError; empty input ends there too.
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
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Must be a QString, not auto: decode() returns a lazy object, and hasError() knows of bad
    // bytes only after the conversion has run.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw WireFormatError(QStringLiteral("invalid UTF-8 text"));
    return text;
}

std::optional<qint64> parseWholeInt(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // isDigit() also accepts digits of other scripts, hence the ASCII bound.
        if (!(c.isDigit() && c.unicode() < 128) &&
            !(i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'))))
            return std::nullopt;
    }
    // A lone "-" passes the loop and fails here, as does 9223372036854775808, one past the qint64
    // maximum.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace velmora::wire
