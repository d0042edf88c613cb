#include "Runtime/Foundation/Utilities/UnicodeConversion.h"

#include <algorithm>
#include <cstring>

namespace {
bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void AppendUTF8(uint32_t codePoint, EngineString& out)
{
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

void ConvertUTF16ToUTF8(const char16_t* text, size_t count, EngineString& out)
{
    out.clear();
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char16_t unit = text[i];
        if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(text[i + 1])) {
            uint32_t codePoint = 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            AppendUTF8(codePoint, out);
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendUTF8(kReplacementCharacter, out);
        } else {
            AppendUTF8(unit, out);
        }
    }
}
} // namespace

uint32_t DecodeUTF8Sequence(const unsigned char* bytes, size_t available, uint32_t& codePoint)
{
    unsigned char lead = bytes[0];
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    uint32_t length;
    uint32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        minimum = 0x10000;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (length > available)
        return 0;
    for (uint32_t i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (bytes[i] & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

size_t CountUTF16Units(std::string_view utf8)
{
    size_t count = 0;
    DecodeUTF8ToUTF16(utf8, [&count](char16_t) { ++count; });
    return count;
}

void ConvertUTF8ToWide(std::string_view utf8, WideString& out)
{
    out.clear();
    out.reserve(utf8.size());
    DecodeUTF8ToUTF16(utf8, [&out](char16_t unit) { out.push_back(unit); });
}

void ConvertUTF8ToWidePath(std::string_view utf8, WideString& out)
{
    ConvertUTF8ToWide(utf8, out);
    std::replace(out.begin(), out.end(), u'/', u'\\');
}

size_t ConvertUTF8ToWideBuffer(const char* utf8, char16_t* buffer, size_t capacity)
{
    if (buffer && capacity > 0)
        buffer[0] = 0;
    if (!utf8 || !buffer)
        return 0;
    std::string_view text(utf8);
    size_t needed = CountUTF16Units(text) + 1;
    if (needed > capacity)
        return 0;
    size_t written = 0;
    DecodeUTF8ToUTF16(text, [&](char16_t unit) { buffer[written++] = unit; });
    buffer[written] = 0;
    return needed;
}

void ConvertWideToNarrow(const char16_t* text, size_t count, EngineString& out, unsigned int codePage)
{
    out.clear();
    if (!text || count == 0)
        return;
    if (codePage != kCodePageUTF8 && codePage != kCodePageSystem)
        return;
    ConvertUTF16ToUTF8(text, count, out);
}

void ConvertWideToUTF8(const char16_t* text, EngineString& out)
{
    ConvertWideToNarrow(text, WideLength(text), out, kCodePageUTF8);
}

void ConvertWideToUTF8Path(const char16_t* text, EngineString& out)
{
    ConvertWideToUTF8(text, out);
    std::replace(out.begin(), out.end(), '\\', '/');
}

EngineString WideToUtf8(const char16_t* text)
{
    EngineString out;
    ConvertWideToUTF8(text, out);
    return out;
}

WideString Utf8ToWide(const char* text)
{
    WideString out;
    if (text)
        ConvertUTF8ToWide(text, out);
    return out;
}

size_t WideLength(const char16_t* text)
{
    if (!text)
        return 0;
    return std::char_traits<char16_t>::length(text);
}

namespace {
// Trailing bytes announced by each lead byte; leads up to 0xFD announce up to five.
int TrailingBytesForLead(unsigned char lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

constexpr uint32_t kOffsetsFromUTF8[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};

bool IsLegalUTF8Sequence(const unsigned char* bytes, int length)
{
    if (length > 4)
        return false;
    for (int index = length - 1; index >= 2; --index) {
        if (bytes[index] < 0x80 || bytes[index] > 0xBF)
            return false;
    }
    if (length >= 2) {
        const unsigned char second = bytes[1];
        if (second < 0x80 || second > 0xBF)
            return false;
        // Overlong forms, surrogates and code points beyond U+10FFFF show in the second byte.
        if ((bytes[0] == 0xE0 && second < 0xA0) || (bytes[0] == 0xED && second >= 0xA0) ||
            (bytes[0] == 0xF0 && second < 0x90) || (bytes[0] == 0xF4 && second >= 0x90))
            return false;
    }
    return !(bytes[0] >= 0x80 && bytes[0] < 0xC2) && bytes[0] <= 0xF4;
}

const char* const kLanguageCodes[] = {"af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl",
                                      "en", "et", "fo", "fi", "fr", "de", "el", "he", "hu", "is",
                                      "id", "it", "ja", "ko", "lv", "lt", "no", "pl", "pt", "ro",
                                      "ru", "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi"};
} // namespace

bool ConvertUTF8toUTF16(std::string_view utf8, WideString& out)
{
    out.clear();
    out.reserve(utf8.size());
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t position = 0;
    while (position < utf8.size()) {
        const int trailing = TrailingBytesForLead(bytes[position]);
        if (static_cast<size_t>(trailing) >= utf8.size() - position)
            break;
        if (!IsLegalUTF8Sequence(bytes + position, trailing + 1)) {
            out.clear();
            return false;
        }
        uint32_t codePoint = 0;
        for (int index = 0; index <= trailing; ++index) {
            codePoint = (codePoint << 6) + bytes[position + index];
        }
        codePoint -= kOffsetsFromUTF8[trailing];
        position += static_cast<size_t>(trailing) + 1;
        const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
        out += codePoint > 0xFFFF || surrogate ? kReplacementCharacter : static_cast<char16_t>(codePoint);
    }
    return true;
}

bool ConvertUTF16toUTF8(std::u16string_view utf16, EngineString& out)
{
    out.clear();
    out.reserve(utf16.size() * 4);
    for (size_t index = 0; index < utf16.size(); ++index) {
        uint32_t codePoint = utf16[index];
        if (IsHighSurrogate(utf16[index]) && index + 1 < utf16.size() && IsLowSurrogate(utf16[index + 1])) {
            codePoint = ((codePoint - 0xD800) << 10) + (utf16[index + 1] - 0xDC00u) + 0x10000;
            ++index;
        }
        AppendUTF8(codePoint, out);
    }
    return true;
}

const char* SystemLanguageToISOCode(int language)
{
    constexpr int kCount = static_cast<int>(sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]));
    return language >= 0 && language < kCount ? kLanguageCodes[language] : "";
}
