// The two calls the standalone document services and the login controller make into the workspace
// screens, as small interfaces the workspace installs: stopping the open-with watcher at logout, and
// making the control that lies over the viewer for one field handle.
#pragma once

class QWidget;

namespace velmora::standalone {

class PdfFieldHandle;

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
};

}  // namespace velmora::standalone
