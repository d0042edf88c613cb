#include "Runtime/Animation/Binding/Tests/Support/AnimatorBindingFixture.h"
#include "Runtime/Animation/Binding/TransformPathHash.h"

using namespace bindingfixture;

namespace {
using BindingWalk = AnimatorBindingTest;

const HierarchyBindingEntry* EntryOf(const dynamic_array<HierarchyBindingEntry>& entries, const Transform* transform)
{
    for (const HierarchyBindingEntry& entry : entries)
        if (entry.transform == transform)
            return &entry;
    return nullptr;
}
} // namespace

TEST(TransformPathHash, NamesJoinWithOneSlashAndTheEmptyPathHashesToZero)
{
    EXPECT_EQ(PathHashOfState(kEmptyPathHashState), 0u);
    const uint32_t hips = AppendPathHash(kEmptyPathHashState, "Hips");
    EXPECT_EQ(PathHashOfState(hips), ComputeStringCRC32("Hips"));
    EXPECT_EQ(PathHashOfState(AppendPathHash(hips, "Spine")), ComputeStringCRC32("Hips/Spine"));
    EXPECT_EQ(PathHashOfState(AppendPathHash(AppendPathHash(hips, "Spine"), "Chest")),
              ComputeStringCRC32("Hips/Spine/Chest"));
}

TEST_F(BindingWalk, TheSampleLampPostListsItselfThenItsLamp)
{
    Transform* post = LoadLampPost();
    ASSERT_NE(post, nullptr);
    ASSERT_EQ(post->GetChildrenCount(), 1u);
    dynamic_array<HierarchyBindingEntry> entries;
    WalkHierarchy(*post, true, nullptr, entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].transform, post);
    EXPECT_EQ(entries[0].pathHash, 0u);
    EXPECT_EQ(entries[1].transform, &post->GetChild(0));
    EXPECT_EQ(entries[1].pathHash, ComputeStringCRC32("Lamp"));
    EXPECT_EQ(entries[1].nodeIndex, -1); // no avatar
}

TEST_F(BindingWalk, NodesComeFromSkeletonIDsOrFromNameIDs)
{
    Transform* rig = LoadRig();
    ASSERT_NE(rig, nullptr);
    // Skeleton IDs and name IDs put the nodes in different orders, so each mode shows which it read.
    PathAvatar avatar(allocator, {"", "Hips", "Hips/Spine"}, {-1, 0, 1});
    avatar.nameIDs[0] = PathHash("Hips/Spine");
    avatar.nameIDs[1] = 0;
    avatar.nameIDs[2] = PathHash("Hips");

    struct Case
    {
        const char* path;
        int32_t skeletonNode;
        int32_t nameNode;
    };
    const Case cases[] = {
        {"", 0, 1},
        {"Hips", 1, 2},
        {"Hips/Spine", 2, 0},
        {"Dimmer", -1, -1},
    };
    dynamic_array<HierarchyBindingEntry> bySkeleton;
    dynamic_array<HierarchyBindingEntry> byName;
    WalkHierarchy(*rig, true, avatar.avatar, bySkeleton);
    WalkHierarchy(*rig, false, avatar.avatar, byName);
    ASSERT_EQ(bySkeleton.size(), 4u);
    ASSERT_EQ(byName.size(), 4u);
    // Depth first: a parent before its children, children in order.
    EXPECT_EQ(bySkeleton[1].transform, Find(*rig, "Hips"));
    EXPECT_EQ(bySkeleton[2].transform, Find(*rig, "Hips/Spine"));
    EXPECT_EQ(bySkeleton[3].transform, Find(*rig, "Dimmer"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Transform* transform = *c.path ? Find(*rig, c.path) : rig;
        ASSERT_NE(transform, nullptr);
        const HierarchyBindingEntry* skeletonEntry = EntryOf(bySkeleton, transform);
        const HierarchyBindingEntry* nameEntry = EntryOf(byName, transform);
        ASSERT_TRUE(skeletonEntry && nameEntry);
        EXPECT_EQ(skeletonEntry->pathHash, *c.path ? PathHash(c.path) : 0u);
        EXPECT_EQ(skeletonEntry->nodeIndex, c.skeletonNode);
        EXPECT_EQ(nameEntry->nodeIndex, c.nameNode);
    }
}
