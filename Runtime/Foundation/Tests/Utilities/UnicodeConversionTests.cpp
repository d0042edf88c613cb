#include "Runtime/Foundation/Utilities/UnicodeConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {
std::u16string Units(const WideString& text)
{
    return std::u16string(text.data(), text.size());
}

std::string Bytes(const EngineString& text)
{
    return std::string(text.data(), text.size());
}

TEST(UnicodeConversion, KeepsCharactersOutsideTheBasicPlaneAsSurrogatePairs)
{
    const char* utf8 = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z"; // a, e acute, euro, emoji, z
    WideString wide = Utf8ToWide(utf8);
    EXPECT_EQ(Units(wide), std::u16string(u"a\u00e9\u20ac\xD83D\xDE00z"));
    EXPECT_EQ(Bytes(WideToUtf8(wide.c_str())), utf8);
    EXPECT_EQ(CountUTF16Units(utf8), 6u);
}

TEST(UnicodeConversion, IllFormedInputBecomesReplacementCharacters)
{
    EXPECT_EQ(Units(Utf8ToWide("a\xff"
                               "b")),
              std::u16string(u"a\uFFFDb"));
    EXPECT_EQ(Units(Utf8ToWide("\xe2\x82")), std::u16string(u"\uFFFD\uFFFD")); // cut short
    const char16_t loneHigh[] = {u'x', 0xD800, u'y', 0};
    const char16_t loneLow[] = {0xDC00, 0};
    EXPECT_EQ(Bytes(WideToUtf8(loneHigh)), "x\xef\xbf\xbdy");
    EXPECT_EQ(Bytes(WideToUtf8(loneLow)), "\xef\xbf\xbd");
}

TEST(UnicodeConversion, PathFormsSwapSeparatorsAndNullGivesEmpty)
{
    WideString wide;
    ConvertUTF8ToWidePath("a/b", wide);
    EXPECT_EQ(Units(wide), std::u16string(u"a\\b"));
    EngineString narrow = "stale";
    ConvertWideToUTF8Path(u"c:\\x\\y", narrow);
    EXPECT_EQ(Bytes(narrow), "c:/x/y");

    ConvertWideToUTF8(nullptr, narrow);
    EXPECT_EQ(narrow, "");
    EXPECT_EQ(WideToUtf8(nullptr), "");
    EXPECT_TRUE(Utf8ToWide(nullptr).empty());
    ConvertUTF8ToWide("", wide);
    EXPECT_TRUE(wide.empty());
}

TEST(UnicodeConversion, ByteCountsAndPathsReplaceWhatTheOutputHeld)
{
    struct Case
    {
        const char* name;
        std::string_view utf8;
        std::u16string wide;
        std::u16string widePath;
    };
    const Case cases[] = {
        {"three letters", "abc", u"abc", u"abc"},
        {"no bytes", "", u"", u""},
        {"two-byte character", "\xc3\xa9", u"\u00e9", u"\u00e9"},
        {"four-byte character", "\xf0\x9f\x98\x80", u"\xD83D\xDE00", u"\xD83D\xDE00"},
        {"count covering a terminating zero", std::string_view("a\0", 2), std::u16string(u"a\0", 2),
         std::u16string(u"a\0", 2)},
        {"relative path", "a/b/c", u"a/b/c", u"a\\b\\c"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        WideString wide = u"old text";
        ConvertUTF8ToWide(test.utf8, wide);
        EXPECT_EQ(Units(wide), test.wide);
        WideString path = u"old/text";
        ConvertUTF8ToWidePath(test.utf8, path);
        EXPECT_EQ(Units(path), test.widePath);
    }
}

TEST(UnicodeConversion, WideToNarrowKnowsOnlyUTF8AndTheSystemCodePage)
{
    const char16_t text[] = u"\u00e9t\u00e9";
    EngineString out;
    for (unsigned int codePage : {kCodePageUTF8, kCodePageSystem}) {
        ConvertWideToNarrow(text, 3, out, codePage);
        EXPECT_EQ(Bytes(out), "\xc3\xa9t\xc3\xa9") << codePage;
    }
    ConvertWideToNarrow(text, 3, out, 1252);
    EXPECT_EQ(out, "");
    ConvertWideToNarrow(text, 0, out, kCodePageUTF8);
    EXPECT_EQ(out, "");
}

TEST(UnicodeConversion, BufferConversionNeedsRoomForTheTerminator)
{
    const char* utf8 = "ab\xf0\x9f\x98\x80"; // four units
    char16_t buffer[5];
    std::fill(std::begin(buffer), std::end(buffer), u'?');
    EXPECT_EQ(ConvertUTF8ToWideBuffer(utf8, buffer, 4), 0u);
    EXPECT_EQ(buffer[0], 0);

    EXPECT_EQ(ConvertUTF8ToWideBuffer(utf8, buffer, 5), 5u);
    EXPECT_EQ(std::u16string(buffer), std::u16string(u"ab\xD83D\xDE00"));
    EXPECT_EQ(ConvertUTF8ToWideBuffer("", buffer, 1), 1u);
    EXPECT_EQ(ConvertUTF8ToWideBuffer(nullptr, buffer, 5), 0u);
    EXPECT_EQ(ConvertUTF8ToWideBuffer(utf8, buffer, 0), 0u);
}
} // namespace

namespace {
struct StrictDecodeCase
{
    const char* name;
    std::string utf8;
    bool converts;
    std::u16string units;
};

TEST(StrictUnicodeConversion, UTF8ToUTF16KeepsTheBasicPlaneAndFailsOnIllegalSequences)
{
    const StrictDecodeCase cases[] = {
        {"e acute", "\xC3\xA9", true, u"\u00E9"},
        {"emoji outside the basic plane", "a\xF0\x9F\x98\x80z", true, u"a\uFFFDz"},
        {"overlong NUL", "\xC0\x80", false, u""},
        {"overlong three-byte form", "\xE0\x80\x80", false, u""},
        {"encoded surrogate", "\xED\xA0\xBD", false, u""},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, u""},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", false, u""},
        {"lone continuation byte", "a\x80", false, u""},
        {"ASCII after a lead byte", "\xED\x41\x80", false, u""},
        {"cut short at the end keeps what came before", "ab\xE2\x82", true, u"ab"},
        {"empty", "", true, u""},
    };
    for (const StrictDecodeCase& test : cases) {
        SCOPED_TRACE(test.name);
        WideString out = u"stale";
        EXPECT_EQ(ConvertUTF8toUTF16(test.utf8, out), test.converts);
        EXPECT_EQ(Units(out), test.units);
    }
}

TEST(StrictUnicodeConversion, UTF16ToUTF8JoinsPairsAndEncodesLoneSurrogates)
{
    const std::pair<std::u16string, std::string> cases[] = {
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {u"a\xD83D", "a\xED\xA0\xBD"},
        {u"\xDE00\xD83D", "\xED\xB8\x80\xED\xA0\xBD"},
        {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
    };
    for (const auto& [utf16, utf8] : cases) {
        EngineString out;
        EXPECT_TRUE(ConvertUTF16toUTF8(utf16, out));
        EXPECT_EQ(Bytes(out), utf8);
    }
}

TEST(StrictUnicodeConversion, SystemLanguageCodes)
{
    EXPECT_STREQ(SystemLanguageToISOCode(0), "af");
    EXPECT_STREQ(SystemLanguageToISOCode(10), "en");
    EXPECT_STREQ(SystemLanguageToISOCode(39), "vi");
    EXPECT_STREQ(SystemLanguageToISOCode(40), "");
    EXPECT_STREQ(SystemLanguageToISOCode(-1), "");
}
} // namespace
