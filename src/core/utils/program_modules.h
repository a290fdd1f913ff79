// The modules beside the program (shared libraries it loads when a feature is first used, so that
// start-up loads none of the large libraries they bring): where they are looked for.
#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

namespace velmora {

// `loader`'s interface from the module `name` (its file name without the suffix the loader adds), loaded
// on the first call from the program's own folder (or the one set for tests), never from the working
// folder or a search path: the module runs with the program's rights. Null when it cannot be loaded, with
// the reason in `error`.
QObject* loadProgramModule(const char* name, QString* error);

class Logger;

// One module loaded once, on the first call of object() from any thread, with the outcome logged as
// "<key>.LOADED" (fine) or "<key>.NOT.LOADED: <reason>" (severe). Later calls give the same object, or null
// with the same reason; null too once Qt has deleted the modules' objects as the program ends, after which
// the module is not called again.
class ProgramModule {
public:
    ProgramModule(const char* name, const Logger& logger, const char* key)
        : _name(name), _logger(logger), _key(QString::fromLatin1(key)) {}
    QObject* object(QString* error = nullptr);

private:
    const char* _name;
    const Logger& _logger;
    QString _key;
    QMutex _mutex;
    QPointer<QObject> _instance;
    bool _tried = false;
    QString _failure;
};

// Tests and benchmarks run from other folders than the program's.
void setProgramModuleFolderForTests(const QString& folder);
// Tests: while `missing` is true, every module reads as one that cannot be loaded (no object, a reason),
// whether or not it was loaded before.
void setProgramModulesMissingForTests(bool missing);

}  // namespace velmora
