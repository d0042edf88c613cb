#include "Runtime/Animation/Evaluation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Tests/Support/GateAnimatorFixture.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

#include <gtest/gtest.h>

namespace skinned_animator_binding_tests {

// A renderer without bones below the gate, over a mesh whose bones are named by path hashes.
class SkinnedAnimatorBinding : public GateAnimatorTest
{
protected:
    // The renderer reaches the skeleton through the module's interface.
    void SetUp() override
    {
        GateAnimatorTest::SetUp();
        InitializeAnimationModule();
    }
    void TearDown() override
    {
        CleanupAnimationModule();
        GateAnimatorTest::TearDown();
    }

    void RecordMoreClassCallbacks() override
    {
        GateAnimatorTest::RecordMoreClassCallbacks();
        RegisterMeshClassCallbacks();
    }

    SkinnedMeshRenderer* NewBonelessRenderer(Animator& animator, std::initializer_list<const char*> bonePaths,
                                             const char* rootPath)
    {
        Mesh* mesh = Make<Mesh>();
        EXPECT_NE(mesh, nullptr);
        for (const char* path : bonePaths) {
            Matrix4x4f identity;
            identity.SetIdentity();
            mesh->GetSharedData().bindPoses.push_back(identity);
            mesh->GetBoneNameHashes().push_back(ComputeStringCRC32(path));
        }
        mesh->SetRootBoneNameHash(ComputeStringCRC32(rootPath));
        GameObject* skin = CreateGameObjectWithComponents("Skin", "Transform", "SkinnedMeshRenderer", nullptr);
        skin->QueryTransform()->SetParent(animator.GetGameObject().QueryTransform());
        auto* renderer =
            static_cast<SkinnedMeshRenderer*>(skin->FindComponentExactClass(SkinnedMeshRenderer::kClassID));
        renderer->SetMesh(mesh);
        return renderer;
    }
};

TEST_F(SkinnedAnimatorBinding, BonesBindToTheOptimisedAnimatorsSkeletonThroughTheirNameHashes)
{
    Animator* animator = LoadGateAnimator();
    ASSERT_NE(animator, nullptr);
    animator->SetHasTransformHierarchy(false);
    SkinnedMeshRenderer* renderer = NewBonelessRenderer(*animator, {"Bar", ""}, "Bar");
    ASSERT_TRUE(renderer->BindToAnimator());
    EXPECT_TRUE(renderer->IsBoundToAnimator());
    ASSERT_EQ(renderer->GetSkeletonIndices().size(), 2u);
    EXPECT_EQ(renderer->GetSkeletonIndices()[1], 0) << "the avatar's root node";
    EXPECT_NE(renderer->GetSkeletonIndices()[0], 0) << "the bar's node";
    renderer->UnbindAnimator();
    EXPECT_FALSE(renderer->IsBoundToAnimator());
    EXPECT_TRUE(renderer->GetSkeletonIndices().empty());
}

// What the skinning of an optimised hierarchy reads: nothing with a hierarchy of transforms; the pose this frame's
// write-back computed; before any write-back, the default pose under the root, made for the caller to free.
TEST_F(SkinnedAnimatorBinding, TheGlobalSkeletonPoseIsTheWriteBacksOrADefaultOneTheCallerFrees)
{
    Animator* animator = LoadGateAnimator();
    ASSERT_NE(animator, nullptr);
    ASSERT_TRUE(animator->EnsureInitialized());
    animation::AffinePose* owned = nullptr;
    EXPECT_EQ(animator->GetGlobalSkeletonPose(owned), nullptr);
    EXPECT_EQ(owned, nullptr);

    animator->SetHasTransformHierarchy(false);
    ASSERT_TRUE(animator->EnsureInitialized());
    SkinnedMeshRenderer* renderer = NewBonelessRenderer(*animator, {"Bar", ""}, "Bar");
    ASSERT_TRUE(renderer->BindToAnimator());
    const int32_t bar = renderer->GetSkeletonIndices()[0];
    const Vector3f gate = animator->GetGameObject().QueryTransform()->GetPosition();
    const animation::AffinePose* pose = animator->GetGlobalSkeletonPose(owned);
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose, owned);
    ASSERT_GT(pose->m_Count, uint32_t(bar));
    EXPECT_NEAR(pose->m_X[0].col3.y(), gate.y, 1e-5f);
    EXPECT_NEAR(pose->m_X[bar].col3.y(), gate.y, 1e-5f) << "the bar's default place is the gate's";
    Animator::FreeGlobalSkeletonPose(owned);

    ASSERT_EQ(animator->SetBool(static_cast<uint32_t>(Animator::StringToHash("Raise")), true), kParameterDone);
    for (int frame = 0; frame < 50; ++frame)
        Frame(1.0 / 30.0);
    pose = animator->GetGlobalSkeletonPose(owned);
    EXPECT_EQ(owned, nullptr);
    ASSERT_EQ(pose, animator->GetAvatarSet().workspace->m_AvatarMatrices);
    EXPECT_NEAR(pose->m_X[bar].col3.y(), gate.y + 2.0f, 1e-4f);
}

TEST_F(SkinnedAnimatorBinding, ABoneTheSkeletonLacksLeavesTheRendererUnbound)
{
    Animator* animator = LoadGateAnimator();
    ASSERT_NE(animator, nullptr);
    animator->SetHasTransformHierarchy(false);
    SkinnedMeshRenderer* renderer = NewBonelessRenderer(*animator, {"Bar", "Flag"}, "Bar");
    ReportCapture capture;
    EXPECT_FALSE(renderer->BindToAnimator());
    EXPECT_FALSE(renderer->IsBoundToAnimator());
    EXPECT_TRUE(capture.Contains("The input bones do not match the skeleton of the Avatar(GateAvatar)"));
}

TEST_F(SkinnedAnimatorBinding, DestroyingTheAnimatorUnbindsTheRenderer)
{
    Animator* animator = LoadGateAnimator();
    ASSERT_NE(animator, nullptr);
    animator->SetHasTransformHierarchy(false);
    SkinnedMeshRenderer* renderer = NewBonelessRenderer(*animator, {"Bar", ""}, "Bar");
    ASSERT_TRUE(renderer->BindToAnimator());
    DestroyObjectWithChecks(animator);
    EXPECT_FALSE(renderer->IsBoundToAnimator());
    EXPECT_TRUE(renderer->GetSkeletonIndices().empty());
}

} // namespace skinned_animator_binding_tests
