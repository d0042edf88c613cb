#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The one place where UTF-8 and UTF-16 text meet. "Wide" text is UTF-16 in char16_t. The converters here keep
// characters outside the basic plane as surrogate pairs and turn every ill-formed byte or lone surrogate into
// U+FFFD. Converters that map characters outside the basic plane to U+FFFD follow a different rule and must stay
// separate functions beside these.

using WideString = std::basic_string<char16_t, std::char_traits<char16_t>, stl_allocator<char16_t, kMemUTF16String>>;

// Code pages that ConvertWideToNarrow accepts; the system's narrow code page is UTF-8 here.
constexpr unsigned int kCodePageSystem = 0;
constexpr unsigned int kCodePageUTF8 = 65001;

constexpr char16_t kReplacementCharacter = 0xFFFD;

// Length of the well-formed UTF-8 sequence at bytes and its code point; 0 when the lead byte or a continuation
// is invalid, the sequence is overlong or cut short, encodes a surrogate or lies beyond U+10FFFF.
uint32_t DecodeUTF8Sequence(const unsigned char* bytes, size_t available, uint32_t& codePoint);

// Calls emit(char16_t) for every UTF-16 unit of the text: surrogate pairs above U+FFFF, U+FFFD per bad byte.
template <typename Emit> void DecodeUTF8ToUTF16(std::string_view utf8, Emit&& emit)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t position = 0;
    while (position < utf8.size()) {
        uint32_t codePoint = 0;
        uint32_t consumed = DecodeUTF8Sequence(bytes + position, utf8.size() - position, codePoint);
        if (consumed == 0) {
            emit(kReplacementCharacter);
            ++position;
            continue;
        }
        position += consumed;
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            emit(static_cast<char16_t>(0xD800 | (codePoint >> 10)));
            emit(static_cast<char16_t>(0xDC00 | (codePoint & 0x3FF)));
        } else {
            emit(static_cast<char16_t>(codePoint));
        }
    }
}

// Number of UTF-16 units the text converts to.
size_t CountUTF16Units(std::string_view utf8);

// The text as UTF-16; an empty text gives an empty string.
void ConvertUTF8ToWide(std::string_view utf8, WideString& out);
// As ConvertUTF8ToWide, then every '/' becomes '\'.
void ConvertUTF8ToWidePath(std::string_view utf8, WideString& out);
// Zero-terminated UTF-8 into a caller's buffer of capacity units. Returns the units written including the
// terminator; 0 with an empty string in the buffer (when it has room for one) when the text does not fit or is
// null.
size_t ConvertUTF8ToWideBuffer(const char* utf8, char16_t* buffer, size_t capacity);

// count units of UTF-16 in the code page (kCodePageUTF8 or kCodePageSystem); any other code page and an empty
// text give an empty string.
void ConvertWideToNarrow(const char16_t* text, size_t count, EngineString& out, unsigned int codePage);
// A zero-terminated wide text as UTF-8; a null text gives an empty string.
void ConvertWideToUTF8(const char16_t* text, EngineString& out);
// As ConvertWideToUTF8, then every '\' becomes '/'.
void ConvertWideToUTF8Path(const char16_t* text, EngineString& out);

// Zero-terminated texts in, strings out; null gives the empty string.
EngineString WideToUtf8(const char16_t* text);
WideString Utf8ToWide(const char* text);

// Units of a zero-terminated wide text (0 for null).
size_t WideLength(const char16_t* text);

// The platform layer's strict variant (system calls, preferences, input-method text). UTF-8 to UTF-16 fails
// (false, empty result) on an illegal sequence and turns surrogate code points and every character outside the
// basic plane into U+FFFD, so its output never holds surrogate pairs; a sequence cut short by the end of the text
// ends the conversion with what was converted before it. UTF-16 to UTF-8 joins surrogate pairs and encodes a lone
// surrogate like any other code point.
bool ConvertUTF8toUTF16(std::string_view utf8, WideString& out);
bool ConvertUTF16toUTF8(std::u16string_view utf16, EngineString& out);

// The two-letter ISO 639-1 code of a managed system-language value; empty for an unknown value.
const char* SystemLanguageToISOCode(int language);
