// The open-with channel of the workspace: a file the user opens with the program reaches the current
// workspace controller, either from the host shell ("setFileName", then "setFileLoaded" on the finder
// channel) or through `openAsPath` (set at start and by a second instance), which one watcher per process
// checks every 500 ms and hands over as the same two calls. Each file joins the document stack and the
// controller is told with OnUploadNativeEvent. A path that cannot be taken (missing, not a regular file,
// too large, unreadable) is kept as the last refusal, with its code, and the controller is told with
// OnOpenRefusedEvent, so the workspace shows why.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <coroutine>
#include <memory>

#include "core/logging/logger.h"
#include "core/utils/clock.h"
#include "standalone/documents/workspace_seams.h"

namespace velmora::standalone {

class OmniBloc;

class MethodChannelOmniBloc : public OpenWithWatcher {
public:
    // The largest file taken over from outside (the same bound as a document in a remote answer).
    static constexpr qint64 kMaxOpenWithBytes = 64LL * 1024 * 1024;
    static constexpr std::chrono::milliseconds kWatchPeriod{500};

    static MethodChannelOmniBloc& instance();

    // The controller that receives the files from now on; installs the finder channel's handler and
    // keeps the watcher running (started only when none runs).
    void setBloc(const std::shared_ptr<OmniBloc>& bloc);
    // The channel's handler, also called by the watcher.
    QCoro::Task<> handleMethod(QString method, QVariant argument);
    // One pass of the watcher: the 500 ms wait, then `openAsPath` checked and handed over.
    QCoro::Task<> checkOpenAsPath();
    // The watcher ends (logout): its pause is cut short and the pass under way finishes at once, so no
    // loop is left waiting on the clock.
    void stop() override;
    bool isWatching() const { return _loops > 0; }
    // Watcher loops running (one at most).
    int watchers() const { return _loops; }

    QString fileName;
    QByteArray fileBytes;
    QString filePath;
    bool waiting = true;

    // A hand-over that was refused: the path, the code ("FILE.TOO.LARGE", "FILE.NOT.REGULAR",
    // "FILE.MISSING", "FILE.READ") and the reason.
    struct Refusal {
        QString path;
        QString code;
        QString reason;
    };
    // Refusals so far (the page tells each new one) and the last of them.
    int refusals = 0;
    Refusal lastRefusal;

    // Test seam: no controller, no handler, flags as at creation; a running loop is stopped.
    static void resetForTests();

private:
    struct PauseAwaiter;

    MethodChannelOmniBloc() = default;
    QCoro::Task<> onWaitAndCheckDocument();
    // Keeps the refusal ("<code>-<reason>") and tells the controller.
    void refuse(const QString& path, const QString& codedReason);
    // The 500 ms wait of a pass; stop() ends it early.
    QCoro::Task<> pause();
    void endPause();

    std::weak_ptr<OmniBloc> _omniBloc;
    int _loops = 0;
    // The timer of the pause under way and the pass waiting for it (none between pauses).
    ClockTimer* _pauseTimer = nullptr;
    std::coroutine_handle<> _paused;
    Logger _logger{loggerName15(QStringLiteral("OmniBlocMC"))};
};

}  // namespace velmora::standalone
