// Sampling one clip onto a hierarchy at once, and switching an Animator's hierarchy between its full and its
// optimized form.
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AvatarBuilder.h"
#include "Runtime/Animation/Binding/LegacyTypeTreeCache.h"
#include "Runtime/Animation/Components/AnimationUtility.h"
#include "Runtime/Animation/Evaluation/Blob/BlobBlockAllocator.h"
#include "Runtime/Animation/Evaluation/Human/HumanTables.h"
#include "Runtime/Animation/Evaluation/Human/MuscleCurveNames.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ClipSetFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/Float4Checks.h"
#include "Runtime/Animation/Tests/Support/GateAnimatorFixture.h"
#include "Runtime/Animation/Tests/Support/TPoseRig.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace animation_utility_tests {

inline std::vector<std::pair<std::string, int>> g_LampAwakes;

// A component with one animated float that logs its awakes.
class SampledLamp : public Component
{
public:
    static constexpr int kClassID = 325; // unused by the engine
    SampledLamp(int label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override { g_LampAwakes.emplace_back(GetName(), mode); }
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        transfer.Transfer(m_Brightness, "m_Brightness");
    }
    static void RegisterClass() { RegisterDerivedClass<SampledLamp, Component>("SampledLamp", false); }

    float m_Brightness = 1.0f;
};
IMPLEMENT_OBJECT_TRANSFER_SLOTS_WITH(inline, SampledLamp)

template <typename T> AnimationCurve<T> Constant(const T& value)
{
    AnimationCurve<T> curve;
    curve.AddKey(Keyframe<T>(0.0f, value));
    curve.AddKey(Keyframe<T>(1.0f, value));
    return curve;
}

float Distance(const Vector3f& a, const Vector3f& b)
{
    return Magnitude(a - b);
}

float Agreement(const Quaternionf& a, const Quaternionf& b)
{
    return std::fabs(Dot(a, b));
}

class AnimationUtilityTest : public GateAnimatorTest
{
protected:
    void SetUp() override
    {
        g_LampAwakes.clear();
        GateAnimatorTest::SetUp();
        if (!GetLegacyTypeTreeCache()) {
            CreateLegacyTypeTreeCache();
            m_OwnsCache = true;
        }
    }
    void TearDown() override
    {
        if (m_OwnsCache)
            DestroyLegacyTypeTreeCache();
        GateAnimatorTest::TearDown();
    }
    void RecordMoreClassCallbacks() override
    {
        GateAnimatorTest::RecordMoreClassCallbacks();
        RegisterMeshClassCallbacks();
        RegisterMaterialClassCallbacks();
        RegisterClassCallbacks(SampledLamp::kClassID, &SampledLamp::RegisterClass, nullptr, nullptr, nullptr);
    }

    Transform& Node(const char* name, Transform* parent, const char* extra = nullptr)
    {
        GameObject* object = CreateGameObjectWithComponents(name, "Transform", extra, nullptr);
        Transform& transform = *object->QueryTransform();
        if (parent)
            transform.SetParent(parent, kParentKeepLocalPose);
        return transform;
    }

    AnimationClip& NewClip()
    {
        AnimationClip* clip = Make<AnimationClip>();
        clip->SetName("Sampled");
        clip->SetLegacy(true);
        return *clip;
    }

    // A clip the gate's controller plays, by name, with an editable curve that puts the bar at 42 if the curves were
    // sampled.
    static AnimationClip* GateClip(Animator& animator, const char* name)
    {
        if (!animator.EnsureInitialized())
            return nullptr;
        for (AnimationClip* clip : animator.GetBoundClips()) {
            if (clip && std::string(clip->GetName()) == name) {
                Vector3Curve record;
                record.path = "Bar";
                record.curve = Constant(Vector3f(0.0f, 42.0f, 0.0f));
                clip->GetPositionCurves().push_back(record);
                return clip;
            }
        }
        return nullptr;
    }

    bool m_OwnsCache = false;
};

// ---- Sampling ----

TEST_F(AnimationUtilityTest, AnAnimatorThatSamplesTheClipLeavesTheCurvesAlone)
{
    Animator* animator = LoadGateAnimator();
    ASSERT_NE(animator, nullptr);
    AnimationClip* raise = GateClip(*animator, "GateLift");
    ASSERT_NE(raise, nullptr);
    ASSERT_FALSE(raise->IsLegacy());
    EXPECT_TRUE(SampleAnimation(animator->GetGameObject(), *raise, 0.5f, raise->GetWrapMode()));
    EXPECT_NEAR(BarHeight(*animator), 1.0f, 1e-4f) << "the clip's own samples, not its editable curves";
    EXPECT_TRUE(SampleAnimation(animator->GetGameObject(), *raise, 1.0f, raise->GetWrapMode()));
    EXPECT_NEAR(BarHeight(*animator), 2.0f, 1e-4f);

    // A legacy clip is no Animator's: its curves pose the bar.
    raise->SetLegacy(true);
    EXPECT_TRUE(SampleAnimation(animator->GetGameObject(), *raise, 0.5f, raise->GetWrapMode()));
    EXPECT_FLOAT_EQ(BarHeight(*animator), 42.0f);

    // An optimized hierarchy binds no transform values: the Animator samples the clip and the bar stays put.
    raise->SetLegacy(false);
    animator->SetHasTransformHierarchy(false);
    Transform* bar = animator->GetGameObject().QueryTransform()->FindByPath("Bar");
    ASSERT_NE(bar, nullptr);
    bar->SetLocalPosition(Vector3f(0.0f, 0.25f, 0.0f));
    EXPECT_TRUE(SampleAnimation(animator->GetGameObject(), *raise, 0.5f, raise->GetWrapMode()));
    EXPECT_FLOAT_EQ(BarHeight(*animator), 0.25f);
}

TEST_F(AnimationUtilityTest, RotationCurvesWriteUnitRotationsInTheCurvesOrder)
{
    const float half = std::sqrt(0.5f);
    struct Case
    {
        const char* name;
        bool euler;
        Quaternionf quaternionKey;
        Vector3f eulerKey;
        int32_t order;
        Quaternionf expected;
    };
    const Vector3f turn(90.0f, 90.0f, 0.0f);
    const Case cases[] = {
        {"zero quaternion", false, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), Vector3f(), 0, Quaternionf::Identity()},
        {"long quaternion", false, Quaternionf(0.0f, 0.0f, 0.0f, 3.0f), Vector3f(), 0, Quaternionf::Identity()},
        {"euler about x", true, Quaternionf(), Vector3f(90.0f, 0.0f, 0.0f), kOrderZXY,
         Quaternionf(half, 0.0f, 0.0f, half)},
        {"euler xyz", true, Quaternionf(), turn, kOrderXYZ, EulerToQuaternion(turn * 0.017453292f, kOrderXYZ)},
        {"euler zyx", true, Quaternionf(), turn, kOrderZYX, EulerToQuaternion(turn * 0.017453292f, kOrderZYX)},
    };
    // The two orders turn the same angles differently, so a sampler ignoring the order fails one of them.
    ASSERT_LT(Agreement(cases[3].expected, cases[4].expected), 0.99f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transform& root = Node("Root", nullptr);
        Transform& arm = Node("Arm", &root);
        arm.SetLocalRotation(Quaternionf(0.0f, half, 0.0f, half));
        AnimationClip& clip = NewClip();
        if (c.euler) {
            Vector3Curve record;
            record.path = "Arm";
            record.curve = Constant(c.eulerKey);
            record.curve.SetRotationOrder(c.order);
            clip.GetEulerCurves().push_back(record);
        } else {
            QuaternionCurve record;
            record.path = "Arm";
            record.curve = Constant(c.quaternionKey);
            clip.GetRotationCurves().push_back(record);
        }
        EXPECT_TRUE(SampleAnimation(root.GetGameObject(), clip, 0.5f, 0));
        EXPECT_GT(Agreement(arm.GetLocalRotation(), c.expected), 0.9999f);
        EXPECT_NEAR(Magnitude(arm.GetLocalRotation()), 1.0f, 1e-5f);
    }
}

TEST_F(AnimationUtilityTest, CurvesWriteTheirTargetsAtTheWrappedTime)
{
    Transform& root = Node("Root", nullptr);
    Transform& lampNode = Node("Lamp", &root, "SampledLamp");
    auto* lamp = static_cast<SampledLamp*>(lampNode.GetGameObject().FindComponentExactClass(SampledLamp::kClassID));
    ASSERT_NE(lamp, nullptr);
    MeshRenderer* renderer = static_cast<MeshRenderer*>(
        Node("Shade", &root, "MeshRenderer").GetGameObject().FindComponentExactClass(MeshRenderer::kClassID));
    ASSERT_NE(renderer, nullptr);

    AnimationClip& clip = NewClip();
    Vector3Curve position;
    position.path = "Lamp";
    position.curve.AddKey(Keyframe<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
    position.curve.AddKey(Keyframe<Vector3f>(2.0f, Vector3f(4.0f, 0.0f, 0.0f)));
    clip.GetPositionCurves().push_back(position);
    Vector3Curve scale;
    scale.path = "Lamp";
    scale.curve = Constant(Vector3f(2.0f, 2.0f, 2.0f));
    clip.GetScaleCurves().push_back(scale);
    FloatCurve brightness;
    brightness.path = "Lamp";
    brightness.classID = SampledLamp::kClassID;
    brightness.attribute = "m_Brightness";
    brightness.curve = Constant(7.0f);
    clip.GetFloatCurves().push_back(brightness);
    // A curve without keys and a curve of no target are skipped.
    FloatCurve empty = brightness;
    empty.curve = AnimationCurve<float>();
    empty.attribute = "m_Brightness";
    clip.GetFloatCurves().insert(clip.GetFloatCurves().begin(), empty);
    FloatCurve nowhere = brightness;
    nowhere.path = "Nowhere";
    clip.GetFloatCurves().push_back(nowhere);
    // Object-reference curves are not sampled: the renderer keeps its material.
    Material* own = Make<Material>();
    Material* keyed = Make<Material>();
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(own), 0);
    PPtrCurve material;
    material.path = "Shade";
    material.classID = MeshRenderer::kClassID;
    material.attribute = "m_Materials.Array.data[0]";
    material.curve.push_back(PPtrKeyframe{0.0f, PPtr<Object>(keyed)});
    clip.GetPPtrCurves().push_back(material);

    const int32_t kLoop = 2;
    g_LampAwakes.clear();
    EXPECT_TRUE(SampleAnimation(root.GetGameObject(), clip, 3.0f, kLoop));
    EXPECT_NEAR(lampNode.GetLocalPosition().x, 2.0f, 1e-4f) << "3 s wraps to 1 s of a 2 s loop";
    EXPECT_EQ(lampNode.GetLocalScale(), Vector3f(2.0f, 2.0f, 2.0f));
    EXPECT_FLOAT_EQ(lamp->m_Brightness, 7.0f);
    ASSERT_EQ(g_LampAwakes.size(), 1u) << "the float's target wakes once";
    EXPECT_EQ(g_LampAwakes[0], std::make_pair(std::string("Lamp"), 0x10));
    EXPECT_EQ(renderer->GetMaterials()[0], PPtr<Material>(own));
}

// ---- Optimizing and deoptimizing ----

// Rig (Animator) over the skeleton Hips/Spine/Hand, built as a generic avatar; then, outside the skeleton, a
// prop with a renderer under the hand, a plain Loose under the spine, Deco/Gem under the rig, and a skinned
// renderer Skin under the rig bound to Hips (its root bone) and Hand.
class HierarchyOptimizerTest : public AnimationUtilityTest
{
protected:
    void BuildRig(bool validAvatar = true)
    {
        rig = &Node("Rig", nullptr, "Animator");
        hips = &Node("Hips", rig);
        hips->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
        hips->SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, 0.5f, 0.0f)));
        spine = &Node("Spine", hips);
        spine->SetLocalPosition(Vector3f(0.0f, 0.5f, 0.0f));
        hand = &Node("Hand", spine);
        hand->SetLocalPosition(Vector3f(0.3f, 0.0f, 0.0f));
        hand->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
        avatar = Make<Avatar>();
        if (validAvatar) {
            ASSERT_EQ(AvatarBuilder::BuildAvatar(*avatar, rig->GetGameObject(), HumanDescription(),
                                                 AvatarBuildKind::kGeneric, kAvatarBuildNoOptions),
                      "");
        }
        prop = &Node("Prop", hand, "MeshRenderer");
        Node("Loose", spine);
        Node("Gem", &Node("Deco", rig));
        skin = &Node("Skin", rig, "SkinnedMeshRenderer");
        renderer = static_cast<SkinnedMeshRenderer*>(
            skin->GetGameObject().FindComponentExactClass(SkinnedMeshRenderer::kClassID));
        Mesh* mesh = Make<Mesh>();
        for (const char* path : {"Hips", "Hips/Spine/Hand", "Nowhere"})
            mesh->GetBoneNameHashes().push_back(ComputeStringCRC32(path));
        mesh->SetRootBoneNameHash(ComputeStringCRC32("Hips"));
        renderer->SetMesh(mesh);
        dynamic_array<PPtr<Transform>> bones(kMemDynamicArray);
        bones.push_back(PPtr<Transform>(hips));
        bones.push_back(PPtr<Transform>(hand));
        renderer->SetBones(bones);
        renderer->SetRootBoneReference(PPtr<Transform>(hips));
        animator = static_cast<Animator*>(rig->GetGameObject().FindComponentExactClass(Animator::kClassID));
        animator->SetAvatar(avatar);
    }

    Transform* Find(const char* path) const { return rig->FindByPath(path); }

    void Optimize(std::vector<EngineString> names = {})
    {
        OptimizeTransformHierarchy(rig->GetGameObject(), names.data(), names.size());
    }

    Transform* rig = nullptr;
    Transform* hips = nullptr;
    Transform* spine = nullptr;
    Transform* hand = nullptr;
    Transform* prop = nullptr;
    Transform* skin = nullptr;
    SkinnedMeshRenderer* renderer = nullptr;
    Avatar* avatar = nullptr;
    Animator* animator = nullptr;
};

TEST_F(HierarchyOptimizerTest, OptimizingKeepsPropsWithTheirBonesAndStripsTheRest)
{
    BuildRig();
    const Vector3f propPlace = prop->GetPosition();
    const Vector3f hipsPlace = hips->GetPosition();
    const Quaternionf hipsTurn = hips->GetRotation();
    Optimize();
    EXPECT_FALSE(animator->GetHasTransformHierarchy());
    // The prop has two components: it stays, with the hand it hangs from, moved under the rig.
    ASSERT_EQ(Find("Hand/Prop"), prop);
    EXPECT_EQ(Find("Hand"), hand);
    EXPECT_NEAR(Distance(prop->GetPosition(), propPlace), 0.0f, 1e-5f) << "world poses are kept";
    for (const char* gone : {"Hips", "Spine", "Hips/Spine/Loose", "Spine/Loose", "Deco", "Gem"}) {
        EXPECT_EQ(Find(gone), nullptr) << gone;
    }
    // The skinned renderer stays, let go of its bones and took the root bone's world place.
    ASSERT_EQ(Find("Skin"), skin);
    EXPECT_TRUE(renderer->GetBones().empty());
    EXPECT_EQ(renderer->GetRootBoneReference(), PPtr<Transform>());
    EXPECT_NEAR(Distance(skin->GetPosition(), hipsPlace), 0.0f, 1e-5f);
    EXPECT_GT(Agreement(skin->GetRotation(), hipsTurn), 0.9999f);
}

TEST_F(HierarchyOptimizerTest, ExposedNamesKeepWhatTheirLastElementFinds)
{
    struct Case
    {
        std::vector<EngineString> names;
        bool spineKept;
        bool hipsKept;
    };
    const Case cases[] = {
        {{"Hips/Spine"}, true, false}, // after flattening the whole path names nothing, "Spine" does
        {{"Elsewhere/Hips"}, false, true},
        {{}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.empty() ? std::string("no names") : std::string(c.names[0].c_str()));
        BuildRig();
        Optimize(c.names);
        EXPECT_EQ(Find("Spine") != nullptr, c.spineKept);
        EXPECT_EQ(Find("Hips") != nullptr, c.hipsKept);
        EXPECT_EQ(Find("Spine/Loose"), nullptr);
        DestroyObjectWithChecks(&rig->GetGameObject());
    }
}

TEST_F(HierarchyOptimizerTest, DeoptimizingRebuildsTheSkeletonAtItsDefaultPose)
{
    BuildRig();
    Optimize();
    hand->SetLocalPosition(Vector3f(9.0f, 9.0f, 9.0f));
    DeoptimizeTransformHierarchy(rig->GetGameObject());
    EXPECT_TRUE(animator->GetHasTransformHierarchy());
    Transform* newHips = Find("Hips");
    Transform* newSpine = Find("Hips/Spine");
    ASSERT_NE(newHips, nullptr);
    ASSERT_NE(newSpine, nullptr);
    EXPECT_EQ(Find("Hips/Spine/Hand"), hand) << "the hand still there is reused by its name";
    EXPECT_EQ(Find("Hips/Spine/Hand/Prop"), prop);
    EXPECT_NEAR(Distance(newHips->GetLocalPosition(), Vector3f(0.0f, 1.0f, 0.0f)), 0.0f, 1e-5f);
    EXPECT_GT(Agreement(newHips->GetLocalRotation(), EulerToQuaternion(Vector3f(0.0f, 0.5f, 0.0f))), 0.9999f);
    EXPECT_NEAR(Distance(newSpine->GetLocalPosition(), Vector3f(0.0f, 0.5f, 0.0f)), 0.0f, 1e-5f);
    EXPECT_NEAR(Distance(hand->GetLocalPosition(), Vector3f(0.3f, 0.0f, 0.0f)), 0.0f, 1e-5f);
    EXPECT_NEAR(Distance(hand->GetLocalScale(), Vector3f(2.0f, 2.0f, 2.0f)), 0.0f, 1e-5f);
    // Bones and root bone come back from the mesh's hashes; a hash of no node gives no bone.
    ASSERT_EQ(renderer->GetBones().size(), 3u);
    EXPECT_EQ(renderer->GetBones()[0], PPtr<Transform>(newHips));
    EXPECT_EQ(renderer->GetBones()[1], PPtr<Transform>(hand));
    EXPECT_EQ(renderer->GetBones()[2], PPtr<Transform>());
    EXPECT_EQ(renderer->GetRootBoneReference(), PPtr<Transform>(newHips));
}

TEST_F(HierarchyOptimizerTest, EachFormRefusesToRunTwiceOrWithoutAValidAvatar)
{
    BuildRig();
    Optimize();
    Node("Late", rig);
    Optimize();
    EXPECT_NE(Find("Late"), nullptr) << "the second optimize did nothing";
    DeoptimizeTransformHierarchy(rig->GetGameObject());
    Transform* newHips = Find("Hips");
    ASSERT_NE(newHips, nullptr);
    newHips->SetLocalPosition(Vector3f(5.0f, 5.0f, 5.0f));
    DeoptimizeTransformHierarchy(rig->GetGameObject());
    EXPECT_EQ(newHips->GetLocalPosition(), Vector3f(5.0f, 5.0f, 5.0f)) << "the second deoptimize did nothing";
    DestroyObjectWithChecks(&rig->GetGameObject());

    BuildRig(false);
    ASSERT_FALSE(avatar->IsValid());
    Optimize();
    EXPECT_TRUE(animator->GetHasTransformHierarchy());
    EXPECT_NE(Find("Hips/Spine/Loose"), nullptr);
    EXPECT_EQ(renderer->GetBones().size(), 2u);
    // Nor does the way back, whatever form the Animator is in.
    animator->SetHasTransformHierarchy(false);
    renderer->SetBones(dynamic_array<PPtr<Transform>>(kMemDynamicArray));
    DeoptimizeTransformHierarchy(rig->GetGameObject());
    EXPECT_FALSE(animator->GetHasTransformHierarchy());
    EXPECT_TRUE(renderer->GetBones().empty());
}

// One curve, constant at 0.5, driving the muscle named.
inline animation::ClipMuscleConstant* BuildOneMuscleClip(BlobAllocator& allocator, void* context)
{
    const int32_t muscle = *static_cast<const int32_t*>(context);
    clipsetfixtures::SetClip clip(allocator, 0, 0, {0.5f}, {});
    if (clip.muscle)
        clip.muscle->m_IndexArray.m_Data[size_t(human::kMuscleCurveFirst + muscle)] = 0;
    return clip.muscle;
}

int32_t MuscleNamed(const char* name)
{
    for (int32_t muscle = 0; muscle < human::kMuscleCount; ++muscle)
        if (std::string(human::MuscleName(muscle)) == name)
            return muscle;
    return -1;
}

// ---- A human avatar ----

// An Animator on the T-pose figure, with a human avatar built from the figure and the gate's controller.
class HumanSamplingTest : public AnimationUtilityTest
{
protected:
    void TearDown() override
    {
        FreeHumanNameLists();
        AnimationUtilityTest::TearDown();
    }

    Animator* BuildFigure()
    {
        Animator* gate = LoadGateAnimator();
        if (!gate)
            return nullptr;
        const HumanDescription description = m_Rig.Build(tpose_rig::RigOptions{false, true, false, "Animator"});
        avatar = Make<Avatar>();
        EXPECT_EQ(AvatarBuilder::BuildAvatar(*avatar, m_Rig.Root(), description, AvatarBuildKind::kHuman,
                                             kAvatarBuildFilterBySkeleton),
                  "");
        auto* animator = static_cast<Animator*>(m_Rig.Root().FindComponentExactClass(Animator::kClassID));
        if (!animator || !avatar->IsHuman())
            return nullptr;
        animator->SetAvatar(avatar);
        animator->SetRuntimeAnimatorController(gate->GetRuntimeAnimatorController());
        return animator;
    }

    // Every body bone's world place and turn against the avatar steps' own evaluation of the pose.
    void ExpectBodyAt(const std::vector<animation::xform>& expected)
    {
        ASSERT_GE(expected.size(), size_t(human::kBoneCount));
        for (int32_t bone = 0; bone < human::kBoneCount; ++bone) {
            SCOPED_TRACE(human::BoneName(bone));
            const Transform& node = *m_Rig.nodes[HumanBoneName(bone).c_str()];
            const Vector3f place = node.GetPosition();
            const Quaternionf turn = node.GetRotation();
            float4checks::ExpectNear4(math::float4(place.x, place.y, place.z, 0.0f),
                                      math::float4(expected[size_t(bone)].t.x(), expected[size_t(bone)].t.y(),
                                                   expected[size_t(bone)].t.z(), 0.0f),
                                      1e-4f);
            float4checks::ExpectSameRotation(math::float4(turn.x, turn.y, turn.z, turn.w), expected[size_t(bone)].q,
                                             1e-4f);
        }
    }

    tpose_rig::TPoseRig m_Rig;
    Avatar* avatar = nullptr;
};

TEST_F(HumanSamplingTest, AClipWithoutMusclesPutsTheHumanInItsNeutralPose)
{
    Animator* animator = BuildFigure();
    ASSERT_NE(animator, nullptr);
    BlobBlockAllocator allocator;
    const std::vector<animation::xform> neutral =
        tpose_rig::EvaluatedHumanPose(*avatar->GetConstant(), human::HumanPose(), animation::xform(), allocator);
    // A stale turn on the arm, which the neutral pose must replace.
    Transform& arm = *m_Rig.nodes["LeftUpperArm"];
    arm.SetLocalRotation(EulerToQuaternion(Vector3f(0.4f, 0.9f, -0.3f)));
    const Vector3f staleHand = m_Rig.nodes["LeftHand"]->GetPosition();

    AnimationClip* bare = Make<AnimationClip>();
    bare->SetName("Bare");
    ASSERT_FALSE(bare->IsLegacy());
    ASSERT_EQ(bare->GetMuscleClip(), nullptr);
    EXPECT_FALSE(animator->SampleAnimatorClip(*bare, 0.5f)) << "nothing was sampled";
    ExpectBodyAt(neutral);
    EXPECT_GT(Distance(m_Rig.nodes["LeftHand"]->GetPosition(), staleHand), 0.05f);

    // Without an avatar there is no human pose to fall back on: the bones keep what they had.
    animator->SetAvatar(nullptr);
    arm.SetLocalRotation(EulerToQuaternion(Vector3f(0.4f, 0.9f, -0.3f)));
    const Vector3f kept = m_Rig.nodes["LeftHand"]->GetPosition();
    EXPECT_FALSE(animator->SampleAnimatorClip(*bare, 0.5f));
    EXPECT_FLOAT_EQ(Distance(m_Rig.nodes["LeftHand"]->GetPosition(), kept), 0.0f);
}

TEST_F(HumanSamplingTest, AMuscleClipPosesTheHumanSkeleton)
{
    Animator* animator = BuildFigure();
    ASSERT_NE(animator, nullptr);
    const int32_t armDownUp = MuscleNamed("Left Arm Down-Up");
    ASSERT_GE(armDownUp, 0);
    AnimationClip* lift = Make<AnimationClip>();
    lift->SetName("Lift");
    int32_t muscle = armDownUp;
    ASSERT_TRUE(lift->BuildMuscleClip(&BuildOneMuscleClip, &muscle));

    BlobBlockAllocator allocator;
    human::HumanPose pose;
    pose.m_DoFArray[size_t(armDownUp)] = 0.5f;
    const std::vector<animation::xform> expected =
        tpose_rig::EvaluatedHumanPose(*avatar->GetConstant(), pose, animation::xform(), allocator);
    const std::vector<animation::xform> neutral =
        tpose_rig::EvaluatedHumanPose(*avatar->GetConstant(), human::HumanPose(), animation::xform(), allocator);
    ASSERT_GT(math::length(expected[human::kLeftHand].t - neutral[human::kLeftHand].t).x(), 0.05f)
        << "the muscle moves the hand";

    EXPECT_TRUE(animator->SampleAnimatorClip(*lift, 0.5f));
    ExpectBodyAt(expected);
}

} // namespace animation_utility_tests
