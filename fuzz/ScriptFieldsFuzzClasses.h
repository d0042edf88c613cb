// The script classes fuzz/ScriptFieldsFuzz reads its input into: the byte after the mode byte picks one (modulo the
// table's size). The seed writers of the field-transfer and data-writer tests write the same byte, so a seed is
// read in the layout it was written in. Append only: the kept seeds hold these indices.
#pragma once

#include <cstddef>
#include <cstring>
#include <iterator>

struct ScriptFieldsFuzzClass
{
    const char* className;
    const char* nameSpace;
    const char* assemblyName;
};

inline constexpr ScriptFieldsFuzzClass kScriptFieldsFuzzClasses[] = {
    {"Mutated", "Game", "ScriptFields.dll"},      {"Walker", "Written", "WrittenScripts.dll"},
    {"Lantern", "Written", "WrittenScripts.dll"}, {"AllKinds", "Game", "ScriptFields.dll"},
    {"Containers", "Game", "ScriptFields.dll"},   {"Nested", "Game", "ScriptFields.dll"},
    {"References", "Game", "ScriptFields.dll"},   {"Packer", "Written", "WrittenScripts.dll"},
    {"Wrapped", "Game", "ScriptFields.dll"},      {"Styled", "Game", "ScriptFields.dll"},
};

inline constexpr size_t kScriptFieldsFuzzClassCount = std::size(kScriptFieldsFuzzClasses);

// The selector byte of the class with the name; the table's size when it offers none.
inline unsigned char ScriptFieldsFuzzSelector(const char* className)
{
    size_t index = 0;
    while (index < kScriptFieldsFuzzClassCount &&
           std::strcmp(kScriptFieldsFuzzClasses[index].className, className) != 0)
        ++index;
    return static_cast<unsigned char>(index);
}
