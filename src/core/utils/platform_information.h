// The application's version and build number, from the build (the CMake project version and the
// VELMORA_BUILD_NUMBER cache variable).
#pragma once

#include <QString>

namespace velmora {

class PlatformInformation {
public:
    // Reads the package information; called once at start.
    static void init();
    // "<version> (build <n>)". Reading before init() is a programming error (std::logic_error).
    static QString getApplicationVersion();
    // "<version>.<n>".
    static QString getApplicationRevision();
    // The running system's name as the start-up line shows it ("Windows" on Windows).
    static QString systemName();
};

}  // namespace velmora
