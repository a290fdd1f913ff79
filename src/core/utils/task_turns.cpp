// Turns taken by tasks, one at a time.
#include "core/utils/task_turns.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>

#include "core/utils/pauses.h"

namespace velmora {

TaskTurns::Turn& TaskTurns::Turn::operator=(Turn&& other) noexcept {
    if (this != &other) {
        end();
        _state = std::move(other._state);
    }
    return *this;
}

void TaskTurns::Turn::end() {
    if (const std::shared_ptr<State> state = std::exchange(_state, nullptr)) passOn(state);
}

void TaskTurns::passOn(const std::shared_ptr<State>& state) {
    while (!state->line.empty()) {
        const std::shared_ptr<Waiter> next = state->line.front();
        state->line.pop_front();
        if (next->cancelled) continue;
        // The turn is its own from now on; it goes on from the event loop.
        next->granted = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [next] { next->wake(); }, Qt::QueuedConnection);
        return;
    }
    state->held = false;
}

QCoro::Task<TaskTurns::Turn> TaskTurns::take() {
    const std::shared_ptr<State> state = _state;
    if (!state->held) {
        state->held = true;
        co_return Turn(state);
    }
    const auto waiter = std::make_shared<Waiter>();
    state->line.push_back(waiter);
    {
        // The program's end wakes it as it wakes the pauses.
        const EndedWithPauses ending([w = waiter.get()] {
            w->cancelled = true;
            w->wake();
        });
        const Awaiter granted{waiter.get()};
        co_await granted;
    }
    if (waiter->cancelled) {
        // A turn given to it meanwhile goes to the next in line; one not given yet is no longer waited for.
        if (waiter->granted)
            passOn(state);
        else
            std::erase(state->line, waiter);
        throw TaskCancelled{};
    }
    co_return Turn(state);
}

int TaskTurns::waiting() const {
    return int(std::count_if(_state->line.begin(), _state->line.end(),
                             [](const std::shared_ptr<Waiter>& waiter) { return !waiter->cancelled; }));
}

}  // namespace velmora
