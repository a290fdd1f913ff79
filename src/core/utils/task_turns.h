// Tasks that take turns: one at a time, in the order they asked. A task awaits take() and holds the turn
// as long as it keeps the Turn it was given; the next in line goes on once it lets go (from the event
// loop, never inside the call that ends the turn). A task still waiting for its turn as the program ends
// ends there (TaskCancelled, like a pause).
#pragma once

#include <QCoroTask>
#include <coroutine>
#include <deque>
#include <memory>
#include <utility>

namespace velmora {

class TaskTurns {
    struct Waiter;
    struct State;

public:
    TaskTurns() : _state(std::make_shared<State>()) {}

    // A turn held: its end (destruction, or assignment over it) lets the next in line go on.
    class Turn {
    public:
        Turn() = default;
        Turn(Turn&& other) noexcept : _state(std::move(other._state)) {}
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn() { end(); }

    private:
        friend class TaskTurns;
        explicit Turn(std::shared_ptr<State> state) : _state(std::move(state)) {}
        void end();
        std::shared_ptr<State> _state;
    };

    // The turn, once every turn held or asked for before has ended.
    QCoro::Task<Turn> take();
    // A turn is held now.
    bool busy() const { return _state->held; }
    // How many wait for their turn.
    int waiting() const;

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        bool granted = false;
        bool cancelled = false;
        void wake() {
            if (auto resumed = std::exchange(handle, {})) resumed.resume();
        }
    };
    struct State {
        bool held = false;
        std::deque<std::shared_ptr<Waiter>> line;
    };
    // Trivial, as g++ 12 wants an awaiter.
    struct Awaiter {
        Waiter* waiter;
        bool await_ready() const noexcept { return waiter->granted || waiter->cancelled; }
        void await_suspend(std::coroutine_handle<> handle) const noexcept { waiter->handle = handle; }
        void await_resume() const noexcept {}
    };
    // The turn held ended: it goes to the first in line that still waits, else nobody holds it.
    static void passOn(const std::shared_ptr<State>& state);

    std::shared_ptr<State> _state;
};

}  // namespace velmora
