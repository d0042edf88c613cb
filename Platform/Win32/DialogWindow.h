#pragma once

#include "Platform/Win32/WindowMessage.h"

// A dialog made from a template shown in an SDL window of its own: its controls drawn as frames, boxes and
// labels, the mouse, the arrow keys, Tab, Enter (the default button) and Escape (Quit, as the close button) reach
// them. Returns once the dialog ended; false at once when no window could be opened.
bool RunDialogInWindow(WindowHandle dialog);

// A modeless dialog (the key-capture prompt) shown in an SDL window of its own while it lives: the first call opens
// it, each call draws it again and takes its window's close. False when no window could be opened or the user
// closed it; the window goes with the dialog's destruction.
bool ServeDialogWindow(WindowHandle dialog);
bool IsDialogInWindow(WindowHandle dialog);
void CloseDialogWindow(WindowHandle dialog);
