// Turning names that come from outside (document names from a remote platform, file names proposed by
// other systems) into plain file names, and keeping paths built from them inside their folder.
#pragma once

#include <QString>

#include "core/utils/coded_exception.h"

namespace velmora {

class UnsafePathException : public CodedException {
public:
    using CodedException::CodedException;
};

// The last segment of the name (split at "/" and "\"), without a drive prefix, control characters or
// characters that no file name may hold, and never "." or ".."; "" when nothing usable is left.
QString plainFileName(const QString& outsideName);

// folder + "/" + plainFileName(name), checked to resolve inside the folder. Raises
// UnsafePathException "PATH.UNSAFE" when no usable name is left or the path would leave the folder.
QString pathInFolder(const QString& folder, const QString& outsideName);

}  // namespace velmora
