// The logout notifier singleton.
#include "core/app/logout_service.h"

namespace velmora {

LogoutService& LogoutService::instance() {
    static LogoutService* service = new LogoutService;  // kept until the program ends
    return *service;
}

}  // namespace velmora
