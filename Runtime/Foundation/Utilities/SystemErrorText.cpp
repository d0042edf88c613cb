#include "Runtime/Foundation/Utilities/SystemErrorText.h"

#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <cstdio>
#include <cstring>
#include <string.h>

namespace {
constexpr size_t kMaxInsertCount = 99;

// The parts of a printf conversion that the inserts honour.
struct InsertConversion
{
    char flags[8] = {};
    int width = -1;
    int precision = -1;
    char conversion = 's';
};

constexpr int kMaxInsertWidth = 1000;

bool IsDigit16(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool IsConversionCharacter(char16_t c)
{
    return c != 0 && c < 0x80 && std::strchr("diouxXcsS", static_cast<char>(c)) != nullptr;
}

int AppendDigit(int value, char16_t digit)
{
    int next = (value < 0 ? 0 : value) * 10 + (digit - u'0');
    return next < kMaxInsertWidth ? next : kMaxInsertWidth;
}

// Reads "flags width .precision length conversion" up to the closing '!'. Returns the position after it, or
// the start when the text is not closed (the insert then counts as a plain text insert).
const char16_t* ParseConversion(const char16_t* cursor, InsertConversion& conversion)
{
    const char16_t* start = cursor;
    size_t flagCount = 0;
    while (*cursor == u'-' || *cursor == u'+' || *cursor == u' ' || *cursor == u'#' || *cursor == u'0') {
        if (flagCount + 1 < sizeof(conversion.flags))
            conversion.flags[flagCount++] = static_cast<char>(*cursor);
        ++cursor;
    }
    for (; IsDigit16(*cursor); ++cursor)
        conversion.width = AppendDigit(conversion.width, *cursor);
    if (*cursor == u'.') {
        conversion.precision = 0;
        for (++cursor; IsDigit16(*cursor); ++cursor)
            conversion.precision = AppendDigit(conversion.precision, *cursor);
    }
    while (*cursor != 0 && *cursor != u'!' && !IsConversionCharacter(*cursor))
        ++cursor; // length modifiers: every insert is read as 64 bits
    if (IsConversionCharacter(*cursor))
        conversion.conversion = static_cast<char>(*cursor++);
    while (*cursor != 0 && *cursor != u'!')
        ++cursor;
    if (*cursor != u'!')
        return start;
    return cursor + 1;
}

void AppendPadded(WideString& out, const char16_t* text, size_t length, const InsertConversion& conversion)
{
    size_t width = conversion.width > 0 ? static_cast<size_t>(conversion.width) : 0;
    size_t padding = width > length ? width - length : 0;
    bool leftAligned = std::strchr(conversion.flags, '-') != nullptr;
    if (!leftAligned)
        out.append(padding, u' ');
    out.append(text, length);
    if (leftAligned)
        out.append(padding, u' ');
}

void AppendInsert(WideString& out, const MessageInsert& insert, InsertConversion conversion)
{
    bool textConversion = conversion.conversion == 's' || conversion.conversion == 'S';
    if (textConversion && insert.isText) {
        const char16_t* text = insert.text ? insert.text : u"";
        size_t length = WideLength(text);
        if (conversion.precision >= 0 && static_cast<size_t>(conversion.precision) < length)
            length = static_cast<size_t>(conversion.precision);
        AppendPadded(out, text, length, conversion);
        return;
    }
    if (conversion.conversion == 'c') {
        char16_t character = static_cast<char16_t>(insert.number);
        AppendPadded(out, &character, 1, conversion);
        return;
    }
    if (textConversion)
        conversion.conversion = 'u'; // a number asked for as text prints as a number
    char format[32];
    std::snprintf(format, sizeof(format), "%%%s%s%sll%c", conversion.flags, conversion.width >= 0 ? "*" : "",
                  conversion.precision >= 0 ? ".*" : "", conversion.conversion);
    char digits[128];
    long long value = static_cast<long long>(insert.number);
    if (conversion.width >= 0 && conversion.precision >= 0)
        std::snprintf(digits, sizeof(digits), format, conversion.width, conversion.precision, value);
    else if (conversion.width >= 0)
        std::snprintf(digits, sizeof(digits), format, conversion.width, value);
    else if (conversion.precision >= 0)
        std::snprintf(digits, sizeof(digits), format, conversion.precision, value);
    else
        std::snprintf(digits, sizeof(digits), format, value);
    for (const char* c = digits; *c; ++c)
        out.push_back(static_cast<char16_t>(*c));
}
} // namespace

EngineString GetWindowsErrorText(int code)
{
    // strerror_r alone cannot tell a known code from an unknown one: it makes up a text for both.
    if (strerrordesc_np(code) == nullptr)
        return FormatString("Unknown error [%i]", code);
    char buffer[256];
    const char* text = strerror_r(code, buffer, sizeof(buffer));
    return AppendToString(EngineString(text), "\n");
}

WideString FormatMessageString(const char16_t* format, std::initializer_list<MessageInsert> inserts)
{
    WideString out;
    if (!format)
        return out;
    const char16_t* cursor = format;
    while (*cursor != 0) {
        if (*cursor != u'%') {
            out.push_back(*cursor++);
            continue;
        }
        ++cursor;
        char16_t marker = *cursor;
        if (marker == 0)
            break;
        ++cursor;
        if (marker == u'0')
            break;
        if (IsDigit16(marker)) {
            size_t index = static_cast<size_t>(marker - u'0');
            if (IsDigit16(*cursor) && index * 10 + static_cast<size_t>(*cursor - u'0') <= kMaxInsertCount)
                index = index * 10 + static_cast<size_t>(*cursor++ - u'0');
            InsertConversion conversion;
            if (*cursor == u'!') {
                const char16_t* after = ParseConversion(cursor + 1, conversion);
                if (after != cursor + 1)
                    cursor = after;
                else
                    conversion = InsertConversion();
            }
            if (index <= inserts.size())
                AppendInsert(out, inserts.begin()[index - 1], conversion);
            continue;
        }
        switch (marker) {
        case u'n':
            out.append(u"\r\n");
            break;
        case u'r':
            out.push_back(u'\r');
            break;
        case u't':
            out.push_back(u'\t');
            break;
        default:
            out.push_back(marker);
            break;
        }
    }
    return out;
}

EngineString FormatWindowsError(int code)
{
    WideString systemText = Utf8ToWide(GetWindowsErrorText(code).c_str());
    WideString message = FormatMessageString(u"Operation has failed with error %1!#x!: %2!s!",
                                             {static_cast<uint32_t>(code), systemText});
    return WideToUtf8(message.c_str());
}
