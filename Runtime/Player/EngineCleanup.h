#pragma once

// The last step of the player: tears the engine down in a fixed order. Runs once; later calls do nothing.
// Order: the job system, classes' clean-up, the manager context's slots, the start-up table's destroy run (last
// entry first; only when the player's first set-up step ran), the log output list, the allocators' final
// maintenance (reports job-temporary leaks), and the main thread's memory tear-down, after which every request
// is served by the fallback heap.
void EngineFinalCleanup();
