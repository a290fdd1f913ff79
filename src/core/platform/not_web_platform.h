// The desktop implementation of the platform abstraction; it has no state and no operations of its own.
#pragma once

#include "core/platform/custom_platform.h"

namespace velmora {

class NotWebPlatform : public CustomPlatform {};

// A new desktop platform object.
inline std::unique_ptr<CustomPlatform> getInstance() {
    return std::make_unique<NotWebPlatform>();
}

}  // namespace velmora
