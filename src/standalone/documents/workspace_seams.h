// The calls the standalone document services and the login controller make into the workspace screens,
// as small interfaces the workspace installs: stopping the open-with watcher at logout, making the
// control that lies over the viewer for one field handle, sending an event to the workspace
// controller, and telling the workspace that the found signatures changed.
#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace velmora::standalone {

class PdfFieldHandle;
struct DashEvent;

class OpenWithWatcher {
public:
    virtual ~OpenWithWatcher() = default;
    // Stops every running watcher loop after its current pass.
    virtual void stop() = 0;
};

class FieldControlFactory {
public:
    virtual ~FieldControlFactory() = default;
    // The control drawn over the viewer for this field handle (the caller takes ownership).
    virtual QWidget* createSigningField(PdfFieldHandle& handle) = 0;
};

class WorkspaceSeams {
public:
    // The workspace installs its implementations (the caller keeps ownership; nullptr removes one).
    static void setOpenWithWatcher(OpenWithWatcher* watcher);
    static void setFieldControlFactory(FieldControlFactory* factory);
    // None until the workspace installed one.
    static OpenWithWatcher* openWithWatcher();
    static FieldControlFactory* fieldControlFactory();

    // Stops the open-with watcher when one is installed.
    static void stopOpenWith();

    // The workspace controller's event intake (none removes it); sendToWorkspace drops the event while
    // no workspace is there.
    static void setWorkspaceEvents(std::function<void(std::shared_ptr<const DashEvent>)> sink);
    static void sendToWorkspace(std::shared_ptr<const DashEvent> event);

    // What the workspace does when the signatures found in a document changed after its views were built
    // (an analysis ended, with the status answers of the signers): its lists look again. None removes it.
    static void setFoundSignaturesChanged(std::function<void()> hook);
    static void foundSignaturesChanged();
};

}  // namespace velmora::standalone
