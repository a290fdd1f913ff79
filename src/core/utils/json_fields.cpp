// Member-by-member reading of JSON objects.
#include "core/utils/json_fields.h"

#include <limits>

namespace velmora::json {

namespace {

// Turns members of a parsed JSON object into typed values, checking the stored type before each
// conversion. The optional readers look members up through member(), which folds absent and null
// into nullptr, while the required ones search themselves and so tell the two apart. Mismatches go
// to a ReadErrors, by default one shared instance that throws JsonTypeError. The nesting scan
// stands apart from this: it works on raw text, before any value exists.
QString typeName(const OrderedJson& value) {
    return QString::fromUtf8(value.type_name());
}

// Serves the readers that take no ReadErrors. Being [[noreturn]], it lets them use the value right
// after their check.
[[noreturn]] void wrongType(const char* key, const char* expected, const OrderedJson& value) {
    defaultErrors().ReadErrors::wrongType(key, expected, value);
}

}  // namespace

// One pass that tracks only strings and brackets and leaves validity to the parser. Stray closers
// can push the depth below zero, but the parser rejects such a text anyway.
bool nestsTooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;  // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The depth counts brackets open at once, not their total: "[[],[]]" reaches 2. With a
            // limit of 64, the 65th open bracket ends the scan.
            if (++depth > kMaxNesting) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

void ReadErrors::wrongType(const char* key, const char* expected, const OrderedJson& found) const {
    throw JsonTypeError(QStringLiteral("\"%1\": expected %2, found %3")
                            .arg(QString::fromUtf8(key), QString::fromUtf8(expected), typeName(found)));
}

// The qualified call stays with the base version, so a subclass that overrides only wrongType
// still gets a JsonTypeError here.
void ReadErrors::outOfRange(const char* key, const OrderedJson& found) const {
    ReadErrors::wrongType(key, "integer", found);
}

const ReadErrors& defaultErrors() {
    static const ReadErrors errors;
    return errors;
}

// The pointer refers into `object`, so it holds only while that value lives and the member is not
// removed or moved.
const OrderedJson* member(const OrderedJson& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

void requireObject(const OrderedJson& value, const char* what) {
    if (!value.is_object()) wrongType(what, "object", value);
}

QString stringValue(const OrderedJson& value, const char* what, const ReadErrors& errors) {
    if (!value.is_string()) errors.wrongType(what, "text", value);
    return QString::fromStdString(value.get_ref<const std::string&>());
}

std::optional<QString> optString(const OrderedJson& object, const char* key, const ReadErrors& errors) {
    const OrderedJson* value = member(object, key);
    if (!value) return std::nullopt;
    return stringValue(*value, key, errors);
}

std::optional<bool> optBool(const OrderedJson& object, const char* key, const ReadErrors& errors) {
    const OrderedJson* value = member(object, key);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) errors.wrongType(key, "boolean", *value);
    return value->get<bool>();
}

std::optional<qint64> optInt64(const OrderedJson& object, const char* key, const ReadErrors& errors) {
    const OrderedJson* value = member(object, key);
    if (!value) return std::nullopt;
    // The parser stores non-negative integers as unsigned, so the upper limit is checked before
    // the cast: 9223372036854775808 would otherwise turn negative.
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            errors.outOfRange(key, *value);
        return static_cast<qint64>(n);
    }
    // Negative integers pass here. Fractions fail, and so does an integer too large even for 64
    // unsigned bits, which the parser stores as a floating-point number.
    if (!value->is_number_integer()) errors.wrongType(key, "integer", *value);
    return value->get<qint64>();
}

const OrderedJson* optObject(const OrderedJson& object, const char* key, const ReadErrors& errors) {
    const OrderedJson* value = member(object, key);
    if (value && !value->is_object()) errors.wrongType(key, "object", *value);
    return value;
}

const OrderedJson* optArray(const OrderedJson& object, const char* key, const ReadErrors& errors) {
    const OrderedJson* value = member(object, key);
    if (value && !value->is_array()) errors.wrongType(key, "array", *value);
    return value;
}

std::optional<int> optInt(const OrderedJson& object, const char* key) {
    const OrderedJson* value = member(object, key);
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return static_cast<int>(n);
    } else if (value->is_number_integer()) {
        const auto n = value->get<std::int64_t>();
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            return static_cast<int>(n);
    }
    // Reached by non-integers and also by integers that missed the range checks above, such as
    // 2147483648, so both get the same error.
    wrongType(key, "integer", *value);
}

// Uses find() rather than member(), so that a null member is reported as a wrong type and only an
// absent one as missing.
QString requireString(const OrderedJson& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end())
        throw JsonTypeError(QStringLiteral("\"%1\": missing").arg(QString::fromUtf8(key)));
    return stringValue(*it, key);
}

bool requireBool(const OrderedJson& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end())
        throw JsonTypeError(QStringLiteral("\"%1\": missing").arg(QString::fromUtf8(key)));
    if (!it->is_boolean()) wrongType(key, "boolean", *it);
    return it->get<bool>();
}

// Both branches are spelled out as OrderedJson because the conditional needs one common type.
OrderedJson toJson(const std::optional<QString>& value) {
    return value ? OrderedJson(value->toStdString()) : OrderedJson(nullptr);
}
OrderedJson toJson(const std::optional<bool>& value) {
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}
OrderedJson toJson(const std::optional<int>& value) {
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

}  // namespace velmora::json
