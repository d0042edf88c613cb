#pragma once

#include <cstdint>

// The high-resolution counter: CLOCK_MONOTONIC, so it never runs backwards when the wall clock is set.
// One tick is one nanosecond.
uint64_t GetPerformanceTicks();
// A tick difference in nanoseconds (signed: differences may be negative).
int64_t TicksToNanoseconds(int64_t ticks);
