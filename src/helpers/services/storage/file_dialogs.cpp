// The installed file dialogs.
#include "helpers/services/storage/file_dialogs.h"

#include <QFile>
#include <QFileInfo>

#include "helpers/utils/logger.h"
#include "helpers/utils/off_thread.h"
#include "platform/file_system.h"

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
    platform::RegularFileRead read = platform::readRegularFile(path, kMaxBytes);
    switch (read.outcome) {
        case platform::ReadOutcome::read:
            file.bytes = std::move(read.bytes);
            break;
        case platform::ReadOutcome::missing:
            file.error = QStringLiteral("FILE.MISSING-the file does not exist");
            break;
        case platform::ReadOutcome::notRegular:
            file.error = QStringLiteral("FILE.NOT.REGULAR-not a regular file");
            break;
        case platform::ReadOutcome::tooLarge:
            file.error = QStringLiteral("FILE.TOO.LARGE-larger than %1 MB").arg(kMaxBytes >> 20);
            break;
        case platform::ReadOutcome::failed:
            file.error = QStringLiteral("FILE.READ-") + read.error;
            break;
    }
    return file;
}

QCoro::Task<PickedFile> PickedFile::readOffThread(QString path) {
    auto reading = offThread([path] { return read(path); });
    PickedFile file = co_await std::move(reading);
    co_return file;
}

FileDialogs& FileDialogs::instance() {
    static NoFileDialogs none;
    return g_installed ? *g_installed : none;
}

void FileDialogs::install(FileDialogs* dialogs) {
    g_installed = dialogs;
}

}  // namespace velmora
