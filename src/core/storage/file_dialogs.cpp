// The installed file dialogs.
#include "core/storage/file_dialogs.h"

#include <QFile>
#include <QFileInfo>

#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "core/platform/file_system.h"
#include "core/utils/off_thread.h"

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
        // Built on the first request, so it does not depend on the order in which global objects
        // are initialised.
        static const Logger l(QStringLiteral("FileDialogs    "));
        return l;
    }
};

// Not owned: the installed object must outlive its use here, or be taken out with install(nullptr)
// before it is destroyed. The pointer has no lock.
FileDialogs* g_installed = nullptr;

// "*.pdf *.PDF": the suffixes a filter shows, so files named in either case are listed.
QString patterns(const QStringList& suffixes) {
    QStringList shown;
    for (const QString& suffix : suffixes) {
        // A suffix without letters is the same in both cases, so the contains test keeps "*.001"
        // from being listed twice.
        for (const QString& form : {suffix.toLower(), suffix.toUpper()})
            if (!shown.contains(QStringLiteral("*.") + form)) shown << QStringLiteral("*.") + form;
    }
    return shown.join(QLatin1Char(' '));
}

}  // namespace

SaveFileTypes SaveFileTypes::forName(const QString& suggestedName) {
    // Folders are cut off first, so a dot in a folder name is not taken for the start of a suffix.
    const QString name = QFileInfo(suggestedName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot, a leading dot only (".profile") or a trailing one: no type to offer.
    if (dot <= 0 || dot == name.size() - 1)
        return {
            {LocaleService::translate(QStringLiteral("modal.file.open.filter.all")) + QStringLiteral(" (*)")},
            QString()};
    // The suffix keeps the case of the suggested name, while the lower-cased copy only picks the
    // label. "Contract.PDF" gets the "pdf" label and the patterns "*.pdf *.PDF", and its default
    // suffix stays "PDF".
    const QString suffix = name.mid(dot + 1);
    const QString type = suffix.toLower();
    QString label;
    if (type == QLatin1String("pdf") || type == QLatin1String("p7m") || type == QLatin1String("p7e"))
        label = LocaleService::translate(QStringLiteral("modal.file.save.filter.") + type);
    else
        label = LocaleService::translateParams(QStringLiteral("modal.file.save.filter.other"),
                                               {suffix.toUpper()});
    return {{label + QStringLiteral(" (") + patterns({suffix}) + QLatin1Char(')')}, suffix};
}

QString imageNameFilter() {
    return LocaleService::translate(QStringLiteral("modal.file.open.filter.image")) + QStringLiteral(" (") +
           patterns({QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg")}) +
           QLatin1Char(')');
}

PickedFile PickedFile::read(const QString& path) {
    PickedFile file{path, QFileInfo(path).fileName(), std::nullopt, QString()};
    // The size limit is passed into the read itself, so it is enforced there and not by a separate
    // check beforehand.
    platform::RegularFileRead read = platform::readRegularFile(path, kMaxBytes);
    file.error = refusalOf(read);
    // The bytes are set only on success. An empty file therefore has bytes of length zero, while a
    // refused one has none and an error text.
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
            // Shifting right by 20 turns bytes into MB: 64 << 20 gives 64, so the message follows
            // the constant.
            return QStringLiteral("FILE.TOO.LARGE-larger than %1 MB").arg(kMaxBytes >> 20);
        case platform::ReadOutcome::failed:
            // Leaves the switch for the return below, the one message that carries the error text
            // of the read. With no default case, compilers can warn when a new outcome is not
            // handled.
            break;
    }
    return QStringLiteral("FILE.READ-") + read.error;
}

QCoro::Task<PickedFile> PickedFile::readOffThread(QString path) {
    // The path is captured by value, so the worker has its own copy and shares no string object
    // with the coroutine.
    auto reading = offThread([path] { return read(path); });
    PickedFile file = co_await std::move(reading);
    co_return file;
}

FileDialogs& FileDialogs::instance() {
    static NoFileDialogs none;
    // Looked up on every call, so a later install takes effect for the next caller; a reference
    // obtained earlier still names the old dialogs.
    return g_installed ? *g_installed : none;
}

void FileDialogs::install(FileDialogs* dialogs) {
    g_installed = dialogs;
}

}  // namespace velmora
