#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
int Sign(int value)
{
    return (value > 0) - (value < 0);
}

std::vector<std::string> ToStd(const EngineStringList& pieces)
{
    return std::vector<std::string>(pieces.begin(), pieces.end());
}
} // namespace

TEST(StringCompare, OrdersBytesAsUnsignedAndFoldsOnlyASCII)
{
    struct Case
    {
        const char* a;
        const char* b;
        int exact;
        int folded;
    };
    const Case cases[] =
        {
            {"abc", "abc", 0, 0},  {"ABC", "abd", -1, -1}, {"abc", "ab", 1, 1},
            {"ab", "abc", -1, -1}, {"", "", 0, 0},         {"ABC", "abc", -1, 0},
            {"[", "{", -1, -1},    {"\xe9", "a", 1, 1},    {"\xc9", "\xe9", -1, -1}, // non-ASCII bytes are never folded
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(Sign(CompareStrings(c.a, c.b)), c.exact);
        EXPECT_EQ(Sign(CompareIgnoreCase(c.a, c.b)), c.folded);
    }
    EXPECT_EQ(CompareStrings("ab", "abc"), -'c');
    EXPECT_EQ(CompareStrings("b", "a"), 1);
}

TEST(StringCompare, PrefixesAndSuffixes)
{
    EXPECT_TRUE(StartsWith("anything", ""));
    EXPECT_TRUE(StartsWith("", ""));
    EXPECT_TRUE(StartsWith("Assets/a", "Assets"));
    EXPECT_FALSE(StartsWith("Ass", "Assets"));
    EXPECT_FALSE(StartsWith("assets/a", "Assets"));
    EXPECT_TRUE(StartsWithIgnoreCase("assets/a", "ASSETS"));
    EXPECT_FALSE(StartsWithIgnoreCase("as", "ASSETS"));

    EXPECT_FALSE(EndsWith("ab", 2, "xab", 3));
    EXPECT_TRUE(EndsWith("file.txt", 8, ".txt", 4));
    EXPECT_FALSE(EndsWith("file.TXT", 8, ".txt", 4));
    EXPECT_TRUE(EndsWithIgnoreCase("file.TXT", 8, ".txt", 4));
    EXPECT_TRUE(EndsWith("abc", 3, "", 0));
    EXPECT_TRUE(EndsWith(EngineString("level0.assets"), ".assets"));
}

TEST(StringFormat, FormatsAndCutsLongOutput)
{
    EXPECT_EQ(FormatString("%s-%d-%03x", "a", -5, 10), "a--5-00a");
    const EngineString sides = FormatString("%d of %d sides", 6, 4);
    EXPECT_EQ(sides, "6 of 4 sides");
    EXPECT_EQ(sides.size(), 12u);
    std::string longText(20000, 'x');
    EngineString cut = FormatString("%s", longText.c_str());
    EXPECT_EQ(cut.size(), 10239u);

    EXPECT_EQ(IntToString(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(UIntToString(4294967295u), "4294967295");
    EXPECT_EQ(Int64ToString(-9223372036854775807LL - 1), "-9223372036854775808");
    EXPECT_EQ(UInt64ToString(18446744073709551615ULL), "18446744073709551615");
    EXPECT_EQ(DoubleToString(1.5), "1.500000");
    // "%f" of a huge value is longer than the 255 characters the buffer keeps.
    EXPECT_EQ(DoubleToString(1e300).size(), 255u);
}

TEST(StringNumbers, ParsesIntegersAndFloats)
{
    struct IntCase
    {
        const char* text;
        int32_t value;
    };
    const IntCase ints[] = {{"42", 42}, {"  -17x", -17}, {"\t+8", 8},   {"abc", 0},
                            {"", 0},    {"-", 0},        {"12 34", 12}, {"2147483647", 2147483647}};
    for (const IntCase& c : ints)
        EXPECT_EQ(StringToInt(c.text), c.value) << c.text;

    int read = -1;
    EXPECT_FLOAT_EQ(StringToFloat("-12.25abc", &read), -12.25f);
    EXPECT_EQ(read, 6);
    EXPECT_FLOAT_EQ(StringToFloat("1e5", &read), 1.0f); // no exponent
    EXPECT_EQ(read, 1);
    EXPECT_FLOAT_EQ(StringToFloat("+.5"), 0.5f);
    EXPECT_FLOAT_EQ(StringToFloat("x", &read), 0.0f);
    EXPECT_EQ(read, 0);
}

TEST(StringNumbers, RecognisesNumberText)
{
    struct Case
    {
        const char* text;
        bool number;
    };
    const Case cases[] = {{"-1.5", true}, {"1,5", true},    {"+3", true},     {"7", true},  {".5", true},
                          {"1-2", false}, {"1.2.3", false}, {"1.2,3", false}, {"+", false}, {"", false},
                          {"12a", false}, {"--1", false},   {".", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsNumberText(c.text), c.number) << c.text;
}

TEST(StringNumbers, PacksVersionTextsInOrder)
{
    struct Case
    {
        const char* text;
        uint32_t number;
    };
    const Case cases[] = {
        {"5.3.5p8", 0x0535A008u},  {"", 0u},
        {"12.1.0f3", 0x12108003u}, {"5.3", 0x05308000u},
        {"5", 0x05008000u},        {"4.6.9b12", 0x04696012u},
        {"5.0.0a1", 0x05004001u},  {"5.3.5x123456", 0x05350123u},
        {"5.3.5d", 0x05352000u},   {"5.3.", 0x05300000u}, // a trailing dot is read as the release letter (code 0)
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionToNumber(c.text), c.number) << c.text;
    EXPECT_LT(VersionToNumber("5.3.5f1"), VersionToNumber("5.3.5p8"));
    EXPECT_LT(VersionToNumber("5.3.4p9"), VersionToNumber("5.3.5a1"));
}

TEST(StringHex, RoundTripsBytes)
{
    const unsigned char bytes[] = {0x00, 0x0f, 0xa5, 0xff};
    char text[8];
    EXPECT_EQ(BytesToHex(bytes, 4, text), 4u);
    EXPECT_EQ(std::string(text, 8), "000fa5ff");
    EXPECT_EQ(BytesToHexString(bytes, 4), "000fa5ff");

    unsigned char back[4] = {};
    HexToBytes("000FA5fF", 4, back);
    EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
}

TEST(StringEscape, EscapesReservedAndNonPrintableBytes)
{
    EXPECT_EQ(EscapeURL("a /"), "a+%2f");
    EXPECT_EQ(EscapeURL("@&;:<>=?\"'/\\!#%+"), "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b");
    EXPECT_EQ(EscapeURL("\t\x7f\xc3\xa9~Az-_.*"), "%09%7f%c3%a9~Az-_.*");
    EXPECT_EQ(EscapeURL(""), "");
}

TEST(StringHash, MatchesStoredNameHashes)
{
    EXPECT_EQ(HashString(""), 0x5902879eu);
    EXPECT_EQ(HashString("Horizontal"), 0xf9ffccc3u);
    EXPECT_EQ(HashString("Jump"), 0x61930f06u);
    EXPECT_EQ(HashString("\xc3\xa9"), 0x4aca278eu); // bytes above 127 enter sign-extended
}

TEST(StringBuild, ConcatenatesJoinsTrimsAndReplaces)
{
    EXPECT_EQ(ConcatStrings("ab", "cd"), "abcd");
    EXPECT_EQ(AppendToString(EngineString("ab"), ""), "ab");
    EXPECT_EQ(JoinWithSeparator("a", ", ", "b"), "a, b");
    EXPECT_EQ(JoinWithSeparator("", ", ", "b"), "b");
    EXPECT_EQ(JoinWithSeparator("a", ", ", ""), "a");

    EXPECT_EQ(TrimString("  \tab c\n ", " \t\n"), "ab c");
    EXPECT_EQ(TrimString("xxxx", "x"), "");
    EXPECT_EQ(TrimString("", "x"), "");

    struct Case
    {
        const char* text;
        const char* find;
        const char* replacement;
        const char* result;
    };
    const Case cases[] = {
        {"a.b.c", ".", "::", "a::b::c"},
        {"aaa", "a", "aa", "aaaaaa"}, // the search goes on after the inserted text
        {"abab", "ab", "", ""},
        {"abc", "", "x", "abc"},
        {"abc", "zz", "x", "abc"},
        {"a\r\r\n\r\nb\r", "\r\n", "\n", "a\r\n\nb\r"}, // matches do not overlap what was replaced
    };
    for (const Case& c : cases) {
        EngineString text(c.text);
        ReplaceString(text, c.find, c.replacement);
        EXPECT_EQ(text, c.result) << c.text << " " << c.find;
    }
}

TEST(StringSplit, SplitsWithAndWithoutLimit)
{
    struct Case
    {
        const char* text;
        int maxPieces;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a,,b,c", 2, {"a", "b,c"}},
        {"a,,b,c", 0, {"a", "b", "c"}},
        {"a,,b,c", -1, {"a", "b", "c"}},
        {"a,,b,c", 1, {"a,,b,c"}},
        {",a,b,", 0, {"a", "b"}},
        {",,a,b", 2, {"a", "b"}},
        {"a,b,", 2, {"a", "b,"}},
        {"", 0, {}},
        {",,,", 0, {}},
    };
    for (const Case& c : cases) {
        EngineStringList pieces;
        SplitString(c.text, ',', pieces, c.maxPieces);
        EXPECT_EQ(ToStd(pieces), c.pieces) << c.text << " N=" << c.maxPieces;
    }

    EngineStringList existing{EngineString("kept")};
    SplitString("x y", ' ', existing, 0);
    EXPECT_EQ(ToStd(existing), (std::vector<std::string>{"kept", "x", "y"}));

    const char characters[] = "//a//bc/d/ignored";
    EXPECT_EQ(ToStd(SplitStringNonEmpty(characters, 10, '/')), (std::vector<std::string>{"a", "bc", "d"}));
}
