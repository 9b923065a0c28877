#pragma once

#include <chrono>
#include <functional>
#include <sys/types.h>

// What ends with the program: the children it runs and its threads of their own. Once the
// program has begun to end, every child's process group is killed and none starts, so the
// threads that wait for them return; the end waits for those threads, for a while, before the
// program's static objects go.
namespace Platform::ProgramEnd {

// Kills the children's groups; from now on a child noted is killed at once.
void begin();
// Whether every thread of its own has returned, waiting at most `bound` for it.
bool waitForThreads(std::chrono::milliseconds bound);
// Ends the program with `status` without its static objects' destructors, which threads still
// running would race; what is buffered is written first.
[[noreturn]] void endNow(int status);

// Starts `body` on a thread of its own, counted until everything it holds is gone.
void startThread(std::move_only_function<void()> body);

// A child's process group from its start until just before it is reaped, so that the id
// killed is never someone else's. False when the program has begun to end: the group was
// killed.
bool noteChild(pid_t group);
void forgetChild(pid_t group);

}  // namespace Platform::ProgramEnd
