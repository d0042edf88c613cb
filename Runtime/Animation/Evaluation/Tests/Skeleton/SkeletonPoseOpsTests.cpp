#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Animation/Evaluation/Tests/Support/SkeletonFixtures.h"
#include "Runtime/Foundation/Tests/Support/AssertCapture.h"

#include "Runtime/Animation/Evaluation/Tests/Support/Float4Checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace animation;
using math::AffineMatrix;
using math::float4;

namespace {

void ExpectLanesNear(const float4& expected, const float4& actual, float tolerance, const char* what = "")
{
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(expected[lane], actual[lane], tolerance) << what << " lane " << lane;
}

void ExpectXformNear(const xform& expected, const xform& actual, float tolerance)
{
    ExpectLanesNear(expected.t, actual.t, tolerance, "t");
    ExpectLanesNear(expected.q, actual.q, tolerance, "q");
    ExpectLanesNear(expected.s, actual.s, tolerance, "s");
}

void ExpectMatrixNear(const AffineMatrix& expected, const AffineMatrix& actual, float tolerance)
{
    ExpectLanesNear(expected.col0, actual.col0, tolerance, "col0");
    ExpectLanesNear(expected.col1, actual.col1, tolerance, "col1");
    ExpectLanesNear(expected.col2, actual.col2, tolerance, "col2");
    ExpectLanesNear(expected.col3, actual.col3, tolerance, "col3");
}

template <typename T> bool SameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

using float4checks::AxisAngle;

// A distinct transform per node: non-unit, non-uniform scale, a rotation about a tilted axis.
xform NodeValue(uint32_t node, float salt = 0.0f)
{
    const float f = static_cast<float>(node) + salt;
    xform x;
    x.t = float4(0.5f + f, -0.25f * f, 1.0f - 0.5f * f, 0.0f);
    x.q = AxisAngle(1.0f, 0.5f + f, -0.75f, 0.3f + 0.4f * f);
    x.s = float4(0.5f + 0.25f * f, 1.5f, 2.0f - 0.2f * f, 1.0f);
    return x;
}

// A value no conversion produces: what a node the call must not touch keeps.
xform Untouched()
{
    xform x;
    x.t = float4(-99.0f, -99.0f, -99.0f, -99.0f);
    x.q = float4(0.5f, 0.5f, 0.5f, 0.5f);
    x.s = float4(-7.0f, -7.0f, -7.0f, -7.0f);
    return x;
}

// Poses for a hand-built skeleton, freed with the allocator.
struct PoseSet
{
    CountingBlobAllocator allocator;
    Skeleton* skeleton;
    SkeletonPose* local;
    SkeletonPose* global;

    PoseSet(std::initializer_list<int32_t> parents, uint32_t axesCount = 0)
        : skeleton(MakeSkeleton(allocator, parents, axesCount)), local(NewSkeletonPose(*skeleton, allocator)),
          global(NewSkeletonPose(*skeleton, allocator))
    {
        for (uint32_t node = 0; node < skeleton->m_Count; ++node) {
            local->m_X[node] = NodeValue(node);
            global->m_X[node] = Untouched();
        }
    }
    // The whole-skeleton global pose of local.
    std::vector<xform> Globals()
    {
        SkeletonPose* whole = NewSkeletonPose(*skeleton, allocator);
        PoseToGlobal(*skeleton, *local, *whole);
        std::vector<xform> values(whole->m_X.Get(), whole->m_X.Get() + whole->m_Count);
        FreeSkeletonPose(whole, allocator);
        return values;
    }
};

// 0 ── 1 ── 2
//      └─── 3 ── 4      (leaf 4's path to the root is 4, 3, 1, 0; node 2 is off it)
const std::initializer_list<int32_t> kBranching = {-1, 0, 1, 1, 3};

} // namespace

TEST(SkeletonPoseCreation, NewRecordsHaveTheirDefaultsAndEveryBlockComesBack)
{
    CountingBlobAllocator allocator;
    Skeleton* skeleton = NewSkeleton(3, 0, allocator);
    ASSERT_NE(nullptr, skeleton);
    EXPECT_EQ(3u, skeleton->m_Count);
    for (uint32_t node = 0; node < 3; ++node) {
        EXPECT_EQ(-1, skeleton->m_Node[node].m_ParentId);
        EXPECT_EQ(-1, skeleton->m_Node[node].m_AxesId);
        EXPECT_EQ(0u, skeleton->m_ID[node]);
    }
    EXPECT_EQ(0u, skeleton->m_AxesCount);
    EXPECT_TRUE(skeleton->m_AxesArray.IsNull());

    Skeleton* withAxes = NewSkeleton(0, 2, allocator);
    ASSERT_NE(nullptr, withAxes);
    EXPECT_TRUE(withAxes->m_Node.IsNull() && withAxes->m_ID.IsNull());
    ASSERT_EQ(2u, withAxes->m_AxesCount);
    const Axes& axes = withAxes->m_AxesArray[1];
    ExpectLanesNear(float4(0, 0, 0, 1), axes.m_PreQ, 0);
    ExpectLanesNear(float4(0, 0, 0, 1), axes.m_PostQ, 0);
    ExpectLanesNear(float4(1, 1, 1, 1), axes.m_Sgn, 0);
    ExpectLanesNear(float4(1, 1, 1, 1), axes.m_Limit.m_Min, 0);
    ExpectLanesNear(float4(-1, -1, -1, -1), axes.m_Limit.m_Max, 0);
    EXPECT_EQ(1.0f, axes.m_Length);
    EXPECT_EQ(3u, axes.m_Type);

    SkeletonPose* pose = NewSkeletonPose(*skeleton, allocator);
    AffinePose* matrices = NewAffinePose(*skeleton, allocator);
    ASSERT_TRUE(pose && matrices);
    ASSERT_EQ(3u, pose->m_Count);
    ASSERT_EQ(3u, matrices->m_Count);
    const AffineMatrix identity{float4(1, 0, 0, 0), float4(0, 1, 0, 0), float4(0, 0, 1, 0), float4(0, 0, 0, 0)};
    for (uint32_t node = 0; node < 3; ++node) {
        EXPECT_TRUE(SameBits(xform(), pose->m_X[node]));
        EXPECT_TRUE(SameBits(identity, matrices->m_X[node]));
    }

    SkeletonPose* empty = NewSkeletonPose(*withAxes, allocator);
    AffinePose* emptyMatrices = NewAffinePose(*withAxes, allocator);
    ASSERT_TRUE(empty && emptyMatrices);
    EXPECT_EQ(0u, empty->m_Count);
    EXPECT_TRUE(empty->m_X.IsNull());
    EXPECT_TRUE(emptyMatrices->m_X.IsNull());

    for (SkeletonPose* each : {pose, empty, static_cast<SkeletonPose*>(nullptr)})
        FreeSkeletonPose(each, allocator);
    for (AffinePose* each : {matrices, emptyMatrices, static_cast<AffinePose*>(nullptr)})
        FreeSkeletonPose(each, allocator);
    for (Skeleton* each : {skeleton, withAxes, static_cast<Skeleton*>(nullptr)})
        FreeSkeleton(each, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(SkeletonPoseCreation, RefusedAllocationGivesNullAndKeepsNothing)
{
    CountingBlobAllocator full;
    Skeleton* skeleton = NewSkeleton(4, 0, full);
    ASSERT_NE(nullptr, skeleton);
    // A skeleton with nodes and axes takes four blocks, a pose two: refuse each one in turn.
    for (size_t allowance = 0; allowance < 4; ++allowance) {
        CountingBlobAllocator allocator(allowance);
        EXPECT_EQ(nullptr, NewSkeleton(3, 2, allocator)) << allowance;
        EXPECT_EQ(0u, allocator.LiveBlocks()) << allowance;
        if (allowance < 2) {
            EXPECT_EQ(nullptr, NewSkeletonPose(*skeleton, allocator)) << allowance;
            EXPECT_EQ(nullptr, NewAffinePose(*skeleton, allocator)) << allowance;
            EXPECT_EQ(0u, allocator.LiveBlocks()) << allowance;
        }
    }
    FreeSkeleton(skeleton, full);
}

TEST(SkeletonPoseConversion, ScaledPoseSurvivesGoingLocalAndBackGlobal)
{
    PoseSet set(kBranching);
    for (uint32_t node = 0; node < 5; ++node)
        set.global->m_X[node] = NodeValue(node, 0.5f);
    const std::vector<xform> start(set.global->m_X.Get(), set.global->m_X.Get() + 5);
    PoseToLocal(*set.skeleton, *set.global, *set.local);
    for (uint32_t node = 0; node < 5; ++node)
        set.global->m_X[node] = Untouched();
    PoseToGlobal(*set.skeleton, *set.local, *set.global);
    for (uint32_t node = 0; node < 5; ++node)
        ExpectXformNear(start[node], set.global->m_X[node], 1e-5f);
}

TEST(SkeletonPoseConversion, ChildrenComposeOntoTheirOwnParents)
{
    // Root at (1, 0, 0) turned a quarter about z with scale 2; both children sit one unit along their parent's
    // x: node 1 under the root, node 2 under node 1.
    PoseSet set({-1, 0, 1});
    set.local->m_X[0] = xform();
    set.local->m_X[0].t = float4(1, 0, 0, 0);
    set.local->m_X[0].q = AxisAngle(0, 0, 1, 1.5707964f);
    set.local->m_X[0].s = float4(2.0f);
    for (uint32_t node : {1u, 2u}) {
        set.local->m_X[node] = xform();
        set.local->m_X[node].t = float4(1, 0, 0, 0);
    }
    PoseToGlobal(*set.skeleton, *set.local, *set.global);
    ExpectLanesNear(float4(1, 0, 0, 0), set.global->m_X[0].t, 1e-6f);
    ExpectLanesNear(float4(1, 2, 0, 0), set.global->m_X[1].t, 1e-6f);
    ExpectLanesNear(float4(1, 4, 0, 0), set.global->m_X[2].t, 1e-6f);
    ExpectLanesNear(float4(2.0f), set.global->m_X[2].s, 0);
}

TEST(SkeletonPoseConversion, OneNodeSkeletonCopiesNodeZeroOnly)
{
    PoseSet set({-1, 0, 1});
    set.skeleton->m_Count = 1; // the poses keep three elements
    const xform untouched = Untouched();
    PoseToGlobal(*set.skeleton, *set.local, *set.global);
    EXPECT_TRUE(SameBits(set.local->m_X[0], set.global->m_X[0]));
    for (uint32_t node : {1u, 2u})
        EXPECT_TRUE(SameBits(untouched, set.global->m_X[node])) << node;

    for (uint32_t node = 0; node < 3; ++node)
        set.local->m_X[node] = untouched;
    set.global->m_X[0] = NodeValue(4);
    PoseToLocal(*set.skeleton, *set.global, *set.local);
    EXPECT_TRUE(SameBits(set.global->m_X[0], set.local->m_X[0]));
    for (uint32_t node : {1u, 2u})
        EXPECT_TRUE(SameBits(untouched, set.local->m_X[node])) << node;
}

TEST(SkeletonPoseConversion, RotationsToLocalInPlaceEqualsOutOfPlace)
{
    PoseSet set(kBranching);
    const std::vector<xform> globals = set.Globals();
    for (uint32_t node = 0; node < 5; ++node)
        set.global->m_X[node] = globals[node];
    PoseToLocal(*set.skeleton, *set.global, *set.local); // the full local values, for the rotations

    CountingBlobAllocator& allocator = set.allocator;
    SkeletonPose* outOfPlace = NewSkeletonPose(*set.skeleton, allocator);
    for (uint32_t node = 0; node < 5; ++node)
        outOfPlace->m_X[node] = Untouched();
    PoseRotationsToLocal(*set.skeleton, *set.global, *outOfPlace);
    PoseRotationsToLocal(*set.skeleton, *set.global, *set.global);
    for (uint32_t node = 0; node < 5; ++node) {
        EXPECT_TRUE(SameBits(outOfPlace->m_X[node].q, set.global->m_X[node].q)) << node;
        EXPECT_TRUE(SameBits(set.local->m_X[node].q, outOfPlace->m_X[node].q)) << node;
        // Translations and scales are not the business of the rotation form.
        EXPECT_TRUE(SameBits(Untouched().t, outOfPlace->m_X[node].t)) << node;
        EXPECT_TRUE(SameBits(globals[node].s, set.global->m_X[node].s)) << node;
    }
    FreeSkeletonPose(outOfPlace, allocator);
}

// A node without a parent is a root wherever it stands (an avatar skeleton built from a bone list whose parent
// lies outside the list has such nodes), and a skeleton of no nodes has poses without elements.
TEST(SkeletonPoseConversion, LaterRootsCopyTheirValueAndEmptySkeletonsDoNothing)
{
    PoseSet set({-1, 0, -1, 2});
    PoseToGlobal(*set.skeleton, *set.local, *set.global);
    EXPECT_TRUE(SameBits(set.local->m_X[2], set.global->m_X[2]));
    ExpectXformNear(xformMul(set.global->m_X[2], set.local->m_X[3]), set.global->m_X[3], 0);
    SkeletonPose* back = NewSkeletonPose(*set.skeleton, set.allocator);
    PoseToLocal(*set.skeleton, *set.global, *back);
    EXPECT_TRUE(SameBits(set.global->m_X[2], back->m_X[2]));
    PoseRotationsToLocal(*set.skeleton, *set.global, *set.global);
    EXPECT_TRUE(SameBits(set.local->m_X[2].q, set.global->m_X[2].q));
    FreeSkeletonPose(back, set.allocator);

    PoseSet empty({});
    ASSERT_TRUE(empty.local->m_X.IsNull());
    PoseToGlobal(*empty.skeleton, *empty.local, *empty.global);
    PoseToLocal(*empty.skeleton, *empty.global, *empty.local);
    PoseRotationsToLocal(*empty.skeleton, *empty.global, *empty.local);
}

TEST(SkeletonPoseConversion, PoseShorterThanTheSkeletonIsRefusedUnchanged)
{
    PoseSet set(kBranching);
    set.global->m_Count = 4;
    AssertCapture capture;
    PoseToGlobal(*set.skeleton, *set.local, *set.global);
    ChainToGlobal(*set.skeleton, *set.local, *set.global, 4, 0);
    ChainToLocal(*set.skeleton, *set.global, *set.local, 0, 0);
    EXPECT_EQ(3u, capture.Conditions().size());
    for (uint32_t node = 0; node < 5; ++node) {
        EXPECT_TRUE(SameBits(Untouched(), set.global->m_X[node])) << node;
        EXPECT_TRUE(SameBits(NodeValue(node), set.local->m_X[node])) << node;
    }
    // A node index outside the skeleton is refused the same way.
    set.global->m_Count = 5;
    ChainToGlobal(*set.skeleton, *set.local, *set.global, 5, 0);
    ChainToLocal(*set.skeleton, *set.global, *set.local, -1, 0);
    EXPECT_EQ(5u, capture.Conditions().size());
}

TEST(SkeletonPoseChain, GlobalChainAtItsStopUsesTheParentsExistingValue)
{
    PoseSet set(kBranching);
    xform parent = NodeValue(7);
    set.global->m_X[1] = parent;
    ChainToGlobal(*set.skeleton, *set.local, *set.global, 3, 3);
    EXPECT_TRUE(SameBits(xformMul(parent, set.local->m_X[3]), set.global->m_X[3]));
    for (uint32_t node : {0u, 1u, 2u, 4u})
        EXPECT_TRUE(SameBits(node == 1 ? parent : Untouched(), set.global->m_X[node])) << node;

    // At a root the chain copies.
    ChainToGlobal(*set.skeleton, *set.local, *set.global, 0, 0);
    EXPECT_TRUE(SameBits(set.local->m_X[0], set.global->m_X[0]));
}

TEST(SkeletonPoseChain, GlobalChainFromALeafEqualsTheWholeConversionOnItsPath)
{
    // Stop at the root, at -1, and at node 2, which is not an ancestor of 4: all walk the whole path.
    for (int32_t stop : {0, -1, 2}) {
        PoseSet set(kBranching);
        const std::vector<xform> globals = set.Globals();
        ChainToGlobal(*set.skeleton, *set.local, *set.global, 4, stop);
        for (uint32_t node : {0u, 1u, 3u, 4u})
            EXPECT_TRUE(SameBits(globals[node], set.global->m_X[node])) << "stop " << stop << " node " << node;
        EXPECT_TRUE(SameBits(Untouched(), set.global->m_X[2])) << "stop " << stop;

        // The same in place: the local pose becomes the global one along the path.
        ChainToGlobal(*set.skeleton, *set.local, *set.local, 4, stop);
        for (uint32_t node : {0u, 1u, 3u, 4u})
            EXPECT_TRUE(SameBits(globals[node], set.local->m_X[node])) << "in place, stop " << stop;

        // The rotation form carries only the rotations.
        PoseSet rotations(kBranching);
        ChainRotationsToGlobal(*rotations.skeleton, *rotations.local, *rotations.global, 4, stop);
        for (uint32_t node : {0u, 1u, 3u, 4u}) {
            EXPECT_TRUE(SameBits(globals[node].q, rotations.global->m_X[node].q)) << "stop " << stop;
            EXPECT_TRUE(SameBits(Untouched().t, rotations.global->m_X[node].t)) << "stop " << stop;
        }
    }
}

TEST(SkeletonPoseChain, LongChainStoppedHalfwayMatchesTheWholeConversion)
{
    // A chain longer than the walk's fixed path segments; the globals above the stop hold the old pose.
    CountingBlobAllocator allocator;
    const uint32_t count = 100;
    Skeleton* skeleton = NewSkeleton(count, 0, allocator);
    SkeletonPose* local = NewSkeletonPose(*skeleton, allocator);
    SkeletonPose* global = NewSkeletonPose(*skeleton, allocator);
    SkeletonPose* expected = NewSkeletonPose(*skeleton, allocator);
    for (uint32_t node = 0; node < count; ++node) {
        skeleton->m_Node[node].m_ParentId = static_cast<int32_t>(node) - 1;
        local->m_X[node] = NodeValue(node % 7, 0.01f * static_cast<float>(node));
        local->m_X[node].s = float4(1.0f); // scales would compound over a hundred nodes
    }
    PoseToGlobal(*skeleton, *local, *global);
    for (uint32_t node = 40; node < count; ++node) {
        local->m_X[node] = NodeValue(node % 5, 0.3f);
        local->m_X[node].s = float4(1.0f);
    }
    PoseToGlobal(*skeleton, *local, *expected);
    ChainToGlobal(*skeleton, *local, *global, 99, 40);
    for (uint32_t node = 0; node < count; ++node)
        EXPECT_TRUE(SameBits(expected->m_X[node], global->m_X[node])) << node;

    // Going back up the same chain gives the local values, stopping at 40.
    SkeletonPose* back = NewSkeletonPose(*skeleton, allocator);
    ChainToLocal(*skeleton, *global, *back, 99, 40);
    for (uint32_t node = 0; node < count; ++node) {
        if (node < 40)
            EXPECT_TRUE(SameBits(xform(), back->m_X[node])) << node;
        else
            ExpectXformNear(local->m_X[node], back->m_X[node], 2e-4f);
    }
    for (SkeletonPose* pose : {local, global, expected, back})
        FreeSkeletonPose(pose, allocator);
    FreeSkeleton(skeleton, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(SkeletonPoseChain, LocalChainGoesUpToItsStopOrTheRoot)
{
    PoseSet set(kBranching);
    const std::vector<xform> globals = set.Globals();
    for (uint32_t node = 0; node < 5; ++node)
        set.global->m_X[node] = globals[node];
    SkeletonPose* whole = NewSkeletonPose(*set.skeleton, set.allocator);
    PoseToLocal(*set.skeleton, *set.global, *whole);

    struct Case
    {
        int32_t index, stop;
        std::vector<uint32_t> written;
    };
    const Case cases[] = {
        {3, 3, {3}},          // only the node itself
        {0, 0, {0}},          // a root copies its global value
        {4, 1, {4, 3, 1}},    // up to the stop, inclusive
        {4, 2, {4, 3, 1, 0}}, // a stop that is not an ancestor: up to the root
    };
    for (const Case& c : cases) {
        for (uint32_t node = 0; node < 5; ++node)
            set.local->m_X[node] = Untouched();
        ChainToLocal(*set.skeleton, *set.global, *set.local, c.index, c.stop);
        PoseSet rotations(kBranching);
        for (uint32_t node = 0; node < 5; ++node)
            rotations.global->m_X[node] = globals[node];
        ChainRotationsToLocal(*rotations.skeleton, *rotations.global, *rotations.local, c.index, c.stop);
        for (uint32_t node = 0; node < 5; ++node) {
            const bool written = std::find(c.written.begin(), c.written.end(), node) != c.written.end();
            EXPECT_TRUE(SameBits(written ? whole->m_X[node] : Untouched(), set.local->m_X[node]))
                << c.index << " to " << c.stop << " node " << node;
            EXPECT_TRUE(SameBits(written ? whole->m_X[node].q : NodeValue(node).q, rotations.local->m_X[node].q))
                << "rotations " << c.index << " to " << c.stop << " node " << node;
        }
    }
    FreeSkeletonPose(whole, set.allocator);
}

// A parent chain that loops (built by hand: ValidateSkeleton refuses it) still ends every chain walk.
TEST(SkeletonPoseChain, DamagedParentChainEndsTheWalks)
{
    const std::initializer_list<int32_t> damaged[] = {{-1, 2, 1}, {-1, 1}, {0, 0, 1}};
    for (const std::initializer_list<int32_t>& parents : damaged) {
        PoseSet set(parents);
        ASSERT_FALSE(ValidateSkeleton(*set.skeleton));
        AffinePose* localMatrices = NewAffinePose(*set.skeleton, set.allocator);
        AffinePose* globalMatrices = NewAffinePose(*set.skeleton, set.allocator);
        const int32_t last = static_cast<int32_t>(set.skeleton->m_Count) - 1;
        for (int32_t stop : {0, -1}) {
            ChainToGlobal(*set.skeleton, *set.local, *set.global, last, stop);
            ChainToLocal(*set.skeleton, *set.global, *set.local, last, stop);
            ChainRotationsToGlobal(*set.skeleton, *set.local, *set.global, last, stop);
            ChainRotationsToLocal(*set.skeleton, *set.global, *set.local, last, stop);
            AffineChainToGlobal(*set.skeleton, *localMatrices, *globalMatrices, last, stop);
            AffineChainToLocal(*set.skeleton, *globalMatrices, *localMatrices, last, stop);
        }
        FreeSkeletonPose(localMatrices, set.allocator);
        FreeSkeletonPose(globalMatrices, set.allocator);
    }
}

TEST(SkeletonPoseAffine, MatrixFormsMatchTheTransformForms)
{
    // Uniform scales, where composing matrices and composing transforms agree.
    PoseSet set(kBranching);
    for (uint32_t node = 0; node < 5; ++node)
        set.local->m_X[node].s = float4(0.5f + 0.5f * static_cast<float>(node));
    const std::vector<xform> globals = set.Globals();
    for (uint32_t node = 0; node < 5; ++node)
        set.global->m_X[node] = globals[node];
    CountingBlobAllocator& allocator = set.allocator;
    AffinePose* locals = NewAffinePose(*set.skeleton, allocator);
    AffinePose* expectedGlobals = NewAffinePose(*set.skeleton, allocator);
    AffinePose* identities = NewAffinePose(*set.skeleton, allocator);
    PoseToAffine(*set.local, *locals);
    PoseToAffine(*set.global, *expectedGlobals);

    // A matrix maps a point as its transform does.
    const float4 point(0.25f, -1.5f, 2.0f, 0.0f);
    const AffineMatrix& m = locals->m_X[3];
    ExpectLanesNear(xformMulVec(set.local->m_X[3], point),
                    m.col0 * point.x() + m.col1 * point.y() + m.col2 * point.z() + m.col3, 1e-5f);

    using Run = void (*)(const Skeleton&, const AffinePose& local, const AffinePose& global, AffinePose& out);
    struct Case
    {
        const char* name;
        Run run;
        bool toLocal;
        std::vector<uint32_t> written;
    };
    const Case cases[] = {
        {"whole to global",
         [](const Skeleton& s, const AffinePose& l, const AffinePose&, AffinePose& out) {
             AffinePoseToGlobal(s, l, out);
         },
         false,
         {0, 1, 2, 3, 4}},
        {"chain to global",
         [](const Skeleton& s, const AffinePose& l, const AffinePose&, AffinePose& out) {
             AffineChainToGlobal(s, l, out, 4, 0);
         },
         false,
         {0, 1, 3, 4}},
        {"chain to local",
         [](const Skeleton& s, const AffinePose&, const AffinePose& g, AffinePose& out) {
             AffineChainToLocal(s, g, out, 4, 1);
         },
         true,
         {1, 3, 4}},
        {"root chain to local",
         [](const Skeleton& s, const AffinePose&, const AffinePose& g, AffinePose& out) {
             AffineChainToLocal(s, g, out, 0, 0);
         },
         true,
         {0}},
    };
    for (const Case& c : cases) {
        AffinePose* out = NewAffinePose(*set.skeleton, allocator);
        c.run(*set.skeleton, *locals, *expectedGlobals, *out);
        for (uint32_t node = 0; node < 5; ++node) {
            SCOPED_TRACE(testing::Message() << c.name << " node " << node);
            if (std::find(c.written.begin(), c.written.end(), node) == c.written.end())
                EXPECT_TRUE(SameBits(identities->m_X[node], out->m_X[node]));
            else
                ExpectMatrixNear((c.toLocal ? locals : expectedGlobals)->m_X[node], out->m_X[node], 5e-5f);
        }
        FreeSkeletonPose(out, allocator);
    }

    // Remapped: entries of -1 and beyond the matrices are skipped, and no more is read than the pose holds. The
    // matrices claim four elements of the five they have, so a write past the count shows in the fifth.
    AffinePose* remapped = NewAffinePose(*set.skeleton, allocator);
    set.local->m_Count = 4;
    remapped->m_Count = 4;
    const int32_t indices[] = {2, -1, 4, 0, 1};
    PoseToAffineRemapped(*set.local, *remapped, 5, indices);
    remapped->m_Count = 5;
    EXPECT_TRUE(SameBits(locals->m_X[0], remapped->m_X[2]));
    EXPECT_TRUE(SameBits(locals->m_X[3], remapped->m_X[0]));
    for (uint32_t node : {1u, 3u, 4u})
        EXPECT_TRUE(SameBits(identities->m_X[node], remapped->m_X[node])) << node;
    // Plain conversion stops at the shorter pose.
    PoseToAffine(*set.local, *remapped);
    EXPECT_TRUE(SameBits(locals->m_X[3], remapped->m_X[3]));
    EXPECT_TRUE(SameBits(identities->m_X[4], remapped->m_X[4]));
    set.local->m_Count = 5;
    for (AffinePose* pose : {locals, expectedGlobals, remapped, identities})
        FreeSkeletonPose(pose, allocator);
}

namespace {
// Node 0 has no axes; node 1 has an axes record whose post rotation tilts the main axis away from x.
struct AlignFixture
{
    PoseSet set{{-1, 0}, 2};
    float4 postQ = AxisAngle(0.3f, 1.0f, -0.2f, 0.8f);

    AlignFixture()
    {
        set.skeleton->m_Node[0].m_AxesId = -1;
        set.skeleton->m_Node[1].m_AxesId = 1;
        set.skeleton->m_AxesArray[1].m_PostQ = postQ;
    }
    // The bone's main axis for a rotation, computed as a rotated x axis.
    float4 MainAxisOf(const float4& q) const
    {
        return quatToMatrix3(math::normalize(math::QuatProduct(q, postQ))).col0;
    }
};
} // namespace

TEST(SkeletonPoseAlign, TwistAboutTheMainAxisLeavesTheRotationAlone)
{
    AlignFixture f;
    const float4 current = AxisAngle(1.0f, -0.4f, 0.6f, 1.1f);
    const float4 axis = f.MainAxisOf(current);
    for (float twist : {0.0f, 0.7f, -2.5f}) {
        f.set.local->m_X[1].q = current;
        f.set.global->m_X[1].q = math::QuatProduct(AxisAngle(axis.x(), axis.y(), axis.z(), twist), current);
        AlignBoneAxis(*f.set.skeleton, *f.set.global, *f.set.local, 1);
        ExpectLanesNear(current, f.set.local->m_X[1].q, 2e-6f, "twist");
    }
}

// Main axes exactly opposite, along each of x, y and z in both senses: the bone turns half round onto the target's
// axis and stays a unit rotation, the same way each time.
TEST(SkeletonPoseAlign, OppositeMainAxesTurnHalfRoundOntoTheTarget)
{
    AlignFixture f;
    const float kQuarter = 1.5707964f;
    // The rotations that bring x onto +x, -x, +y, -y, +z and -z.
    const float4 onto[] = {
        float4(0.0f, 0.0f, 0.0f, 1.0f),         float4(0.0f, 0.0f, 1.0f, 0.0f),
        AxisAngle(0.0f, 0.0f, 1.0f, kQuarter),  AxisAngle(0.0f, 0.0f, 1.0f, -kQuarter),
        AxisAngle(0.0f, 1.0f, 0.0f, -kQuarter), AxisAngle(0.0f, 1.0f, 0.0f, kQuarter),
    };
    for (int axis = 0; axis < 6; ++axis) {
        SCOPED_TRACE(axis);
        // The opposite direction is the next entry for even ones and the previous for odd ones.
        const float4 undoPost = math::QuatConjugate(f.postQ);
        const float4 target = math::QuatProduct(onto[axis], undoPost);
        const float4 current = math::QuatProduct(onto[axis ^ 1], undoPost);
        ExpectLanesNear(f.MainAxisOf(target), -f.MainAxisOf(current), 1e-6f, "opposite");
        f.set.global->m_X[1].q = target;
        f.set.local->m_X[1].q = current;
        AlignBoneAxis(*f.set.skeleton, *f.set.global, *f.set.local, 1);
        const float4 aligned = f.set.local->m_X[1].q;
        EXPECT_NEAR(1.0f, math::length(aligned).x(), 1e-6f);
        ExpectLanesNear(f.MainAxisOf(target), f.MainAxisOf(aligned), 1e-5f, "main axis");

        float4 again = current;
        AlignBoneAxisRotation(*f.set.skeleton, target, again, 1);
        EXPECT_TRUE(SameBits(aligned, again));
    }
}

TEST(SkeletonPoseAlign, BentBoneTurnsByTheShortestArcOntoTheTargetAxis)
{
    AlignFixture f;
    const float4 current = AxisAngle(1.0f, -0.4f, 0.6f, 1.1f);
    const float4 target = AxisAngle(-0.2f, 1.0f, 0.3f, 2.0f);
    f.set.local->m_X[1].q = current;
    f.set.global->m_X[1].q = target;
    AlignBoneAxis(*f.set.skeleton, *f.set.global, *f.set.local, 1);
    const float4 aligned = f.set.local->m_X[1].q;
    ExpectLanesNear(f.MainAxisOf(target), f.MainAxisOf(aligned), 1e-5f, "main axis");
    // The turn is the shortest: its angle is the angle between the two main axes.
    const float4 turn = math::QuatProduct(aligned, math::QuatConjugate(current));
    const float between = std::acos(math::dot(f.MainAxisOf(current), f.MainAxisOf(target)).x());
    EXPECT_NEAR(between, 2.0f * std::acos(std::fabs(turn.w())), 1e-4f);
    EXPECT_TRUE(SameBits(NodeValue(1).t, f.set.local->m_X[1].t));

    // A node without axes is untouched.
    f.set.global->m_X[0].q = target;
    const xform before = f.set.local->m_X[0];
    AlignBoneAxis(*f.set.skeleton, *f.set.global, *f.set.local, 0);
    EXPECT_TRUE(SameBits(before, f.set.local->m_X[0]));
}
