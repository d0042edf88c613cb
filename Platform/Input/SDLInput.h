#pragma once

#include "Platform/Win32/WindowMessage.h"

// Keyboard, text, pointer, button and wheel events of SDL2 become the window messages the input layer reads.
// Started with the player's window when there is a display; batch runs never start SDL2.

// Starts SDL2's video and event subsystems, and its joysticks when it can (they stop at exit); false when SDL2
// cannot start.
bool StartSDLInput();
bool IsSDLInputStarted();
// Takes the pending input events of SDL2 and posts them to the window, and the joystick events (SDLJoysticks.h);
// other events stay queued for others.
// A quit request, or a close of the SDL2 window that draws for the window, posts WM_CLOSE to it.
void PumpSDLInput(WindowHandle window);
// The virtual key and whether it is an extended key, for an SDL2 key symbol; 0 for keys the player ignores.
int SDLKeyToVirtualKey(int sdlKey, bool& extended);
