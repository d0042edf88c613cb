#pragma once

#include "Platform/Win32/WindowMessage.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstdint>

// The dialogs and message boxes of the player. A dialog is described by what it shows; a script that tests
// install answers it, else it is shown with SDL's message box when a display exists (a headless video driver
// shows nothing) and answers OK once closed.

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_ICONERROR = 0x10;

// The fatal-error dialog with its details: caption "Error", the message line, "Details:" and the details box.
constexpr int kErrorDetailsDialog = 105;

struct DialogShown
{
    // 0 for a message box, else the dialog resource.
    int resource = 0;
    uint32_t style = 0;
    EngineString caption;
    // A message box's text, or the dialog's message line (control 1011).
    EngineString text;
    // The dialog's label (the control without ID) and its read-only details box (control 1014).
    EngineString label;
    EngineString details;
    // A dialog made from a template: its window, whose controls ReadDialogControls shows and the script may act on.
    WindowHandle window = nullptr;
};

// Answers every dialog with the button it returns; null puts the real host back.
using DialogScript = int (*)(const DialogShown& dialog, void* user);
void SetDialogScript(DialogScript script, void* user);
bool HasDialogScript();
// Runs the installed script on the dialog; false when none is installed.
bool RunDialogScript(const DialogShown& dialog, int& answer);

int MessageBoxA(void* owner, const char* text, const char* caption, uint32_t type);
// The fatal-error dialog (resource 105) with the message and the details.
int ShowErrorDetailsDialog(const char* message, const char* details);

// Whether a dialog can be seen: SDL's video starts on a driver that shows windows.
bool CanShowSystemDialogs();
