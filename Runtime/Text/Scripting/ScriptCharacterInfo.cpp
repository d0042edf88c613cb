#include "Runtime/Text/Scripting/ScriptCharacterInfo.h"

#include <cstring>

namespace {
constexpr int32_t kFieldWidths[7] = {4, 16, 16, 4, 4, 4, 1};
} // namespace

void CheckScriptCharacterInfoLayout(ScriptCharacterInfoLayout& layout)
{
    bool usable = layout.size > 0;
    for (int i = 0; i < 7; ++i)
        usable = usable && layout.offsets[i] >= 0 && layout.offsets[i] <= layout.size - kFieldWidths[i];
    layout.usable = usable;
}

void ReadScriptCharacterInfos(const uint8_t* elements, size_t count, const ScriptCharacterInfoLayout& layout,
                              dynamic_array<CharacterInfo>& records)
{
    records.clear();
    if (!layout.usable || !elements)
        return;
    records.resize_uninitialized(count);
    const int32_t* at = layout.offsets;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* element = elements + i * size_t(layout.size);
        CharacterInfo record;
        int32_t index = 0;
        std::memcpy(&index, element + at[0], 4);
        record.index = uint32_t(index);
        std::memcpy(&record.uv, element + at[1], 16);
        std::memcpy(&record.vert, element + at[2], 16);
        std::memcpy(&record.advance, element + at[3], 4);
        std::memcpy(&record.size, element + at[4], 4);
        std::memcpy(&record.style, element + at[5], 4);
        record.lastUsedFrame = 0;
        record.flipped = element[at[6]] != 0;
        records[i] = record;
    }
}

void WriteScriptCharacterInfos(const dynamic_array<CharacterInfo>& records, const ScriptCharacterInfoLayout& layout,
                               uint8_t* elements)
{
    if (!layout.usable || !elements)
        return;
    const int32_t* at = layout.offsets;
    for (size_t i = 0; i < records.size(); ++i) {
        uint8_t* element = elements + i * size_t(layout.size);
        const CharacterInfo& record = records[i];
        const int32_t index = int32_t(record.index);
        std::memcpy(element + at[0], &index, 4);
        std::memcpy(element + at[1], &record.uv, 16);
        std::memcpy(element + at[2], &record.vert, 16);
        std::memcpy(element + at[3], &record.advance, 4);
        std::memcpy(element + at[4], &record.size, 4);
        std::memcpy(element + at[5], &record.style, 4);
        element[at[6]] = record.flipped ? 1 : 0;
    }
}
