// The kinds of the dashboard's upload cards.
#pragma once

namespace velmora::standalone {

enum class DashUploadCardType { sign, send, verify };

}  // namespace velmora::standalone
