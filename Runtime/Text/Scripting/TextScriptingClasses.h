#pragma once

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Text/Scripting/ScriptCharacterInfo.h"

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
    // The managed CharacterInfo's fields inside one array element; unusable when one is missing or past the end.
    ScriptCharacterInfoLayout characterInfoLayout;
};

const TextScriptingClasses& GetTextScriptingClasses();
void FillTextScriptingClasses();
void ClearTextScriptingClasses();
