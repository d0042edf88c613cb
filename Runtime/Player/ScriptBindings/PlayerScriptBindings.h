#pragma once

// Binding families whose members read the player shell (input manager, player settings, build settings, frame
// pacing). Scripting lies below the shell, so the player program adds them with AddInternalCallRegistration;
// the rest of the input and application families are registered by scripting's core table.
void RegisterInputBindings();
void RegisterPlayerApplicationBindings();
// Screen and Cursor: the screen manager.
void RegisterScreenBindings();
// Cursor's texture cursor, QualitySettings' level calls and SystemInfo's machine facts.
void RegisterCursorQualitySystemBindings();
// Display: the display table, display 0 being the main window.
void RegisterDisplayBindings();
// Hands the managed Display class the indices of the display table (0 to count - 1); nothing without scripting.
void RecreateDisplayList();
// Debug: the developer console, the build's debug flag and the log file.
void RegisterDebugBindings();
