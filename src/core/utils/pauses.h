// The pauses of Clock::sleep that are waiting, and their early end as the program ends.
#pragma once

namespace velmora {

// Thrown where a task waits in a pause that ended early because the program is ending: the task ends
// there without acting, and its frame is freed. Not a std::exception, so a handler's catch of failures
// lets it pass; the guard of launched tasks ends the task quietly.
struct TaskCancelled {};

// Ends every pause still waiting with TaskCancelled. The application's quitting calls it, once the first
// pause under it began.
void cancelPauses();
// How many pauses are waiting.
int pausesWaiting();

}  // namespace velmora
