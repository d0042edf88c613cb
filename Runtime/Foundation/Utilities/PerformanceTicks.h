#pragma once

#include <cstdint>

// The high-resolution counter: CLOCK_MONOTONIC, so it never runs backwards when the wall clock is set.
uint64_t GetPerformanceTicks();
uint64_t TicksToNanoseconds(uint64_t ticks);
