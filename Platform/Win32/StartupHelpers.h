#pragma once

// Start-up steps of the player's platform layer.

// Opting in to DPI awareness: the window system here scales nothing behind the player's back.
void EnableDPIAwareness();
// With the command-line option "dbgbreak", stops in the debugger (SIGTRAP). Without an attached debugger
// nothing happens, since the signal would end the process.
void BreakIntoDebuggerIfRequested();
// Shift, Ctrl or Alt held now (SDL's keyboard state while its video runs; false without it).
bool AreModifierKeysHeld();
