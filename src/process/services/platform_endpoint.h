// The process platform's address and credentials that every call of the process services goes to.
#pragma once

#include "clients/process_platform/calvix_config.h"

namespace velmora::process {

inline CalvixClientConfig* platformEndpoint() {
    return &CalvixConfig::instance().calvixClientConfig();
}

}  // namespace velmora::process
