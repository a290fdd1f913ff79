// Process-wide values.
#include "core/app/globals.h"

namespace velmora {

QString experience = QStringLiteral("v2");
QString openAsPath;
std::optional<WebViewEnvironment> webViewEnvironment;

}  // namespace velmora
