#pragma once

// The immediate-mode GUI module: its start publishes the module interface (through which behaviours with OnGUI
// join the GUI), fills the GUI's two player-loop hooks and makes the manager and the display states.

void InitializeIMGUIModule();
void CleanupIMGUIModule();
void RegisterIMGUIBindings();
// The controls, style state and size calls; part of the bindings above.
void RegisterGUIStyleBindings();
