// The installation's settings file.
#include "core/settings/installation_settings.h"

#include <QCoreApplication>
#include <QFile>

#include "core/logging/logger.h"
#include "core/settings/properties_reader.h"

namespace velmora {

// Loads the installation's secrets from a properties file into one shared object. filePath picks
// the file and load reads it, turning each outcome into a log line instead of an exception. The
// log lines name the path and, on failure, the error text.
InstallationSettings& InstallationSettings::instance() {
    static InstallationSettings settings;
    return settings;
}

void InstallationSettings::resetForTests() {
    instance() = InstallationSettings();
}

QString InstallationSettings::filePath() {
    // An unset variable and an empty one both read as empty here, so either leads to the file
    // beside the program.
    const QString named = QString::fromLocal8Bit(qgetenv("VELMORA_INSTALLATION_SETTINGS"));
    if (!named.isEmpty()) return named;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/installation.properties");
}

void InstallationSettings::load() {
    static const Logger logger(QStringLiteral("Installation   "));
    const QString path = filePath();
    QFile file(path);
    // Tested before opening so that a missing file, a legitimate state, is not logged as an error.
    if (!file.exists()) {
        logger.config(QStringLiteral("INSTALLATION.SETTINGS: none at ") + path);
        return;
    }
    try {
        // QFile::open reports failure by its return value; throwing sends it to the same handler
        // as a parse error.
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
        const Properties p = Properties::parse(QString::fromUtf8(file.readAll()));
        // The settings are assigned only after the parse has succeeded, so a broken file leaves
        // the previous values standing.
        logArchiveKey = p.value(QStringLiteral("log.archive.key"));
        logArchiveNonce = p.value(QStringLiteral("log.archive.nonce"));
        sealPassword = p.value(QStringLiteral("seal.password"));
        logger.config(QStringLiteral("INSTALLATION.SETTINGS: ") + path);
    } catch (const std::exception& e) {
        logger.severe(QStringLiteral("INSTALLATION.SETTINGS.ERROR ") + path + QLatin1Char(' ') +
                      QString::fromUtf8(e.what()));
    }
}

}  // namespace velmora
