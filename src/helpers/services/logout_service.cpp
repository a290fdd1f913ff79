// The logout notifier singleton.
#include "helpers/services/logout_service.h"

namespace velmora {

LogoutService& LogoutService::instance() {
    static LogoutService* service = new LogoutService;  // kept until the program ends
    return *service;
}

}  // namespace velmora
