#include "Runtime/Animation/Evaluation/Avatar/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/Blob/BlobBuilder.h"
#include "Runtime/Animation/Evaluation/Tests/Support/AvatarFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlobStreams.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Animation/Evaluation/Tests/Support/SkeletonFixtures.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace animation;
using avatar_fixture::TPoseAvatar;

namespace {

std::vector<int32_t> AvatarIndices(const OffsetPtr<int32_t>& array, uint32_t count)
{
    if (array.IsNull())
        return {};
    return std::vector<int32_t>(array.Get(), array.Get() + count);
}

// A skeleton of parentless nodes with the given IDs (enough for the index maps).
Skeleton* SkeletonWithIDs(BlobAllocator& allocator, std::initializer_list<uint32_t> ids)
{
    Skeleton* skeleton = NewSkeleton(static_cast<uint32_t>(ids.size()), 0, allocator);
    uint32_t node = 0;
    for (uint32_t id : ids)
        skeleton->m_ID[node++] = id;
    return skeleton;
}

void ExpectSamePose(const SkeletonPose& expected, const SkeletonPose& actual)
{
    ASSERT_EQ(expected.m_Count, actual.m_Count);
    if (actual.m_Count > 0) {
        EXPECT_EQ(0, std::memcmp(expected.m_X.Get(), actual.m_X.Get(), actual.m_Count * sizeof(xform)));
    }
}

// Every stored field of the two avatars, through their targets (the human's own fields have their tests).
void ExpectSameAvatar(const AvatarConstant& expected, const AvatarConstant& actual)
{
    ExpectSameSkeleton(*expected.m_AvatarSkeleton, *actual.m_AvatarSkeleton);
    ExpectSamePose(*expected.m_AvatarSkeletonPose, *actual.m_AvatarSkeletonPose);
    ExpectSamePose(*expected.m_DefaultPose, *actual.m_DefaultPose);
    ASSERT_EQ(expected.m_SkeletonNameIDCount, actual.m_SkeletonNameIDCount);
    for (uint32_t node = 0; node < actual.m_SkeletonNameIDCount; ++node)
        EXPECT_EQ(expected.m_SkeletonNameIDArray[node], actual.m_SkeletonNameIDArray[node]);
    ASSERT_FALSE(actual.m_Human.IsNull());
    ExpectSameSkeleton(*expected.m_Human->m_Skeleton, *actual.m_Human->m_Skeleton);
    EXPECT_EQ(0, std::memcmp(expected.m_Human->m_HumanBoneIndex.m_Data, actual.m_Human->m_HumanBoneIndex.m_Data,
                             sizeof(actual.m_Human->m_HumanBoneIndex.m_Data)));
    EXPECT_EQ(AvatarIndices(expected.m_HumanSkeletonIndexArray, expected.m_HumanSkeletonIndexCount),
              AvatarIndices(actual.m_HumanSkeletonIndexArray, actual.m_HumanSkeletonIndexCount));
    EXPECT_EQ(AvatarIndices(expected.m_HumanSkeletonReverseIndexArray, expected.m_HumanSkeletonReverseIndexCount),
              AvatarIndices(actual.m_HumanSkeletonReverseIndexArray, actual.m_HumanSkeletonReverseIndexCount));
    EXPECT_EQ(expected.m_RootMotionBoneIndex, actual.m_RootMotionBoneIndex);
    EXPECT_EQ(0, std::memcmp(&expected.m_RootMotionBoneX, &actual.m_RootMotionBoneX, sizeof(xform)));
    ExpectSameSkeleton(*expected.m_RootMotionSkeleton, *actual.m_RootMotionSkeleton);
    ExpectSamePose(*expected.m_RootMotionSkeletonPose, *actual.m_RootMotionSkeletonPose);
    EXPECT_EQ(AvatarIndices(expected.m_RootMotionSkeletonIndexArray, expected.m_RootMotionSkeletonIndexCount),
              AvatarIndices(actual.m_RootMotionSkeletonIndexArray, actual.m_RootMotionSkeletonIndexCount));
}

// The fixture with every field filled: a root-motion skeleton of the hips and the prop, its pose and index map.
void AddRootMotion(TPoseAvatar& fixture, BlobAllocator& allocator)
{
    AvatarConstant& avatar = *fixture.avatar;
    Skeleton* rootSkeleton = SkeletonWithIDs(allocator, {tpose_fixture::TPoseBoneID(human::kHips), 12345});
    SkeletonPose* rootPose = NewSkeletonPose(*rootSkeleton, allocator);
    rootPose->m_X[1].t = math::float4(4.0f, 5.0f, 6.0f, 0.0f);
    int32_t* indices = NewBlobElements<int32_t>(allocator, 2);
    indices[0] = TPoseAvatar::AvatarNode(fixture.human.Node(human::kHips));
    indices[1] = -1;
    avatar.m_RootMotionSkeleton.Set(rootSkeleton);
    avatar.m_RootMotionSkeletonPose.Set(rootPose);
    avatar.m_RootMotionSkeletonIndexArray.Set(indices);
    avatar.m_RootMotionSkeletonIndexCount = 2;
    avatar.m_RootMotionBoneIndex = indices[0];
    avatar.m_RootMotionBoneX.t = math::float4(0.5f, 1.0f, 0.0f, 0.0f);
}

// The avatar under a layout whose root node carries an older version.
TypeTree AvatarTreeOfVersion(int16_t version)
{
    AvatarConstant layout;
    TypeTree tree = BlobRecordTree(layout);
    EXPECT_EQ(AvatarConstant::kLayoutVersion, tree.Nodes()[0].m_Version);
    tree.Nodes()[0].m_Version = version;
    return tree;
}

// An avatar stored before its skeleton and pose fields were renamed.
struct StoredAvatarWithOldNames
{
    static const char* GetTypeString() { return "AvatarConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(AvatarConstant::kLayoutVersion);
        transfer.Transfer(avatar.m_AvatarSkeleton, "m_Skeleton");
        transfer.Transfer(avatar.m_AvatarSkeletonPose, "m_SkeletonPose");
        transfer.Transfer(avatar.m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
    }
    AvatarConstant& avatar;
};

} // namespace

TEST(AvatarConstant, EmptyAvatarHasNoArraysAndNoHuman)
{
    CountingBlobAllocator allocator;
    AvatarConstant* avatar = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), allocator);
    ASSERT_NE(nullptr, avatar);
    EXPECT_EQ(1u, allocator.LiveBlocks());
    EXPECT_TRUE(avatar->m_AvatarSkeleton.IsNull() && avatar->m_AvatarSkeletonPose.IsNull() &&
                avatar->m_DefaultPose.IsNull() && avatar->m_Human.IsNull() && avatar->m_RootMotionSkeleton.IsNull() &&
                avatar->m_RootMotionSkeletonPose.IsNull());
    EXPECT_TRUE(avatar->m_SkeletonNameIDArray.IsNull() && avatar->m_HumanSkeletonIndexArray.IsNull() &&
                avatar->m_HumanSkeletonReverseIndexArray.IsNull() && avatar->m_RootMotionSkeletonIndexArray.IsNull());
    EXPECT_EQ(0u, avatar->m_SkeletonNameIDCount + avatar->m_HumanSkeletonIndexCount +
                      avatar->m_HumanSkeletonReverseIndexCount + avatar->m_RootMotionSkeletonIndexCount);
    EXPECT_EQ(-1, avatar->m_RootMotionBoneIndex);
    EXPECT_EQ(1.0f, avatar->m_RootMotionBoneX.q.w());
    EXPECT_FALSE(AvatarHasHuman(*avatar));
    EXPECT_TRUE(ValidateAvatarConstant(*avatar));

    // Stored and read back, the absent human becomes a default one that still counts as absent.
    for (BlobReader reader : kBlobReaders) {
        SCOPED_TRACE(static_cast<int>(reader));
        const dynamic_array<uint8_t> bytes = WriteBlobRecord(*avatar, nullptr, reader == BlobReader::kSwapped);
        AvatarConstant* read = NewBlobElements<AvatarConstant>(allocator, 1);
        ReadBlobRecord(bytes, reader, *read, &allocator);
        ASSERT_FALSE(read->m_Human.IsNull());
        EXPECT_FALSE(AvatarHasHuman(*read));
        EXPECT_TRUE(ValidateAvatarConstant(*read));
    }
}

TEST(AvatarConstant, HumanMapsByIDBothWays)
{
    CountingBlobAllocator allocator;
    TPoseAvatar fixture(allocator);
    ASSERT_NE(nullptr, fixture.avatar);
    const AvatarConstant& avatar = *fixture.avatar;
    EXPECT_TRUE(AvatarHasHuman(avatar));
    const uint32_t humanNodes = fixture.human.skeleton->m_Count;
    ASSERT_EQ(humanNodes, avatar.m_HumanSkeletonIndexCount);
    ASSERT_EQ(humanNodes + 2, avatar.m_HumanSkeletonReverseIndexCount);
    for (uint32_t node = 0; node < humanNodes; ++node) {
        EXPECT_EQ(TPoseAvatar::AvatarNode(int32_t(node)), avatar.m_HumanSkeletonIndexArray[node]);
        EXPECT_EQ(int32_t(node), avatar.m_HumanSkeletonReverseIndexArray[node + 1]);
    }
    EXPECT_EQ(-1, avatar.m_HumanSkeletonReverseIndexArray[0]);
    EXPECT_EQ(-1, avatar.m_HumanSkeletonReverseIndexArray[uint32_t(fixture.PropNode())]);
    EXPECT_TRUE(avatar.m_RootMotionSkeletonIndexArray.IsNull());
    const char* field = "untouched";
    EXPECT_TRUE(ValidateAvatarConstant(avatar, &field));
    EXPECT_STREQ("untouched", field);
}

TEST(AvatarConstant, RepeatedIDsMapToTheFirstNodeAndTheReverseKeepsTheLater)
{
    struct Case
    {
        std::initializer_list<uint32_t> humanIDs;
        std::initializer_list<uint32_t> avatarIDs;
        std::vector<int32_t> forward;
        std::vector<int32_t> reverse;
    };
    const Case cases[] = {
        // ID 10 occurs twice in the avatar: the first occurrence wins.
        {{10, 20}, {20, 10, 10}, {1, 0}, {1, 0, -1}},
        // Human nodes 0 and 2 both reach avatar node 1: the later one stays in the reverse map.
        {{10, 20, 10}, {20, 10, 30}, {1, 0, 1}, {1, 2, -1}},
        // No ID in common.
        {{1, 2}, {3}, {-1, -1}, {-1}},
    };
    for (const Case& test : cases) {
        CountingBlobAllocator allocator;
        human::Human* record = NewBlobElements<human::Human>(allocator, 1);
        record->m_Skeleton.Set(SkeletonWithIDs(allocator, test.humanIDs));
        Skeleton* skeleton = SkeletonWithIDs(allocator, test.avatarIDs);
        AvatarConstant* avatar =
            CreateAvatarConstant(skeleton, nullptr, nullptr, record, nullptr, -1, xform(), allocator);
        ASSERT_NE(nullptr, avatar);
        EXPECT_EQ(test.forward, AvatarIndices(avatar->m_HumanSkeletonIndexArray, avatar->m_HumanSkeletonIndexCount));
        EXPECT_EQ(test.reverse,
                  AvatarIndices(avatar->m_HumanSkeletonReverseIndexArray, avatar->m_HumanSkeletonReverseIndexCount));
    }
}

TEST(AvatarConstant, RootMotionSkeletonMapsOnlyWithoutHuman)
{
    CountingBlobAllocator allocator;
    Skeleton* skeleton = SkeletonWithIDs(allocator, {5, 6, 7});
    Skeleton* rootSkeleton = SkeletonWithIDs(allocator, {7, 9, 5});
    xform boneX;
    boneX.t = math::float4(1.0f, 2.0f, 3.0f, 0.0f);
    AvatarConstant* generic =
        CreateAvatarConstant(skeleton, nullptr, nullptr, nullptr, rootSkeleton, 2, boneX, allocator);
    ASSERT_NE(nullptr, generic);
    EXPECT_EQ((std::vector<int32_t>{2, -1, 0}),
              AvatarIndices(generic->m_RootMotionSkeletonIndexArray, generic->m_RootMotionSkeletonIndexCount));
    EXPECT_EQ(rootSkeleton, generic->m_RootMotionSkeleton.Get());
    EXPECT_TRUE(generic->m_RootMotionSkeletonPose.IsNull());
    EXPECT_EQ(2, generic->m_RootMotionBoneIndex);
    EXPECT_EQ(2.0f, generic->m_RootMotionBoneX.t.y());
    EXPECT_TRUE(generic->m_HumanSkeletonIndexArray.IsNull() && generic->m_HumanSkeletonReverseIndexArray.IsNull());

    // Without a bone nothing is mapped; with a human only the human maps.
    AvatarConstant* noBone =
        CreateAvatarConstant(skeleton, nullptr, nullptr, nullptr, rootSkeleton, -1, boneX, allocator);
    EXPECT_TRUE(noBone->m_RootMotionSkeletonIndexArray.IsNull());
    human::Human* record = NewBlobElements<human::Human>(allocator, 1);
    record->m_Skeleton.Set(SkeletonWithIDs(allocator, {6}));
    AvatarConstant* withHuman =
        CreateAvatarConstant(skeleton, nullptr, nullptr, record, rootSkeleton, 2, boneX, allocator);
    EXPECT_TRUE(withHuman->m_RootMotionSkeletonIndexArray.IsNull());
    EXPECT_EQ(std::vector<int32_t>{1},
              AvatarIndices(withHuman->m_HumanSkeletonIndexArray, withHuman->m_HumanSkeletonIndexCount));
}

TEST(AvatarConstant, DestroyGivesBackTheThreeArraysAndTheRecordOnly)
{
    CountingBlobAllocator allocator;
    TPoseAvatar fixture(allocator);
    ASSERT_NE(nullptr, fixture.avatar);
    const size_t withAvatar = allocator.LiveBlocks();
    // A third array of its own, as a generic avatar's root-motion map.
    fixture.avatar->m_RootMotionSkeletonIndexArray.Set(NewBlobElements<int32_t>(allocator, 1));
    fixture.avatar->m_RootMotionSkeletonIndexCount = 1;
    DestroyAvatarConstant(fixture.avatar, allocator);
    fixture.avatar = nullptr;
    EXPECT_EQ(withAvatar - 3, allocator.LiveBlocks());
    // The skeleton, poses and human are still the fixture's.
    EXPECT_TRUE(ValidateSkeleton(*fixture.skeleton));
    EXPECT_TRUE(human::ValidateHuman(*fixture.human.record));
    DestroyAvatarConstant(nullptr, allocator);
}

TEST(AvatarTransfer, RoundTripKeepsEveryFieldInEveryReader)
{
    for (BlobReader reader : kBlobReaders) {
        SCOPED_TRACE(static_cast<int>(reader));
        CountingBlobAllocator allocator;
        TPoseAvatar fixture(allocator);
        ASSERT_NE(nullptr, fixture.avatar);
        AddRootMotion(fixture, allocator);
        const dynamic_array<uint8_t> bytes =
            WriteBlobRecord(*fixture.avatar, &allocator, reader == BlobReader::kSwapped);
        EXPECT_EQ(0u, bytes.size() % 4);
        AvatarConstant* read = NewBlobElements<AvatarConstant>(allocator, 1);
        ReadBlobRecord(bytes, reader, *read, &allocator);
        ExpectSameAvatar(*fixture.avatar, *read);
        EXPECT_TRUE(ValidateAvatarConstant(*read));
    }
}

TEST(AvatarTransfer, VersionOneGetsTheWholeAvatarSkeletonForRootMotion)
{
    CountingBlobAllocator allocator;
    TPoseAvatar fixture(allocator);
    ASSERT_NE(nullptr, fixture.avatar);
    // A generic avatar whose stored layout had no root-motion skeleton.
    AvatarConstant* stored = CreateAvatarConstant(fixture.skeleton, fixture.pose, fixture.defaultPose, nullptr, nullptr,
                                                  3, xform(), allocator);
    struct Case
    {
        int16_t version;
        int32_t boneIndex;
        bool upgraded;
    };
    const Case cases[] = {{1, 3, true}, {0, 3, true}, {1, -1, false}, {2, 3, false}, {3, 3, false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.version);
        stored->m_RootMotionBoneIndex = test.boneIndex;
        const dynamic_array<uint8_t> caseBytes = WriteBlobRecord(*stored, &allocator, false);
        AvatarConstant* read = NewBlobElements<AvatarConstant>(allocator, 1);
        ReadBlobRecordWithTree(caseBytes, AvatarTreeOfVersion(test.version), *read, &allocator);
        ASSERT_FALSE(read->m_RootMotionSkeleton.IsNull());
        if (!test.upgraded) {
            EXPECT_EQ(0u, read->m_RootMotionSkeleton->m_Count);
            EXPECT_TRUE(read->m_RootMotionSkeletonIndexArray.IsNull());
            continue;
        }
        ExpectSameSkeleton(*fixture.skeleton, *read->m_RootMotionSkeleton);
        ExpectSamePose(*fixture.pose, *read->m_RootMotionSkeletonPose);
        std::vector<int32_t> identity(fixture.skeleton->m_Count);
        for (size_t node = 0; node < identity.size(); ++node)
            identity[node] = static_cast<int32_t>(node);
        EXPECT_EQ(identity, AvatarIndices(read->m_RootMotionSkeletonIndexArray, read->m_RootMotionSkeletonIndexCount));
    }
}

TEST(AvatarTransfer, VersionTwoBuildsTheReverseHumanMapAndVersionThreeKeepsIt)
{
    CountingBlobAllocator allocator;
    TPoseAvatar fixture(allocator);
    ASSERT_NE(nullptr, fixture.avatar);
    const std::vector<int32_t> built = AvatarIndices(fixture.avatar->m_HumanSkeletonReverseIndexArray,
                                                     fixture.avatar->m_HumanSkeletonReverseIndexCount);
    // A stored reverse map that differs from the one the forward map gives.
    for (uint32_t node = 0; node < fixture.avatar->m_HumanSkeletonReverseIndexCount; ++node)
        fixture.avatar->m_HumanSkeletonReverseIndexArray[node] = -1;
    const std::vector<int32_t> stored(built.size(), -1);
    const dynamic_array<uint8_t> bytes = WriteBlobRecord(*fixture.avatar, &allocator, false);
    for (int16_t version : {int16_t(2), int16_t(3)}) {
        SCOPED_TRACE(version);
        AvatarConstant* read = NewBlobElements<AvatarConstant>(allocator, 1);
        ReadBlobRecordWithTree(bytes, AvatarTreeOfVersion(version), *read, &allocator);
        EXPECT_EQ(version == 2 ? built : stored,
                  AvatarIndices(read->m_HumanSkeletonReverseIndexArray, read->m_HumanSkeletonReverseIndexCount));
        // The root-motion conversion belongs to version 1 only.
        EXPECT_TRUE(read->m_RootMotionSkeletonIndexArray.IsNull());
    }
}

TEST(AvatarTransfer, OldSkeletonNamesFillTheAvatarSkeleton)
{
    RunStartupCreateCallbacks();
    CountingBlobAllocator allocator;
    TPoseAvatar fixture(allocator);
    ASSERT_NE(nullptr, fixture.avatar);
    StoredAvatarWithOldNames stored{*fixture.avatar};
    const dynamic_array<uint8_t> bytes = WriteBlobRecord(stored, &allocator, false);
    AvatarConstant* read = NewBlobElements<AvatarConstant>(allocator, 1);
    ReadBlobRecordWithTree(bytes, BlobRecordTree(stored), *read, &allocator);
    ASSERT_FALSE(read->m_AvatarSkeleton.IsNull());
    ExpectSameSkeleton(*fixture.skeleton, *read->m_AvatarSkeleton);
    ASSERT_FALSE(read->m_AvatarSkeletonPose.IsNull());
    ExpectSamePose(*fixture.pose, *read->m_AvatarSkeletonPose);
}

TEST(AvatarTransfer, CopyOfAScatteredReadIsOneMovableBlock)
{
    CountingBlobAllocator allocator;
    TPoseAvatar fixture(allocator);
    ASSERT_NE(nullptr, fixture.avatar);
    AddRootMotion(fixture, allocator);
    const dynamic_array<uint8_t> bytes = WriteBlobRecord(*fixture.avatar, &allocator, false);
    AvatarConstant* read = NewBlobElements<AvatarConstant>(allocator, 1);
    ReadBlobRecord(bytes, BlobReader::kTypeTree, *read, &allocator);
    const size_t scattered = allocator.LiveBlocks();

    size_t size = 0;
    AvatarConstant* copy = CopyBlob(*read, allocator, size);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(scattered + 1, allocator.LiveBlocks());
    EXPECT_GT(size, sizeof(AvatarConstant));
    ExpectSameAvatar(*fixture.avatar, *copy);
    EXPECT_TRUE(ValidateAvatarConstant(*copy));

    dynamic_array<uint8_t> moved(size + 16, 0);
    auto* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(moved.data()) + 15) & ~uintptr_t(15));
    std::memcpy(aligned, copy, size);
    allocator.Deallocate(copy);
    ExpectSameAvatar(*fixture.avatar, *reinterpret_cast<const AvatarConstant*>(aligned));
}

TEST(AvatarValidate, RefusesEachBrokenRule)
{
    struct Case
    {
        const char* field;
        std::function<void(TPoseAvatar&)> breakIt;
    };
    const Case cases[] = {
        {"m_AvatarSkeleton", [](TPoseAvatar& f) { f.skeleton->m_Node[2].m_ParentId = 4; }},
        {"m_Human.m_HumanBoneIndex", [](TPoseAvatar& f) { f.human.record->m_HumanBoneIndex[human::kHead] = -3; }},
        {"m_Human.m_Scale", [](TPoseAvatar& f) { f.human.record->m_Scale = 0.0f; }},
        {"m_Human.m_SkeletonPose",
         [](TPoseAvatar& f) { f.human.record->m_SkeletonPose->m_X[2].s = math::float4(1.0f, 0.0f, 1.0f, 1.0f); }},
        // The human's root hangs from avatar node 1; writing the human back divides by its scale.
        {"m_AvatarSkeletonPose", [](TPoseAvatar& f) { f.pose->m_X[1].s = math::float4(0.0f, 1.0f, 1.0f, 1.0f); }},
        {"m_AvatarSkeletonPose", [](TPoseAvatar& f) { f.pose->m_Count -= 1; }},
        {"m_AvatarSkeletonPose", [](TPoseAvatar& f) { f.avatar->m_AvatarSkeletonPose.Reset(); }},
        {"m_DefaultPose", [](TPoseAvatar& f) { f.defaultPose->m_X.Reset(); }},
        {"m_SkeletonNameIDArray", [](TPoseAvatar& f) { f.avatar->m_SkeletonNameIDCount -= 1; }},
        {"m_HumanSkeletonIndexArray", [](TPoseAvatar& f) { f.avatar->m_HumanSkeletonIndexCount -= 1; }},
        {"m_HumanSkeletonIndexArray",
         [](TPoseAvatar& f) { f.avatar->m_HumanSkeletonIndexArray[3] = int32_t(f.skeleton->m_Count); }},
        {"m_HumanSkeletonIndexArray", [](TPoseAvatar& f) { f.avatar->m_HumanSkeletonIndexArray[0] = -2; }},
        {"m_HumanSkeletonReverseIndexArray", [](TPoseAvatar& f) { f.avatar->m_HumanSkeletonReverseIndexCount = 2; }},
        {"m_HumanSkeletonReverseIndexArray",
         [](TPoseAvatar& f) { f.avatar->m_HumanSkeletonReverseIndexArray[0] = int32_t(f.human.skeleton->m_Count); }},
        {"m_RootMotionBoneIndex",
         [](TPoseAvatar& f) { f.avatar->m_RootMotionBoneIndex = int32_t(f.skeleton->m_Count); }},
        {"m_RootMotionBoneIndex", [](TPoseAvatar& f) { f.avatar->m_RootMotionBoneIndex = -2; }},
        {"m_RootMotionSkeleton", [](TPoseAvatar& f) { f.avatar->m_RootMotionSkeleton->m_Node.Reset(); }},
        {"m_RootMotionSkeletonPose", [](TPoseAvatar& f) { f.avatar->m_RootMotionSkeletonPose->m_Count = 1; }},
        {"m_RootMotionSkeletonIndexArray", [](TPoseAvatar& f) { f.avatar->m_RootMotionSkeletonIndexCount = 1; }},
        {"m_RootMotionSkeletonIndexArray",
         [](TPoseAvatar& f) { f.avatar->m_RootMotionSkeletonIndexArray[1] = int32_t(f.skeleton->m_Count); }},
    };
    {
        CountingBlobAllocator allocator;
        TPoseAvatar fixture(allocator);
        ASSERT_NE(nullptr, fixture.avatar);
        AddRootMotion(fixture, allocator);
        EXPECT_TRUE(ValidateAvatarConstant(*fixture.avatar));
    }
    for (const Case& test : cases) {
        SCOPED_TRACE(test.field);
        CountingBlobAllocator allocator;
        TPoseAvatar fixture(allocator);
        ASSERT_NE(nullptr, fixture.avatar);
        AddRootMotion(fixture, allocator);
        test.breakIt(fixture);
        const char* field = nullptr;
        EXPECT_FALSE(ValidateAvatarConstant(*fixture.avatar, &field));
        EXPECT_STREQ(test.field, field);
    }
}

// Only the nodes the human hangs from are divided by: node 0 takes the avatar's own transform, and a node outside
// the human may be scaled to nothing.
TEST(AvatarValidate, ZeroScalesAwayFromTheHumansRootAreAccepted)
{
    CountingBlobAllocator allocator;
    TPoseAvatar fixture(allocator);
    ASSERT_NE(nullptr, fixture.avatar);
    fixture.pose->m_X[0].s = math::float4(0.0f);
    fixture.pose->m_X[size_t(fixture.PropNode())].s = math::float4(0.0f);
    EXPECT_TRUE(ValidateAvatarConstant(*fixture.avatar));
}

TEST(AvatarTransfer, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    CountingBlobAllocator allocator;
    TPoseAvatar fixture(allocator);
    ASSERT_NE(nullptr, fixture.avatar);
    AddRootMotion(fixture, allocator);
    for (bool swapped : {false, true})
        WriteFuzzSeed(folder, swapped ? "avatar-big" : "avatar", WriteBlobRecord(*fixture.avatar, &allocator, swapped));
    // The fuzz program also reads every input through version 1 and 2 trees: a generic avatar with a root-motion
    // bone and no root-motion skeleton is what a version 1 conversion starts from.
    AvatarConstant* generic = CreateAvatarConstant(fixture.skeleton, fixture.pose, fixture.defaultPose, nullptr,
                                                   nullptr, 3, xform(), allocator);
    WriteFuzzSeed(folder, "avatar-generic-old", WriteBlobRecord(*generic, &allocator, false));
    AvatarConstant* empty = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), allocator);
    WriteFuzzSeed(folder, "avatar-empty", WriteBlobRecord(*empty, &allocator, false));
}
