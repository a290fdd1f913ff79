// Reading brand assets from the override folder or the compiled resource.
#include "core/brand/assets.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QResource>

namespace velmora {
namespace {

const QString kPrefix = QStringLiteral("brand/assets/");

// The part of an asset path below "brand/assets/", or "" when the path is not an asset path or tries to
// leave the assets folder.
QString relativeAssetPath(const QString& path) {
    if (!path.startsWith(kPrefix)) return {};
    const QString relative = QDir::cleanPath(path.mid(kPrefix.size()));
    if (relative.isEmpty() || relative == QLatin1String(".") || relative.startsWith(QLatin1String("../")) ||
        relative == QLatin1String("..") || QDir::isAbsolutePath(relative))
        return {};
    return relative;
}

QByteArray readWhole(const QString& file, const QString& path) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw AssetException(QStringLiteral("ASSET.UNREADABLE"),
                             path + QStringLiteral(": ") + f.errorString());
    return f.readAll();
}

}  // namespace

QString assetOverrideFolder() {
    return QString::fromLocal8Bit(qgetenv("VELMORA_ASSETS_DIR"));
}

QByteArray readAsset(const QString& path) {
    const QString relative = relativeAssetPath(path);
    if (relative.isEmpty()) throw AssetException(QStringLiteral("ASSET.MISSING"), path);
    const QString folder = assetOverrideFolder();
    if (!folder.isEmpty()) {
        const QString file = folder + QLatin1Char('/') + relative;
        if (QFileInfo(file).isFile()) return readWhole(file, path);
    }
    const QString resource = QStringLiteral(":/") + kPrefix + relative;
    if (!QFileInfo(resource).isFile()) throw AssetException(QStringLiteral("ASSET.MISSING"), path);
    // An uncompressed resource (the fonts) is handed out as its own bytes, which live as long as the
    // program: no copy on the heap.
    const QResource stored(resource);
    if (stored.compressionAlgorithm() == QResource::NoCompression && stored.data() != nullptr)
        return QByteArray::fromRawData(reinterpret_cast<const char*>(stored.data()),
                                       qsizetype(stored.size()));
    return readWhole(resource, path);
}

QStringList assetOverrides() {
    QStringList paths;
    const QString folder = assetOverrideFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return paths;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) paths << kPrefix + root.relativeFilePath(it.next());
    paths.sort();
    return paths;
}

}  // namespace velmora
