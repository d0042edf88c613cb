#pragma once

#include "Platform/Win32/Window.h"

// The hidden window of a batch-mode run: it receives the close and quit messages and gives the screen manager a
// handle. Closing it runs the player's quit sequence (through the handler the player installs); destroying it
// ends the message loop.
struct BatchModeWindow
{
    // Null before creation and again once the window is destroyed.
    WindowHandle window = nullptr;
};

// The player's quit sequence (force) -> accepted. Without one a close is always accepted.
using BatchModeQuitHandler = bool (*)(bool force);
void SetBatchModeQuitHandler(BatchModeQuitHandler handler);

// Registers the class "Orbel.BatchModeWindow" on first use and counts the users; false after adding the reason
// to the fatal-error details.
bool RegisterBatchModeWindowClass();
void UnregisterBatchModeWindowClass();
int GetBatchModeWindowClassUsers();

// Null after adding the reason to the fatal-error details.
BatchModeWindow* CreateBatchModeWindow(const char16_t* title);
// Destroys the window when it still exists, frees the object and releases one class reference. Null is ignored.
void DestroyBatchModeWindow(BatchModeWindow* window);
