#include "Runtime/Animation/Evaluation/Blob/BlobBuilder.h"
#include "Runtime/Animation/Evaluation/Human/Human.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlobStreams.h"
#include "Runtime/Animation/Evaluation/Tests/Support/HumanFixtures.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace human;

namespace {

// The fixture with every static-array entry, flag and setting distinct, a handle and two colliders.
Human* MakeDistinctHuman(CountingBlobAllocator& allocator)
{
    Human* human = human_fixture::MakeFixtureHuman(allocator, true);
    for (size_t bone = 0; bone < kBoneCount; ++bone) {
        human->m_HumanBoneMass[bone] = 0.01f * static_cast<float>(bone + 1);
        human->m_ColliderIndex[bone] = static_cast<int32_t>(bone % 3) - 1;
    }
    human->m_Scale = 1.25f;
    human->m_ArmTwist = 0.1f;
    human->m_ForeArmTwist = 0.2f;
    human->m_UpperLegTwist = 0.3f;
    human->m_LegTwist = 0.4f;
    human->m_ArmStretch = 0.06f;
    human->m_LegStretch = 0.07f;
    human->m_FeetSpacing = 0.08f;
    human->m_HasRightHand = false;
    human->m_HasTDoF = true;
    human->m_HandlesCount = 1;
    human->m_Handles.Set(NewBlobElements<Handle>(allocator, 1));
    human->m_Handles->m_ParentHumanIndex = kLeftHand;
    human->m_Handles->m_ID = 77;
    human->m_Handles->m_X.t = math::float4(1, 2, 3, 0);
    human->m_ColliderCount = 2;
    human->m_ColliderArray.Set(NewBlobElements<Collider>(allocator, 2));
    human->m_ColliderArray[1].m_Type = 3;
    human->m_ColliderArray[1].m_MaxLimitZ = 45.0f;
    return human;
}

void ExpectSameHand(const Hand& expected, const Hand& actual)
{
    for (size_t index = 0; index < kHandPhalangeCount; ++index)
        EXPECT_EQ(expected.m_HandBoneIndex[index], actual.m_HandBoneIndex[index]) << index;
}

// Every stored field of the two humans, through their targets.
void ExpectSameHuman(const Human& expected, const Human& actual)
{
    EXPECT_EQ(0, std::memcmp(&expected.m_RootX, &actual.m_RootX, sizeof(animation::xform)));
    for (size_t bone = 0; bone < kBoneCount; ++bone) {
        EXPECT_EQ(expected.m_HumanBoneIndex[bone], actual.m_HumanBoneIndex[bone]) << bone;
        EXPECT_EQ(expected.m_HumanBoneMass[bone], actual.m_HumanBoneMass[bone]) << bone;
        EXPECT_EQ(expected.m_ColliderIndex[bone], actual.m_ColliderIndex[bone]) << bone;
    }
    EXPECT_EQ(0, std::memcmp(&expected.m_Scale, &actual.m_Scale, 8 * sizeof(float)));
    EXPECT_EQ(expected.m_HasLeftHand, actual.m_HasLeftHand);
    EXPECT_EQ(expected.m_HasRightHand, actual.m_HasRightHand);
    EXPECT_EQ(expected.m_HasTDoF, actual.m_HasTDoF);

    ASSERT_FALSE(actual.m_Skeleton.IsNull());
    const animation::Skeleton& skeleton = *actual.m_Skeleton;
    ASSERT_EQ(expected.m_Skeleton->m_Count, skeleton.m_Count);
    ASSERT_EQ(expected.m_Skeleton->m_AxesCount, skeleton.m_AxesCount);
    for (uint32_t node = 0; node < skeleton.m_Count; ++node) {
        EXPECT_EQ(expected.m_Skeleton->m_Node[node].m_ParentId, skeleton.m_Node[node].m_ParentId);
        EXPECT_EQ(expected.m_Skeleton->m_ID[node], skeleton.m_ID[node]);
    }
    EXPECT_EQ(0, std::memcmp(expected.m_Skeleton->m_AxesArray.Get(), skeleton.m_AxesArray.Get(),
                             skeleton.m_AxesCount * sizeof(animation::Axes)));
    ASSERT_FALSE(actual.m_SkeletonPose.IsNull());
    ASSERT_EQ(expected.m_SkeletonPose->m_Count, actual.m_SkeletonPose->m_Count);
    EXPECT_EQ(0, std::memcmp(expected.m_SkeletonPose->m_X.Get(), actual.m_SkeletonPose->m_X.Get(),
                             actual.m_SkeletonPose->m_Count * sizeof(animation::xform)));
    ASSERT_FALSE(actual.m_LeftHand.IsNull());
    ASSERT_FALSE(actual.m_RightHand.IsNull());
    ExpectSameHand(*expected.m_LeftHand, *actual.m_LeftHand);
    ExpectSameHand(*expected.m_RightHand, *actual.m_RightHand);

    ASSERT_EQ(expected.m_HandlesCount, actual.m_HandlesCount);
    EXPECT_EQ(0, std::memcmp(expected.m_Handles.Get(), actual.m_Handles.Get(), actual.m_HandlesCount * sizeof(Handle)));
    ASSERT_EQ(expected.m_ColliderCount, actual.m_ColliderCount);
    EXPECT_EQ(0, std::memcmp(expected.m_ColliderArray.Get(), actual.m_ColliderArray.Get(),
                             actual.m_ColliderCount * sizeof(Collider)));
}

// A human whose hands were never stored: the same fields without "m_LeftHand" and "m_RightHand".
struct StoredHumanWithoutHands
{
    static const char* GetTypeString() { return "Human"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(human.m_RootX, "m_RootX");
        transfer.Transfer(human.m_Skeleton, "m_Skeleton");
        transfer.Transfer(human.m_SkeletonPose, "m_SkeletonPose");
        TransferBlobArray(transfer, human.m_Handles, human.m_HandlesCount, "m_Handles");
        TransferBlobArray(transfer, human.m_ColliderArray, human.m_ColliderCount, "m_ColliderArray");
        transfer.Transfer(human.m_HumanBoneIndex, "m_HumanBoneIndex");
    }
    Human& human;
};
} // namespace

TEST(HumanRecords, NewRecordsHaveTheirDefaults)
{
    const Human human;
    float total = 0.0f;
    for (const BoneInfo& bone : kBoneTable)
        total += bone.defaultMass;
    EXPECT_FLOAT_EQ(82.5f, total);
    float massSum = 0.0f;
    for (size_t bone = 0; bone < kBoneCount; ++bone) {
        EXPECT_FLOAT_EQ(kBoneTable[bone].defaultMass / 82.5f, human.m_HumanBoneMass[bone]) << bone;
        EXPECT_EQ(-1, human.m_HumanBoneIndex[bone]);
        EXPECT_EQ(-1, human.m_ColliderIndex[bone]);
        massSum += human.m_HumanBoneMass[bone];
    }
    EXPECT_NEAR(1.0f, massSum, 1e-6f);
    EXPECT_EQ(0.0f, human.m_HumanBoneMass[kJaw]);
    EXPECT_EQ(1.0f, human.m_Scale);
    for (float twist : {human.m_ArmTwist, human.m_ForeArmTwist, human.m_UpperLegTwist, human.m_LegTwist})
        EXPECT_EQ(0.5f, twist);
    EXPECT_EQ(0.05f, human.m_ArmStretch);
    EXPECT_EQ(0.05f, human.m_LegStretch);
    EXPECT_EQ(0.0f, human.m_FeetSpacing);
    EXPECT_FALSE(human.m_HasLeftHand || human.m_HasRightHand || human.m_HasTDoF);
    EXPECT_TRUE(human.m_Skeleton.IsNull() && human.m_SkeletonPose.IsNull() && human.m_LeftHand.IsNull() &&
                human.m_RightHand.IsNull() && human.m_Handles.IsNull() && human.m_ColliderArray.IsNull());
    EXPECT_EQ(0u, human.m_HandlesCount + human.m_ColliderCount);
    EXPECT_EQ(1.0f, human.m_RootX.q.w());

    const Hand hand;
    for (int32_t index : hand.m_HandBoneIndex.m_Data)
        EXPECT_EQ(-1, index);
    const Handle handle;
    EXPECT_EQ(0xFFFFFFFFu, handle.m_ParentHumanIndex);
    EXPECT_EQ(0xFFFFFFFFu, handle.m_ID);
    const Collider collider;
    EXPECT_EQ(1u, collider.m_Type);
    EXPECT_EQ(0u, collider.m_XMotionType);
    EXPECT_EQ(1.0f, collider.m_X.s.x());
}

TEST(HumanTransfer, RoundTripKeepsEveryFieldInEveryReader)
{
    for (BlobReader reader : kBlobReaders) {
        SCOPED_TRACE(static_cast<int>(reader));
        CountingBlobAllocator allocator;
        Human* written = MakeDistinctHuman(allocator);
        const dynamic_array<uint8_t> bytes = WriteBlobRecord(*written, &allocator, reader == BlobReader::kSwapped);
        // The three flags sit just before the alignment byte that closes the stream.
        ASSERT_EQ(0u, bytes.size() % 4);
        EXPECT_EQ(1, bytes[bytes.size() - 4]);
        EXPECT_EQ(0, bytes[bytes.size() - 3]);
        EXPECT_EQ(1, bytes[bytes.size() - 2]);
        EXPECT_EQ(0, bytes[bytes.size() - 1]);

        Human* read = NewBlobElements<Human>(allocator, 1);
        ReadBlobRecord(bytes, reader, *read, &allocator);
        ExpectSameHuman(*written, *read);
        EXPECT_TRUE(ValidateHuman(*read));
    }
}

TEST(HumanTransfer, BinaryStreamCarriesStaticArraysAsCountAndValues)
{
    CountingBlobAllocator allocator;
    Human* human = MakeDistinctHuman(allocator);
    const dynamic_array<uint8_t> bytes = WriteBlobRecord(*human, &allocator, false);
    // The three 24-entry arrays, each with its count, then eight floats, three flags and one byte of alignment.
    const size_t arrays = bytes.size() - 4 - 8 * sizeof(float) - 3 * (sizeof(int32_t) + kBoneCount * 4);
    for (int array = 0; array < 3; ++array) {
        int32_t count = 0;
        std::memcpy(&count, bytes.data() + arrays + array * (4 + kBoneCount * 4), sizeof(count));
        EXPECT_EQ(kBoneCount, count) << array;
    }
    int32_t lastIndex = 0;
    std::memcpy(&lastIndex, bytes.data() + arrays + 4 + (kBoneCount - 1) * 4, sizeof(lastIndex));
    EXPECT_EQ(human->m_HumanBoneIndex[kBoneCount - 1], lastIndex);
}

TEST(HumanTransfer, StoredHumanWithoutHandsReadsTwoDefaultHands)
{
    for (BlobReader reader : kBlobReaders) {
        SCOPED_TRACE(static_cast<int>(reader));
        CountingBlobAllocator allocator;
        Human* written = NewBlobElements<Human>(allocator, 1);
        Human* read = NewBlobElements<Human>(allocator, 1);
        if (reader == BlobReader::kTypeTree) {
            // Data whose layout has no hands at all.
            Human layoutHuman;
            StoredHumanWithoutHands stored{*written};
            StoredHumanWithoutHands layout{layoutHuman};
            const dynamic_array<uint8_t> bytes = WriteBlobRecord(stored, &allocator, false);
            ReadBlobRecordWithTree(bytes, BlobRecordTree(layout), *read, &allocator);
        } else {
            // Null hands are written as defaults.
            const dynamic_array<uint8_t> bytes = WriteBlobRecord(*written, nullptr, reader == BlobReader::kSwapped);
            ReadBlobRecord(bytes, reader, *read, &allocator);
        }
        ASSERT_FALSE(read->m_LeftHand.IsNull());
        ASSERT_FALSE(read->m_RightHand.IsNull());
        for (size_t index = 0; index < kHandPhalangeCount; ++index) {
            EXPECT_EQ(-1, read->m_LeftHand->m_HandBoneIndex[index]);
            EXPECT_EQ(-1, read->m_RightHand->m_HandBoneIndex[index]);
        }
        ASSERT_FALSE(read->m_Skeleton.IsNull());
        EXPECT_EQ(0u, read->m_Skeleton->m_Count);
        EXPECT_TRUE(ValidateHuman(*read));
    }
}

TEST(HumanTransfer, TypeTreeWithoutTDoFLeavesTheFlagFalse)
{
    CountingBlobAllocator allocator;
    Human* written = MakeDistinctHuman(allocator);
    const dynamic_array<uint8_t> bytes = WriteBlobRecord(*written, &allocator, false);
    Human layout;
    TypeTree tree = BlobRecordTree(layout);
    // An older layout: the flag's node carries a name this reader does not know.
    bool renamed = false;
    for (TypeTreeNode& node : tree.Nodes()) {
        const char* name = tree.GetString(node.m_NameStrOffset);
        if (name && std::strcmp(name, "m_HasTDoF") == 0) {
            node.m_NameStrOffset = tree.GetStringOffset("m_Unknown");
            renamed = true;
            break;
        }
    }
    ASSERT_TRUE(renamed);
    Human* read = NewBlobElements<Human>(allocator, 1);
    ReadBlobRecordWithTree(bytes, tree, *read, &allocator);
    EXPECT_FALSE(read->m_HasTDoF);
    EXPECT_TRUE(read->m_HasLeftHand);
    EXPECT_EQ(0.08f, read->m_FeetSpacing);
}

TEST(HumanTransfer, BuilderLaysTheHumanOutAsOneMovableBlock)
{
    CountingBlobAllocator allocator;
    Human* human = MakeDistinctHuman(allocator);
    size_t size = 0;
    Human* copy = CopyBlob(*human, allocator, size);
    ASSERT_NE(nullptr, copy);
    EXPECT_GT(size, sizeof(Human));
    dynamic_array<uint8_t> moved(size + 16, 0);
    auto* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(moved.data()) + 15) & ~uintptr_t(15));
    std::memcpy(aligned, copy, size);
    ExpectSameHuman(*human, *reinterpret_cast<const Human*>(aligned));
}

TEST(HumanValidate, RefusesEachBrokenRule)
{
    struct Case
    {
        const char* field;
        std::function<void(Human&)> breakIt;
    };
    const Case cases[] = {
        {"m_HumanBoneIndex", [](Human& h) { h.m_HumanBoneIndex[kHead] = int32_t(h.m_Skeleton->m_Count); }},
        {"m_HumanBoneIndex", [](Human& h) { h.m_HumanBoneIndex[kHips] = -2; }},
        {"m_ColliderIndex", [](Human& h) { h.m_ColliderIndex[kChest] = 0; }},
        {"m_LeftHand", [](Human& h) { h.m_LeftHand->m_HandBoneIndex[14] = int32_t(h.m_Skeleton->m_Count); }},
        {"m_RightHand", [](Human& h) { h.m_RightHand->m_HandBoneIndex[0] = -7; }},
        {"m_SkeletonPose", [](Human& h) { h.m_SkeletonPose->m_Count -= 1; }},
        {"m_SkeletonPose", [](Human& h) { h.m_SkeletonPose.Reset(); }},
        {"m_SkeletonPose", [](Human& h) { h.m_SkeletonPose->m_X.Reset(); }},
        {"m_Skeleton", [](Human& h) { h.m_Skeleton->m_Node[3].m_ParentId = 5; }},
        // Without a skeleton the human is absent and may map no bone.
        {"m_HumanBoneIndex", [](Human& h) { h.m_Skeleton.Reset(); }},
        {"m_Handles", [](Human& h) { h.m_HandlesCount = 2; }},
        {"m_ColliderArray", [](Human& h) { h.m_ColliderCount = 1; }},
        // What retargeting divides by: the scale, and the reference pose's scales.
        {"m_Scale", [](Human& h) { h.m_Scale = 0.0f; }},
        {"m_Scale", [](Human& h) { h.m_Scale = -0.0f; }},
        {"m_SkeletonPose", [](Human& h) { h.m_SkeletonPose->m_X[0].s = math::float4(0.0f, 1.0f, 1.0f, 1.0f); }},
        {"m_SkeletonPose", [](Human& h) { h.m_SkeletonPose->m_X[5].s = math::float4(1.0f, 0.0f, 1.0f, 1.0f); }},
        {"m_SkeletonPose", [](Human& h) { h.m_SkeletonPose->m_X[9].s = math::float4(2.0f, 2.0f, 0.0f, 1.0f); }},
    };
    {
        CountingBlobAllocator allocator;
        const char* field = "untouched";
        EXPECT_TRUE(ValidateHuman(*human_fixture::MakeFixtureHuman(allocator, true), &field));
        EXPECT_TRUE(ValidateHuman(*human_fixture::MakeFixtureHuman(allocator, false), &field));
        EXPECT_STREQ("untouched", field);
    }
    for (const Case& test : cases) {
        SCOPED_TRACE(test.field);
        CountingBlobAllocator allocator;
        Human* human = human_fixture::MakeFixtureHuman(allocator, true);
        test.breakIt(*human);
        const char* field = nullptr;
        EXPECT_FALSE(ValidateHuman(*human, &field));
        EXPECT_STREQ(test.field, field);
    }
}

TEST(HumanValidate, AcceptsWhatTheRulesAllow)
{
    CountingBlobAllocator allocator;
    // A new human has no skeleton and maps nothing: absent, and acceptable.
    Human* absent = NewBlobElements<Human>(allocator, 1);
    EXPECT_TRUE(ValidateHuman(*absent));
    // Indices on the last node and the last collider.
    Human* human = human_fixture::MakeFixtureHuman(allocator, true);
    human->m_HumanBoneIndex[kJaw] = int32_t(human->m_Skeleton->m_Count) - 1;
    human->m_ColliderCount = 1;
    human->m_ColliderArray.Set(NewBlobElements<Collider>(allocator, 1));
    human->m_ColliderIndex[kHips] = 0;
    EXPECT_TRUE(ValidateHuman(*human));
    // Hands not mapped at all.
    human->m_LeftHand.Reset();
    human->m_RightHand.Reset();
    EXPECT_TRUE(ValidateHuman(*human));
    // A scale's fourth lane is carried along, never divided by in earnest; a negative scale divides fine.
    human->m_SkeletonPose->m_X[3].s = math::float4(1.0f, 1.0f, 1.0f, 0.0f);
    human->m_Scale = -1.0f;
    EXPECT_TRUE(ValidateHuman(*human));
    // An absent human's scale divides nothing.
    absent->m_Scale = 0.0f;
    EXPECT_TRUE(ValidateHuman(*absent));
}

TEST(HumanValidate, NamesTheFieldAsTheAvatarDoesWhenAsked)
{
    CountingBlobAllocator allocator;
    Human* human = human_fixture::MakeFixtureHuman(allocator, true);
    human->m_Scale = 0.0f;
    const char* field = nullptr;
    EXPECT_FALSE(ValidateHuman(*human, &field, HumanFieldNames::kInAvatar));
    EXPECT_STREQ("m_Human.m_Scale", field);
    EXPECT_FALSE(ValidateHuman(*human, &field));
    EXPECT_STREQ("m_Scale", field);
}

TEST(HumanFixture, MapsEveryBoneToADistinctNodeOfItsBone)
{
    CountingBlobAllocator allocator;
    const Human* human = human_fixture::MakeFixtureHuman(allocator, true);
    const animation::Skeleton& skeleton = *human->m_Skeleton;
    EXPECT_EQ(uint32_t(kBoneCount + 2 * kHandPhalangeCount), skeleton.m_Count);
    EXPECT_EQ(0, human->m_HumanBoneIndex[kHips]);
    for (int32_t bone = 1; bone < kBoneCount; ++bone) {
        // The bone's parent in the human hierarchy is the node's parent (no unmapped bones lie between).
        const int32_t node = human->m_HumanBoneIndex[size_t(bone)];
        EXPECT_EQ(human->m_HumanBoneIndex[size_t(kBoneTable[bone].parent)], skeleton.m_Node[node].m_ParentId)
            << BoneName(bone);
        const animation::Axes& axes = skeleton.m_AxesArray[size_t(skeleton.m_Node[node].m_AxesId)];
        EXPECT_NEAR(BoneAxesDefault(bone).min[2] * 0.017453292f, axes.m_Limit.m_Min.z(), 1e-6f) << BoneName(bone);
        EXPECT_GT(axes.m_Length, 0.0f);
    }
    // Right-hand phalanges mirror the row's signs on x and z.
    const animation::Axes& rightThumb =
        skeleton.m_AxesArray[size_t(skeleton.m_Node[human->m_RightHand->m_HandBoneIndex[0]].m_AxesId)];
    EXPECT_EQ(-PhalangeAxesDefault(0).sgn[0], rightThumb.m_Sgn.x());
    EXPECT_EQ(PhalangeAxesDefault(0).sgn[1], rightThumb.m_Sgn.y());
}

TEST(HumanTransfer, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    CountingBlobAllocator allocator;
    Human* human = MakeDistinctHuman(allocator);
    for (bool swapped : {false, true})
        WriteFuzzSeed(folder, swapped ? "human-big" : "human", WriteBlobRecord(*human, &allocator, swapped));
    Human* bare = NewBlobElements<Human>(allocator, 1);
    WriteFuzzSeed(folder, "human-empty", WriteBlobRecord(*bare, &allocator, false));
}
