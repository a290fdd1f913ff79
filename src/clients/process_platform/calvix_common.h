// The fields that end the platform's request bodies: protocol version, application revision and
// interface generation.
#pragma once

#include "model/process_platform/calvix_json.h"

namespace velmora::calvix {

// Appends "version", "revision" and "experience", in this order.
void appendCommonFields(Json& body);

}  // namespace velmora::calvix
