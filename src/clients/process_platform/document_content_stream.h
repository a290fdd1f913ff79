// A document download's body read as it arrives: the text of the first "contentB64" key's string is
// decoded into the document's bytes piece by piece (JSON's escapes and the Base64 in one pass), and only
// the rest of the answer is kept, with a mark no server can foresee in place of that text. The Base64 is
// never held, whole or in part: what the download holds is the document's bytes and the answer's other
// members. The answer is then read from what was kept (CalvixContentResponse::fromStream), which tells by
// the mark whether the text taken was the document's own.
#pragma once

#include <QByteArray>
#include <optional>

#include "clients/transport/http_answer_reader.h"
#include "model/wire/base64_text_decoder.h"

namespace velmora {

class DocumentContentStream final : public AnswerBodySink {
public:
    DocumentContentStream();

    void begin(qint64 declaredBytes) override;
    void take(const char* data, qint64 size) override;
    // The body with the text taken replaced by the mark (the body unchanged when none was taken).
    QByteArray heldBody() override { return _kept; }

    // Whether a text was taken (a string after a "contentB64" key).
    bool tookText() const { return _took; }
    // What stands in the kept body in place of the text taken.
    const QByteArray& mark() const { return _mark; }
    // Once the body is read: the bytes of the text taken; none when it is not strict Base64 (as
    // base64_text_decoder.h says) or did not end.
    std::optional<QByteArray> takeContent();
    // Whether the text taken is valid as the text of a JSON string (it is whenever it decoded; when it did
    // not, the part from where it was refused is checked).
    bool textIsJson() const;

private:
    enum class State { structure, string, stringEscape, afterString, awaitText, text };

    void takeStructure(const char* data, qint64 size, qint64& at);
    void takeText(const char* data, qint64 size, qint64& at);

    QByteArray _mark;
    QByteArray _kept;
    State _state = State::structure;
    // The string being read, while it may still be a key named "contentB64".
    QByteArray _key;
    bool _keyMayMatch = false;
    bool _lastStringMatched = false;
    bool _took = false;
    qint64 _declared = -1;
    qint64 _received = 0;
    wire::Base64TextDecoder _decoder;
    QByteArray _content;
    qsizetype _written = 0;
};

}  // namespace velmora
