#pragma once

#include "Platform/Win32/Window.h"

#include <cstdint>

// The input method's messages, offered by the window procedure before anything else: composed text reaches the
// input manager (the text being composed, then the result as typed characters), the candidate window is placed
// under the text cursor and kept off a fullscreen game. True when the message is handled: the procedure then
// returns result.
bool HandleImeMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t& result);

// One UTF-16 unit appended to the frame's input string as UTF-8; half of a surrogate pair appends nothing.
void AppendInputCharacter(uint16_t unit);
