// The platform's file dialogs behind one small interface, so the flows that ask for a path run headless
// in tests. The program's entry installs the real dialogs; until then every dialog answers "cancelled".
#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace velmora {

class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    // The chosen path of a save-file dialog proposing `suggestedName` in `startFolder`; none when cancelled.
    virtual QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName,
                                                         QString startFolder) = 0;
    // The chosen folder; none when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseFolder(QString title) = 0;

    static FileDialogs& instance();
    // Installs the dialogs the program uses (nullptr: back to answering "cancelled"). The caller keeps
    // ownership.
    static void install(FileDialogs* dialogs);
};

}  // namespace velmora
