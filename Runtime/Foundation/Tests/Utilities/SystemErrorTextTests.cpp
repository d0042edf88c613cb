#include "Runtime/Foundation/Utilities/SystemErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {
std::string Narrow(const WideString& text)
{
    return std::string(WideToUtf8(text.c_str()).c_str());
}

TEST(SystemErrorText, GivesTheSystemTextWithALineBreakOrAnUnknownErrorText)
{
    EXPECT_EQ(std::string(GetWindowsErrorText(ENOENT).c_str()), std::string(std::strerror(ENOENT)) + "\n");
    EXPECT_EQ(GetWindowsErrorText(123456), "Unknown error [123456]");
    EXPECT_EQ(GetWindowsErrorText(-3), "Unknown error [-3]");
}

TEST(SystemErrorText, FormatWindowsErrorNamesTheCodeInHexadecimal)
{
    EngineString text = FormatWindowsError(2);
    EXPECT_EQ(text, EngineString("Operation has failed with error 0x2: ") + GetWindowsErrorText(2));
    EXPECT_EQ(FormatWindowsError(123456), "Operation has failed with error 0x1e240: Unknown error [123456]");
}

TEST(SystemErrorText, FormatMessageStringFillsNumberedInserts)
{
    struct Case
    {
        const char16_t* format;
        const char* expected;
    };
    const Case cases[] = {
        {u"%1!#x! %2!s!", "0xff text"},
        {u"%2 before %1", "text before 255"}, // a plain insert is a text, or a number printed as one
        {u"[%1!5d!][%1!-5d!][%1!05X!]", "[  255][255  ][000FF]"},
        {u"%3!d!|%1!I64u!", "-7|255"},
        {u"[%2!6s!][%2!.2s!]", "[  text][te]"},
        {u"a%nb%tc%%d%!e%.f% g", "a\r\nb\tc%d!e.f g"},
        {u"cut%0after", "cut"},
        {u"missing %9 and %12!d!", "missing  and "},
        {u"open %1!d", "open 255!d"},
        {u"trailing %", "trailing "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(FormatMessageString(c.format, {255, u"text", -7})), c.expected);
    EXPECT_EQ(Narrow(FormatMessageString(nullptr, {1})), "");
}
} // namespace
