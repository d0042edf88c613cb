#include "Runtime/Animation/Binding/Tests/Support/AnimatorBindingFixture.h"
#include "Runtime/Objects/DestroyObject.h"

using namespace bindingfixture;
using clipsetfixtures::TransformCurve;

namespace {
using BoundValueWrites = AnimatorBindingTest;

GenericBinding PositionAt(const char* path)
{
    return TransformCurve(*path ? PathHash(path) : 0u, kPositionChannel);
}

AnimatedDimmer* DimmerOf(Transform& rig)
{
    Transform* dimmer = rig.FindByPath("Dimmer");
    return dimmer ? static_cast<AnimatedDimmer*>(
                        dimmer->GetGameObject().FindComponentDerivedFrom(AnimatedDimmer::kClassID))
                  : nullptr;
}

// The dimmer's two floats, animated.
std::vector<GenericBinding> DimmerFloats()
{
    return {FloatField("Dimmer", "m_Intensity", AnimatedDimmer::kClassID),
            FloatField("Dimmer", "m_Range", AnimatedDimmer::kClassID)};
}
} // namespace

TEST_F(BoundValueWrites, ChangedFloatsOfOneComponentWakeItOnce)
{
    Transform* rig = LoadRig();
    ASSERT_NE(rig, nullptr);
    PathAvatar avatar(allocator, {""}, {-1});
    FakeClipSet clips(allocator, 2, {}, DimmerFloats());
    GenericBindingConstant* constant =
        CreateGenericBindingConstant(*clips.set, *rig, *avatar.avatar, nullptr, false, allocator);
    ASSERT_NE(constant, nullptr);
    ASSERT_EQ(constant->m_FloatCount, 2);
    // The defaults are the component's values, in the set's float order.
    ValueArray& values = *constant->m_Layer.m_DefaultValues;
    const int intensity = PathHash("m_Intensity") < PathHash("m_Range") ? 0 : 1;
    EXPECT_EQ(values.m_FloatValues[intensity], 1.0f);
    EXPECT_EQ(values.m_FloatValues[1 - intensity], 5.0f);

    struct Frame
    {
        float intensity;
        float range;
        size_t awakes;
    };
    const Frame frames[] = {{2.0f, 6.0f, 1}, {2.0f, 6.0f, 0}, {3.0f, 6.0f, 1}, {3.0f, 7.0f, 1}};
    AnimatedDimmer* dimmer = DimmerOf(*rig);
    ASSERT_NE(dimmer, nullptr);
    for (const Frame& frame : frames) {
        g_AnimatedAwakes.clear();
        values.m_FloatValues[intensity] = frame.intensity;
        values.m_FloatValues[1 - intensity] = frame.range;
        WriteFloatValues(*constant, values);
        EXPECT_EQ(dimmer->m_Intensity, frame.intensity);
        EXPECT_EQ(dimmer->m_Range, frame.range);
        ASSERT_EQ(g_AnimatedAwakes.size(), frame.awakes) << frame.intensity << " " << frame.range;
        if (frame.awakes > 0) {
            EXPECT_EQ(g_AnimatedAwakes[0], std::make_pair(std::string("Dimmer"), kAnimatedPropertyAwakeMode));
        }
    }
    DestroyGenericBindingConstant(constant, allocator);
}

TEST_F(BoundValueWrites, ARectTransformAnimatorNotifiesOnEveryWrite)
{
    struct Case
    {
        bool rectRoot;
        bool notifies;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.rectRoot ? "rect transform root" : "plain root");
        Transform* rig = LoadRig(c.rectRoot);
        ASSERT_NE(rig, nullptr);
        ASSERT_EQ(IsDerivedFrom(*rig, RectTransform::kClassID), c.rectRoot);
        PathAvatar avatar(allocator, {""}, {-1});
        FakeClipSet clips(allocator, 6, {}, {PositionAt(""), PositionAt("Hips")});
        GenericBindingConstant* constant =
            CreateGenericBindingConstant(*clips.set, *rig, *avatar.avatar, nullptr, false, allocator);
        ASSERT_NE(constant, nullptr);
        EXPECT_EQ(constant->m_UsesSetters, c.rectRoot);
        ValueArray& values = *constant->m_Layer.m_DefaultValues;
        const int32_t hipsSlot = constant->m_RootPositionSlot == 0 ? 1 : 0;
        Transform& hips = *Find(*rig, "Hips");
        SendTransformChanges(*rig);
        hips.SetHasChanged(false);

        values.m_PositionValues[hipsSlot] = math::float4(0.0f, 4.0f, 0.0f, 0.0f);
        WriteTransformValues(*constant, values, *rig);
        EXPECT_EQ(hips.GetLocalPosition().y, 4.0f);
        EXPECT_EQ(hips.GetHasChanged(), c.notifies);
        EXPECT_EQ(hips.GetPendingChanges(), c.notifies ? 0 : kPositionChanged);
        // The root's own slot is written only by the root write, which announces what is pending.
        values.m_PositionValues[constant->m_RootPositionSlot] = math::float4(0.0f, 0.0f, 3.0f, 0.0f);
        EXPECT_EQ(rig->GetLocalPosition().z, 0.0f);
        WriteRootTransformValues(*constant, values, *rig, false);
        EXPECT_EQ(rig->GetLocalPosition().z, 3.0f);
        EXPECT_TRUE(hips.GetHasChanged());
        EXPECT_EQ(hips.GetPendingChanges(), 0);
        DestroyGenericBindingConstant(constant, allocator);
        DestroyGameObjectHierarchy(rig->GetGameObject());
    }
}

TEST_F(BoundValueWrites, AnAnimatedRectTransformPropertyLaysTheRectOutAgain)
{
    Transform* rig = LoadRig(true);
    ASSERT_NE(rig, nullptr);
    RectTransform& rect = static_cast<RectTransform&>(*rig);
    PathAvatar avatar(allocator, {""}, {-1});
    FakeClipSet clips(allocator, 1, {}, {FloatField("", "m_AnchoredPosition.x", RectTransform::kClassID)});
    GenericBindingConstant* constant =
        CreateGenericBindingConstant(*clips.set, *rig, *avatar.avatar, nullptr, false, allocator);
    ASSERT_NE(constant, nullptr);
    ASSERT_EQ(constant->m_Floats[0].kind, kBoundFloatField);
    ValueArray& values = *constant->m_Layer.m_DefaultValues;
    const float before = rect.GetLocalPosition().x;
    g_AnimatedAwakes.clear();
    values.m_FloatValues[0] = rect.GetAnchoredPosition().x + 12.0f;
    WriteFloatValues(*constant, values);
    // The awake lays the rect out again: the local position follows the animated anchored position.
    EXPECT_EQ(rect.GetAnchoredPosition().x, values.m_FloatValues[0]);
    EXPECT_FLOAT_EQ(rect.GetLocalPosition().x - before, 12.0f);
    EXPECT_FALSE(rect.IsLayoutAnimated());
    DestroyGenericBindingConstant(constant, allocator);
}

TEST_F(BoundValueWrites, DestroyedTargetsDropOutOfTheBindings)
{
    Transform* rig = LoadRig();
    ASSERT_NE(rig, nullptr);
    PathAvatar avatar(allocator, {"", "Hips", "Hips/Spine"}, {-1, 0, 1});
    std::vector<GenericBinding> bindings = DimmerFloats();
    bindings.insert(bindings.begin(), {PositionAt("Dimmer"), PositionAt("Hips/Spine")});
    FakeClipSet clips(allocator, 8, {}, bindings);
    GenericBindingConstant* constant =
        CreateGenericBindingConstant(*clips.set, *rig, *avatar.avatar, nullptr, false, allocator);
    ASSERT_NE(constant, nullptr);
    ASSERT_EQ(constant->m_TransformCount, 2);
    SkeletonBinding* skeleton = CreateExposedTransformBinding(*rig, *avatar.avatar, allocator);
    ASSERT_NE(skeleton, nullptr);
    ASSERT_EQ(skeleton->m_ExposedCount, 1); // Hips: Dimmer names no node
    EXPECT_EQ(skeleton->m_Exposed[0].transform, Find(*rig, "Hips"));
    EXPECT_EQ(skeleton->m_Exposed[0].nodeIndex, 1);

    // The dimmer goes with its component; the spine alone.
    Transform* dimmer = Find(*rig, "Dimmer");
    const int dimmerSlot = constant->m_Transforms[0].transform == dimmer ? 0 : 1;
    DestroyGameObjectHierarchy(dimmer->GetGameObject());
    EXPECT_EQ(constant->m_Transforms[dimmerSlot].transform, nullptr);
    EXPECT_EQ(constant->m_Transforms[dimmerSlot].channel, int32_t(kPositionChannel));
    EXPECT_EQ(constant->m_Transforms[1 - dimmerSlot].transform, Find(*rig, "Hips/Spine"));
    for (int32_t index = 0; index < constant->m_FloatCount; ++index) {
        EXPECT_EQ(constant->m_Floats[index].kind, kUnboundProperty);
        EXPECT_EQ(constant->m_Floats[index].targetObject, nullptr);
    }
    DestroyGameObjectHierarchy(Find(*rig, "Hips")->GetGameObject());
    EXPECT_EQ(constant->m_Transforms[1 - dimmerSlot].transform, nullptr);
    EXPECT_EQ(skeleton->m_Exposed[0].transform, nullptr);
    EXPECT_EQ(skeleton->m_Exposed[0].nodeIndex, 1);

    // Nothing is written to what is gone (the address sanitizer watches the freed objects).
    ValueArray& values = *constant->m_Layer.m_DefaultValues;
    for (uint32_t index = 0; index < values.m_FloatCount; ++index)
        values.m_FloatValues[index] = 42.0f;
    g_AnimatedAwakes.clear();
    WriteTransformValues(*constant, values, *rig);
    WriteFloatValues(*constant, values);
    ReadTransformValues(*constant, values);
    SendTransformChanges(*rig);
    EXPECT_TRUE(g_AnimatedAwakes.empty());

    DestroySkeletonBinding(skeleton, allocator);
    DestroyGenericBindingConstant(constant, allocator);
}

TEST_F(BoundValueWrites, DestroyingAConstantRemovesItsEvents)
{
    Transform* rig = LoadRig();
    ASSERT_NE(rig, nullptr);
    PathAvatar avatar(allocator, {""}, {-1});
    std::vector<GenericBinding> bindings = DimmerFloats();
    bindings.push_back(PositionAt("Hips"));
    FakeClipSet clips(allocator, 5, {}, bindings);
    GenericBindingConstant* first =
        CreateGenericBindingConstant(*clips.set, *rig, *avatar.avatar, nullptr, false, allocator);
    GenericBindingConstant* second =
        CreateGenericBindingConstant(*clips.set, *rig, *avatar.avatar, nullptr, false, allocator);
    ASSERT_TRUE(first && second);
    Transform& hips = *Find(*rig, "Hips");
    AnimatedDimmer* dimmer = DimmerOf(*rig);
    ASSERT_NE(dimmer, nullptr);
    EXPECT_TRUE(hips.HasEventList());
    EXPECT_TRUE(dimmer->HasEventList());

    DestroyGenericBindingConstant(first, allocator);
    // The other constant still hears of the dimmer's end.
    EXPECT_TRUE(dimmer->HasEventList());
    DestroyGameObjectHierarchy(dimmer->GetGameObject());
    EXPECT_EQ(second->m_Floats[0].kind, kUnboundProperty);
    EXPECT_EQ(second->m_Floats[1].kind, kUnboundProperty);
    DestroyGenericBindingConstant(second, allocator);
    EXPECT_FALSE(hips.HasEventList());
}

// Every channel reaches its transform, also on a transform animated by its scale alone.
TEST_F(BoundValueWrites, EveryChannelReachesItsTransform)
{
    Transform* rig = LoadRig();
    ASSERT_NE(rig, nullptr);
    PathAvatar avatar(allocator, {""}, {-1});
    const std::vector<GenericBinding> bindings = {
        PositionAt("Hips"), TransformCurve(PathHash("Hips"), kQuaternionChannel),
        TransformCurve(PathHash("Hips"), kScaleChannel), TransformCurve(PathHash("Dimmer"), kScaleChannel)};
    FakeClipSet clips(allocator, 13, {}, bindings);
    GenericBindingConstant* constant =
        CreateGenericBindingConstant(*clips.set, *rig, *avatar.avatar, nullptr, false, allocator);
    ASSERT_NE(constant, nullptr);
    ASSERT_EQ(constant->m_TransformCount, 4);

    ValueArray& values = *constant->m_Layer.m_DefaultValues;
    const math::float4 position(1.0f, 2.0f, 3.0f, 0.0f);
    const math::float4 rotation(0.0f, 0.0f, 2.0f, 0.0f); // written normalised
    const math::float4 scale(2.0f, 3.0f, 4.0f, 1.0f);
    for (int32_t index = 0; index < constant->m_TransformCount; ++index) {
        const BoundTransform& entry = constant->m_Transforms[index];
        ASSERT_NE(entry.transform, nullptr);
        if (entry.channel == int32_t(kPositionChannel))
            values.m_PositionValues[size_t(entry.slot)] = position;
        else if (entry.channel == int32_t(kScaleChannel))
            values.m_ScaleValues[size_t(entry.slot)] = entry.transform == Find(*rig, "Hips") ? scale : scale * 2.0f;
        else
            values.m_QuaternionValues[size_t(entry.slot)] = rotation;
    }
    WriteTransformValues(*constant, values, *rig);
    Transform& hips = *Find(*rig, "Hips");
    Transform& dimmer = *Find(*rig, "Dimmer");
    EXPECT_EQ(hips.GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_NEAR(hips.GetLocalRotation().z, 1.0f, 1e-6f);
    EXPECT_EQ(hips.GetLocalScale(), Vector3f(2.0f, 3.0f, 4.0f));
    EXPECT_EQ(dimmer.GetLocalScale(), Vector3f(4.0f, 6.0f, 8.0f));
    DestroyGenericBindingConstant(constant, allocator);
}
