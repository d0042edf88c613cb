#include "Runtime/Foundation/Strings/CommonStringTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {
class CommonStringTableTest : public testing::Test
{
protected:
    void SetUp() override { CommonStringTable::Create(); }
    void TearDown() override { CommonStringTable::Destroy(); }
};
} // namespace

TEST_F(CommonStringTableTest, BlockHoldsTheNamesAtTheirStoredOffsets)
{
    struct Case
    {
        const char* name;
        size_t offset;
    };
    const Case cases[] = {{"AABB", 0},     {"AnimationClip", 5}, {"m_Name", 427},
                          {"Object", 536}, {"string", 840},      {"m_ScriptingClassIdentifier", 1015}};
    for (const Case& c : cases)
        EXPECT_EQ(CommonStringTable::Find(c.name), kCommonStringBlock + c.offset) << c.name;
    EXPECT_EQ(kCommonStringBlock[kCommonStringEmptyOffset], '\0');
    EXPECT_EQ(kCommonStringBlock[kCommonStringEmptyOffset - 1], '\0');

    // Every one of the 99 names is found at its own place in the block, and the table holds exactly them.
    size_t names = 0;
    for (const char* name = kCommonStringBlock; *name != '\0'; name += std::strlen(name) + 1, ++names)
        EXPECT_EQ(CommonStringTable::Find(std::string(name).c_str()), name);
    EXPECT_EQ(names, kCommonStringCount);
    size_t entries = 0;
    for (int i = 0; i < CommonStringTable::kBucketCount; ++i) {
        const dynamic_array<CommonStringTable::Entry>& bucket = CommonStringTable::Get()->GetBucket(i);
        EXPECT_EQ(bucket.capacity(), bucket.size()); // shrunk to fit after filling
        for (const CommonStringTable::Entry& entry : bucket)
            EXPECT_EQ(entry.hash % CommonStringTable::kBucketCount, static_cast<uint32_t>(i));
        entries += bucket.size();
    }
    EXPECT_EQ(entries, kCommonStringCount);
}

TEST_F(CommonStringTableTest, FindIsCaseSensitiveAndPassesBlockPointersThrough)
{
    EXPECT_EQ(CommonStringTable::Find("m_name"), nullptr);
    EXPECT_EQ(CommonStringTable::Find("m_Names"), nullptr);
    EXPECT_EQ(CommonStringTable::Find(""), nullptr);
    EXPECT_EQ(CommonStringTable::Find(nullptr), nullptr);
    const char* inside = kCommonStringBlock + 2; // not a name start, but inside the block
    EXPECT_EQ(CommonStringTable::Find(inside), inside);
    const char* empty = kCommonStringBlock + kCommonStringEmptyOffset;
    EXPECT_EQ(CommonStringTable::Find(empty), empty);

    EXPECT_EQ(CommonStringHash("AABB"), 0x45562u);
    EXPECT_EQ(CommonStringHash("AABB") % CommonStringTable::kBucketCount, 9u);
    EXPECT_EQ(CommonStringHash(""), 0u);
}

TEST(CommonStringTableLifetime, ExistsOnlyBetweenCreateAndDestroy)
{
    CommonStringTable::Destroy(); // never created: nothing happens
    EXPECT_EQ(CommonStringTable::Get(), nullptr);
    EXPECT_EQ(CommonStringTable::Find("Transform"), nullptr);
    CommonStringTable::Create();
    CommonStringTable* table = CommonStringTable::Get();
    ASSERT_NE(table, nullptr);
    CommonStringTable::Create(); // a second run keeps the table
    EXPECT_EQ(CommonStringTable::Get(), table);
    EXPECT_NE(CommonStringTable::Find("Transform"), nullptr);
    CommonStringTable::Destroy();
    EXPECT_EQ(CommonStringTable::Get(), nullptr);
}
