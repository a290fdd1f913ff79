// Writing signed documents.
#include "helpers/services/storage/signed_files.h"

#include <QFile>
#include <QSaveFile>
#include <stdexcept>

#include "helpers/utils/utils.h"

namespace velmora::signed_files {
namespace {

constexpr int kMaxCandidates = 10000;

// Creates the file only when none is there. Answers false when one is.
bool writeIfAbsent(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (QFile::exists(path)) return false;
        throw std::runtime_error((path + QStringLiteral(": ") + file.errorString()).toStdString());
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString error = file.errorString();
        file.close();
        file.remove();
        throw std::runtime_error((path + QStringLiteral(": ") + error).toStdString());
    }
    return true;
}

}  // namespace

QString sameFolderDetail(const QStringList& folders) {
    for (const QString& folder : folders)
        if (folder != folders.constFirst()) return QStringLiteral("|NOT.SAME");
    return QStringLiteral("|SAME:") + (folders.isEmpty() ? QString() : folders.constFirst());
}

void writeReplacing(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error((path + QStringLiteral(": ") + file.errorString()).toStdString());
}

QString writeUnderFreeName(const QString& path, const QByteArray& bytes) {
    if (writeIfAbsent(path, bytes)) return path;
    const int cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString folder = path.left(cut + 1);
    const QString fileName = path.mid(cut + 1);
    const QString extension = Utils::getExtension(fileName);
    const QString stem =
        extension.isEmpty() ? fileName : fileName.left(fileName.size() - extension.size() - 1);
    const QString suffix = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    for (int i = 1; i < kMaxCandidates; ++i) {
        const QString candidate = folder + stem + QLatin1Char('-') + QString::number(i) + suffix;
        if (writeIfAbsent(candidate, bytes)) return candidate;
    }
    throw std::runtime_error((QStringLiteral("No free name for ") + path).toStdString());
}

}  // namespace velmora::signed_files
