#include "Runtime/Foundation/Utilities/UTF16String.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
std::vector<uint16_t> Units(const UTF16String& text)
{
    return std::vector<uint16_t>(text.text, text.text + text.length);
}
} // namespace

TEST(UTF16String, ConvertsUTF8IntoAnOwnedBuffer)
{
    struct Case
    {
        const char* utf8;
        std::vector<uint16_t> units;
    };
    const Case cases[] = {
        {"Ab", {0x41, 0x62}},
        {"\xc3\xa9", {0xE9}},
        {"\xe2\x82\xac", {0x20AC}},
        {"\xf0\x9f\x98\x80", {0xD83D, 0xDE00}},     // kept as a surrogate pair
        {"\xc0\x80", {0xFFFD, 0xFFFD}},             // overlong
        {"\xed\xa0\x80", {0xFFFD, 0xFFFD, 0xFFFD}}, // encoded surrogate
        {"a\xe2\x82", {0x61, 0xFFFD, 0xFFFD}},      // cut short
    };
    for (const Case& c : cases) {
        UTF16String text(c.utf8);
        EXPECT_TRUE(text.owns);
        EXPECT_EQ(Units(text), c.units) << c.utf8;
    }

    UTF16String empty("");
    EXPECT_EQ(empty.text, nullptr);
    EXPECT_EQ(empty.length, 0u);
    EXPECT_FALSE(empty.owns);
}

TEST(UTF16String, CopiesDeeplyAndNeverFreesABorrowedBuffer)
{
    UTF16String original("text");
    UTF16String copy(original);
    EXPECT_TRUE(copy.owns);
    EXPECT_NE(copy.text, original.text);
    EXPECT_EQ(Units(copy), Units(original));

    uint16_t managed[] = {'h', 'i'};
    UTF16String borrowed;
    borrowed.Borrow(managed, 2);
    EXPECT_EQ(borrowed.text, managed);
    EXPECT_FALSE(borrowed.owns);

    // Assigning over a borrowed string must not free the stack array (the sanitizers would catch it).
    borrowed = original;
    EXPECT_TRUE(borrowed.owns);
    EXPECT_EQ(Units(borrowed), Units(original));

    // An owned buffer is freed before borrowing.
    copy.Borrow(managed, 2);
    EXPECT_FALSE(copy.owns);
    EXPECT_EQ(copy.text, managed);
    copy.Borrow(nullptr, 0);
    EXPECT_EQ(copy.length, 0u);

    UTF16String empty;
    original = empty;
    EXPECT_FALSE(original.owns);
    EXPECT_EQ(original.text, nullptr);

    UTF16String self("self");
    UTF16String& alias = self;
    self = alias;
    EXPECT_EQ(self.length, 4u);
}
