// Applies a controller's newest state to a view once per event-loop turn. On stateChanged() the
// applier marks itself dirty and queues one call; that call runs the view's apply function when the
// controller's state number differs from the one applied last. Views never compare time stamps.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "core/bloc/bloc.h"

namespace velmora {

class StateApplier : public QObject {
    Q_OBJECT
public:
    // `apply` reads the controller's state() itself. The applier is a child of `owner` (the view),
    // so it stops with it.
    StateApplier(BlocBase* bloc, std::function<void()> apply, QObject* owner);

    // Applies now when the state number changed since the last application (for a first build).
    void applyNow();
    // Forgets the applied number so the next turn applies the current state again (after a rebuild).
    void invalidate();
    quint64 appliedSequence() const { return _applied; }
    bool hasApplied() const { return _hasApplied; }

private:
    void schedule();
    void run();

    QPointer<BlocBase> _bloc;
    std::function<void()> _apply;
    quint64 _applied = 0;
    bool _hasApplied = false;
    bool _queued = false;
};

}  // namespace velmora
