#pragma once

#include "Platform/Win32/WindowMessage.h"

#include <cstdint>

// The displays of the desktop the player can render to, at most 8: the window layer's monitors with the one at
// desktop position 0,0 first (display 0 is the main window's). A display's rendering size is its monitor's size
// until it is activated with a smaller one. Main thread only.

struct MonitorRecord
{
    int32_t index;
    int32_t left;
    int32_t top;
    int32_t width; // the monitor's size
    int32_t height;
    int32_t currentWidth; // the size rendered for the display
    int32_t currentHeight;
    char deviceName[32];
    bool present;
    // Activation, kept for the run: the display's window and where it sits, the refresh rate asked for.
    bool active;
    WindowHandle window;
    int32_t windowX;
    int32_t windowY;
    int32_t refreshRate;
};

// Reads the monitors again; a display found again by its device name keeps its activation.
void EnumerateMonitors();
int GetMonitorCount();
// Null beyond the count.
const MonitorRecord* GetMonitorRecord(int index);
int GetPrimaryMonitorIndex();
// Every display back to inactive at its monitor's size (tests).
void ForgetDisplayActivations();

namespace DisplayManager {
// Display 0, the main window, is there even without a monitor: at least 1.
int GetDisplayCount();
// A display's size, what scripts read as both its system and its rendering size: the main window's client size for
// display 0 (0 x 0 in batch mode, which shows no window), the monitor's size for the others; nothing is written for
// an index at or beyond the count.
void GetDisplayExtents(int index, int& width, int& height);
// True for display 0; the active flag of the others below the count; false otherwise.
bool IsDisplayActive(int index);
// The monitor's size; nothing is written for an index outside the table.
void GetDisplaySystemSize(int index, int& width, int& height);
// Puts the screen in multi-display mode and opens the display's output (sizes above 0 cap the rendering size at the
// monitor's); false for an index outside the table, a display without monitor or a screen that refused.
bool ActivateDisplay(int index, int width, int height, int refreshRate);
// Moves a display's window to its monitor's corner plus x, y and then takes the new rendering size (below 1 keeps
// the current one); always false.
bool SetDisplayParams(int index, int width, int height, int x, int y);
// The first active display holding the point (y counted upward from the bottom of display 0) and the point
// relative to it; 0 with the outputs untouched when none holds it.
int DisplayAtPoint(int x, int y, int& relativeX, int& relativeY);
} // namespace DisplayManager
