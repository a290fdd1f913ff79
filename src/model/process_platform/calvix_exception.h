// The failure of the process platform client and of the process services that wrap its answers.
#pragma once

#include "core/utils/coded_exception.h"

namespace velmora {

class CalvixException : public CodedException {
public:
    using CodedException::CodedException;
    // Traces of the process services and of the platform's one-time-code and case operations mark it
    // "XQE"; the transport and the other operations name "ZQT" themselves.
    QString traceKind() const override { return QStringLiteral("XQE"); }
};

}  // namespace velmora
