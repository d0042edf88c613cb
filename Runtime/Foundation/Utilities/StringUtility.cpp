#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <cstdio>
#include <cstring>

namespace {
const size_t kFormatBufferSize = 10240;
const size_t kNumberBufferSize = 256;
const char kLowerHexDigits[] = "0123456789abcdef";

unsigned char AsByte(char c)
{
    return static_cast<unsigned char>(c);
}

unsigned char FoldedByte(char c)
{
    return AsByte(ToLower(c));
}

EngineString FormatNumber(const char* format, ...) __attribute__((format(printf, 1, 2)));

EngineString FormatNumber(const char* format, ...)
{
    char buffer[kNumberBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return EngineString(buffer);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Value of a hex digit for '0'-'9', 'A'-'F' and 'a'-'f'; other characters give some value in 0-15.
unsigned char HexNibble(char c)
{
    unsigned char byte = AsByte(c);
    return static_cast<unsigned char>(((byte & 0x0F) + (byte >> 6) * 9) & 0x0F);
}

bool IsReservedInURL(unsigned char byte)
{
    static const char kReserved[] = "@&;:<>=?\"'/\\!#%+";
    return byte != 0 && std::memchr(kReserved, byte, sizeof(kReserved) - 1) != nullptr;
}

uint32_t ReleaseLetterCode(char letter)
{
    switch (ToLower(letter)) {
    case 'd':
        return 1;
    case 'a':
        return 2;
    case 'b':
        return 3;
    case 'f':
    case 'r':
        return 4;
    case 'p':
        return 5;
    default:
        return 0;
    }
}

uint32_t DigitValue(char c)
{
    return static_cast<uint32_t>(static_cast<int>(c) - '0');
}

// Reads ".<digit>" at the cursor when a character follows the dot; otherwise leaves the cursor and gives 0.
uint32_t ReadDottedVersionPart(const char*& cursor)
{
    if (cursor[0] != '.' || cursor[1] == '\0')
        return 0;
    uint32_t value = DigitValue(cursor[1]);
    cursor += 2;
    return value;
}
} // namespace

int CompareStrings(const char* a, const char* b)
{
    size_t i = 0;
    for (; a[i] != '\0'; ++i) {
        if (a[i] != b[i])
            return AsByte(a[i]) - AsByte(b[i]);
    }
    return -AsByte(b[i]);
}

int CompareIgnoreCase(const char* a, const char* b)
{
    size_t i = 0;
    for (; a[i] != '\0'; ++i) {
        if (FoldedByte(a[i]) != FoldedByte(b[i]))
            return FoldedByte(a[i]) - FoldedByte(b[i]);
    }
    return -FoldedByte(b[i]);
}

bool StartsWith(const char* text, const char* prefix)
{
    for (size_t i = 0; prefix[i] != '\0'; ++i) {
        if (text[i] != prefix[i])
            return false;
    }
    return true;
}

bool StartsWithIgnoreCase(const char* text, const char* prefix)
{
    for (size_t i = 0; prefix[i] != '\0'; ++i) {
        if (FoldedByte(text[i]) != FoldedByte(prefix[i]))
            return false;
    }
    return true;
}

bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    if (textLength < suffixLength)
        return false;
    return std::memcmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWithIgnoreCase(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    if (textLength < suffixLength)
        return false;
    const char* tail = text + textLength - suffixLength;
    for (size_t i = 0; i < suffixLength; ++i) {
        if (FoldedByte(tail[i]) != FoldedByte(suffix[i]))
            return false;
    }
    return true;
}

EngineString FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    EngineString result = FormatStringV(format, args);
    va_end(args);
    return result;
}

EngineString FormatStringV(const char* format, va_list args)
{
    char buffer[kFormatBufferSize];
    int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
    if (written < 0)
        buffer[0] = '\0';
    return EngineString(buffer);
}

EngineString IntToString(int32_t value)
{
    return FormatNumber("%i", value);
}

EngineString UIntToString(uint32_t value)
{
    return FormatNumber("%u", value);
}

EngineString Int64ToString(int64_t value)
{
    return FormatNumber("%lli", static_cast<long long>(value));
}

EngineString UInt64ToString(uint64_t value)
{
    return FormatNumber("%llu", static_cast<unsigned long long>(value));
}

EngineString DoubleToString(double value)
{
    return FormatNumber("%f", value);
}

int32_t StringToInt(const char* text)
{
    while (IsBlank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    // Unsigned accumulation wraps like the 32-bit original instead of overflowing.
    uint32_t value = 0;
    for (; IsDigit(*text); ++text)
        value = value * 10u + DigitValue(*text);
    return static_cast<int32_t>(negative ? 0u - value : value);
}

float StringToFloat(const char* text, int* charactersRead)
{
    const char* cursor = text;
    double sign = 1.0;
    if (*cursor == '+' || *cursor == '-')
        sign = *cursor++ == '-' ? -1.0 : 1.0;
    double value = 0.0;
    for (; IsDigit(*cursor); ++cursor)
        value = value * 10.0 + DigitValue(*cursor);
    if (*cursor == '.') {
        ++cursor;
        double weight = 0.1;
        for (; IsDigit(*cursor); ++cursor) {
            value += DigitValue(*cursor) * weight;
            weight *= 0.1;
        }
    }
    if (charactersRead)
        *charactersRead = static_cast<int>(cursor - text);
    return static_cast<float>(sign * value);
}

bool IsNumberText(const char* text)
{
    bool digitSeen = false;
    bool separatorSeen = false;
    for (size_t i = 0; text[i] != '\0'; ++i) {
        char c = text[i];
        if (IsDigit(c)) {
            digitSeen = true;
        } else if ((c == '+' || c == '-') && i == 0) {
            continue;
        } else if ((c == '.' || c == ',') && !separatorSeen) {
            separatorSeen = true;
        } else {
            return false;
        }
    }
    return digitSeen;
}

uint32_t VersionToNumber(const char* text)
{
    if (text[0] == '\0')
        return 0;
    const char* cursor = text;
    uint32_t major = DigitValue(*cursor++);
    if (IsDigit(*cursor))
        major = major * 10 + DigitValue(*cursor++);
    uint32_t minor = ReadDottedVersionPart(cursor);
    uint32_t patch = ReadDottedVersionPart(cursor);
    char letter = 'r';
    if (*cursor != '\0')
        letter = *cursor++;
    uint32_t build = 0;
    for (int i = 0; i < 3 && IsDigit(*cursor); ++i)
        build = build * 10 + DigitValue(*cursor++);

    return ((major / 10) % 10) << 28 | (major % 10) << 24 | (minor % 10) << 20 | (patch % 10) << 16 |
           ReleaseLetterCode(letter) << 13 | (build / 100) << 8 | ((build / 10) % 10) << 4 | (build % 10);
}

size_t BytesToHex(const void* bytes, size_t count, char* outCharacters)
{
    const unsigned char* source = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        outCharacters[2 * i] = kLowerHexDigits[source[i] >> 4];
        outCharacters[2 * i + 1] = kLowerHexDigits[source[i] & 0x0F];
    }
    return count;
}

EngineString BytesToHexString(const void* bytes, size_t count)
{
    EngineString result(2 * count, '\0');
    BytesToHex(bytes, count, result.data());
    return result;
}

void HexToBytes(const char* characters, size_t count, void* outBytes)
{
    unsigned char* target = static_cast<unsigned char*>(outBytes);
    for (size_t i = 0; i < count; ++i)
        target[i] = static_cast<unsigned char>(HexNibble(characters[2 * i]) << 4 | HexNibble(characters[2 * i + 1]));
}

EngineString EscapeURL(const char* text)
{
    EngineString result;
    result.reserve(std::strlen(text));
    for (const char* cursor = text; *cursor != '\0'; ++cursor) {
        unsigned char byte = AsByte(*cursor);
        if (byte == ' ') {
            result += '+';
        } else if (byte < 32 || byte > 126 || IsReservedInURL(byte)) {
            result += '%';
            result += kLowerHexDigits[byte >> 4];
            result += kLowerHexDigits[byte & 0x0F];
        } else {
            result += *cursor;
        }
    }
    return result;
}

uint32_t HashString(const char* text)
{
    uint32_t h = 2166136261u;
    for (const char* cursor = text; *cursor != '\0'; ++cursor) {
        // Bytes 128-255 enter sign-extended, as the input manager's stored tables expect.
        uint32_t b = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*cursor)));
        h = (h ^ b) * 16777619u;
    }
    h *= 8193u;
    h ^= h >> 7;
    h *= 9u;
    h ^= h >> 17;
    h *= 33u;
    return h;
}

EngineString ConcatStrings(const char* a, const char* b)
{
    size_t lengthA = std::strlen(a);
    size_t lengthB = std::strlen(b);
    EngineString result;
    result.reserve(lengthA + lengthB);
    result.append(a, lengthA);
    result.append(b, lengthB);
    return result;
}

EngineString AppendToString(const EngineString& text, const char* tail)
{
    EngineString result;
    result.reserve(text.size() + std::strlen(tail));
    result += text;
    result += tail;
    return result;
}

EngineString JoinWithSeparator(std::string_view a, std::string_view separator, std::string_view b)
{
    EngineString result;
    result.reserve(a.size() + separator.size() + b.size());
    result.append(a);
    if (!a.empty() && !b.empty())
        result.append(separator);
    result.append(b);
    return result;
}

EngineString TrimString(std::string_view text, std::string_view characters)
{
    size_t first = text.find_first_not_of(characters);
    if (first == std::string_view::npos)
        return EngineString();
    size_t last = text.find_last_not_of(characters);
    return EngineString(text.substr(first, last - first + 1));
}

void ReplaceString(EngineString& text, std::string_view find, std::string_view replacement)
{
    if (find.empty())
        return;
    size_t position = text.find(find);
    if (position == EngineString::npos)
        return;
    // Built in one pass: replacing in place would move the whole tail once per match.
    EngineString result(text.get_allocator());
    result.reserve(text.size());
    size_t copied = 0;
    for (; position != EngineString::npos; position = text.find(find, copied)) {
        result.append(text, copied, position - copied).append(replacement);
        copied = position + find.size();
    }
    result.append(text, copied);
    text.swap(result);
}

void SplitString(std::string_view text, char separator, EngineStringList& outPieces, int maxPieces)
{
    size_t position = 0;
    while (maxPieces != 1) {
        size_t next = text.find(separator, position);
        if (next == std::string_view::npos)
            break;
        if (next > position) {
            outPieces.emplace_back(text.substr(position, next - position));
            --maxPieces;
        }
        // A run of separators ends one piece, so a limited split's rest starts at the next piece.
        position = text.find_first_not_of(separator, next + 1);
        if (position == std::string_view::npos)
            position = text.size();
    }
    if (position < text.size())
        outPieces.emplace_back(text.substr(position));
}

EngineStringList SplitStringNonEmpty(const char* characters, size_t length, char separator)
{
    EngineStringList pieces;
    SplitString(std::string_view(characters, length), separator, pieces, 0);
    return pieces;
}
