// Keeps the process window open while a completion run is under way. A close asked meanwhile is held:
// a notice over the window says the run is finishing, the run goes on to its end without a local save,
// and the window closes by itself once the run has ended (its temporary signed copies deleted). After a
// bounded wait the window closes anyway, the run's state recorded in the log, unless documents were put
// to the platform and the case's put has not answered yet: the run's own failure path (its calls are
// bounded by their time-outs) settles the case first. A close pressed while a dialog of the window is
// open (the folder picker of the run's save, say) is not lost either: it waits for the dialog (and the
// run) and then happens. The notice names what the close waits for: the delivery of the documents and
// the case while the run delivers them, the open dialog (by its title) once the case is settled.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class QLabel;
class QWidget;

namespace velmora {
class BlockedCloseWatcher;
class ClockTimer;
}  // namespace velmora

namespace velmora::process {

class RunCloseGuard : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kWaitMs = 120'000;

    // Watches the close requests of `window` (the guard is its child).
    explicit RunCloseGuard(QWidget* window, qint64 waitMs = kWaitMs);
    ~RunCloseGuard() override;

    // A close is held until the run ends.
    bool closeHeld() const { return _held; }
    // The notice shown over the window while a close is held.
    QWidget* notice() const { return _notice; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hold();
    void check();
    // The window manager asked to close the window while a modal dialog blocks it.
    void closeBlocked();
    void release();
    // The notice's text: what the held close waits for.
    void showWaitingFor();
    void placeNotice();

    QPointer<QWidget> _window;
    QWidget* _notice = nullptr;
    QWidget* _card = nullptr;
    QLabel* _text = nullptr;
    // The notice's card stands at the window's top (a dialog over its middle).
    bool _atTop = false;
    std::unique_ptr<ClockTimer> _poll;
    std::unique_ptr<BlockedCloseWatcher> _blockedClose;
    // A close waits for a dialog of the window to end.
    bool _afterDialog = false;
    qint64 _waitMs;
    qint64 _heldSince = 0;
    bool _held = false;
    bool _releasing = false;
    bool _expiryRecorded = false;
};

}  // namespace velmora::process
