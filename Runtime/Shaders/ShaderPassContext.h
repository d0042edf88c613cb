#pragma once

#include "Runtime/Shaders/ShaderKeywordMap.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>

// What every pass application reads besides the material: the keywords on for all draws and the global shader
// properties. One global record for the main thread; render jobs work on copies (CopyFrom), never on it.
struct ShaderPassContext
{
    uint32_t word = 0;
    KeywordMask globalKeywords;
    ShaderPropertySheet globalProperties{kMemShader};
    // While false a pass applies only its stencil reference, not its own stencil state.
    bool allowPassStencil = true;

    // Copies everything but allowPassStencil.
    void CopyFrom(const ShaderPassContext& other);
};

// The global record, made by the start-up table (null before and after).
ShaderPassContext* GetShaderPassContext();

// The global keyword calls of scripts; a name not seen before is interned, also by Disable.
void EnableGlobalShaderKeyword(const char* name);
void DisableGlobalShaderKeyword(const char* name);
bool IsGlobalShaderKeywordEnabled(const char* name);
