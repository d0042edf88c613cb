#pragma once

// Calls that other threads hand to the main thread: (function, argument) pairs, run in posting order when the
// main thread drains the queue once per frame and at shutdown.
namespace MainThreadCallQueue
{
using Function = void (*)(void* argument);

// Any thread.
void Post(Function function, void* argument);
// Main thread: takes the posted calls out under the lock and runs them outside it; calls posted meanwhile wait
// for the next drain.
void Process();
// Main thread, at shutdown: runs what is still posted, then drops the storage.
void Shutdown();
} // namespace MainThreadCallQueue
