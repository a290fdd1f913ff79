// The package information.
#include "core/utils/platform_information.h"

#include <QSysInfo>
#include <optional>
#include <stdexcept>

namespace velmora {
namespace {

// Holds the version and build number in one process-wide slot that init() fills from build-time
// macros. The version getters read it through required(), so init() has to run before them;
// systemName() does not depend on it.
struct PackageInfo {
    QString version;
    QString buildNumber;
};

std::optional<PackageInfo>& package() {
    static std::optional<PackageInfo> info;
    return info;
}

const PackageInfo& required() {
    // Fails loudly instead of letting a getter return a text with empty parts.
    if (!package()) throw std::logic_error("PlatformInformation read before init");
    return *package();
}

}  // namespace

void PlatformInformation::init() {
    package() = PackageInfo{QStringLiteral(VELMORA_VERSION), QStringLiteral(VELMORA_BUILD_NUMBER)};
}

QString PlatformInformation::getApplicationVersion() {
    const auto& info = required();
    return info.version + QStringLiteral(" (build ") + info.buildNumber + QLatin1Char(')');
}

QString PlatformInformation::getApplicationRevision() {
    const auto& info = required();
    return info.version + QLatin1Char('.') + info.buildNumber;
}

// The branch is picked at compile time; only other platforms ask Qt for the kernel type.
QString PlatformInformation::systemName() {
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#else
    return QSysInfo::kernelType();
#endif
}

}  // namespace velmora
