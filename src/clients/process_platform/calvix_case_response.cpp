// Reading the case and document answers.
#include "clients/process_platform/calvix_case_response.h"

#include <QUuid>

#include "model/wire/wire_json.h"

namespace velmora {

using namespace calvix;

namespace {

const QByteArray kContentKey = QByteArrayLiteral("\"contentB64\"");

bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isBase64Character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

// Where the text of a string value of "contentB64" lies in a JSON text: [begin, end) between its quotes,
// escapes included. The first key of that name followed by a string; none when there is none.
std::optional<std::pair<qsizetype, qsizetype>> contentSpan(const QByteArray& body) {
    const char* data = body.constData();
    const qsizetype n = body.size();
    for (qsizetype at = body.indexOf(kContentKey); at >= 0; at = body.indexOf(kContentKey, at + 1)) {
        qsizetype i = at + kContentKey.size();
        while (i < n && isJsonSpace(data[i])) ++i;
        if (i >= n || data[i] != ':') continue;
        ++i;
        while (i < n && isJsonSpace(data[i])) ++i;
        if (i >= n || data[i] != '"') continue;
        const qsizetype begin = ++i;
        while (i < n && data[i] != '"') i += data[i] == '\\' ? 2 : 1;
        if (i >= n) return std::nullopt;
        return std::make_pair(begin, i);
    }
    return std::nullopt;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The JSON string text body[begin, end) unescaped to its front and decoded from Base64 in the same
// memory; none when the string holds anything but Base64 characters (as its JSON value).
std::optional<QByteArray> decodeInPlace(QByteArray body, qsizetype begin, qsizetype end) {
    char* data = body.data();
    qsizetype out = 0;
    for (qsizetype i = begin; i < end; ++i) {
        char c = data[i];
        if (c == '\\') {
            // Only "\/" and "\u00xx" can stand for a Base64 character.
            if (i + 1 >= end) return std::nullopt;
            const char escaped = data[++i];
            if (escaped == '/') {
                c = '/';
            } else if (escaped == 'u' && i + 4 < end) {
                int value = 0;
                for (int k = 1; k <= 4; ++k) {
                    const int digit = hexValue(data[i + k]);
                    if (digit < 0) return std::nullopt;
                    value = value * 16 + digit;
                }
                if (value >= 0x80) return std::nullopt;
                c = char(value);
                i += 4;
            } else {
                return std::nullopt;
            }
        }
        if (!isBase64Character(c)) return std::nullopt;
        data[out++] = c;
    }
    body.truncate(out);
    auto decoded = QByteArray::fromBase64Encoding(std::move(body), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    QByteArray bytes = std::move(decoded.decoded);
    bytes.squeeze();
    return bytes;
}

std::optional<QByteArray> decodeText(const QString& text) {
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return std::move(decoded.decoded);
}

}  // namespace

CalvixCaseResponse CalvixCaseResponse::empty() {
    CalvixCaseResponse r;
    r.setEmpty();
    return r;
}

CalvixCaseResponse CalvixCaseResponse::error(const QString& code, const QString& message) {
    CalvixCaseResponse r;
    r.setError(code, message);
    return r;
}

CalvixCaseResponse CalvixCaseResponse::fromJson(const Json* map) {
    CalvixCaseResponse r;
    r.readBase(map);
    if (!r.success || !map) return r;
    readText(*map, "processB64", r.processB64);
    if (!r.processB64.isEmpty()) {
        r.process = CalvixCase::fromJson(decodeBase64JsonObject(r.processB64));
        return r;
    }
    if (const Json* process = wire::optObject(*map, "process")) r.process = CalvixCase::fromJson(*process);
    return r;
}

CalvixContentResponse CalvixContentResponse::empty() {
    CalvixContentResponse r;
    r.setEmpty();
    return r;
}

CalvixContentResponse CalvixContentResponse::error(const QString& code, const QString& message) {
    CalvixContentResponse r;
    r.setError(code, message);
    return r;
}

CalvixContentResponse CalvixContentResponse::fromJson(const Json* map) {
    CalvixContentResponse r;
    r.readBase(map);
    if (!r.success || !map) return r;
    if (const Json* document = wire::optObject(*map, "document"))
        r.document = CalvixDocument::fromJson(*document);
    return r;
}

CalvixContentResponse CalvixContentResponse::fromBody(QByteArray body, bool acceptNoData) {
    if (body.trimmed().isEmpty()) {
        if (!acceptNoData) throw wire::WireFormatError(QStringLiteral("the answer has no data"));
        CalvixContentResponse r = fromJson(nullptr);
        if (r.success) r.content = QByteArray();
        return r;
    }
    if (const auto span = contentSpan(body)) {
        // The answer without its text: a mark no server can foresee stands in its place, so the reading
        // tells whether the text taken was the document's own.
        const QByteArray mark = "velmora-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        const Json rest = wire::parseObject(body.left(span->first) + mark + body.mid(span->second));
        CalvixContentResponse r = fromJson(&rest);
        if (!r.success) return r;
        if (r.document.contentB64 == QLatin1String(mark)) {
            r.document.contentB64.clear();
            r.content = decodeInPlace(std::move(body), span->first, span->second);
            return r;
        }
    }
    const Json whole = wire::parseObject(body);
    body = QByteArray();
    CalvixContentResponse r = fromJson(&whole);
    if (r.success) {
        r.content = decodeText(r.document.contentB64);
        r.document.contentB64.clear();
    }
    return r;
}

}  // namespace velmora
