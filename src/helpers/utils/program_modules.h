// The modules beside the program (shared libraries it loads when a feature is first used, so that
// start-up loads none of the large libraries they bring): where they are looked for.
#pragma once

#include <QObject>
#include <QString>

namespace velmora {

// `loader`'s interface from the module `name` (its file name without the suffix the loader adds), loaded
// on the first call from the program's own folder (or the one set for tests), never from the working
// folder or a search path: the module runs with the program's rights. Null when it cannot be loaded, with
// the reason in `error`.
QObject* loadProgramModule(const char* name, QString* error);

// Tests and benchmarks run from other folders than the program's.
void setProgramModuleFolderForTests(const QString& folder);

}  // namespace velmora
