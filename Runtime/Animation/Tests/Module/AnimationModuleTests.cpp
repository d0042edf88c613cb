#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Binding/GenericBindingRegistry.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Foundation/Jobs/JobTypes.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Lights/LightAnimationBinding.h"
#include "Runtime/Meshes/Mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>
#include <vector>

using namespace animation;

namespace {
// What the Animator component will answer through the accessor, kept by the test.
struct StandInAnimator
{
    bool hasHierarchy = false;
    const AvatarConstant* constant = nullptr;
    const char* avatarName = nullptr; // null: no Avatar object
    int32_t avatarID = 0;
    JobTicket ticket;
    bool hasPose = true;
    std::vector<Matrix4x4f> pose;
};

StandInAnimator& From(const Animator& animator)
{
    return const_cast<StandInAnimator&>(reinterpret_cast<const StandInAnimator&>(animator));
}

AnimatorSkinningAccess StandInAccess()
{
    AnimatorSkinningAccess access;
    access.hasTransformHierarchy = [](const Animator& a) { return From(a).hasHierarchy; };
    access.getAvatarConstant = [](Animator& a) { return From(a).constant; };
    access.getAvatarIdentity = [](const Animator& a, const char*& name, int32_t& id) {
        name = From(a).avatarName;
        id = From(a).avatarID;
        return name != nullptr;
    };
    access.getSkinningJobTicket = [](Animator& a) { return &From(a).ticket; };
    access.getGlobalSkeletonPose = [](const Animator& a, dynamic_array<Matrix4x4f>& pose) {
        if (!From(a).hasPose)
            return false;
        pose.assign(From(a).pose.data(), From(a).pose.data() + From(a).pose.size());
        return true;
    };
    return access;
}

const char* const kBonesMismatchFormat =
    "The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is generated in "
    "optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.";

std::string BonesMismatch(const char* name)
{
    std::string text(kBonesMismatchFormat);
    return text.replace(text.find("%s"), 2, name);
}

Matrix4x4f TRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    Matrix4x4f m;
    m.SetTRS(t, q, s);
    return m;
}

Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f result;
    MultiplyMatrices4x4(&a, &b, &result);
    return result;
}

// A unit quaternion turning by angle (radians) about a unit axis.
Quaternionf Turn(const Vector3f& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}

void ExpectNear(const Matrix4x4f& expected, const Matrix4x4f& actual)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-5f) << "element " << i;
}

class AnimationModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetAnimatorSkinningAccess(StandInAccess());
        InitializeAnimationModule();
        module = GetAnimationModuleInterface();
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override
    {
        CleanupAnimationModule();
        SetAnimatorSkinningAccess(AnimatorSkinningAccess());
    }

    Animator& TheAnimator() { return reinterpret_cast<Animator&>(animator); }

    // An avatar whose skeleton nodes carry the given bone-name hashes.
    void GiveSkeleton(std::initializer_list<uint32_t> ids)
    {
        Skeleton* skeleton = NewSkeleton(static_cast<uint32_t>(ids.size()), 0, blobs);
        uint32_t node = 0;
        for (uint32_t id : ids)
            skeleton->m_ID[node++] = id;
        auto* constant = new (blobs.Allocate(sizeof(AvatarConstant), alignof(AvatarConstant))) AvatarConstant();
        constant->m_AvatarSkeleton.Set(skeleton);
        animator.constant = constant;
    }

    // Runs the hook on a request made as the renderer makes it.
    void Skin(const std::vector<uint16_t>& indices, int32_t rootIndex, bool rawPose, MeshGeometryData* mesh,
              std::vector<Matrix4x4f>& output)
    {
        output.assign(indices.size(), Matrix4x4f());
        void* block = AllocateWithLabel(sizeof(SkinMatricesJobData), kMemTempJobAlloc, alignof(SkinMatricesJobData),
                                        "", __LINE__);
        auto* job = new (block) SkinMatricesJobData{&TheAnimator(), indices.data(), rootIndex,
                                                    static_cast<int32_t>(indices.size()), mesh, rawPose,
                                                    output.data()};
        SkeletonSkinningHook hook = GetSkeletonSkinningHook();
        ASSERT_NE(hook, nullptr);
        hook(job);
    }

    AnimationModuleInterface* module = nullptr;
    StandInAnimator animator;
    CountingBlobAllocator blobs;
};
} // namespace

TEST(AnimationModuleLifetime, InitialisePublishesTheInterfaceAndHookAndCleanupWithdrawsBoth)
{
    for (int round = 0; round < 2; ++round) {
        InitializeAnimationModule();
        EXPECT_NE(GetAnimationModuleInterface(), nullptr);
        EXPECT_EQ(GetSkeletonSkinningHook(), &ComputeSkinMatricesFromSkeleton);
        CleanupAnimationModule();
        EXPECT_EQ(GetAnimationModuleInterface(), nullptr);
        EXPECT_EQ(GetSkeletonSkinningHook(), nullptr);
    }
}

TEST_F(AnimationModuleTest, CustomBindingsGoToTheBindingRegistry)
{
    CreateGenericBindingRegistry();
    module->RegisterCustomBinding(108, kLightBindingIndex, &GetLightBindingHandler());
    EXPECT_EQ(GetGenericBindingRegistry()->GetHandler(kLightBindingIndex), &GetLightBindingHandler());
    // Taking a handler out empties its index only while that index still holds it (only the addresses are
    // compared: the other handler is never called).
    static const int otherHandler = 0;
    module->UnregisterCustomBinding(kLightBindingIndex, reinterpret_cast<const CustomBindingHandler*>(&otherHandler));
    module->UnregisterCustomBinding(kLightBindingIndex + 1, &GetLightBindingHandler());
    EXPECT_EQ(GetGenericBindingRegistry()->GetHandler(kLightBindingIndex), &GetLightBindingHandler());
    module->UnregisterCustomBinding(kLightBindingIndex, &GetLightBindingHandler());
    EXPECT_EQ(GetGenericBindingRegistry()->GetHandler(kLightBindingIndex), nullptr);
    DestroyGenericBindingRegistry();
    // Without a registry there is nothing to take out.
    module->UnregisterCustomBinding(kLightBindingIndex, &GetLightBindingHandler());
}

TEST_F(AnimationModuleTest, SkinningTicketIsTheAnimators)
{
    EXPECT_EQ(module->GetSkinningJobTicket(TheAnimator()), &animator.ticket);
}

TEST_F(AnimationModuleTest, SkeletonIndicesStopAtTheFirstMissingBoneAndNameTheAvatar)
{
    struct Case
    {
        const char* avatarName;
        int32_t avatarID;
        const char* shownName;
    };
    for (const Case& c : {Case{"Hero", 42, "Hero"}, Case{nullptr, 0, "NULL"}}) {
        SCOPED_TRACE(c.shownName);
        GiveSkeleton({0xA0, 0xB0, 0xC0, 0xD0});
        animator.avatarName = c.avatarName;
        animator.avatarID = c.avatarID;
        const uint32_t hashes[] = {0xC0, 0xA0, 0x99, 0xD0};
        uint16_t indices[] = {7, 7, 7, 7};
        ReportCapture capture;
        EXPECT_FALSE(module->FindSkeletonIndices(TheAnimator(), hashes, 4, indices));
        EXPECT_EQ(indices[0], 2);
        EXPECT_EQ(indices[1], 0);
        EXPECT_EQ(indices[2], static_cast<uint16_t>(-1));
        EXPECT_EQ(indices[3], 7) << "nothing is written after the missing bone";
        EXPECT_TRUE(capture.Contains(BonesMismatch(c.shownName))) << capture.Finish();
    }
}

TEST_F(AnimationModuleTest, SkeletonIndicesOfMatchingBonesAndTheCasesWithoutASearch)
{
    GiveSkeleton({0xA0, 0xB0, 0xC0});
    const uint32_t hashes[] = {0xC0, 0xA0, 0xB0};
    uint16_t indices[3] = {};
    {
        ReportCapture capture;
        EXPECT_TRUE(module->FindSkeletonIndices(TheAnimator(), hashes, 3, indices));
        EXPECT_TRUE(module->FindSkeletonIndices(TheAnimator(), hashes, 0, nullptr));
        EXPECT_EQ(capture.Finish(), "");
    }
    EXPECT_EQ(indices[0], 2);
    EXPECT_EQ(indices[1], 0);
    EXPECT_EQ(indices[2], 1);

    // A transform hierarchy, no avatar constant, or a constant without skeleton: false and no message.
    ReportCapture capture;
    animator.hasHierarchy = true;
    EXPECT_FALSE(module->FindSkeletonIndices(TheAnimator(), hashes, 3, indices));
    animator.hasHierarchy = false;
    animator.constant = nullptr;
    EXPECT_FALSE(module->FindSkeletonIndices(TheAnimator(), hashes, 3, indices));
    auto* empty = new (blobs.Allocate(sizeof(AvatarConstant), alignof(AvatarConstant))) AvatarConstant();
    animator.constant = empty;
    EXPECT_FALSE(module->FindSkeletonIndices(TheAnimator(), hashes, 3, indices));
    EXPECT_EQ(capture.Finish(), "");
}

TEST_F(AnimationModuleTest, RawPoseIsCopiedWhateverTheRootAndMesh)
{
    const Quaternionf turn = Turn(Vector3f(0, 1, 0), 0.7f);
    animator.pose = {TRS(Vector3f(1, 2, 3), turn, Vector3f(2, 2, 2)), TRS(Vector3f(-4, 0, 5), turn, Vector3f(1, 1, 1))};
    MeshGeometryData* mesh = MeshGeometryData::Create(kMemGeometry);
    mesh->bindPoses.resize_initialized(2, TRS(Vector3f(9, 9, 9), Quaternionf::Identity(), Vector3f(3, 3, 3)));
    mesh->AddRef(); // the request's reference
    std::vector<Matrix4x4f> output;
    Skin({1, 0}, 1, true, mesh, output);
    ExpectNear(animator.pose[1], output[0]);
    ExpectNear(animator.pose[0], output[1]);
    EXPECT_EQ(mesh->GetRefCount(), 1) << "the job drops the reference it was given";
    mesh->Release();
}

TEST_F(AnimationModuleTest, RootInverseRemovesRotationAndPositionButNotScale)
{
    const Quaternionf turn = Turn(Vector3f(0, 0, 1), 1.1f);
    const Matrix4x4f root = TRS(Vector3f(1, 2, 3), turn, Vector3f(2, 2, 2));
    const Matrix4x4f child = root * TRS(Vector3f(0, 1, 0), Quaternionf::Identity(), Vector3f(1, 1, 1));
    animator.pose = {root, child};
    MeshGeometryData* mesh = MeshGeometryData::Create(kMemGeometry);
    const Matrix4x4f bind = TRS(Vector3f(0, -1, 0), Quaternionf::Identity(), Vector3f(1, 1, 1));
    mesh->bindPoses.resize_initialized(2, bind);

    std::vector<Matrix4x4f> output;
    Skin({0, 1}, 0, false, mesh, output); // takes the mesh's only reference
    ExpectNear(TRS(Vector3f(0, 0, 0), Quaternionf::Identity(), Vector3f(2, 2, 2)) * bind, output[0]);
    ExpectNear(TRS(Vector3f(0, 2, 0), Quaternionf::Identity(), Vector3f(2, 2, 2)) * bind, output[1]);

    Skin({0, 1}, 0, false, nullptr, output);
    ExpectNear(TRS(Vector3f(0, 2, 0), Quaternionf::Identity(), Vector3f(2, 2, 2)), output[1]);
}

TEST_F(AnimationModuleTest, RootOfScaleZeroOnlyMovesBackByItsPosition)
{
    const Quaternionf turn = Turn(Vector3f(1, 0, 0), 0.4f);
    const Matrix4x4f bone = TRS(Vector3f(5, 6, 7), turn, Vector3f(1, 1, 1));
    animator.pose = {TRS(Vector3f(1, 2, 3), turn, Vector3f(0, 0, 0)), bone};
    std::vector<Matrix4x4f> output;
    Skin({1}, 0, false, nullptr, output);
    ExpectNear(TRS(Vector3f(4, 4, 4), turn, Vector3f(1, 1, 1)), output[0]);
}

TEST_F(AnimationModuleTest, EveryOutputIsAffine)
{
    Matrix4x4f projective = TRS(Vector3f(1, 2, 3), Quaternionf::Identity(), Vector3f(1, 1, 1));
    projective.Get(3, 0) = 0.5f;
    projective.Get(3, 3) = 2.0f;
    animator.pose = {projective, projective};
    for (bool rawPose : {true, false}) {
        std::vector<Matrix4x4f> output;
        Skin({0, 1}, 0, rawPose, nullptr, output);
        for (const Matrix4x4f& m : output) {
            EXPECT_EQ(m.Get(3, 0), 0.0f);
            EXPECT_EQ(m.Get(3, 1), 0.0f);
            EXPECT_EQ(m.Get(3, 2), 0.0f);
            EXPECT_EQ(m.Get(3, 3), 1.0f);
        }
    }
}

// Indices come from the mesh; a node outside the pose, or an animator without a pose, gives identity matrices.
TEST_F(AnimationModuleTest, BonesOutsideThePoseAndAMissingPoseGiveIdentity)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    animator.pose = {TRS(Vector3f(1, 2, 3), Quaternionf::Identity(), Vector3f(1, 1, 1))};
    std::vector<Matrix4x4f> output;
    Skin({0, 0xFFFF}, 5, false, nullptr, output);
    ExpectNear(animator.pose[0], output[0]);
    ExpectNear(identity, output[1]);

    animator.hasPose = false;
    Skin({0}, 0, true, nullptr, output);
    ExpectNear(identity, output[0]);
}
