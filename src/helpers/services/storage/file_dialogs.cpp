// The installed file dialogs.
#include "helpers/services/storage/file_dialogs.h"

#include "helpers/utils/logger.h"

namespace velmora {
namespace {

class NoFileDialogs final : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString, QString) override {
        logger().severe(QStringLiteral("FILE.DIALOG.NONE ") + title);
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> chooseFolder(QString title) override {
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

FileDialogs& FileDialogs::instance() {
    static NoFileDialogs none;
    return g_installed ? *g_installed : none;
}

void FileDialogs::install(FileDialogs* dialogs) {
    g_installed = dialogs;
}

}  // namespace velmora
