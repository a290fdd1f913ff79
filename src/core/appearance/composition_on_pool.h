// A composition of the signature appearance on a thread of the application's pool, so the thread of the
// window goes on meanwhile: one composition draws text and encodes a PNG, tens of milliseconds, and a
// preset editor or a case binding asks for several in a row.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <utility>
#include <vector>

#include "core/appearance/appearance_composer.h"
#include "core/logging/logger.h"

namespace velmora {

// What a composition on the pool hands back: the PNG, the parts (with the name drawn, when it was), its
// steps and the lines it would have logged, which the caller writes on its own thread (writeLog).
struct PoolComposition {
    QByteArray png;
    AppearanceParts parts;
    AppearanceSteps steps;
    std::vector<std::pair<Level, QString>> log;

    void writeLog(const Logger& logger) const {
        for (const auto& [level, text] : log) logger.log(level, text);
    }
};

// AppearanceComposer::compose(parts, arrangement, now, logger) run on the pool, `now` read from the clock
// here, on the caller's thread: the pool's thread reads nothing of the caller's (the clock of a test lives
// on its thread, and may be gone before the composition ends). Nothing is logged there: the lines `logger`
// would receive come back in the result.
QCoro::Task<PoolComposition> composeOnPool(AppearanceParts parts, AppearanceArrangement arrangement,
                                           const Logger& logger);

}  // namespace velmora
