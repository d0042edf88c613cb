#pragma once

#include <cstdint>

using ThreadID = uint32_t;

// The platform identifier of the calling thread.
ThreadID GetCurrentThreadID();

// The identifier that RecordMainThread stored (0 before it ran) and the test every main-thread check makes.
ThreadID GetMainThreadID();
bool IsMainThread();

// First set-up step of the player: on its first call only, stores the calling thread as the main thread
// and gives it its memory set-up (ThreadMemoryInitialize); later calls do nothing.
void RecordMainThread();
