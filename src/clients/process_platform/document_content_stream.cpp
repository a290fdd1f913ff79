// A document download's body, its Base64 text decoded as it arrives.
#include "clients/process_platform/document_content_stream.h"

#include <QUuid>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/utils/spare_buffer.h"

namespace velmora {

namespace {

const QByteArray kTextKey = QByteArrayLiteral("contentB64");

// The first room for the bytes of a text whose answer gives no length; it doubles as it fills.
constexpr qsizetype kFirstRoom = 64 * 1024;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

DocumentContentStream::DocumentContentStream()
    : _mark("velmora-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces)) {
    _decoder.keepRefusedText();
}

void DocumentContentStream::begin(qint64 declaredBytes) {
    _kept = QByteArray();
    _state = State::structure;
    _key.clear();
    _keyMayMatch = false;
    _lastStringMatched = false;
    _took = false;
    _declared = declaredBytes;
    _received = 0;
    _decoder = wire::Base64TextDecoder();
    _decoder.keepRefusedText();
    _content = QByteArray();
    _written = 0;
}

void DocumentContentStream::take(const char* data, qint64 size) {
    qint64 at = 0;
    while (at < size) {
        if (_state == State::text)
            takeText(data, size, at);
        else
            takeStructure(data, size, at);
    }
    _received += size;
}

void DocumentContentStream::takeStructure(const char* data, qint64 size, qint64& at) {
    while (at < size) {
        const char c = data[at];
        switch (_state) {
            case State::structure:
                ++at;
                _kept += c;
                if (c == '"') {
                    _state = State::string;
                    _key.clear();
                    _keyMayMatch = true;
                }
                break;
            case State::string: {
                // The string's plain run at once, then its end or escape.
                const qint64 from = at;
                while (at < size && data[at] != '"' && data[at] != '\\') ++at;
                _kept.append(data + from, at - from);
                if (_keyMayMatch) {
                    if (_key.size() + (at - from) <= kTextKey.size())
                        _key.append(data + from, at - from);
                    else
                        _keyMayMatch = false;
                }
                if (at == size) break;
                const char end = data[at++];
                _kept += end;
                if (end == '\\') {
                    // A key written with an escape is not taken for "contentB64".
                    _keyMayMatch = false;
                    _state = State::stringEscape;
                } else {
                    _lastStringMatched = _keyMayMatch && _key == kTextKey;
                    _state = State::afterString;
                }
                break;
            }
            case State::stringEscape:
                ++at;
                _kept += c;
                _state = State::string;
                break;
            case State::afterString:
                ++at;
                _kept += c;
                if (isBlank(c)) break;
                if (c == ':' && _lastStringMatched && !_took) {
                    _state = State::awaitText;
                } else if (c == '"') {
                    _state = State::string;
                    _key.clear();
                    _keyMayMatch = true;
                } else {
                    _state = State::structure;
                }
                break;
            case State::awaitText:
                ++at;
                if (c == '"') {
                    _kept += '"';
                    _kept += _mark;
                    _took = true;
                    // Room for the whole text's bytes at once when the answer's length tells it.
                    const qint64 left = _declared >= 0 ? _declared - (_received + at) : -1;
                    // In the memory a document before left, when there is some (SpareBuffer).
                    _content = SpareBuffer::take(left >= 0 ? wire::Base64TextDecoder::maxDecodedSize(left)
                                                           : kFirstRoom);
                    _state = State::text;
                    return;
                }
                _kept += c;
                if (!isBlank(c)) _state = State::structure;
                break;
            case State::text:
                return;
        }
    }
}

void DocumentContentStream::takeText(const char* data, qint64 size, qint64& at) {
    const qint64 available = size - at;
    char* out = nullptr;
    if (!_decoder.refused()) {
        const qsizetype needed = _written + wire::Base64TextDecoder::maxDecodedSize(available);
        if (needed > _content.size()) _content.resize(std::max(needed, _content.size() * 2));
        out = _content.data() + _written;
    }
    at += _decoder.feed(data + at, available, out, &_written);
    // A refused text's bytes are of no use: they are let go at once.
    if (_decoder.refused() && !_content.isNull()) {
        _content = QByteArray();
        _written = 0;
    }
    if (_decoder.ended()) {
        _kept += '"';
        ++at;
        _state = State::structure;
    }
}

std::optional<QByteArray> DocumentContentStream::takeContent() {
    if (!_took || !_decoder.ended() || !_decoder.accepted()) return std::nullopt;
    QByteArray bytes = std::move(_content);
    _content = QByteArray();
    bytes.truncate(_written);
    // Room left over (a text with many escapes is shorter than it was written) is given back.
    if (bytes.capacity() - bytes.size() > bytes.size() / 16) bytes.squeeze();
    return bytes;
}

bool DocumentContentStream::textIsJson() const {
    if (!_decoder.refused()) return true;
    const QByteArray text = '"' + _decoder.refusedText() + '"';
    return nlohmann::json::accept(text.constData(), text.constData() + text.size());
}

}  // namespace velmora
