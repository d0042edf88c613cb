#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Text/CharacterInfo.h"

#include <cstddef>
#include <cstdint>

// Where the managed CharacterInfo keeps its fields inside one array element: index, uv, vert, width, size, style
// and flipped, and the element's size. Usable only when every field lies inside the element.
struct ScriptCharacterInfoLayout
{
    int32_t offsets[7] = {-1, -1, -1, -1, -1, -1, -1};
    int32_t size = 0;
    bool usable = false;
};

// Sets `usable` from the offsets and the size.
void CheckScriptCharacterInfoLayout(ScriptCharacterInfoLayout& layout);
// Records from `count` managed elements, field by field; each comes in with a last-used frame of 0.
void ReadScriptCharacterInfos(const uint8_t* elements, size_t count, const ScriptCharacterInfoLayout& layout,
                              dynamic_array<CharacterInfo>& records);
// The records into managed elements, field by field (the last-used frame stays native).
void WriteScriptCharacterInfos(const dynamic_array<CharacterInfo>& records, const ScriptCharacterInfoLayout& layout,
                               uint8_t* elements);
