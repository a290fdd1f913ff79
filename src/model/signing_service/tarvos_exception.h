// The failure of the remote signing service client, and of the steps around it that report in its
// codes (the settings binding at login).
#pragma once

#include "core/utils/coded_exception.h"

namespace velmora {

class TarvosException : public CodedException {
public:
    using CodedException::CodedException;
    QString traceKind() const override { return QStringLiteral("ZQT"); }
};

}  // namespace velmora
