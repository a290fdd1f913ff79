#include "core/appearance/composition_on_pool.h"

#include "core/appearance/appearance_log_capture.h"
#include "core/utils/clock.h"
#include "core/utils/off_thread.h"

namespace velmora {

QCoro::Task<PoolComposition> composeOnPool(AppearanceParts parts, AppearanceArrangement arrangement,
                                           const Logger& logger) {
    // The task is named before it is awaited: a temporary awaited in place is destroyed twice by g++ 12.
    auto composing =
        offThread([parts = std::move(parts), arrangement, now = Clock::instance().now(), logger]() mutable {
            PoolComposition composed;
            {
                AppearanceLogCapture capture;
                composed.png = AppearanceComposer::compose(parts, arrangement, now, logger, &composed.steps);
                composed.log = std::move(capture.lines);
            }
            composed.parts = std::move(parts);
            return composed;
        });
    PoolComposition composed = co_await std::move(composing);
    co_return composed;
}

}  // namespace velmora
