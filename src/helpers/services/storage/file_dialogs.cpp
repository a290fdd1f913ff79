// The installed file dialogs.
#include "helpers/services/storage/file_dialogs.h"

#include <QFile>
#include <QFileInfo>

#include "helpers/utils/logger.h"

namespace velmora {
namespace {

class NoFileDialogs final : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString, QString) override {
        logger().severe(QStringLiteral("FILE.DIALOG.NONE ") + title);
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> chooseFolder(QString title, QString) override {
        logger().severe(QStringLiteral("FILE.DIALOG.NONE ") + title);
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QStringList>> openFiles(QString title, QString) override {
        logger().severe(QStringLiteral("FILE.DIALOG.NONE ") + title);
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> openImage(QString title) override {
        logger().severe(QStringLiteral("FILE.DIALOG.NONE ") + title);
        co_return std::nullopt;
    }

private:
    static const Logger& logger() {
        static const Logger l(QStringLiteral("FileDialogs    "));
        return l;
    }
};

FileDialogs* g_installed = nullptr;

}  // namespace

PickedFile PickedFile::read(const QString& path) {
    PickedFile file{path, QFileInfo(path).fileName(), std::nullopt, QString()};
    QFile source(path);
    if (source.open(QIODevice::ReadOnly)) file.bytes = source.readAll();
    if (!file.bytes || source.error() != QFileDevice::NoError) {
        file.bytes.reset();
        file.error = source.errorString();
    }
    return file;
}

FileDialogs& FileDialogs::instance() {
    static NoFileDialogs none;
    return g_installed ? *g_installed : none;
}

void FileDialogs::install(FileDialogs* dialogs) {
    g_installed = dialogs;
}

}  // namespace velmora
