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
