#pragma once

// The last step of the player: tears the engine down in a fixed order. Runs once; later calls do nothing.
// Order: classes' clean-up, the start-up table's destroy run (last entry first), the log output list, the
// allocators' final maintenance (reports job-temporary leaks), and the main thread's memory tear-down, after
// which every request is served by the fallback heap.
void EngineFinalCleanup();
