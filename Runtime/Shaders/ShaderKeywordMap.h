#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

constexpr int kMaxShaderKeywords = 128;

// A set of global keyword indices 0..127: keyword k is bit (k mod 32) of 32-bit word k / 32 (held as two
// 64-bit words of the same byte layout). Testing and scoring sets are a few word operations.
class KeywordMask
{
public:
    constexpr KeywordMask() = default;

    constexpr bool test(size_t keyword) const { return (m_Words[keyword >> 6] >> (keyword & 63)) & 1u; }
    constexpr KeywordMask& set(size_t keyword, bool on = true)
    {
        const uint64_t bit = uint64_t(1) << (keyword & 63);
        m_Words[keyword >> 6] = on ? (m_Words[keyword >> 6] | bit) : (m_Words[keyword >> 6] & ~bit);
        return *this;
    }
    constexpr KeywordMask& reset(size_t keyword) { return set(keyword, false); }
    constexpr KeywordMask& reset()
    {
        m_Words[0] = m_Words[1] = 0;
        return *this;
    }
    constexpr bool any() const { return (m_Words[0] | m_Words[1]) != 0; }
    constexpr bool none() const { return !any(); }
    constexpr int CountBits() const { return CountWordBits(m_Words[0]) + CountWordBits(m_Words[1]); }
    constexpr size_t count() const { return static_cast<size_t>(CountBits()); }
    // The 32-bit word i (0..3), and the 64-bit word i (0..1) that holds 32-bit words 2i and 2i + 1.
    constexpr uint32_t GetWord(int i) const { return static_cast<uint32_t>(m_Words[i >> 1] >> (32 * (i & 1))); }
    constexpr uint64_t GetLongWord(int i) const { return m_Words[i]; }

    constexpr KeywordMask operator&(const KeywordMask& other) const
    {
        return KeywordMask(m_Words[0] & other.m_Words[0], m_Words[1] & other.m_Words[1]);
    }
    constexpr KeywordMask operator|(const KeywordMask& other) const
    {
        return KeywordMask(m_Words[0] | other.m_Words[0], m_Words[1] | other.m_Words[1]);
    }
    constexpr KeywordMask operator~() const { return KeywordMask(~m_Words[0], ~m_Words[1]); }
    constexpr KeywordMask& operator&=(const KeywordMask& other) { return *this = *this & other; }
    constexpr KeywordMask& operator|=(const KeywordMask& other) { return *this = *this | other; }
    constexpr bool operator==(const KeywordMask& other) const
    {
        return m_Words[0] == other.m_Words[0] && m_Words[1] == other.m_Words[1];
    }
    // Keywords of this set that other lacks: how many a variant has beyond a request.
    constexpr int CountBitsNotIn(const KeywordMask& other) const
    {
        return CountWordBits(m_Words[0] & ~other.m_Words[0]) + CountWordBits(m_Words[1] & ~other.m_Words[1]);
    }
    constexpr uint64_t Hash() const
    {
        uint64_t hash = m_Words[0] * 0x9E3779B97F4A7C15ull ^ (m_Words[1] + 0x632BE59BD9B4E019ull);
        hash ^= hash >> 29;
        return hash * 0xBF58476D1CE4E5B9ull;
    }

    // Without a population-count instruction in the baseline instruction set the library call is slower than
    // this.
    static constexpr int CountWordBits(uint64_t x)
    {
        x = x - ((x >> 1) & 0x5555555555555555ull);
        x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
        x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
        return static_cast<int>((x * 0x0101010101010101ull) >> 56);
    }

private:
    constexpr KeywordMask(uint64_t low, uint64_t high) : m_Words{low, high} {}

    uint64_t m_Words[2] = {0, 0};
};
static_assert(sizeof(KeywordMask) == 16, "four 32-bit words");

// Lists the keyword indices, for test output.
void PrintTo(const KeywordMask& mask, std::ostream* out);

// The keywords that always hold the first indices, in index order; engine code may set them by bit.
enum BuiltinShaderKeyword
{
    kKeywordSpot = 0,
    kKeywordDirectional = 1,
    kKeywordShadowsOff = 5,
    kKeywordShadowsDepth = 6,
    kKeywordShadowsScreen = 7,
    kKeywordShadowsCube = 8,
    kKeywordShadowsSoft = 9,
    kKeywordShadowsSplitSpheres = 10,
    kKeywordShadowsNative = 11,
    kKeywordShadowsSingleCascade = 12,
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
