// The pauses of Clock::sleep that are waiting, and their early end as the program ends.
#pragma once

#include <functional>
#include <list>
#include <optional>

namespace velmora {

// Thrown where a task waits in a pause that ended early because the program is ending: the task ends
// there without acting, and its frame is freed. Not a std::exception, so a handler's catch of failures
// lets it pass; the guard of launched tasks ends the task quietly.
struct TaskCancelled {};

// A wait of our own code other than a pause (a remote call's answer) that the program's end cuts short
// as well: while this object lives, cancelPauses() calls `end` once, which resumes the waiting task so that
// it throws TaskCancelled. Pauses register themselves the same way.
class EndedWithPauses {
public:
    explicit EndedWithPauses(std::function<void()> end);
    ~EndedWithPauses();
    EndedWithPauses(const EndedWithPauses&) = delete;
    EndedWithPauses& operator=(const EndedWithPauses&) = delete;

private:
    friend void cancelPauses();
    void leave();

    const unsigned long long _serial;
    std::function<void()> _end;
    std::optional<std::list<EndedWithPauses*>::iterator> _entry;
};

// Ends every pause still waiting with TaskCancelled. The application's quitting calls it, once the first
// pause under it began.
void cancelPauses();
// How many waits, pauses included, the program's end would cut short now.
int pausesWaiting();

}  // namespace velmora
