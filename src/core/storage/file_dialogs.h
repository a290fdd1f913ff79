// The platform's file dialogs behind one small interface, so the flows that ask for a path run headless
// in tests. The program's entry installs the real dialogs; until then every dialog answers "cancelled".
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/platform/file_system.h"

namespace velmora {

// A file the user picked: its path, its file name and its bytes (none when it could not be read, with
// the reason in `error`).
struct PickedFile {
    // The largest document the program opens from a file.
    static constexpr qint64 kMaxBytes = qint64(64) << 20;

    QString path;
    QString name;
    std::optional<QByteArray> bytes;
    QString error;

    // Reads the file at `path`. Only a regular file of at most kMaxBytes is read; anything else leaves
    // `bytes` empty and says why in `error`, which begins with a code: "FILE.MISSING", "FILE.NOT.REGULAR"
    // (a folder, a FIFO, a device, a link to one), "FILE.TOO.LARGE" or "FILE.READ".
    static PickedFile read(const QString& path);
    // The same, read on a worker thread: the window keeps responding while a large file is read.
    static QCoro::Task<PickedFile> readOffThread(QString path);
    // Why a read of at most kMaxBytes was refused, as `error` says it ("<code>-<reason>"); "" for a file
    // that was read.
    static QString refusalOf(const platform::RegularFileRead& read);
};

// What a save dialog offers for a proposed file name: one name filter for the name's type (its
// translated label and its suffix in both cases, "PDF documents (*.pdf *.PDF)") and that suffix, added
// to a name typed without one. A name without a suffix: every file, and nothing added.
struct SaveFileTypes {
    QStringList nameFilters;
    QString defaultSuffix;

    static SaveFileTypes forName(const QString& suggestedName);
};

// The image chooser's name filter: the translated label and the PNG and JPEG suffixes.
QString imageNameFilter();

class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    // The chosen path of a save-file dialog proposing `suggestedName` in `startFolder`, offering the types
    // of SaveFileTypes::forName; none when cancelled.
    virtual QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName,
                                                         QString startFolder) = 0;
    // The chosen folder, the dialog opening in `startFolder` ("": the dialog's own choice); none when
    // cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseFolder(QString title,
                                                             QString startFolder = QString()) = 0;
    // The paths of the files chosen in an open-file dialog that allows several, in the dialog's order,
    // opening in `startFolder` ("": the dialog's own choice); none when cancelled.
    virtual QCoro::Task<std::optional<QStringList>> openFiles(QString title,
                                                              QString startFolder = QString()) = 0;
    // The path of one image (PNG or JPEG, imageNameFilter()) chosen in an open-file dialog; none when
    // cancelled.
    virtual QCoro::Task<std::optional<QString>> openImage(QString title) = 0;

    static FileDialogs& instance();
    // Installs the dialogs the program uses (nullptr: back to answering "cancelled"). The caller keeps
    // ownership.
    static void install(FileDialogs* dialogs);
};

}  // namespace velmora
