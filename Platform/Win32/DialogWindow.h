#pragma once

#include "Platform/Win32/WindowMessage.h"

#include <cstdint>

struct BitmapImage;

// How a dialog shown in a window is drawn, lent by the program (the drawing lives above this layer). open shows a
// window with the title and client size and returns it (its SDL events reach the dialog), null when none can be
// shown; beginFrame and present bracket one frame; fill, text and image draw in client pixels (colours 0xRRGGBB;
// text is one or more lines, left-aligned and centred in its box; the image from the box's corner, cut at its
// edges); close puts the window back as it was before open.
struct DialogPainter
{
    WindowHandle (*open)(const char* title, int width, int height) = nullptr;
    void (*beginFrame)() = nullptr;
    void (*fill)(int x, int y, int width, int height, uint32_t colour) = nullptr;
    void (*text)(int x, int y, int width, int height, const char* text, uint32_t colour) = nullptr;
    void (*image)(int x, int y, int width, int height, const BitmapImage& image) = nullptr;
    void (*present)() = nullptr;
    void (*close)() = nullptr;
};
// A default-made painter takes it out: dialogs then cannot be shown in a window.
void SetDialogPainter(const DialogPainter& painter);

// A dialog made from a template shown in a window through the painter: its controls drawn as frames, boxes and
// labels, the mouse, the arrow keys, Tab, Enter (the default button) and Escape (Quit, as the close button) reach
// them. Returns once the dialog ended; false at once when no window could be opened.
bool RunDialogInWindow(WindowHandle dialog);

// A modeless dialog (the key-capture prompt) shown while it lives: over the dialog shown in a window, centred on
// it, or else in a window of its own. Each call draws it again and takes its window's close. False when it cannot be
// shown or the user closed the window; it goes with the dialog's destruction.
bool ServeDialogWindow(WindowHandle dialog);
bool IsDialogInWindow(WindowHandle dialog);
void CloseDialogWindow(WindowHandle dialog);
