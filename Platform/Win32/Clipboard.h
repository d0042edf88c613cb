#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <string_view>

// The text clipboard, held as UTF-16 the way the system keeps Unicode text. In memory until a window system
// provides a shared one.
void SetClipboardText(std::string_view utf8);
// Empty when the clipboard holds no text.
EngineString GetClipboardText();
