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
