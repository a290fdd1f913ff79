// File dialogs over QFileDialog.
#include "viewkit/window/qt_file_dialogs.h"

#include <QApplication>
#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>

#include "core/localization/locale_service.h"

namespace velmora {
namespace {

// The selected files of an accepted dialog, in the dialog's order; none when it was cancelled.
QCoro::Task<std::optional<QStringList>> runDialog(QFileDialog* dialog) {
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const QPointer<QFileDialog> guard(dialog);
    auto call = qCoro(dialog, &QDialog::finished);
    const int result = co_await std::move(call);
    std::optional<QStringList> chosen;
    if (guard && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles();
    if (guard) dialog->deleteLater();
    co_return chosen;
}

QCoro::Task<std::optional<QString>> runSingleDialog(QFileDialog* dialog) {
    auto call = runDialog(dialog);
    const std::optional<QStringList> chosen = co_await std::move(call);
    if (!chosen) co_return std::nullopt;
    co_return chosen->constFirst();
}

}  // namespace

QCoro::Task<std::optional<QString>> QtFileDialogs::saveFile(QString title, QString suggestedName,
                                                            QString startFolder) {
    auto* dialog = new QFileDialog(QApplication::activeWindow(), title, startFolder);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Files of the proposed file's type, and its suffix added to a name typed without one.
    const SaveFileTypes types = SaveFileTypes::forName(suggestedName);
    dialog->setNameFilters(types.nameFilters);
    dialog->setDefaultSuffix(types.defaultSuffix);
    dialog->selectFile(suggestedName);
    auto call = runSingleDialog(dialog);
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<QString>> QtFileDialogs::chooseFolder(QString title, QString startFolder) {
    auto* dialog = new QFileDialog(QApplication::activeWindow(), title, startFolder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    auto call = runSingleDialog(dialog);
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<QStringList>> QtFileDialogs::openFiles(QString title, QString startFolder) {
    auto* dialog = new QFileDialog(QApplication::activeWindow(), title, startFolder);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // Every file first: the program signs any file (in a .p7m envelope), and opens envelopes too; PDF
    // documents alone are one choice away.
    dialog->setNameFilters(
        {LocaleService::translate(QStringLiteral("modal.file.open.filter.all")) + QStringLiteral(" (*)"),
         LocaleService::translate(QStringLiteral("modal.file.open.filter.pdf")) +
             QStringLiteral(" (*.pdf *.PDF)")});
    auto call = runDialog(dialog);
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<QString>> QtFileDialogs::openImage(QString title) {
    auto* dialog = new QFileDialog(QApplication::activeWindow(), title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(imageNameFilter());
    auto call = runSingleDialog(dialog);
    co_return co_await std::move(call);
}

}  // namespace velmora
