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

// Not owned: an installed object must outlive its use through `instance`.
FileDialogs* g_installed = nullptr;

}  // namespace

PickedFile PickedFile::read(const QString& path) {
    PickedFile file{path, QFileInfo(path).fileName(), std::nullopt, QString()};
    platform::RegularFileRead read = platform::readRegularFile(path, kMaxBytes);
    file.error = refusalOf(read);
    // Bytes are set only after a successful read; otherwise they stay without a value and `error`
    // says why.
    if (read.outcome == platform::ReadOutcome::read) file.bytes = std::move(read.bytes);
    return file;
}

QString PickedFile::refusalOf(const platform::RegularFileRead& read) {
    switch (read.outcome) {
        case platform::ReadOutcome::read:
            return QString();
        case platform::ReadOutcome::missing:
            return QStringLiteral("FILE.MISSING-the file does not exist");
        case platform::ReadOutcome::notRegular:
            return QStringLiteral("FILE.NOT.REGULAR-not a regular file");
        case platform::ReadOutcome::tooLarge:
            // Shifting by 20 turns bytes into units of 1048576, rounded down.
            return QStringLiteral("FILE.TOO.LARGE-larger than %1 MB").arg(kMaxBytes >> 20);
        case platform::ReadOutcome::failed:
            // Leaves the switch for the general message, which carries the platform's own error
            // text.
            break;
    }
    return QStringLiteral("FILE.READ-") + read.error;
}

QCoro::Task<PickedFile> PickedFile::readOffThread(QString path) {
    // The lambda holds its own copy of the path, so the work does not depend on this coroutine's
    // frame.
    auto reading = offThread([path] { return read(path); });
    PickedFile file = co_await std::move(reading);
    co_return file;
}

FileDialogs& FileDialogs::instance() {
    static NoFileDialogs none;
    return g_installed ? *g_installed : none;
}

// Installing null brings the logging fallback back.
void FileDialogs::install(FileDialogs* dialogs) {
    g_installed = dialogs;
}

}  // namespace velmora
