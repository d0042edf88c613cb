#pragma once

#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

// Reads "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" or one of the 22 colour names (ignoring ASCII case) into
// out. out is opaque white before anything else and stays white when the text is not a colour.
bool ParseHtmlColor(const EngineString& text, PackedColor32& out);
