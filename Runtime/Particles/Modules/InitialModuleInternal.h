#pragma once

// The default-gravity warning is given once per process; tests, which share one process, clear that mark.
void ResetDefaultGravityWarningForTests();
