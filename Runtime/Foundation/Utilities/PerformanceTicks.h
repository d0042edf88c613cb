#pragma once

#include <cstdint>

// The high-resolution counter: CLOCK_MONOTONIC, so it never jumps with the wall clock.
uint64_t GetPerformanceTicks();
// A tick difference in nanoseconds; the counter's frequency is read once, on the first call.
int64_t TicksToNanoseconds(int64_t ticks);
