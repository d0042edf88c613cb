#include "Runtime/Animation/Evaluation/ClipSet/AnimationSetBindings.h"

#include "Runtime/Animation/Evaluation/Human/MuscleCurveNames.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ClipSetFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ControllerFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

using namespace animation;
using namespace clipsetfixtures;

namespace {

// Clips from their own allocator; the bindings under test from another, so its blocks can be counted.
class SetBindingsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        DestroyAnimationSetBindings(bindings, allocator);
        EXPECT_EQ(allocator.LiveBlocks(), 0u);
        for (SetClip& clip : clips)
            clip.Release(clipAllocator);
    }

    SetClip& AddClip(uint32_t streamed, uint32_t dense, std::vector<float> constants,
                     std::vector<GenericBinding> clipBindings)
    {
        clips.emplace_back(clipAllocator, streamed, dense, std::move(constants), std::move(clipBindings));
        return clips.back();
    }

    std::vector<AnimationClipView> Views() const
    {
        std::vector<AnimationClipView> views;
        for (const SetClip& clip : clips)
            views.push_back(clip.View());
        return views;
    }

    AnimationSetBindings& Build()
    {
        const std::vector<AnimationClipView> views = Views();
        bindings = CreateAnimationSetBindingsForClips(views.data(), uint32_t(views.size()), allocator);
        EXPECT_NE(bindings, nullptr);
        return *bindings;
    }

    const AnimationClipSetEntry& Entry(uint32_t clip) const { return bindings->m_AnimationSet->m_Entries[clip]; }
    const ValueSlotCounts& Slots() const { return bindings->m_AnimationSet->m_SlotCounts; }

    CountingBlobAllocator clipAllocator;
    CountingBlobAllocator allocator;
    std::deque<SetClip> clips;
    AnimationSetBindings* bindings = nullptr;
};

TEST_F(SetBindingsTest, QuaternionAndEulerCurvesOfOneTransformShareARotationSlot)
{
    AddClip(4, 0, {}, {TransformCurve(7, kQuaternionChannel)});
    AddClip(4, 0, {}, {FloatCurve(0, 31), TransformCurve(7, kEulerChannel, 12)});
    Build();

    EXPECT_EQ(Slots().rotations, 1u);
    ASSERT_EQ(bindings->m_TransformBindingCount, 1u);
    EXPECT_EQ(bindings->m_TransformBindings[0].m_Channel, uint32_t(kQuaternionChannel)); // the first clip's
    EXPECT_EQ(Entry(0).m_RotationMap[0], 0);
    EXPECT_EQ(Entry(0).m_EulerMap[0], -1);
    EXPECT_EQ(Entry(0).m_EulerOrderMap[0], 0);
    EXPECT_EQ(Entry(1).m_RotationMap[0], -1);
    EXPECT_EQ(Entry(1).m_EulerMap[0], 1);
    EXPECT_EQ(Entry(1).m_EulerOrderMap[0], 2);
}

TEST_F(SetBindingsTest, FloatCurvesOfOnePropertyShareASlotAndObjectCurvesGetIntegerSlots)
{
    AddClip(1, 0, {}, {FloatCurve(3, 111)});
    SetClip& second = AddClip(2, 0, {}, {ObjectCurve(3, 222), FloatCurve(3, 111)});
    second.objects = {41, 42};
    Build();

    EXPECT_EQ(Slots().floats, 1u);
    EXPECT_EQ(Slots().objects, 1u);
    EXPECT_EQ(Entry(0).m_FloatMap[0], 0);
    EXPECT_EQ(Entry(1).m_FloatMap[0], 1);
    EXPECT_EQ(Entry(1).m_ObjectMap[0], 0);
    EXPECT_EQ(Entry(0).m_ObjectMap[0], -1);
    EXPECT_EQ(Entry(1).m_Clip.pptrCurveMapping, second.objects.data());
    ASSERT_EQ(bindings->m_ObjectBindingCount, 1u);
    EXPECT_EQ(bindings->m_ObjectBindings[0].attribute, 222u);
    const ValueConstant* values = bindings->m_AnimationSet->m_ValueConstant->m_ValueArray.Get();
    EXPECT_EQ(values[1].m_Type, uint32_t(kIntValue));
    EXPECT_EQ(values[1].m_ID, 222u);
}

TEST_F(SetBindingsTest, MuscleCurvesTakeCurvesButNoSlot)
{
    AddClip(2, 0, {}, {FloatCurve(0, 5, kAnimatorClass, 8), FloatCurve(0, 777)});
    Build();

    EXPECT_EQ(Slots().floats, 1u);
    EXPECT_EQ(bindings->m_FloatBindings[0].attribute, 777u);
    EXPECT_EQ(Entry(0).m_FloatMap[0], 1);
    EXPECT_EQ(bindings->m_AnimationSet->m_ValueConstant->m_Count, 1u);
}

TEST_F(SetBindingsTest, ClipsWithoutMuscleClipKeepEmptyMaps)
{
    AddClip(1, 0, {}, {FloatCurve(0, 9)});
    std::vector<GenericBinding> orphanBindings = {FloatCurve(0, 10)};
    AnimationClipView orphan;
    orphan.genericBindings = orphanBindings.data();
    orphan.genericBindingCount = 1;
    const std::vector<AnimationClipView> views = {AnimationClipView(), orphan, clips[0].View()};
    bindings = CreateAnimationSetBindingsForClips(views.data(), 3, allocator);
    ASSERT_NE(bindings, nullptr);

    EXPECT_FALSE(Entry(0).HasMaps());
    EXPECT_FALSE(Entry(1).HasMaps());
    EXPECT_EQ(Entry(1).m_Clip.genericBindings, orphanBindings.data());
    EXPECT_EQ(Entry(0).m_CurveCount, 0);
    ASSERT_TRUE(Entry(2).HasMaps());
    EXPECT_EQ(Slots().floats, 1u); // the orphan's binding gets no slot
    EXPECT_EQ(bindings->m_FloatBindings[0].attribute, 9u);
}

// A position of path 100, constant (1, 2, 3) in the first clip, beside an animated position of path 900.
TEST_F(SetBindingsTest, PositionConstantInEveryClipIsListedAfterTheAnimatedOnes)
{
    AddClip(3, 0, {1, 2, 3}, {TransformCurve(900, kPositionChannel), TransformCurve(100, kPositionChannel)});
    AddClip(0, 0, {1, 2, 3}, {TransformCurve(100, kPositionChannel)});
    Build();

    ASSERT_EQ(bindings->m_TransformBindingCount, 2u);
    EXPECT_EQ(bindings->m_AnimatedTransformCount, 1);
    EXPECT_EQ(bindings->m_TransformBindings[0].m_Path, 900u);
    EXPECT_EQ(bindings->m_TransformBindings[1].m_Path, 100u);
    ASSERT_EQ(bindings->m_ConstantValueCount, 3u);
    EXPECT_EQ(std::vector<float>(bindings->m_ConstantValues, bindings->m_ConstantValues + 3),
              (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(Entry(0).m_CurveCount, 3); // the constant curves are never sampled
    EXPECT_EQ(Entry(1).m_CurveCount, 0);
    EXPECT_EQ(Entry(0).m_PositionMap[1], 3);
    EXPECT_EQ(Entry(1).m_PositionMap[1], 0);
}

TEST_F(SetBindingsTest, PositionSampledOrDifferentInOneClipIsAnimated)
{
    struct Case
    {
        const char* name;
        uint32_t streamed, dense;
        std::vector<float> constants;
    };
    const Case cases[] = {
        {"another constant", 0, 0, {1, 2, 4}},
        {"streamed", 3, 0, {}},
        {"dense", 0, 3, {}},
        {"negative zero", 0, 0, {1, 2, -0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddClip(3, 0, {1, 2, 0}, {TransformCurve(900, kPositionChannel), TransformCurve(100, kPositionChannel)});
        AddClip(c.streamed, c.dense, c.constants, {TransformCurve(100, kPositionChannel)});
        Build();
        EXPECT_EQ(bindings->m_AnimatedTransformCount, 2);
        EXPECT_EQ(bindings->m_ConstantValueCount, 0u);
        EXPECT_EQ(bindings->m_TransformBindings[0].m_Path, 100u); // now ordered by path among the animated
        EXPECT_EQ(Entry(0).m_CurveCount, 6);
        TearDown();
        bindings = nullptr;
        clips.clear();
    }
}

TEST_F(SetBindingsTest, EvaluatedCurveCountEndsAfterTheLastAnimatedBindingAndCoversMuscleCurves)
{
    AddClip(1, 0, {4, 5, 6}, {FloatCurve(0, 1), TransformCurve(100, kPositionChannel)});
    SetClip& raised = AddClip(1, 0, {4, 5, 6}, {FloatCurve(0, 1), TransformCurve(100, kPositionChannel)});
    raised.muscle->m_IndexArray.m_Data[20] = 2;
    Build();

    EXPECT_EQ(bindings->m_AnimatedTransformCount, 0);
    EXPECT_EQ(Entry(0).m_CurveCount, 1);
    EXPECT_EQ(Entry(1).m_CurveCount, 3);
}

TEST_F(SetBindingsTest, ValueDescriptionListsFloatsThenObjectsThenTransformsCountedPerType)
{
    AddClip(15, 0, {},
            {TransformCurve(10, kScaleChannel), TransformCurve(20, kPositionChannel),
             TransformCurve(10, kPositionChannel), FloatCurve(0, 50), ObjectCurve(0, 60),
             TransformCurve(10, kQuaternionChannel)});
    Build();

    const ValueArrayConstant& constant = *bindings->m_AnimationSet->m_ValueConstant;
    ASSERT_EQ(constant.m_Count, 6u);
    const uint32_t expected[6][3] = {{50, kFloatValue, 0},    {60, kIntValue, 0},        {10, kPositionValue, 0},
                                     {20, kPositionValue, 1}, {10, kQuaternionValue, 0}, {10, kScaleValue, 0}};
    for (uint32_t index = 0; index < 6; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(constant.m_ValueArray[index].m_ID, expected[index][0]);
        EXPECT_EQ(constant.m_ValueArray[index].m_Type, expected[index][1]);
        EXPECT_EQ(constant.m_ValueArray[index].m_Index, expected[index][2]);
    }
    EXPECT_TRUE(ValidateValueArrayConstant(constant));
    EXPECT_EQ(Entry(0).m_PositionMap[0], 6);
    EXPECT_EQ(Entry(0).m_PositionMap[1], 3);
    EXPECT_EQ(Entry(0).m_RotationMap[0], 11);
    EXPECT_EQ(Entry(0).m_ScaleMap[0], 0);
    EXPECT_EQ(Entry(0).m_FloatMap[0], 9);
    EXPECT_EQ(Entry(0).m_ObjectMap[0], 10);
    EXPECT_EQ(Entry(0).m_CurveCount, 15);
    EXPECT_EQ(bindings->m_AnimationSet->m_ValueCount, 4);
}

TEST_F(SetBindingsTest, ParameterCurvesMapToTheirParameterAndGravityWeightIsFound)
{
    const uint32_t gravityID = human::GetGenericPlugID(43);
    AddClip(4, 0, {},
            {FloatCurve(0, 2000, kAnimatorClass), FloatCurve(0, 1000), FloatCurve(0, gravityID, kAnimatorClass),
             FloatCurve(0, 3000, kAnimatorClass)});
    const controllerfixtures::ParameterLayout parameters = controllerfixtures::NewParameterLayout(
        {{1000, kFloatValue}, {2000, kFloatValue}, {4000, kFloatValue}}, clipAllocator);
    const std::vector<AnimationClipView> views = Views();
    bindings = CreateAnimationSetBindings(views.data(), 1, 1, parameters.constant, allocator);
    ASSERT_NE(bindings, nullptr);

    const AnimationClipSet& set = *bindings->m_AnimationSet;
    ASSERT_EQ(set.m_IntegerMapCount, 3);
    // Floats sort by class: 1000 (class 23) is float 0, then 2000, gravity and 3000 of class 95 by attribute.
    EXPECT_EQ(set.m_IntegerMap[0], -1); // a float of another class does not drive the parameter
    EXPECT_EQ(set.m_IntegerMap[1], 1);
    EXPECT_EQ(set.m_IntegerMap[2], -1);
    const int32_t gravitySlot = set.m_GravityWeightIndex;
    ASSERT_GE(gravitySlot, 0);
    EXPECT_EQ(bindings->m_FloatBindings[gravitySlot].attribute, gravityID);
}

TEST_F(SetBindingsTest, WithoutGravityCurveTheSlotIsMinusOne)
{
    AddClip(1, 0, {}, {FloatCurve(0, 1000)});
    Build();
    EXPECT_EQ(bindings->m_AnimationSet->m_GravityWeightIndex, -1);
    EXPECT_EQ(bindings->m_AnimationSet->m_IntegerMapCount, 0);
}

TEST_F(SetBindingsTest, MotionCurvesRaiseTheRootFlag)
{
    const struct
    {
        int32_t muscleCurve;
        bool animatesRoot;
    } cases[] = {{-1, false}, {0, true}, {6, true}, {7, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.muscleCurve);
        AddClip(1, 0, {}, {FloatCurve(0, 1)});
        if (c.muscleCurve >= 0)
            clips[0].muscle->m_IndexArray.m_Data[c.muscleCurve] = 0;
        Build();
        EXPECT_EQ(bindings->m_AnimationSet->m_AnimatesRoot, c.animatesRoot);
        TearDown();
        bindings = nullptr;
        clips.clear();
    }
}

TEST_F(SetBindingsTest, LayerMasksPassFloatsAndTheListedTransforms)
{
    AddClip(10, 0, {},
            {FloatCurve(10, 1), TransformCurve(10, kPositionChannel), TransformCurve(20, kPositionChannel),
             TransformCurve(0, kScaleChannel)});
    LayerConstant* open = CreateLayerConstant(0, 0, clipAllocator);
    LayerConstant* masked = CreateLayerConstant(0, 0, clipAllocator);
    SkeletonMask* skeletonMask = NewBlobElements<SkeletonMask>(clipAllocator, 1);
    SkeletonMaskElement* elements = NewBlobElements<SkeletonMaskElement>(clipAllocator, 2);
    elements[0] = SkeletonMaskElement{10, 1.0f};
    elements[1] = SkeletonMaskElement{20, 0.0f};
    skeletonMask->m_Data.Set(elements);
    skeletonMask->m_Count = 2;
    masked->m_SkeletonMask.Set(skeletonMask);
    LayerConstant* layers[] = {open, masked};
    ControllerConstant* controller = CreateControllerConstant(2, layers, 0, nullptr, nullptr, nullptr, clipAllocator);
    const std::vector<AnimationClipView> views = Views();
    bindings = CreateControllerBindings(controller, views.data(), 1, allocator);
    ASSERT_NE(bindings, nullptr);
    EXPECT_EQ(CreateControllerBindings(nullptr, views.data(), 1, allocator), nullptr);

    const AnimationClipSet& set = *bindings->m_AnimationSet;
    ASSERT_EQ(set.m_LayerCount, 2);
    const ValueArrayMask& all = *set.m_LayerMasks[0];
    const ValueArrayMask& some = *set.m_LayerMasks[1];
    EXPECT_TRUE(all.m_FloatValues[0] && all.m_PositionValues[0] && all.m_PositionValues[1] && all.m_ScaleValues[0]);
    EXPECT_TRUE(some.m_FloatValues[0]);     // path 10 listed, but floats pass anyway
    EXPECT_TRUE(some.m_PositionValues[0]);  // path 10, weight 1
    EXPECT_FALSE(some.m_PositionValues[1]); // path 20, weight 0
    EXPECT_TRUE(some.m_ScaleValues[0]);     // the root matches any element of positive weight

    elements[0].m_Weight = 0.0f;
    ValueArrayMask* none = CreateValueArrayMask(*set.m_ValueConstant, allocator);
    BuildLayerValueMask(*set.m_ValueConstant, skeletonMask, *none);
    EXPECT_TRUE(none->m_FloatValues[0]);
    EXPECT_FALSE(none->m_PositionValues[0] || none->m_PositionValues[1] || none->m_ScaleValues[0]);
    DestroyValueArrayMask(none, allocator);
}

TEST_F(SetBindingsTest, ClipWhoseCurveIndicesOverflowSixteenBitsKeepsEmptyMaps)
{
    std::vector<GenericBinding> many;
    for (uint32_t attribute = 0; attribute < 40000; ++attribute)
        many.push_back(FloatCurve(0, attribute + 100));
    AddClip(40000, 0, {}, std::move(many));
    AddClip(1, 0, {}, {FloatCurve(0, 40099)});
    Build();

    EXPECT_EQ(Slots().floats, 40000u);
    EXPECT_FALSE(Entry(0).HasMaps());
    EXPECT_EQ(Entry(0).m_CurveCount, 40000);
    ASSERT_TRUE(Entry(1).HasMaps());
    EXPECT_EQ(Entry(1).m_FloatMap[39999], 0);
}

TEST_F(SetBindingsTest, BindingsPastTheClipsCurvesAreNotMapped)
{
    // One streamed curve, but bindings for a float and a position; the position's constancy cannot be read.
    AddClip(1, 0, {}, {FloatCurve(0, 1), TransformCurve(5, kPositionChannel)});
    Build();

    EXPECT_EQ(Entry(0).m_FloatMap[0], 0);
    EXPECT_EQ(Entry(0).m_PositionMap[0], -1);
    EXPECT_EQ(Entry(0).m_CurveCount, 1);
    EXPECT_EQ(bindings->m_AnimatedTransformCount, 1);
}

TEST_F(SetBindingsTest, BindingEqualToTheMergeMarkerGetsNoSlot)
{
    GenericBinding marker;
    marker.path = ~0u;
    marker.attribute = ~0u;
    AddClip(2, 0, {}, {marker, FloatCurve(0, 5)});
    Build();

    EXPECT_EQ(Slots().floats, 1u);
    EXPECT_EQ(bindings->m_FloatBindings[0].attribute, 5u);
    EXPECT_EQ(Entry(0).m_FloatMap[0], 1);
}

TEST_F(SetBindingsTest, EveryRefusedBlockIsGivenBack)
{
    AddClip(10, 0, {1, 2, 3},
            {FloatCurve(0, 1), ObjectCurve(0, 2), TransformCurve(3, kQuaternionChannel),
             TransformCurve(3, kPositionChannel), TransformCurve(4, kPositionChannel)});
    AddClip(0, 0, {1, 2, 3}, {TransformCurve(4, kPositionChannel)});
    LayerConstant* layer = CreateLayerConstant(0, 0, clipAllocator);
    ControllerConstant* controller = CreateControllerConstant(1, &layer, 0, nullptr, nullptr, nullptr, clipAllocator);
    const std::vector<AnimationClipView> views = Views();
    size_t needed = 0;
    {
        CountingBlobAllocator counting;
        AnimationSetBindings* made = CreateControllerBindings(controller, views.data(), 2, counting);
        ASSERT_NE(made, nullptr);
        needed = counting.LiveBlocks();
        DestroyAnimationSetBindings(made, counting);
        EXPECT_EQ(counting.LiveBlocks(), 0u);
    }
    for (size_t allowance = 0; allowance < needed; ++allowance) {
        CountingBlobAllocator limited(allowance);
        EXPECT_EQ(CreateControllerBindings(controller, views.data(), 2, limited), nullptr) << allowance;
        EXPECT_EQ(limited.LiveBlocks(), 0u) << allowance;
    }
}

TEST(AnimationClipSet, StartsEmptyAndGivesBackWhatItHolds)
{
    CountingBlobAllocator allocator;
    AnimationClipSet* set = CreateAnimationClipSet(2, 3, 4, 5, allocator);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_ClipCount, 2);
    EXPECT_EQ(set->m_LayerCount, 3);
    EXPECT_EQ(set->m_ValueCount, 4);
    EXPECT_EQ(set->m_IntegerMapCount, 5);
    for (int32_t index = 0; index < 5; ++index)
        EXPECT_EQ(set->m_IntegerMap[index], -1);
    for (int32_t index = 0; index < 4; ++index)
        EXPECT_EQ(set->m_ValueBlocks[index], nullptr);
    EXPECT_FALSE(set->m_Entries[1].HasMaps());
    EXPECT_EQ(set->m_GravityWeightIndex, -1);
    EXPECT_EQ(set->m_ObjectReferenceParameter, -1);
    EXPECT_FALSE(set->m_AnimatesRoot);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(set->m_Entries) % alignof(AnimationClipSetEntry), 0u);

    // What the evaluation hangs on the set goes with it.
    set->m_ValueConstant = CreateValueArrayConstant(kFloatValue, 2, allocator);
    set->m_ValueBlocks[1] = CreateValueArray(*set->m_ValueConstant, allocator);
    set->m_LayerMasks[2] = CreateValueArrayMask(*set->m_ValueConstant, allocator);
    ASSERT_TRUE(CreateClipSetMaps(set->m_Entries[0], ValueSlotCounts{1, 0, 2, 1, 0}, allocator));
    EXPECT_EQ(set->m_Entries[0].m_EulerOrderMap[0], 0);
    EXPECT_EQ(set->m_Entries[0].m_PositionMap[1], -1);
    DestroyAnimationClipSet(set, allocator);
    EXPECT_EQ(allocator.LiveBlocks(), 0u);
    DestroyAnimationClipSet(nullptr, allocator);
}

GenericBinding Binding(uint32_t path, uint32_t attribute, uint16_t classID, uint8_t customType = 0, int32_t script = 0,
                       uint8_t isPPtrCurve = 0)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.classID = classID;
    binding.customType = customType;
    binding.script = script;
    binding.isPPtrCurve = isPPtrCurve;
    return binding;
}

TEST(GenericBindingOrder, SortsTransformsFirstAndRotationsAsOne)
{
    const struct
    {
        const char* name;
        GenericBinding a, b;
    } before[] = {
        {"transform before any class", Binding(99, 3, 4), Binding(0, 0, 1)},
        {"position before rotation", Binding(99, 1, 4), Binding(1, 4, 4)},
        {"Euler among rotations by path", Binding(1, 4, 4), Binding(2, 2, 4)},
        {"rotation before scale", Binding(99, 4, 4), Binding(1, 3, 4)},
        {"unsigned paths", Binding(1, 1, 4), Binding(0x80000000u, 1, 4)},
        {"class ascending", Binding(0, 0, 23), Binding(0, 0, 95)},
        {"floats before object references", Binding(9, 9, 23), Binding(0, 0, 23, 0, 0, 1)},
        {"custom type before path", Binding(9, 0, 23, 0), Binding(0, 0, 23, 1)},
        {"signed script", Binding(0, 0, 114, 0, -5), Binding(0, 0, 114, 0, 3)},
        {"attribute last", Binding(0, 1, 114), Binding(0, 3, 114)},
    };
    for (const auto& c : before) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(CompareGenericBindings(c.a, c.b));
        EXPECT_FALSE(CompareGenericBindings(c.b, c.a));
    }
}

TEST(GenericBindingOrder, MergesQuaternionWithEulerOfAnyOrderOnly)
{
    EXPECT_TRUE(GenericBindingsEqual(Binding(5, 2, 4), Binding(5, 4, 4, 13)));
    EXPECT_TRUE(GenericBindingsEqual(Binding(5, 4, 4, 10), Binding(5, 4, 4, 15)));
    EXPECT_FALSE(GenericBindingsEqual(Binding(5, 1, 4), Binding(5, 3, 4)));
    EXPECT_FALSE(GenericBindingsEqual(Binding(5, 1, 4), Binding(6, 1, 4)));
    EXPECT_FALSE(GenericBindingsEqual(Binding(5, 7, 23, 1), Binding(5, 7, 23, 2)));
    EXPECT_FALSE(GenericBindingsEqual(Binding(5, 7, 23), Binding(5, 7, 23, 0, 0, 1)));
    EXPECT_FALSE(GenericBindingsEqual(Binding(5, 7, 114, 0, 1), Binding(5, 7, 114, 0, 2)));
    EXPECT_FALSE(GenericBindingsEqual(Binding(5, 7, 23), Binding(5, 7, 24)));
}

} // namespace
