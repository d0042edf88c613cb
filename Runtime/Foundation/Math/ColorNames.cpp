#include "Runtime/Foundation/Math/ColorNames.h"

#include <cstddef>

namespace {
struct NamedColor
{
    const char* name;
    uint32_t rgba;
};

// Searched in this order; the first match wins.
const NamedColor kNamedColors[] = {
    {"red", 0xff0000ff},       {"cyan", 0x00ffffff},    {"blue", 0x0000ffff},   {"darkblue", 0x0000a0ff},
    {"lightblue", 0xadd8e6ff}, {"purple", 0x800080ff},  {"yellow", 0xffff00ff}, {"lime", 0x00ff00ff},
    {"fuchsia", 0xff00ffff},   {"white", 0xffffffff},   {"silver", 0xc0c0c0ff}, {"grey", 0x808080ff},
    {"black", 0x000000ff},     {"orange", 0xffa500ff},  {"brown", 0xa52a2aff},  {"maroon", 0x800000ff},
    {"green", 0x008000ff},     {"olive", 0x808000ff},   {"navy", 0x000080ff},   {"teal", 0x008080ff},
    {"aqua", 0x00ffffff},      {"magenta", 0xff00ffff},
};

const size_t kLongestHexColor = 9;

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(const EngineString& text, const char* name)
{
    size_t i = 0;
    for (; i < text.size(); ++i) {
        if (name[i] == '\0' || AsciiLower(text[i]) != name[i])
            return false;
    }
    return name[i] == '\0';
}

// Reads the digit pairs of "#rrggbb" or "#rrggbbaa" whose digits are already known to be hexadecimal.
bool ReadDigitPairs(const char* digits, size_t count, PackedColor32& out)
{
    uint8_t bytes[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < count / 2; ++i)
        bytes[i] = static_cast<uint8_t>(HexDigitValue(digits[2 * i]) * 16 + HexDigitValue(digits[2 * i + 1]));
    out = PackedColor32(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

bool ParseHexColor(const EngineString& text, PackedColor32& out)
{
    if (text.size() > kLongestHexColor)
        return false;
    for (size_t i = 1; i < text.size(); ++i)
        if (HexDigitValue(text[i]) < 0)
            return false;

    size_t digitCount = text.size() - 1;
    if (digitCount == 3 || digitCount == 4) {
        char doubled[8];
        for (size_t i = 0; i < digitCount; ++i)
            doubled[2 * i] = doubled[2 * i + 1] = text[i + 1];
        return ReadDigitPairs(doubled, digitCount * 2, out);
    }
    if (digitCount == 6 || digitCount == 8)
        return ReadDigitPairs(text.data() + 1, digitCount, out);
    return false;
}

bool ParseColorName(const EngineString& text, PackedColor32& out)
{
    for (const NamedColor& color : kNamedColors) {
        if (EqualsIgnoringAsciiCase(text, color.name)) {
            out = PackedColor32::FromRGBA(color.rgba);
            return true;
        }
    }
    return false;
}
} // namespace

bool ParseHtmlColor(const EngineString& text, PackedColor32& out)
{
    out = PackedColor32(255, 255, 255, 255);
    if (!text.empty() && text[0] == '#') {
        PackedColor32 parsed;
        if (!ParseHexColor(text, parsed))
            return false;
        out = parsed;
        return true;
    }
    return ParseColorName(text, out);
}
