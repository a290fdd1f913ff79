// A window's close button pressed while one of its modal dialogs is open (a file picker, say). Qt drops
// that request of the window manager: the window never hears of it, and the person's close is lost. This
// watcher hears it and hands it to `onClose`, which decides when the window closes (once the dialog is
// done, as a held close waits for a run). Heard on X11, where the window manager lets the press through;
// elsewhere the system itself keeps a window's buttons from working while its modal dialog is open.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace velmora {

class BlockedCloseWatcher : public QAbstractNativeEventFilter {
public:
    // Watches the close requests of `window` (a top-level widget) for as long as the watcher lives.
    BlockedCloseWatcher(QWidget* window, std::function<void()> onClose);
    ~BlockedCloseWatcher() override;
    BlockedCloseWatcher(const BlockedCloseWatcher&) = delete;
    BlockedCloseWatcher& operator=(const BlockedCloseWatcher&) = delete;

    // Whether a modal dialog blocks the window now.
    bool blocked() const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QPointer<QWidget> _window;
    std::function<void()> _onClose;
    // The window manager's message type and protocol, made known by the X server (0: not on X11).
    quint32 _protocols = 0;
    quint32 _deleteWindow = 0;
};

}  // namespace velmora
