// Reading the case and document answers.
#include "clients/process_platform/calvix_case_response.h"

#include <QUuid>

#include "clients/process_platform/document_content_stream.h"
#include "model/wire/base64_text_decoder.h"
#include "model/wire/wire_json.h"

namespace velmora {

using namespace calvix;

namespace {

const QByteArray kContentKey = QByteArrayLiteral("\"contentB64\"");

bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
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

// The JSON string text body[begin, end) (its closing quote at `end`) unescaped and decoded from Base64
// in one pass into the front of the same memory; none when it holds anything but Base64 characters (as
// its JSON value) or is not strict Base64.
std::optional<QByteArray> decodeInPlace(QByteArray body, qsizetype begin, qsizetype end) {
    char* data = body.data();
    wire::Base64TextDecoder decoder;
    qsizetype written = 0;
    decoder.feed(data + begin, end - begin, data, &written);
    if (!decoder.accepted()) return std::nullopt;
    body.truncate(written);
    body.squeeze();
    return body;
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

CalvixContentResponse CalvixContentResponse::fromStream(QByteArray heldBody, bool acceptNoData,
                                                        DocumentContentStream& stream) {
    if (!stream.tookText()) return fromBody(std::move(heldBody), acceptNoData);
    const Json rest = wire::parseObject(heldBody);
    heldBody = QByteArray();
    CalvixContentResponse r = fromJson(&rest);
    if (!r.success) return r;
    if (r.document.contentB64 == QLatin1String(stream.mark())) {
        r.document.contentB64.clear();
        r.content = stream.takeContent();
        return r;
    }
    // The text taken was not the document's own: the answer is read as the whole body reads, which
    // holds that text as a JSON string.
    if (!stream.textIsJson()) throw wire::WireFormatError(QStringLiteral("a text of the answer is not JSON"));
    r.content = decodeText(r.document.contentB64);
    r.document.contentB64.clear();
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
