// The answer of the case request.
#pragma once

#include <QByteArray>
#include <optional>

#include "model/process_platform/calvix_case.h"
#include "model/process_platform/calvix_response.h"

namespace velmora {

class DocumentContentStream;

class CalvixCaseResponse : public CalvixResponse {
public:
    // The loaded case, or the placeholder case (no owner, no recipients, no documents).
    CalvixCase process;
    QString processB64;

    static CalvixCaseResponse empty();
    static CalvixCaseResponse error(const QString& code, const QString& message);
    // "processB64" (strict Base64 of UTF-8 JSON of an object) wins over "process". Throws for a wrong
    // type, bad Base64, bad UTF-8 or JSON that is not an object.
    static CalvixCaseResponse fromJson(const calvix::Json* map);
    QString describe() const override { return QStringLiteral("CalvixCaseResponse"); }
};

// The answer of the document download.
class CalvixContentResponse : public CalvixResponse {
public:
    CalvixDocument document;
    // The document's bytes, decoded from its "contentB64" by fromBody (whose `document.contentB64` then
    // stays empty: the text is not kept); none when that text is not strict Base64.
    std::optional<QByteArray> content;

    static CalvixContentResponse empty();
    static CalvixContentResponse error(const QString& code, const QString& message);
    static CalvixContentResponse fromJson(const calvix::Json* map);
    // The answer read from its whole body, with `content` decoded: the Base64 text is decoded where it
    // lies in the body (no second copy of it is made, and the body's memory becomes the bytes'), the rest
    // of the answer read as fromJson reads it. An answer whose text cannot be taken that way (not a
    // string of "document", a key given twice) is read whole by fromJson and its text decoded after.
    // Without data the answer is fromJson(nullptr) when `acceptNoData`, else a WireFormatError; any
    // fault of fromJson is raised as it raises it.
    static CalvixContentResponse fromBody(QByteArray body, bool acceptNoData);
    // The answer read from what `stream` kept of its body (`heldBody`, the text it took replaced by its
    // mark), with `content` the bytes it decoded as the body arrived. Reads as fromBody reads the whole
    // body: when the text taken was not the document's own, the document's text is decoded after; a
    // stream that took no text leaves the answer to fromBody.
    static CalvixContentResponse fromStream(QByteArray heldBody, bool acceptNoData,
                                            DocumentContentStream& stream);
    QString describe() const override { return QStringLiteral("CalvixContentResponse"); }
};

}  // namespace velmora
