#pragma once

// The immediate-mode GUI module: its start publishes the module interface (through which behaviours with OnGUI
// join the GUI), fills the GUI's two player-loop hooks and makes the manager and the display states.

void InitializeIMGUIModule();
void CleanupIMGUIModule();
// The GUI's internal calls in family order: Event, GUI, GUILayoutUtility, GUISettings, GUIStyleState with GUIStyle,
// GUIUtility with GUIClip.
void RegisterIMGUIBindings();
