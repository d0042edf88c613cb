#pragma once

// The player's first set-up step: records the calling thread as the main thread (which gives it its memory
// set-up) and runs the start-up create callbacks. Runs once; later calls do nothing.
void PlayerFirstSetup();

// Whether the first set-up step has run: the final clean-up undoes the start-up table only then.
bool HasPlayerFirstSetupRun();
