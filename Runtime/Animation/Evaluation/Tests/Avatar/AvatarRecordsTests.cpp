#include "Runtime/Animation/Evaluation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Evaluation/Blob/BlobBuilder.h"
#include "Runtime/Animation/Evaluation/Tests/Support/AvatarFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlobStreams.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Animation/Evaluation/Tests/Support/Float4Checks.h"
#include "Runtime/Animation/Evaluation/Tests/Support/SkeletonFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace animation;
using avatar_fixture::TPoseAvatar;
using float4checks::AxisAngle;
using float4checks::ExpectNear4;
using float4checks::ExpectSameRotation;

namespace {

enum class AvatarKind
{
    kHuman,
    kGenericWithRootMotion,
    kGeneric,
    kEmpty,
};

// One avatar of the given kind; the generic ones have three chained nodes, the root-motion bone being node 1.
class RecordsAvatar
{
public:
    RecordsAvatar(AvatarKind kind, BlobAllocator& allocator) : m_Allocator(allocator)
    {
        if (kind == AvatarKind::kHuman) {
            m_Human = std::make_unique<TPoseAvatar>(allocator);
            avatar = m_Human->avatar;
            return;
        }
        if (kind != AvatarKind::kEmpty)
            m_Skeleton = MakeSkeleton(allocator, {-1, 0, 1}, 0);
        const int32_t bone = kind == AvatarKind::kGenericWithRootMotion ? 1 : -1;
        m_Owned = CreateAvatarConstant(m_Skeleton, nullptr, nullptr, nullptr, nullptr, bone, xform(), allocator);
        avatar = m_Owned;
    }
    ~RecordsAvatar() { DestroyAvatarConstant(m_Owned, m_Allocator); }

    AvatarConstant* avatar = nullptr;

private:
    BlobAllocator& m_Allocator;
    std::unique_ptr<TPoseAvatar> m_Human;
    Skeleton* m_Skeleton = nullptr;
    AvatarConstant* m_Owned = nullptr;
};

struct RecordsCase
{
    const char* name;
    AvatarKind kind;
    bool hierarchy;
    bool needMotionOutput;
    bool avatarPose, matrices, motionOutput, humanPoses;
};

const RecordsCase kRecordsCases[] = {
    {"human with hierarchy", AvatarKind::kHuman, true, false, true, false, true, true},
    {"human without hierarchy", AvatarKind::kHuman, false, false, false, true, true, true},
    {"generic root motion with hierarchy", AvatarKind::kGenericWithRootMotion, true, false, false, false, true, false},
    {"generic root motion without hierarchy", AvatarKind::kGenericWithRootMotion, false, false, false, true, true,
     false},
    {"generic", AvatarKind::kGeneric, true, false, false, false, false, false},
    {"generic asking for motion", AvatarKind::kGeneric, true, true, false, false, true, false},
    {"generic without hierarchy", AvatarKind::kGeneric, false, false, false, true, false, false},
    {"empty asking for motion", AvatarKind::kEmpty, false, true, false, false, true, false},
};

void ExpectIdentity(const xform& x)
{
    ExpectNear4(x.t, math::float4(0.0f), 0.0f);
    ExpectNear4(x.q, math::float4(0.0f, 0.0f, 0.0f, 1.0f), 0.0f);
    ExpectNear4(x.s, math::float4(1.0f), 0.0f);
}

} // namespace

TEST(AvatarRecords, WorkspaceAndOutputHoldWhatTheAvatarNeeds)
{
    for (const RecordsCase& test : kRecordsCases) {
        SCOPED_TRACE(test.name);
        CountingBlobAllocator allocator;
        RecordsAvatar made(test.kind, allocator);
        ASSERT_NE(nullptr, made.avatar);
        const AvatarConstant& avatar = *made.avatar;
        const size_t before = allocator.LiveBlocks();

        AvatarWorkspace* workspace = CreateAvatarWorkspace(avatar, test.hierarchy, test.needMotionOutput, allocator);
        AvatarOutput* output = CreateAvatarOutput(avatar, allocator);
        ASSERT_NE(nullptr, workspace);
        ASSERT_NE(nullptr, output);
        EXPECT_EQ(test.avatarPose, workspace->m_AvatarPose != nullptr);
        EXPECT_EQ(test.matrices, workspace->m_AvatarMatrices != nullptr);
        EXPECT_EQ(test.motionOutput, workspace->m_MotionOutput != nullptr);
        EXPECT_EQ(test.humanPoses, workspace->m_HumanPose != nullptr);
        EXPECT_EQ(test.humanPoses, workspace->m_HumanPoseBase != nullptr);
        EXPECT_TRUE(workspace->m_Values == nullptr && workspace->m_ValuesMask == nullptr);
        if (workspace->m_AvatarPose) {
            EXPECT_EQ(avatar.m_AvatarSkeleton->m_Count, workspace->m_AvatarPose->m_Count);
        }
        if (workspace->m_AvatarMatrices) {
            EXPECT_EQ(avatar.m_AvatarSkeleton->m_Count, workspace->m_AvatarMatrices->m_Count);
        }
        if (workspace->m_MotionOutput) {
            const MotionOutput& motion = *workspace->m_MotionOutput;
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&motion) % 16);
            ExpectIdentity(motion.PrevMotionX);
            ExpectIdentity(motion.TargetX);
            EXPECT_EQ(0.0f, motion.DeltaTime + motion.GravityWeight + motion.RootMotionXZWeight);
        }

        // The output's three poses follow the human alone.
        SkeletonPose* poses[] = {output->m_SkeletonPose0.Get(), output->m_SkeletonPose1.Get(),
                                 output->m_SkeletonPose2.Get()};
        for (SkeletonPose* pose : poses) {
            EXPECT_EQ(test.humanPoses, pose != nullptr);
            if (pose) {
                EXPECT_EQ(avatar.m_Human->m_Skeleton->m_Count, pose->m_Count);
            }
        }
        ExpectIdentity(output->m_NextAvatarX);
        EXPECT_FALSE(output->m_UpdateGoals || output->m_IKPassRequested || output->m_WritePending);

        DestroyAvatarOutput(output, allocator);
        DestroyAvatarWorkspace(workspace, allocator);
        EXPECT_EQ(before, allocator.LiveBlocks());
    }
}

TEST(AvatarRecords, DestroyGivesBackTheAnimatorsValuesToo)
{
    CountingBlobAllocator allocator;
    TPoseAvatar fixture(allocator);
    ASSERT_NE(nullptr, fixture.avatar);
    ValueArrayConstant* layout = CreateValueArrayConstant(kFloatValue, 3, allocator);
    ASSERT_NE(nullptr, layout);
    const size_t before = allocator.LiveBlocks();
    AvatarWorkspace* workspace = CreateAvatarWorkspace(*fixture.avatar, true, false, allocator);
    ASSERT_NE(nullptr, workspace);
    workspace->m_Values = CreateValueArray(*layout, allocator);
    workspace->m_ValuesMask = CreateValueArrayMask(*layout, allocator);
    ASSERT_TRUE(workspace->m_Values && workspace->m_ValuesMask);
    DestroyAvatarWorkspace(workspace, allocator);
    EXPECT_EQ(before, allocator.LiveBlocks());
    DestroyValueArrayConstant(layout, allocator);

    DestroyAvatarWorkspace(nullptr, allocator);
    DestroyAvatarOutput(nullptr, allocator);
    DeallocateIfNotNull(nullptr, allocator);
}

TEST(AvatarRecords, RefusedBlockKeepsNothing)
{
    CountingBlobAllocator probe;
    TPoseAvatar probeFixture(probe);
    ASSERT_NE(nullptr, probeFixture.avatar);
    const size_t avatarBlocks = probe.LiveBlocks();
    AvatarWorkspace* full = CreateAvatarWorkspace(*probeFixture.avatar, true, false, probe);
    const size_t workspaceBlocks = probe.LiveBlocks() - avatarBlocks;
    AvatarOutput* fullOutput = CreateAvatarOutput(*probeFixture.avatar, probe);
    const size_t outputBlocks = probe.LiveBlocks() - avatarBlocks - workspaceBlocks;
    ASSERT_TRUE(full && fullOutput);
    DestroyAvatarOutput(fullOutput, probe);
    DestroyAvatarWorkspace(full, probe);

    // Every shortfall, from the first block to the last one each routine asks for.
    for (const bool workspaceRoutine : {true, false}) {
        const size_t needed = workspaceRoutine ? workspaceBlocks : outputBlocks;
        for (size_t granted = 0; granted < needed; ++granted) {
            SCOPED_TRACE(testing::Message() << (workspaceRoutine ? "workspace " : "output ") << granted);
            CountingBlobAllocator allocator(avatarBlocks + granted);
            TPoseAvatar fixture(allocator);
            ASSERT_NE(nullptr, fixture.avatar);
            if (workspaceRoutine) {
                EXPECT_EQ(nullptr, CreateAvatarWorkspace(*fixture.avatar, true, false, allocator));
            } else {
                EXPECT_EQ(nullptr, CreateAvatarOutput(*fixture.avatar, allocator));
            }
            EXPECT_EQ(avatarBlocks, allocator.LiveBlocks());
        }
    }
}

TEST(AvatarRecords, FreshInputAndMemoryHoldTheirStartValues)
{
    CountingBlobAllocator allocator;
    AvatarInput* input = CreateAvatarInput(allocator);
    AvatarMemory* memory = CreateAvatarMemory(allocator);
    ASSERT_TRUE(input && memory);
    EXPECT_EQ(-1, input->m_TargetIndex);
    EXPECT_EQ(1.0f, input->m_TargetTime);
    EXPECT_EQ(1.0f, input->m_FeetPivotActive);
    EXPECT_EQ(0.0f, input->m_DeltaTime);
    EXPECT_FALSE(input->m_StabilizeFeet || input->m_LayersAffectMassCenter);

    // The saved form is one block of the record's size with the start values and zero padding.
    size_t size = 0;
    AvatarMemory* copy = CopyBlob(*memory, allocator, size);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(sizeof(AvatarMemory), size);
    for (const xform* x : {&copy->m_AvatarX, &copy->m_LeftFootX, &copy->m_RightFootX})
        ExpectIdentity(*x);
    ExpectNear4(copy->m_Pivot, math::float4(0.0f), 0.0f);
    EXPECT_EQ(0.5f, copy->m_PivotWeight);
    const auto* bytes = reinterpret_cast<const uint8_t*>(copy);
    EXPECT_EQ(1, bytes[offsetof(AvatarMemory, m_FirstEval)]);
    EXPECT_EQ(0, bytes[offsetof(AvatarMemory, m_SkeletonPoseOutputReady)]);
    for (size_t offset = offsetof(AvatarMemory, m_SkeletonPoseOutputReady) + 1; offset < size; ++offset)
        EXPECT_EQ(0, bytes[offset]) << "padding byte " << offset;

    DeallocateIfNotNull(copy, allocator);
    DeallocateIfNotNull(memory, allocator);
    DeallocateIfNotNull(input, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(AvatarRecords, SavedMemoryRestoresEveryField)
{
    AvatarMemory memory;
    memory.m_AvatarX.t = math::float4(1.0f, 2.0f, 3.0f, 0.0f);
    memory.m_AvatarX.q = AxisAngle(0.0f, 1.0f, 0.0f, 0.5f);
    memory.m_AvatarX.s = math::float4(2.0f, 2.0f, 2.0f, 1.0f);
    memory.m_LeftFootX.t = math::float4(-0.1f, 0.0f, 0.2f, 0.0f);
    memory.m_RightFootX.q = AxisAngle(1.0f, 0.0f, 0.0f, -0.25f);
    memory.m_Pivot = math::float4(0.05f, 0.0f, 0.1f, 0.0f);
    memory.m_PivotWeight = 0.75f;
    memory.m_FirstEval = false;
    memory.m_SkeletonPoseOutputReady = true;
    for (BlobReader reader : kBlobReaders) {
        SCOPED_TRACE(static_cast<int>(reader));
        const dynamic_array<uint8_t> bytes = WriteBlobRecord(memory, nullptr, reader == BlobReader::kSwapped);
        AvatarMemory restored;
        ReadBlobRecord(bytes, reader, restored, nullptr);
        for (auto field : {&AvatarMemory::m_AvatarX, &AvatarMemory::m_LeftFootX, &AvatarMemory::m_RightFootX}) {
            ExpectNear4((restored.*field).t, (memory.*field).t, 0.0f);
            ExpectNear4((restored.*field).q, (memory.*field).q, 0.0f);
            ExpectNear4((restored.*field).s, (memory.*field).s, 0.0f);
        }
        ExpectNear4(restored.m_Pivot, memory.m_Pivot, 0.0f);
        EXPECT_EQ(0.75f, restored.m_PivotWeight);
        EXPECT_FALSE(restored.m_FirstEval);
        EXPECT_TRUE(restored.m_SkeletonPoseOutputReady);
    }
}

TEST(AffineToXform, RecoversRotationScaleAndTranslation)
{
    struct Case
    {
        const char* name;
        math::float4 q, s;
    };
    const Case cases[] = {
        {"identity", math::float4(0.0f, 0.0f, 0.0f, 1.0f), math::float4(1.0f)},
        {"turned and stretched", AxisAngle(1.0f, 2.0f, -0.5f, 2.2f), math::float4(0.5f, 2.0f, 3.0f, 1.0f)},
        {"half turn", AxisAngle(0.0f, 0.0f, 1.0f, float4checks::kTestPi), math::float4(1.5f, 1.5f, 1.5f, 1.0f)},
        {"mirrored on z", AxisAngle(0.3f, 1.0f, 0.0f, 0.7f), math::float4(1.0f, 2.0f, -1.0f, 1.0f)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        xform x;
        x.t = math::float4(1.0f, -2.0f, 3.5f, 0.0f);
        x.q = test.q;
        x.s = test.s;
        const Matrix3Columns r = quatToMatrix3(x.q);
        const math::AffineMatrix matrix{r.col0 * math::float4(x.s.x()), r.col1 * math::float4(x.s.y()),
                                        r.col2 * math::float4(x.s.z()), x.t};
        const xform back = AffineToXform(matrix);
        ExpectNear4(back.t, x.t, 1e-6f);
        ExpectSameRotation(back.q, x.q, 1e-5f);
        ExpectNear4(back.s, x.s, 1e-5f);
    }
}

TEST(AffineToXform, ShearAndCollapseGiveAFiniteTransform)
{
    // A sheared matrix keeps its first axis; the second loses the part along it.
    const math::AffineMatrix sheared{math::float4(2.0f, 0.0f, 0.0f, 0.0f), math::float4(1.0f, 3.0f, 0.0f, 0.0f),
                                     math::float4(0.0f, 0.0f, 4.0f, 0.0f), math::float4(0.0f, 0.0f, 0.0f, 1.0f)};
    const xform a = AffineToXform(sheared);
    ExpectSameRotation(a.q, math::float4(0.0f, 0.0f, 0.0f, 1.0f), 1e-6f);
    ExpectNear4(a.s, math::float4(2.0f, 3.0f, 4.0f, 1.0f), 1e-6f);
    ExpectNear4(a.t, math::float4(0.0f), 0.0f); // the translation's w is dropped

    const xform b = AffineToXform(math::AffineMatrix{});
    ExpectSameRotation(b.q, math::float4(0.0f, 0.0f, 0.0f, 1.0f), 0.0f);
    ExpectNear4(b.s, math::float4(0.0f, 0.0f, 0.0f, 1.0f), 0.0f);
}
