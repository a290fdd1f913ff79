// The failure of the process platform client and of the process services that wrap its answers.
#pragma once

#include <utility>

#include "core/utils/coded_exception.h"

namespace velmora {

class CalvixException : public CodedException {
public:
    using CodedException::CodedException;
    // A failed call the platform answered with an error status (500, 503...): `httpStatus` is that status.
    CalvixException(QString code, QString message, int httpStatus)
        : CodedException(std::move(code), std::move(message)), _httpStatus(httpStatus) {}
    // The error status the platform answered with; 0 when it gave none (no answer came, or the failure
    // was not an error status).
    int httpStatus() const { return _httpStatus; }
    // Traces of the process services and of the platform's one-time-code and case operations mark it
    // "XQE"; the transport and the other operations name "ZQT" themselves.
    QString traceKind() const override { return QStringLiteral("XQE"); }

private:
    int _httpStatus = 0;
};

}  // namespace velmora
