// The platform abstraction; its desktop implementation and `getInstance` are in not_web_platform.h.
#pragma once

#include <memory>

namespace velmora {

class CustomPlatform {
public:
    virtual ~CustomPlatform() = default;
};

}  // namespace velmora
