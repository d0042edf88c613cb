#include "Runtime/Foundation/Strings/RefCountedString.h"

#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Strings/CommonStringTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
class RefCountedStringTest : public testing::Test
{
protected:
    void SetUp() override { CommonStringTable::Create(); }
    void TearDown() override { CommonStringTable::Destroy(); }
};
} // namespace

TEST_F(RefCountedStringTest, CommonNamesPointIntoTheBlockAndAreNeverCounted)
{
    char text[] = "Transform"; // a separate copy, so only the lookup can lead into the block
    RefCountedString name;
    name.Set(text, kMemBaseObject);
    // No buffer: the text is the block's own copy, with no header in front of it.
    EXPECT_EQ(name.GetText(), CommonStringTable::Find("Transform"));
    EXPECT_TRUE(IsInCommonStringBlock(name.GetText()));
    EXPECT_EQ(name.GetRefCount(), 0);

    RefCountedString copy(name);
    EXPECT_EQ(copy.GetText(), name.GetText());
    name.Release();
    copy.Release();
    EXPECT_EQ(name.GetText(), nullptr);
    EXPECT_STREQ(kCommonStringBlock + 536, "Object"); // the block is untouched
}

TEST_F(RefCountedStringTest, CopiesShareOneCountedBufferFreedByTheLastRelease)
{
    RefCountedString first;
    first.Set("Player Name", kMemBaseObject);
    EXPECT_FALSE(IsInCommonStringBlock(first.GetText()));
    EXPECT_EQ(first.GetRefCount(), 1);
    EXPECT_EQ(first.GetMemoryLabel(), kMemBaseObject);

    RefCountedString second;
    RefCountedString third;
    second.Assign(first);
    third = first;
    EXPECT_EQ(second.GetText(), first.GetText());
    EXPECT_EQ(first.GetRefCount(), 3);

    first.Release();
    second.Release();
    EXPECT_EQ(third.GetRefCount(), 1);
    EXPECT_STREQ(third.c_str(), "Player Name");
    third.Release(); // frees the buffer once: a second free would stop the sanitizer build
    EXPECT_EQ(third.GetText(), nullptr);
}

TEST_F(RefCountedStringTest, SelfAssignmentAndResettingToOwnTextKeepTheText)
{
    RefCountedString name;
    name.Set("unique text", kMemString);
    RefCountedString& alias = name;
    name = alias;
    EXPECT_STREQ(name.c_str(), "unique text");
    EXPECT_EQ(name.GetRefCount(), 1);

    name.Set(name.GetText() + 7, kMemString); // a text inside the buffer being replaced
    EXPECT_STREQ(name.c_str(), "text");
    EXPECT_EQ(name.GetRefCount(), 1);
}

TEST_F(RefCountedStringTest, ClearedStringReadsEmptyAndNullSetsNothing)
{
    RefCountedString name;
    name.Set("something long enough", kMemString);
    name.Clear();
    EXPECT_STREQ(name.GetText(), "");
    EXPECT_EQ(name.GetText(), kCommonStringBlock + kCommonStringEmptyOffset);
    name.Release();
    name.Release();
    EXPECT_EQ(name.GetText(), nullptr);
    name.Set(nullptr, kMemString);
    EXPECT_EQ(name.GetText(), nullptr);
    EXPECT_STREQ(name.c_str(), "");
}

TEST(RefCountedStringWithoutTable, CountsEvenCommonNamesBeforeTheTableExists)
{
    ASSERT_EQ(CommonStringTable::Get(), nullptr);
    RefCountedString name;
    name.Set("Transform", kMemString);
    EXPECT_EQ(name.GetRefCount(), 1);
}

TEST_F(RefCountedStringTest, HoldersBeyondTheCountRangeGetTheirOwnCopyAndNeverWrap)
{
    RefCountedString original;
    original.Set("a name many objects share", kMemBaseObject);
    // More holders than the 16-bit count can name: the count must stop at its top instead of carrying into
    // the label, and the last releases must not free a text someone still holds.
    std::vector<RefCountedString> holders(70000, original);
    EXPECT_EQ(original.GetMemoryLabel(), kMemBaseObject);
    EXPECT_EQ(original.GetRefCount(), 0xFFFF);
    EXPECT_STREQ(holders.back().GetText(), "a name many objects share");
    EXPECT_NE(holders.back().GetText(), original.GetText());
    EXPECT_EQ(holders.back().GetMemoryLabel(), kMemBaseObject);

    holders.resize(1);
    EXPECT_EQ(original.GetRefCount(), 2);
    EXPECT_STREQ(original.GetText(), "a name many objects share");
}
