// The workspace's installed implementations.
#include "standalone/documents/workspace_seams.h"

namespace velmora::standalone {

namespace {
// Holds the four hooks through which services reach the workspace without depending on its
// classes: two plain pointers and two callbacks. Setters replace the previous entry, and calls
// made while a slot is empty do nothing.
OpenWithWatcher* g_openWithWatcher = nullptr;
FieldControlFactory* g_fieldControlFactory = nullptr;
std::function<void(std::shared_ptr<const DashEvent>)>& workspaceEvents() {
    static std::function<void(std::shared_ptr<const DashEvent>)> sink;
    return sink;
}
std::function<void()>& foundSignaturesHook() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

void WorkspaceSeams::setOpenWithWatcher(OpenWithWatcher* watcher) {
    // Only the pointer is stored, so the installer must pass nullptr before it destroys the
    // watcher.
    g_openWithWatcher = watcher;
}

void WorkspaceSeams::setFieldControlFactory(FieldControlFactory* factory) {
    g_fieldControlFactory = factory;
}

OpenWithWatcher* WorkspaceSeams::openWithWatcher() {
    return g_openWithWatcher;
}

// Returns null until a factory is installed, so callers must check the result.
FieldControlFactory* WorkspaceSeams::fieldControlFactory() {
    return g_fieldControlFactory;
}

void WorkspaceSeams::stopOpenWith() {
    if (g_openWithWatcher) g_openWithWatcher->stop();
}

void WorkspaceSeams::setWorkspaceEvents(std::function<void(std::shared_ptr<const DashEvent>)> sink) {
    workspaceEvents() = std::move(sink);
}

void WorkspaceSeams::sendToWorkspace(std::shared_ptr<const DashEvent> event) {
    // The check is needed because calling an empty std::function throws std::bad_function_call.
    if (workspaceEvents()) workspaceEvents()(std::move(event));
}

void WorkspaceSeams::setFoundSignaturesChanged(std::function<void()> hook) {
    foundSignaturesHook() = std::move(hook);
}

void WorkspaceSeams::foundSignaturesChanged() {
    if (foundSignaturesHook()) foundSignaturesHook()();
}

}  // namespace velmora::standalone
