#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Free functions to compare, build, convert and split texts. Texts are UTF-8; case folding is ASCII only
// (A-Z to a-z, every other byte unchanged).

using EngineStringList = std::vector<EngineString, stl_allocator<EngineString, kMemString>>;

inline char ToLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// In place; only A-Z change.
inline void ToLowerAscii(EngineString& text)
{
    for (char& c : text)
        c = ToLower(c);
}

inline EngineString ToLowerAsciiCopy(const EngineString& text)
{
    EngineString lower(text);
    ToLowerAscii(lower);
    return lower;
}

inline char ToUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Comparison of zero-terminated texts; none of them allocates.
// Difference of the first differing bytes as unsigned values (b's byte facing a's end), 0 when equal.
int CompareStrings(const char* a, const char* b);
int CompareIgnoreCase(const char* a, const char* b);
bool StartsWith(const char* text, const char* prefix);
bool StartsWithIgnoreCase(const char* text, const char* prefix);
bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool EndsWithIgnoreCase(const char* text, size_t textLength, const char* suffix, size_t suffixLength);

inline bool StartsWith(const EngineString& text, const char* prefix)
{
    return StartsWith(text.c_str(), prefix);
}

inline bool EndsWith(const EngineString& text, std::string_view suffix)
{
    return EndsWith(text.data(), text.size(), suffix.data(), suffix.size());
}

// Formatting: printf-style into a 10,240-byte buffer, longer output cut (always terminated).
EngineString FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
EngineString FormatStringV(const char* format, va_list args);

EngineString IntToString(int32_t value);
EngineString UIntToString(uint32_t value);
EngineString Int64ToString(int64_t value);
EngineString UInt64ToString(uint64_t value);
EngineString DoubleToString(double value);

// Leading blanks, optional sign, digits up to the first other character; 0 when there are none.
int32_t StringToInt(const char* text);
// Optional sign, digits, optional '.' and fraction digits; no exponent. charactersRead may be null.
float StringToFloat(const char* text, int* charactersRead = nullptr);
// True for an optionally signed decimal with at most one '.' or ',' and at least one digit.
bool IsNumberText(const char* text);
// Packs "5.3.5p8" into 0x0535A008: major tens/units, minor, patch, release letter code, build (BCD).
uint32_t VersionToNumber(const char* text);

// Two lowercase hex digits per byte, high nibble first; writes 2 x count characters, no terminator.
size_t BytesToHex(const void* bytes, size_t count, char* outCharacters);
EngineString BytesToHexString(const void* bytes, size_t count);
// Reads 2 x count characters into count bytes; characters are not validated.
void HexToBytes(const char* characters, size_t count, void* outBytes);

// Percent-encodes control, non-ASCII and reserved bytes (lowercase hex); a blank becomes '+'.
EngineString EscapeURL(const char* text);
// FNV-1a over sign-extended bytes followed by a final mix.
uint32_t HashString(const char* text);

// Building and editing.
EngineString ConcatStrings(const char* a, const char* b);
EngineString AppendToString(const EngineString& text, const char* tail);
EngineString JoinWithSeparator(std::string_view a, std::string_view separator, std::string_view b);
EngineString TrimString(std::string_view text, std::string_view characters);
void ReplaceString(EngineString& text, std::string_view find, std::string_view replacement);
// Appends the non-empty pieces between separators; with maxPieces N > 0 the N-th piece is the rest of the
// text, separators included. N <= 0 splits without limit.
void SplitString(std::string_view text, char separator, EngineStringList& outPieces, int maxPieces = 0);
EngineStringList SplitStringNonEmpty(const char* characters, size_t length, char separator);
