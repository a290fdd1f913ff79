/*
 * Turns a burst of state changes into one queued call to the view: the first change posts run(),
 * later ones find it queued, and applyNow() skips a state number already applied.
 */
#include "core/bloc/state_applier.h"

#include <QMetaObject>

namespace velmora {

StateApplier::StateApplier(BlocBase* bloc, std::function<void()> apply, QObject* owner)
    : QObject(owner), _bloc(bloc), _apply(std::move(apply)) {
    if (_bloc) connect(_bloc, &BlocBase::stateChanged, this, &StateApplier::schedule);
}

void StateApplier::schedule() {
    if (_queued) return;
    _queued = true;
    QMetaObject::invokeMethod(this, &StateApplier::run, Qt::QueuedConnection);
}

void StateApplier::run() {
    // Cleared first, so a state emitted while the view applies this one queues another turn.
    _queued = false;
    applyNow();
}

void StateApplier::applyNow() {
    if (!_bloc || !_apply) return;
    const quint64 sequence = _bloc->stateSequence();
    if (_hasApplied && sequence == _applied) return;
    // Recorded before the call, so a nested applyNow() returns at once unless a newer state came.
    _applied = sequence;
    _hasApplied = true;
    _apply();
}

void StateApplier::invalidate() {
    _hasApplied = false;
}

}  // namespace velmora
