// The process interface's local store: its temporary folder ("tmp" of the Documents folder) and the
// stored user values restored into the process signing singleton. It shares the key-value store that
// the standalone twin opened.
#pragma once

#include <QString>

#include "helpers/utils/logger.h"

namespace velmora::process {

class StoreService {
public:
    static StoreService& instance();

    // Fixes the temporary folder and creates it with its parents. Failures are printed on the console.
    void init();
    // Restores the stored user id, language, e-mail and tutorial choice into the signing singleton.
    // Never fails: failures are logged at SEVERE.
    void initStorage();

    QString sandboxTemporaries() const { return _pathTmp; }
    // The path of a file of that name in the temporary folder (nothing is created).
    QString sandboxFileTemporary(const QString& name) const { return _pathTmp + QLatin1Char('/') + name; }

    // Test seam: back to the state before init().
    static void resetForTests();

private:
    const Logger& logger() const { return _logger; }

    QString _pathTmp;
    Logger _logger{QStringLiteral("StoreService         ")};
};

}  // namespace velmora::process
