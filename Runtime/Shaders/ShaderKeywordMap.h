#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <bitset>
#include <set>
#include <string>
#include <vector>

constexpr int kMaxShaderKeywords = 128;

// A set of global keyword indices; keyword k is bit k.
struct KeywordMask : std::bitset<kMaxShaderKeywords>
{
    using std::bitset<kMaxShaderKeywords>::bitset;
    KeywordMask() = default;
    KeywordMask(const std::bitset<kMaxShaderKeywords>& bits) : std::bitset<kMaxShaderKeywords>(bits) {}

    int CountBits() const { return static_cast<int>(count()); }
};

// The keywords that always hold the first indices, in index order; engine code may set them by bit.
enum BuiltinShaderKeyword
{
    kKeywordSpot = 0,
    kKeywordDirectional = 1,
    kKeywordShadowsDepth = 6,
    kKeywordShadowsScreen = 7,
    kKeywordShadowsCube = 8,
    kKeywordEtc1ExternalAlpha = 31,
    kBuiltinShaderKeywordCount = 32,
};
extern const char* const kBuiltinShaderKeywordNames[kBuiltinShaderKeywordCount];

// The process-wide map from keyword name to index. Interning takes a lock (shaders and materials are read on the
// loading thread too); the map holds the built-in keywords from its creation on.
namespace ShaderKeywordMap {
// Creates the map with the built-in keywords (also done on first use).
void Create();
// The name's index; a new name takes the next one. Past the limit the name is not entered, the overflow is
// reported once per distinct message and the last index stands for it.
int GetOrCreate(const char* name);
// The name of an index, or the empty text when no name has it.
EngineString GetName(int index);
// Forgets every name; the next use starts again from the built-in keywords.
void Destroy();
} // namespace ShaderKeywordMap

// Sets exactly the keywords named in a text of names separated by single spaces (empty pieces are skipped).
void ParseKeywordString(const char* text, KeywordMask& mask);
// The names of a mask's keywords, sorted by bytes.
void KeywordMaskToNames(const KeywordMask& mask, std::vector<EngineString>& names);
void KeywordMaskToString(const KeywordMask& mask, EngineString& text);
void KeywordSetToString(const std::set<EngineString>& keywords, EngineString& text);
// The names separated by single spaces.
void JoinKeywords(const std::vector<EngineString>& names, EngineString& text);
