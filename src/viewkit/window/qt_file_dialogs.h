// The file dialogs of the window system, modal to the active window and awaited without blocking the
// event loop.
#pragma once

#include "core/storage/file_dialogs.h"

namespace velmora {

class QtFileDialogs final : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName,
                                                 QString startFolder) override;
    QCoro::Task<std::optional<QString>> chooseFolder(QString title, QString startFolder = QString()) override;
    QCoro::Task<std::optional<QStringList>> openFiles(QString title,
                                                      QString startFolder = QString()) override;
    QCoro::Task<std::optional<QString>> openImage(QString title) override;
};

}  // namespace velmora
