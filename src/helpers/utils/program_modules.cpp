// Loading the modules beside the program.
#include "helpers/utils/program_modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>

namespace velmora {

namespace {

QString& moduleFolder() {
    static QString folder;
    return folder;
}

}  // namespace

QObject* loadProgramModule(const char* name, QString* error) {
    const QString folder = moduleFolder().isEmpty() ? QCoreApplication::applicationDirPath() : moduleFolder();
    QPluginLoader loader(QDir(folder).filePath(QString::fromLatin1(name)));
    QObject* instance = loader.instance();
    if (!instance) {
        if (error) *error = loader.errorString();
        return nullptr;
    }
    // A module loaded on a worker thread serves the whole program, which that thread may not outlive.
    if (QCoreApplication::instance()) instance->moveToThread(QCoreApplication::instance()->thread());
    return instance;
}

void setProgramModuleFolderForTests(const QString& folder) {
    moduleFolder() = folder;
}

}  // namespace velmora
