// Settings of this installation that must not live in the program text: read once at start from a
// ".properties" file, the one the environment variable VELMORA_INSTALLATION_SETTINGS names, else
// "installation.properties" beside the program. Their values never reach a log line.
//   log.archive.key    the 32-character key of the exported log archive (support holds the same)
//   log.archive.nonce  the 16-character nonce of the exported log archive
//   seal.password      the session password of the seal account that signs for providers other than
//                      QES (anyone holding the installation holds it)
#pragma once

#include <QString>

namespace velmora {

class InstallationSettings {
public:
    static InstallationSettings& instance();

    // The settings file's path.
    static QString filePath();
    // Reads the file. A missing file leaves every setting unset (logged at CONFIG); a file that cannot be
    // read or parsed is logged at SEVERE. Never raises.
    void load();

    // Test seam: every setting unset.
    static void resetForTests();

    QString logArchiveKey;
    QString logArchiveNonce;
    QString sealPassword;
};

}  // namespace velmora
