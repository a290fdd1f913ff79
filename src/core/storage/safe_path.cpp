// Plain file names from outside names.
#include "core/storage/safe_path.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace velmora {

QString plainFileName(const QString& outsideName) {
    QString name = outsideName;
    const int cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0) name = name.mid(cut + 1);
    // A drive prefix such as "C:" and the characters Windows refuses in names.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    name.remove(drive);
    QString clean;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("<>:\"|?*").contains(c)) continue;
        clean += c;
    }
    // Windows drops trailing dots and blanks, which would let "..." or ". ." stand for a parent folder.
    while (clean.endsWith(QLatin1Char('.')) || clean.endsWith(QLatin1Char(' '))) clean.chop(1);
    if (clean.trimmed().isEmpty()) return {};
    return clean;
}

QString pathInFolder(const QString& folder, const QString& outsideName) {
    const QString name = plainFileName(outsideName);
    if (name.isEmpty())
        throw UnsafePathException(QStringLiteral("PATH.UNSAFE"), QStringLiteral("No usable file name"));
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + name);
    if (QFileInfo(path).absolutePath() != root)
        throw UnsafePathException(QStringLiteral("PATH.UNSAFE"),
                                  QStringLiteral("The file would leave its folder"));
    return path;
}

}  // namespace velmora
