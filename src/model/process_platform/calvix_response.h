// Base of the process platform's answers: success flag, error code, sub-code and message.
#pragma once

#include <QString>
#include <optional>

#include "model/process_platform/calvix_json.h"

namespace velmora {

class CalvixResponse {
public:
    virtual ~CalvixResponse() = default;

    bool success = false;
    std::optional<QString> errorCode;
    std::optional<QString> errorSubCode;
    std::optional<QString> errorMessage;
    // The platform's answer was read, accepted or refused. False for a placeholder or a failed call (no
    // answer, a time-out, an answer that could not be read): whether the platform acted on the request
    // is then not known.
    bool answered = false;
    // The error status (500, 503...) the platform answered a failed call with; 0 when it answered in its
    // own words or gave no answer. Such an answer refused the request: the platform did not take it.
    int errorStatus = 0;

    // The placeholder answer of an operation: not successful, "A.RESPEMPTY" "Response is empty".
    static CalvixResponse empty();
    // A failed answer with the given code and message.
    static CalvixResponse error(const QString& code, const QString& message);
    // The base members of an answer; no map (nullptr) reads as a success. Throws
    // wire::WireFormatError for a value of the wrong JSON type.
    static CalvixResponse fromJson(const calvix::Json* map);

    // The class name: the platform's answers have no description of their own in traces.
    virtual QString describe() const { return QStringLiteral("CalvixResponse"); }

protected:
    void readBase(const calvix::Json* map);
    void setEmpty();
    void setError(const QString& code, const QString& message);
};

// "null" for an absent text, as trace lines write it.
inline QString orNull(const std::optional<QString>& value) {
    return value ? *value : QStringLiteral("null");
}

}  // namespace velmora
