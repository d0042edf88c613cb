#include "Platform/Win32/DialogHost.h"

#include <SDL.h>

namespace {
DialogScript g_DialogScript = nullptr;
void* g_DialogScriptUser = nullptr;

int Show(const DialogShown& dialog)
{
    if (g_DialogScript)
        return g_DialogScript(dialog, g_DialogScriptUser);
    if (!CanShowSystemDialogs())
        return IDOK;
    EngineString text = dialog.text;
    if (!dialog.details.empty())
        text += "\n\n" + dialog.label + "\n" + dialog.details;
    const uint32_t flags = (dialog.style & MB_ICONERROR) || dialog.resource == kErrorDetailsDialog
                               ? SDL_MESSAGEBOX_ERROR
                               : SDL_MESSAGEBOX_INFORMATION;
    SDL_ShowSimpleMessageBox(flags, dialog.caption.c_str(), text.c_str(), nullptr);
    return IDOK;
}
} // namespace

void SetDialogScript(DialogScript script, void* user)
{
    g_DialogScript = script;
    g_DialogScriptUser = user;
}

bool HasDialogScript()
{
    return g_DialogScript != nullptr;
}

bool RunDialogScript(const DialogShown& dialog, int& answer)
{
    if (!g_DialogScript)
        return false;
    answer = g_DialogScript(dialog, g_DialogScriptUser);
    return true;
}

int MessageBoxA(void*, const char* text, const char* caption, uint32_t type)
{
    DialogShown dialog;
    dialog.style = type;
    dialog.caption = caption ? caption : "Error";
    dialog.text = text ? text : "";
    return Show(dialog);
}

int ShowErrorDetailsDialog(const char* message, const char* details)
{
    DialogShown dialog;
    dialog.resource = kErrorDetailsDialog;
    dialog.caption = "Error";
    dialog.text = message ? message : "";
    dialog.label = "Details:";
    dialog.details = details ? details : "";
    return Show(dialog);
}
