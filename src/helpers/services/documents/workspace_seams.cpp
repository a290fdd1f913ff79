// The workspace's installed implementations.
#include "helpers/services/documents/workspace_seams.h"

namespace velmora::standalone {

namespace {
// Keeps the two implementations the workspace installs, so that other code can reach them without
// knowing the screens. Both pointers start as null and the getters return them unchecked, so
// callers must test for null; stopOpenWith does that itself.
OpenWithWatcher* g_openWithWatcher = nullptr;
FieldControlFactory* g_fieldControlFactory = nullptr;
}  // namespace

// The pointer is not owned: pass nullptr before destroying the watcher, or stopOpenWith would call
// a dead object.
void WorkspaceSeams::setOpenWithWatcher(OpenWithWatcher* watcher) {
    g_openWithWatcher = watcher;
}

void WorkspaceSeams::setFieldControlFactory(FieldControlFactory* factory) {
    g_fieldControlFactory = factory;
}

OpenWithWatcher* WorkspaceSeams::openWithWatcher() {
    return g_openWithWatcher;
}

FieldControlFactory* WorkspaceSeams::fieldControlFactory() {
    return g_fieldControlFactory;
}

void WorkspaceSeams::stopOpenWith() {
    if (g_openWithWatcher) g_openWithWatcher->stop();
}

}  // namespace velmora::standalone
