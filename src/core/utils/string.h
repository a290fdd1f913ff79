// Text extensions.
#pragma once

#include <QString>

namespace velmora::StringUtil {

// The text parsed as a floating-point number (blanks around it ignored); 0 when it cannot be parsed.
inline double toDouble(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

}  // namespace velmora::StringUtil
