#pragma once

// Calls that other threads hand to the main thread: (function, argument) pairs, run in posting order when the
// main thread drains the main-thread work queue, once per frame and at shutdown. They travel as work items of
// that one queue.
namespace MainThreadCallQueue
{
using Function = void (*)(void* argument);

// Any thread. False when the call could not be queued (no function, or out of memory): it will not run.
bool Post(Function function, void* argument);
// Main thread: runs the posted calls until none is left, calls posted meanwhile included.
void Process();
// Main thread, at shutdown: runs what is still posted. The queue itself goes with the start-up table's destroy run.
void Shutdown();
} // namespace MainThreadCallQueue
