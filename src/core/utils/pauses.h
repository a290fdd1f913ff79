// The pauses of Clock::sleep that are waiting, and their early end as the program ends or as the owner a
// task waits for goes.
#pragma once

#include <functional>
#include <list>
#include <optional>

#include "core/bloc/launch.h"

namespace velmora {

// Thrown where a task waits in a pause that ended early because the program is ending, or because the
// owner it waits for went: the task ends there without acting, and its frame is freed. Not a
// std::exception, so a handler's catch of failures lets it pass (a handler that catches everything
// throws it on); the guard of launched tasks ends the task quietly.
struct TaskCancelled {};

// A wait of our own code other than a pause (a remote call's answer) that the program's end cuts short
// as well: while this object lives, cancelPauses() calls `end` once, which resumes the waiting task so that
// it throws TaskCancelled. Pauses register themselves the same way. A wait for `owner` is also ended so
// once the owner's scope is cancelled (reset or gone), at the event loop's next turn.
class EndedWithPauses {
public:
    explicit EndedWithPauses(std::function<void()> end, TaskToken owner = {});
    ~EndedWithPauses();
    EndedWithPauses(const EndedWithPauses&) = delete;
    EndedWithPauses& operator=(const EndedWithPauses&) = delete;

private:
    friend void endWaits(bool onlyOfGoneOwners);
    void leave();

    const unsigned long long _serial;
    std::function<void()> _end;
    const TaskToken _owner;
    std::optional<std::list<EndedWithPauses*>::iterator> _entry;
};

// Ends every pause still waiting with TaskCancelled. The application's quitting calls it, once the first
// pause under it began.
void cancelPauses();
// Ends, at the event loop's next turn, the waits of owners whose scope was cancelled by then. Called by
// TaskScope::cancel(); not at once, since an owner cancels its scope while it is being reset or destroyed,
// and the tasks it wakes unwind their frames.
void endWaitsOfGoneOwnersSoon();
// How many waits, pauses included, the program's end would cut short now.
int pausesWaiting();

}  // namespace velmora
