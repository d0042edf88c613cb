#pragma once

#include <cstdint>

// Each engine thread gets a stack of its own for signal handlers (the crash handler runs there even when the
// thread's stack is what overflowed) and records where its own stack ends, which the crash report reads.

// Gives the calling thread an alternate signal stack, unless it has one, and records its stack's bounds.
void SetupThreadSignalStack();
// Removes and frees the stack SetupThreadSignalStack gave the calling thread.
void CleanupThreadSignalStack();
// The highest address of the calling thread's stack as recorded by SetupThreadSignalStack, or 0. Safe in a
// signal handler.
uintptr_t GetThreadStackBase();
