// The process platform's base address: chosen from a tenant name among the environment values.
#pragma once

#include <QString>

namespace velmora {

// Process-wide base address of the process platform. Set by the process start-up controller and by
// the standalone organisation sign-in (only with a non-blank envHost); CalvixConfig reads it once,
// when it is created.
extern QString calvixHost;

class ClientEnvironment {
public:
    // The platform base address for a tenant name, compared without regard to case: "default" and
    // "calvix", "wextor", "sharepoint", "test" and the configured customer tenant id; "" for any
    // other name.
    static QString envHost(const QString& name);
};

}  // namespace velmora
