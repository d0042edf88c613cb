#pragma once

#include "Runtime/Mono/MonoTypes.h"

// The managed classes the text module fills and calls, looked up in the engine assembly once per script domain.
// A record class whose managed element size differs from the native record's is reported and left null, so that
// nothing is copied into a layout it does not match.
struct TextScriptingClasses
{
    MonoClass* characterInfo = nullptr;
    MonoClass* textGenerator = nullptr;
    MonoClass* uiCharInfo = nullptr;
    MonoClass* uiLineInfo = nullptr;
    MonoClass* uiVertex = nullptr;
    MonoMethod* invokeTextureRebuilt = nullptr;
    MonoClassField* textGeneratorPointer = nullptr;
    // Offsets of the managed CharacterInfo's fields inside one array element (index, uv, vert, width, size,
    // style, flipped) and the element's size; characterInfoUsable is false when one is missing or past the end.
    int32_t characterInfoOffsets[7] = {-1, -1, -1, -1, -1, -1, -1};
    int32_t characterInfoSize = 0;
    bool characterInfoUsable = false;
};

const TextScriptingClasses& GetTextScriptingClasses();
void FillTextScriptingClasses();
void ClearTextScriptingClasses();
