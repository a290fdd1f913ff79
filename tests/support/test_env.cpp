// Test environment helpers.
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace velmora::test {

TempHome::TempHome() : _oldHome(qgetenv("HOME")), _oldProfile(qgetenv("USERPROFILE")) {
    qputenv("HOME", _dir.path().toUtf8());
    qunsetenv("USERPROFILE");
}

TempHome::~TempHome() {
    qputenv("HOME", _oldHome);
    if (_oldProfile.isEmpty())
        qunsetenv("USERPROFILE");
    else
        qputenv("USERPROFILE", _oldProfile);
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
    return ((p >> 12) & 7) << 6 | ((p >> 4) & 7) << 3 | (p & 7);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

}  // namespace velmora::test
