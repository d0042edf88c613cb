#include "Runtime/Animation/Binding/Tests/Support/AnimatorBindingFixture.h"
#include "Runtime/Animation/Evaluation/Tests/Support/AvatarFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ControllerFixtures.h"
#include "Runtime/Foundation/Math/EulerRotation.h"

#include <cmath>

using namespace bindingfixture;
using clipsetfixtures::TransformCurve;

namespace {
using BindingConstant = AnimatorBindingTest;

constexpr float kRadiansPerDegree = 0.017453292f;

GenericBinding PositionOf(const char* path)
{
    return TransformCurve(*path ? PathHash(path) : 0u, kPositionChannel);
}

// A controller of layers with the given skeleton masks (an empty list is an empty mask) and float parameters.
struct MaskedController
{
    MaskedController(BlobAllocator& allocator, const std::vector<std::vector<SkeletonMaskElement>>& masks,
                     const std::vector<std::pair<uint32_t, float>>& parameters = {})
        : m_Allocator(allocator)
    {
        std::vector<std::pair<uint32_t, uint32_t>> layout;
        for (const auto& [id, value] : parameters)
            layout.emplace_back(id, kFloatValue);
        values = controllerfixtures::NewParameterLayout(layout, allocator);
        for (size_t index = 0; index < parameters.size(); ++index)
            values.defaults->m_FloatValues[index] = parameters[index].second;
        for (const auto& elements : masks) {
            LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
            SkeletonMask* mask = NewBlobElements<SkeletonMask>(allocator, 1);
            if (!elements.empty()) {
                SkeletonMaskElement* data = NewBlobElements<SkeletonMaskElement>(allocator, elements.size());
                std::copy(elements.begin(), elements.end(), data);
                mask->m_Data.Set(data);
                mask->m_Count = uint32_t(elements.size());
            }
            layer->m_SkeletonMask.Set(mask);
            layers.push_back(layer);
        }
        controller = CreateControllerConstant(uint32_t(layers.size()), layers.data(), 0, nullptr, values.constant,
                                              values.defaults, allocator);
    }
    ~MaskedController() { DestroyControllerConstant(controller, m_Allocator); }

    BlobAllocator& m_Allocator;
    controllerfixtures::ParameterLayout values;
    std::vector<LayerConstant*> layers;
    ControllerConstant* controller = nullptr;
};
} // namespace

TEST_F(BindingConstant, ATransformBindingWithoutTransformKeepsItsSlotForTheRoot)
{
    Transform* rig = LoadRig();
    ASSERT_NE(rig, nullptr);
    PathAvatar avatar(allocator, {"", "Hips"}, {-1, 0});
    // Animated first (the position at a path that names nothing), then the constants: the root's position and the
    // hips' rotation.
    FakeClipSet clips(allocator, 3, {0, 0, 0, 0, 0, 0, 1},
                      {PositionOf("Missing"), PositionOf(""), TransformCurve(PathHash("Hips"), kQuaternionChannel)});
    ASSERT_NE(clips.set, nullptr);
    const size_t blocksBefore = allocator.LiveBlocks();

    GenericBindingConstant* constant =
        CreateGenericBindingConstant(*clips.set, *rig, *avatar.avatar, nullptr, false, allocator);
    ASSERT_NE(constant, nullptr);
    ASSERT_EQ(constant->m_TransformCount, 3);
    EXPECT_EQ(constant->m_Transforms[0].transform, nullptr);
    EXPECT_EQ(constant->m_Transforms[1].transform, rig);
    EXPECT_EQ(constant->m_Transforms[2].transform, Find(*rig, "Hips"));
    EXPECT_EQ(constant->m_RootPositionSlot, 1);
    EXPECT_EQ(constant->m_RootRotationSlot, -1);
    EXPECT_EQ(constant->m_RootScaleSlot, -1);
    EXPECT_EQ(constant->m_TransformChangeBits, kPositionChanged | kRotationChanged);
    EXPECT_FALSE(constant->m_UsesSetters);
    EXPECT_FALSE(constant->m_ConstantsMatch);
    EXPECT_TRUE(RootHasBoundValues(*constant, false));
    EXPECT_FALSE(RootHasBoundValues(*constant, true));
    // Each avatar node knows its slots; the defaults hold the scene's values.
    ASSERT_EQ(constant->m_Layer.m_NodeCount, 2u);
    EXPECT_EQ(constant->m_Layer.m_NodeSlots[0].m_PositionSlot, 1);
    EXPECT_EQ(constant->m_Layer.m_NodeSlots[1].m_RotationSlot, 0);
    EXPECT_EQ(constant->m_Layer.m_NodeSlots[1].m_PositionSlot, -1);
    const ValueArray& defaults = *constant->m_Layer.m_DefaultValues;
    ASSERT_EQ(defaults.m_PositionCount, 2u);
    EXPECT_EQ(defaults.m_PositionValues[1].y(), 0.0f);
    EXPECT_EQ(defaults.m_QuaternionValues[0].w(), 1.0f);

    DestroyGenericBindingConstant(constant, allocator);
    EXPECT_EQ(allocator.LiveBlocks(), blocksBefore);
    EXPECT_FALSE(rig->HasEventList());
}

TEST_F(BindingConstant, HumanBonesAreLeftToTheAvatarAndDriveTheSkeletonBinding)
{
    Transform* rig = LoadRig();
    ASSERT_NE(rig, nullptr);
    avatar_fixture::TPoseAvatar fixture(allocator);
    ASSERT_NE(fixture.avatar, nullptr);
    // The avatar's nodes renamed after the rig: its root, the hips, the spine and the prop outside the human.
    const int32_t hipsNode = fixture.AvatarNode(fixture.human.Node(human::kHips));
    const int32_t spineNode = fixture.AvatarNode(fixture.human.Node(human::kSpine));
    fixture.skeleton->m_ID[0] = 0;
    fixture.skeleton->m_ID[hipsNode] = PathHash("Hips");
    fixture.skeleton->m_ID[spineNode] = PathHash("Hips/Spine");
    fixture.skeleton->m_ID[fixture.PropNode()] = PathHash("Dimmer");

    FakeClipSet clips(allocator, 6, {}, {PositionOf("Hips"), PositionOf("Dimmer")});
    GenericBindingConstant* constant =
        CreateGenericBindingConstant(*clips.set, *rig, *fixture.avatar, nullptr, false, allocator);
    ASSERT_NE(constant, nullptr);
    ASSERT_EQ(constant->m_TransformCount, 2);
    const uint32_t dimmerFirst = PathHash("Dimmer") < PathHash("Hips") ? 0 : 1;
    EXPECT_EQ(constant->m_Transforms[dimmerFirst].transform, Find(*rig, "Dimmer"));
    EXPECT_EQ(constant->m_Transforms[1 - dimmerFirst].transform, nullptr);

    SkeletonBinding* skeleton = CreateSkeletonBinding(*rig, *fixture.avatar, allocator);
    ASSERT_NE(skeleton, nullptr);
    ASSERT_EQ(skeleton->m_NodeCount, int32_t(fixture.skeleton->m_Count));
    EXPECT_EQ(skeleton->m_RootObject, rig->GetGameObject().GetInstanceID());
    EXPECT_EQ(skeleton->m_ChangeBits, kPositionChanged | kRotationChanged);
    // The root above the human is bound, as are the human bones; the prop is not the avatar's to drive.
    EXPECT_EQ(skeleton->m_NodeTransforms[0], rig);
    EXPECT_EQ(skeleton->m_NodeTransforms[hipsNode], Find(*rig, "Hips"));
    EXPECT_EQ(skeleton->m_NodeTransforms[spineNode], Find(*rig, "Hips/Spine"));
    EXPECT_EQ(skeleton->m_NodeTransforms[fixture.PropNode()], nullptr);
    EXPECT_EQ(skeleton->m_DefaultPose->m_X[hipsNode].t.y(), 1.0f);

    // The pose goes back silently, rotations normalised, the root left alone when asked.
    SendTransformChanges(*rig);
    SkeletonPose* pose = NewSkeletonPose(*fixture.skeleton, allocator);
    pose->m_X[0].t = math::float4(9.0f, 9.0f, 9.0f, 0.0f);
    pose->m_X[hipsNode].t = math::float4(5.0f, 0.0f, 0.0f, 0.0f);
    pose->m_X[hipsNode].q = math::float4(0.0f, 0.0f, 0.0f, 2.0f);
    pose->m_X[spineNode].q = math::float4(0.0f, 2.0f, 0.0f, 0.0f);
    WriteSkeletonPoseToTransforms(*skeleton, *pose, true);
    Transform& hips = *Find(*rig, "Hips");
    Transform& spine = *Find(*rig, "Hips/Spine");
    EXPECT_EQ(rig->GetLocalPosition().x, 0.0f);
    EXPECT_EQ(hips.GetLocalPosition().x, 5.0f);
    EXPECT_NEAR(spine.GetLocalRotation().y, 1.0f, 1e-6f);
    EXPECT_EQ(spine.GetPendingChanges(), kPositionChanged | kRotationChanged);
    FreeSkeletonPose(pose, allocator);

    DestroySkeletonBinding(skeleton, allocator);
    DestroyGenericBindingConstant(constant, allocator);
    EXPECT_FALSE(hips.HasEventList());
    EXPECT_FALSE(rig->HasEventList());
}

TEST_F(BindingConstant, LayersMoveTheRootMotionBoneUnlessTheirMaskLeavesItOut)
{
    Transform* rig = LoadRig();
    ASSERT_NE(rig, nullptr);
    PathAvatar avatar(allocator, {"", "Hips"}, {-1, 0}, 1);
    const uint32_t hips = PathHash("Hips");
    const uint32_t spine = PathHash("Hips/Spine");
    struct Case
    {
        std::vector<SkeletonMaskElement> mask;
        uint8_t flag;
    };
    const Case cases[] = {
        {{}, 1},
        {{{spine, 1.0f}, {hips, 0.5f}}, 1},
        {{{hips, 0.0f}}, 0},
        {{{spine, 1.0f}}, 0},
        {{{hips, 0.0f}, {hips, 1.0f}}, 0}, // the first element naming the bone decides
    };
    std::vector<std::vector<SkeletonMaskElement>> masks;
    for (const Case& c : cases)
        masks.push_back(c.mask);
    MaskedController controller(allocator, masks);
    FakeClipSet clips(allocator, 3, {}, {PositionOf("Hips")}, controller.controller);
    ASSERT_NE(clips.set, nullptr);

    GenericBindingConstant* constant =
        CreateGenericBindingConstant(*clips.set, *rig, *avatar.avatar, controller.controller, false, allocator);
    ASSERT_NE(constant, nullptr);
    ASSERT_EQ(constant->m_Layer.m_LayerCount, std::size(cases));
    for (size_t index = 0; index < std::size(cases); ++index)
        EXPECT_EQ(constant->m_Layer.m_LayerRootMotionFlags[index], cases[index].flag) << "layer " << index;
    DestroyGenericBindingConstant(constant, allocator);
}

TEST_F(BindingConstant, ParameterCurvesStartAtTheControllersDefaults)
{
    Transform* rig = LoadRig();
    ASSERT_NE(rig, nullptr);
    PathAvatar avatar(allocator, {""}, {-1});
    const uint32_t speed = PathHash("Speed");
    MaskedController controller(allocator, {{}}, {{PathHash("Unused"), 7.0f}, {speed, 2.5f}});
    // An Animator curve drives the parameter; nothing in the scene holds it.
    FakeClipSet clips(allocator, 1, {}, {clipsetfixtures::FloatCurve(0, speed, clipsetfixtures::kAnimatorClass)},
                      controller.controller);
    ASSERT_NE(clips.set, nullptr);
    ASSERT_EQ(clips.set->m_AnimationSet->m_IntegerMap[1], 0);

    GenericBindingConstant* constant =
        CreateGenericBindingConstant(*clips.set, *rig, *avatar.avatar, controller.controller, false, allocator);
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->m_Floats[0].kind, kUnboundProperty);
    ASSERT_EQ(constant->m_Layer.m_DefaultValues->m_FloatCount, 1u);
    EXPECT_EQ(constant->m_Layer.m_DefaultValues->m_FloatValues[0], 2.5f);
    DestroyGenericBindingConstant(constant, allocator);
}

TEST_F(BindingConstant, ConstantsTheSceneAlreadyHoldsAreNotWritten)
{
    struct Case
    {
        const char* name;
        GenericBinding binding;
        std::vector<float> values;
        bool written;
    };
    const GenericBinding hipsEuler = TransformCurve(PathHash("Hips"), kEulerChannel, 10 + kOrderZXY);
    const Case cases[] = {
        {"position within 1e-5", PositionOf("Hips"), {0.0f, 1.000005f, 0.0f}, false},
        {"position off by 1e-3", PositionOf("Hips"), {0.0f, 1.001f, 0.0f}, true},
        // The scene's rotation read back as Euler degrees of order 4.
        {"Euler degrees equal", hipsEuler, {10.0f, 20.0f, 30.0f}, false},
        {"Euler degrees differ", hipsEuler, {10.0f, 20.0f, 31.0f}, true},
    };
    Transform* rig = LoadRig();
    ASSERT_NE(rig, nullptr);
    Transform& hips = *Find(*rig, "Hips");
    hips.SetLocalRotation(EulerToQuaternion(Vector3f(10.0f, 20.0f, 30.0f) * kRadiansPerDegree, kOrderZXY));
    PathAvatar avatar(allocator, {""}, {-1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One animated binding ahead of the constant.
        FakeClipSet clips(allocator, 3, c.values, {PositionOf("Dimmer"), c.binding});
        ASSERT_EQ(clips.set->m_AnimatedTransformCount, 1);
        GenericBindingConstant* constant =
            CreateGenericBindingConstant(*clips.set, *rig, *avatar.avatar, nullptr, true, allocator);
        ASSERT_NE(constant, nullptr);
        EXPECT_EQ(constant->m_TransformCount, c.written ? 2 : 1);
        EXPECT_EQ(constant->m_ConstantsMatch, !c.written);
        EXPECT_EQ(constant->m_Layer.m_ValueConstant->m_Count, c.written ? 2u : 1u);
        DestroyGenericBindingConstant(constant, allocator);
        // Without the optimisation every binding is written.
        constant = CreateGenericBindingConstant(*clips.set, *rig, *avatar.avatar, nullptr, false, allocator);
        EXPECT_EQ(constant->m_TransformCount, 2);
        EXPECT_FALSE(constant->m_ConstantsMatch);
        DestroyGenericBindingConstant(constant, allocator);
    }
}

TEST_F(BindingConstant, AConstantTheSceneLeftIsWrittenEveryFrame)
{
    Transform* rig = LoadRig();
    ASSERT_NE(rig, nullptr);
    Transform& hips = *Find(*rig, "Hips");
    PathAvatar avatar(allocator, {""}, {-1});
    FakeClipSet clips(allocator, 3, {0.0f, 1.0f, 0.0f}, {PositionOf("Dimmer"), PositionOf("Hips")});
    // The scene moved away from the constant before the bind.
    hips.SetLocalPosition(Vector3f(0.0f, 2.0f, 0.0f));
    GenericBindingConstant* constant =
        CreateGenericBindingConstant(*clips.set, *rig, *avatar.avatar, nullptr, true, allocator);
    ASSERT_NE(constant, nullptr);
    ASSERT_EQ(constant->m_TransformCount, 2);
    ValueArray& values = *constant->m_Layer.m_DefaultValues;
    EXPECT_EQ(values.m_PositionValues[1].y(), 2.0f); // the scene's value is the default
    values.m_PositionValues[1] = math::float4(0.0f, 1.0f, 0.0f, 0.0f);
    for (int frame = 0; frame < 2; ++frame) {
        hips.SetLocalPosition(Vector3f(3.0f, 3.0f, 3.0f));
        WriteTransformValues(*constant, values, *rig);
        EXPECT_EQ(hips.GetLocalPosition(), Vector3f(0.0f, 1.0f, 0.0f)) << "frame " << frame;
    }
    DestroyGenericBindingConstant(constant, allocator);
}

TEST_F(BindingConstant, AnOptimisedHierarchyTakesItsDefaultsFromTheAvatar)
{
    Transform* rig = LoadRig();
    ASSERT_NE(rig, nullptr);
    // The reference pose moves node i by (i, 0, 0); only the rig's direct children are exposed.
    PathAvatar avatar(allocator, {"", "Hips", "Dimmer"}, {-1, 0, 0});
    FakeClipSet clips(allocator, 7, {},
                      {PositionOf("Hips"), TransformCurve(PathHash("Hips"), kScaleChannel),
                       FloatField("Dimmer", "m_Intensity", AnimatedDimmer::kClassID)});
    SkeletonBinding* exposed = CreateExposedTransformBinding(*rig, *avatar.avatar, allocator);
    ASSERT_NE(exposed, nullptr);
    ASSERT_EQ(exposed->m_ExposedCount, 2);
    GenericBindingConstant* constant =
        CreateOptimizedGenericBindingConstant(*clips.set, *rig, *avatar.avatar, nullptr, *exposed, false, allocator);
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->m_TransformCount, 0);
    EXPECT_EQ(constant->m_RootPositionSlot, -1);
    ASSERT_EQ(constant->m_Layer.m_NodeCount, 3u);
    EXPECT_EQ(constant->m_Layer.m_NodeSlots[1].m_PositionSlot, 0);
    EXPECT_EQ(constant->m_Layer.m_NodeSlots[1].m_ScaleSlot, 0);
    const ValueArray& defaults = *constant->m_Layer.m_DefaultValues;
    EXPECT_EQ(defaults.m_PositionValues[0].x(), 1.0f);
    // The float binds through the node its path names, to the dimmer's component.
    ASSERT_EQ(constant->m_Floats[0].kind, kBoundFloatField);
    EXPECT_EQ(defaults.m_FloatValues[0], 1.0f);
    // Hips is scaled, the dimmer is not.
    ASSERT_EQ(constant->m_ExposedCount, 2);
    for (int32_t index = 0; index < 2; ++index)
        EXPECT_EQ(constant->m_ExposedScaleFlags[index], exposed->m_Exposed[index].nodeIndex == 1 ? 1 : 0);
    DestroyGenericBindingConstant(constant, allocator);
    DestroySkeletonBinding(exposed, allocator);
    EXPECT_FALSE(Find(*rig, "Hips")->HasEventList());
}
