// The answer of the case request.
#pragma once

#include "v3/calvix/calvix_case.h"
#include "v3/calvix/calvix_response.h"

namespace velmora {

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

    static CalvixContentResponse empty();
    static CalvixContentResponse error(const QString& code, const QString& message);
    static CalvixContentResponse fromJson(const calvix::Json* map);
    QString describe() const override { return QStringLiteral("CalvixContentResponse"); }
};

}  // namespace velmora
