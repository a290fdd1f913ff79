// Keeps what the appearance composer logs on the current thread while an object of this class lives there,
// instead of writing it. The logging is made for the application's thread: a composition run on a worker
// thread keeps its lines this way, and the caller writes them once back on its own thread.
#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "core/logging/logger.h"

namespace velmora {

class AppearanceLogCapture {
public:
    AppearanceLogCapture();
    ~AppearanceLogCapture();
    AppearanceLogCapture(const AppearanceLogCapture&) = delete;
    AppearanceLogCapture& operator=(const AppearanceLogCapture&) = delete;

    // The capture living on this thread, null when none.
    static AppearanceLogCapture* current();

    void writeTo(const Logger& logger) const {
        for (const auto& [level, text] : lines) logger.log(level, text);
    }

    std::vector<std::pair<Level, QString>> lines;

private:
    AppearanceLogCapture* _outer;
};

}  // namespace velmora
