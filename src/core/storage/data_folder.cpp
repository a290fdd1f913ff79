// The program's folders in the user's home.
#include "core/storage/data_folder.h"

#include "core/platform/file_system.h"

namespace velmora {
namespace {

std::function<QString()>& source() {
    static std::function<QString()> installed;
    return installed;
}

}  // namespace

QString userHomeFolder() {
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    if (!home.isEmpty()) return home;
    const QString profile = QString::fromLocal8Bit(qgetenv("USERPROFILE"));
    if (!profile.isEmpty()) return profile;
    // Never the platform's own guess: without HOME it names the file-system root.
    return platform::accountHomeFolder();
}

QString dataFolderOfHome() {
    const QString home = userHomeFolder();
    return home.isEmpty() ? QString() : home + QStringLiteral("/.velmora");
}

QString dataFolder() {
    return source() ? source()() : QString();
}

void setDataFolderSource(std::function<QString()> source_) {
    source() = std::move(source_);
}

}  // namespace velmora
