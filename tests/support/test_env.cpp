// Test environment helpers.
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace velmora::test {

// Saves each variable before clearing it, then sets HOME alone to the temporary folder; the
// destructor puts the old values back. The environment is the whole process's, so nested objects
// must end in reverse order of their making.
TempHome::TempHome() {
    for (const char* name :
         {"HOME", "USERPROFILE", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        // Unset is kept apart from set but empty, so the destructor can restore either.
        _before.emplace_back(name,
                             qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qunsetenv(name);
    }
    qputenv("HOME", _dir.path().toUtf8());
}

TempHome::~TempHome() {
    for (const auto& [name, value] : _before) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
}

QString testOutputDir(const QString& name) {
    const QString path = QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/") + name;
    QDir().mkpath(path);
    return path;
}

QString fixturePath(const QString& relative) {
    return QStringLiteral(VELMORA_TEST_FIXTURES "/") + relative;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

int unixPermissions(const QString& path) {
    const int p = static_cast<int>(QFile::permissions(path));
    // Qt gives each class a hex digit: owner at bit 12, group at 4, other at 0; the user digit at
    // 8 is skipped. 0x6040 gives 0640.
    return ((p >> 12) & 7) << 6 | ((p >> 4) & 7) << 3 | (p & 7);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // Opening a file for writing does not create missing parent folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

}  // namespace velmora::test
