// The process window's say in its close (a holder of its WindowClose): nothing signed is lost by closing.
// A close asked while a completion run is under way is held: a notice over the window says the run is
// finishing, and the run goes on to its end without a local save. When the run has returned what it signed
// (or nothing signed is at stake) the window closes by itself, its temporary signed copies deleted. When
// signed documents have not reached the platform (their return failed), the window stays and asks what to
// do (RunCloseQuestion): try the return again (the close then waits for that run), keep a signed copy and
// close, close without returning them, or stay; a close asked after such a failure asks the same at once.
// After a bounded wait the window closes while the run goes on only when nothing signed is at stake yet,
// the run's state recorded in the log; the calls of a run that signed are bounded by their time-outs, and
// its outcome decides. A close pressed while a dialog of the window is open (the folder picker of the
// run's save, say) is not lost either: it waits for the dialog (and the run) and then happens. The notice
// names what the close waits for: the run, or the open dialog (by its title) once nothing is owed to the
// platform.
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <memory>

#include "process_screens/signing_page/run_close_question.h"
#include "viewkit/window/window_close.h"

class QLabel;
class QWidget;

namespace velmora {
class BlockedCloseWatcher;
class ClockTimer;
}  // namespace velmora

namespace velmora::process {

class RunCloseGuard : public QObject, private WindowClose::Holder {
    Q_OBJECT
public:
    static constexpr qint64 kWaitMs = 120'000;

    // Has a say in the close of `window` (the guard is its child).
    explicit RunCloseGuard(QWidget* window, qint64 waitMs = kWaitMs);
    ~RunCloseGuard() override;

    // A close is held: waiting for the run, or asking.
    bool closeHeld() const { return _held; }
    // The notice shown over the window while a close waits for the run.
    QWidget* notice() const { return _notice; }
    // The question shown over the window while signed documents have not reached the platform.
    RunCloseQuestion* question() const { return _question; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool mayClose() override;
    // Waits for the run's outcome, with the notice.
    void hold();
    // Asks what to do with the signed documents the platform has not received.
    void ask();
    void answered(RunCloseQuestion::Answer answer);
    QCoro::Task<> keepCopy();
    void check();
    // The window manager asked to close the window while a modal dialog blocks it.
    void closeBlocked();
    // The close goes on.
    void release();
    // The notice's text: what the held close waits for.
    void showWaitingFor();
    void placeNotice();

    QPointer<QWidget> _window;
    QPointer<WindowClose> _windowClose;
    QWidget* _notice = nullptr;
    QWidget* _card = nullptr;
    QLabel* _text = nullptr;
    RunCloseQuestion* _question = nullptr;
    // The notice's card stands at the window's top (a dialog over its middle).
    bool _atTop = false;
    std::unique_ptr<ClockTimer> _poll;
    std::unique_ptr<BlockedCloseWatcher> _blockedClose;
    // A close waits for a dialog of the window to end.
    bool _afterDialog = false;
    qint64 _waitMs;
    qint64 _heldSince = 0;
    bool _held = false;
    bool _asking = false;
    // The close is let go on: the guard says yes to it.
    bool _letGo = false;
    bool _expiryRecorded = false;
};

}  // namespace velmora::process
