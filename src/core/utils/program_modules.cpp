// Loading the modules beside the program.
#include "core/utils/program_modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QPluginLoader>
#include <QThread>
#include <atomic>

#include "core/logging/logger.h"

namespace velmora {

namespace {

QString& moduleFolder() {
    static QString folder;
    return folder;
}

std::atomic<bool> modulesMissing{false};

}  // namespace

QObject* loadProgramModule(const char* name, QString* error) {
    // One module may serve several interfaces, asked for from different threads.
    static QMutex mutex;
    const QMutexLocker lock(&mutex);
    const QString folder = moduleFolder().isEmpty() ? QCoreApplication::applicationDirPath() : moduleFolder();
    QPluginLoader loader(QDir(folder).filePath(QString::fromLatin1(name)));
    QObject* instance = loader.instance();
    if (!instance) {
        if (error) *error = loader.errorString();
        return nullptr;
    }
    // A module loaded on a worker thread serves the whole program, which that thread may not outlive.
    if (QCoreApplication::instance() && instance->thread() == QThread::currentThread())
        instance->moveToThread(QCoreApplication::instance()->thread());
    return instance;
}

QObject* ProgramModule::object(QString* error) {
    if (modulesMissing) {
        if (error) *error = QStringLiteral("missing for the test");
        return nullptr;
    }
    const QMutexLocker lock(&_mutex);
    if (!_tried) {
        _tried = true;
        _instance = loadProgramModule(_name, &_failure);
        if (_instance)
            VLOG_FINE(_logger, _key + QStringLiteral(".LOADED"));
        else
            _logger.severe(_key + QStringLiteral(".NOT.LOADED: ") + _failure);
    }
    if (error) *error = _failure;
    return _instance.data();
}

void setProgramModuleFolderForTests(const QString& folder) {
    moduleFolder() = folder;
}

void setProgramModulesMissingForTests(bool missing) {
    modulesMissing = missing;
}

}  // namespace velmora
