// The legacy Animation component's pose: bindings of its states' curves, state order, layer weights, blending,
// additive states, mixing transforms, property writes and rebinding after a target went.
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Binding/LegacyTypeTreeCache.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"
#include "Runtime/Objects/Tests/Support/TestClock.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

template <typename T> AnimationCurve<T> Keys(std::initializer_list<std::pair<float, T>> keys)
{
    AnimationCurve<T> curve;
    for (const auto& [time, value] : keys)
        curve.AddKey(Keyframe<T>(time, value));
    return curve;
}

// A curve holding one value from 0 to 1.
template <typename T> AnimationCurve<T> Constant(const T& value)
{
    return Keys<T>({{0.0f, value}, {1.0f, value}});
}

Vector3f X(float x)
{
    return Vector3f(x, 0.0f, 0.0f);
}

float RotationAgreement(const Quaternionf& a, const Quaternionf& b)
{
    return std::fabs(Dot(a, b));
}

class LegacyPoseTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        RegisterAnimationClasses();
        RegisterMeshRendererClassCallbacks();
        RegisterMaterialClassCallbacks();
        ObjectModelTest::SetUp();
        CreateMessageHandler();
        InitializeAllClasses();
        FinishMessageRegistration();
        SetTimeManagerView(&clock);
        InitializeFastPropertyNames();
        if (!GetLegacyTypeTreeCache()) {
            CreateLegacyTypeTreeCache();
            ownsCache = true;
        }
    }
    void TearDown() override
    {
        if (ownsCache)
            DestroyLegacyTypeTreeCache();
        ObjectModelTest::TearDown();
        CleanupFastPropertyNames();
        SetTimeManagerView(nullptr);
    }

    AnimationClip& Clip(const char* name)
    {
        AnimationClip* clip = Produce<AnimationClip>();
        clip->SetName(name);
        clip->SetLegacy(true);
        return *clip;
    }

    static void Position(AnimationClip& clip, const char* path, const AnimationCurve<Vector3f>& curve)
    {
        Vector3Curve record;
        record.path = path;
        record.curve = curve;
        clip.GetPositionCurves().push_back(record);
    }

    static void Float(AnimationClip& clip, const char* path, int32_t classID, const char* attribute, float value)
    {
        FloatCurve record;
        record.path = path;
        record.classID = classID;
        record.attribute = attribute;
        record.curve = Constant(value);
        clip.GetFloatCurves().push_back(record);
    }

    // A root object "Root" with the component and the clips.
    Animation& Make(std::initializer_list<AnimationClip*> clips, const char* extra = nullptr)
    {
        return Make(std::vector<AnimationClip*>(clips), extra);
    }
    Animation& Make(const std::vector<AnimationClip*>& clips, const char* extra = nullptr)
    {
        GameObject* object = CreateGameObjectWithComponents("Root", "Transform", "Animation", extra, nullptr);
        Animation& animation = *static_cast<Animation*>(object->FindComponentDerivedFrom(Animation::kClassID));
        for (AnimationClip* clip : clips)
            animation.m_Animations.push_back(PPtr<AnimationClip>(clip));
        return animation;
    }

    static Transform& Root(Animation& animation) { return *animation.GetGameObject().QueryTransform(); }

    Transform& Child(Transform& parent, const char* name)
    {
        GameObject* object = CreateGameObjectWithComponents(name, "Transform", nullptr);
        Transform& transform = *object->QueryTransform();
        transform.SetParent(&parent, 0);
        return transform;
    }

    static AnimationState& Play(Animation& animation, const char* name, float weight, int32_t layer = 0,
                                float time = 0.0f)
    {
        AnimationState& state = *animation.GetState(name);
        state.SetEnabled(true);
        state.SetWeight(weight);
        state.SetLayer(layer);
        state.SetTime(time);
        return state;
    }

    TestClock clock;
    bool ownsCache = false;
};

// Each state: layer, weight and the root's x it animates (-1: it animates a child instead).
struct WeightedState
{
    int32_t layer;
    float weight;
    float x;
};

TEST_F(LegacyPoseTest, LayersTakeWeightFromTheTopAndEachBindingsWeightsAddUpToOne)
{
    struct Case
    {
        const char* what;
        std::vector<WeightedState> states;
        float expected;
    };
    const Case cases[] = {
        {"one state of weight 0.3 shows at full strength", {{0, 0.3f, 10.0f}}, 10.0f},
        {"a full upper layer hides the lower one", {{1, 1.0f, 10.0f}, {0, 1.0f, 20.0f}}, 10.0f},
        {"an upper layer of 0.25 leaves 0.75", {{1, 0.25f, 10.0f}, {0, 1.0f, 20.0f}}, 17.5f},
        {"weights 2 and 2 on one layer share evenly", {{0, 2.0f, 10.0f}, {0, 2.0f, 20.0f}}, 15.0f},
        {"a layer between that does not animate the binding changes nothing",
         {{2, 0.5f, 10.0f}, {1, 1.0f, -1.0f}, {0, 1.0f, 20.0f}},
         15.0f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<AnimationClip*> clips;
        for (size_t i = 0; i < test.states.size(); ++i) {
            AnimationClip& clip = Clip(("S" + std::to_string(i)).c_str());
            Position(clip, test.states[i].x < 0.0f ? "Other" : "", Constant(X(test.states[i].x)));
            clips.push_back(&clip);
        }
        Animation& component = Make(clips);
        Transform& other = Child(Root(component), "Other");
        for (size_t i = 0; i < test.states.size(); ++i)
            Play(component, ("S" + std::to_string(i)).c_str(), test.states[i].weight, test.states[i].layer);
        component.SampleNow();
        EXPECT_FLOAT_EQ(Root(component).GetLocalPosition().x, test.expected);
        if (test.states.size() == 3) {
            EXPECT_FLOAT_EQ(other.GetLocalPosition().x, -1.0f);
        }
    }
}

TEST_F(LegacyPoseTest, RotationsBlendInOneHemisphereAndEulerCurvesTurnTheRotation)
{
    const Quaternionf quarterTurn(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    AnimationClip& plus = Clip("Plus");
    AnimationClip& minus = Clip("Minus");
    QuaternionCurve record;
    record.curve = Constant(quarterTurn);
    plus.GetRotationCurves().push_back(record);
    record.curve = Constant(-quarterTurn);
    minus.GetRotationCurves().push_back(record);
    Animation& animation = Make({&plus, &minus});
    Play(animation, "Plus", 1.0f);
    Play(animation, "Minus", 1.0f);
    animation.SampleNow();
    EXPECT_NEAR(RotationAgreement(Root(animation).GetLocalRotation(), quarterTurn), 1.0f, 1e-6f);

    AnimationClip& euler = Clip("Euler");
    Vector3Curve degrees;
    degrees.curve = Constant(Vector3f(0.0f, 90.0f, 0.0f));
    euler.GetEulerCurves().push_back(degrees);
    Animation& turned = Make({&euler});
    Play(turned, "Euler", 1.0f);
    turned.SampleNow();
    EXPECT_NEAR(RotationAgreement(Root(turned).GetLocalRotation(), quarterTurn), 1.0f, 1e-6f);
}

TEST_F(LegacyPoseTest, MoreActiveStatesThanTheCacheBlendBindingByBindingAndLeaveUnanimatedValues)
{
    constexpr int kStates = Animation::kMaxActiveStates + 1;
    std::vector<AnimationClip*> clips;
    for (int i = 0; i < kStates; ++i) {
        AnimationClip& clip = Clip(("S" + std::to_string(i)).c_str());
        Position(clip, "", Constant(X(static_cast<float>(i))));
        clips.push_back(&clip);
    }
    AnimationClip& idle = Clip("Idle");
    Position(idle, "Other", Constant(X(100.0f)));
    clips.push_back(&idle);
    Animation& animation = Make(clips);
    Transform& other = Child(Root(animation), "Other");
    other.SetLocalPosition(Vector3f(5.0f, 5.0f, 5.0f));
    for (int i = 0; i < kStates; ++i)
        Play(animation, ("S" + std::to_string(i)).c_str(), 1.0f);
    animation.SampleNow();
    EXPECT_FALSE(animation.RefreshActiveStates());
    EXPECT_NEAR(Root(animation).GetLocalPosition().x, (kStates - 1) / 2.0f, 1e-4f);
    EXPECT_EQ(other.GetLocalPosition(), Vector3f(5.0f, 5.0f, 5.0f));

    // Back within the cache: the last state leaves and the mean follows.
    animation.GetState(("S" + std::to_string(kStates - 1)).c_str())->SetEnabled(false);
    animation.SampleNow();
    EXPECT_TRUE(animation.RefreshActiveStates());
    EXPECT_NEAR(Root(animation).GetLocalPosition().x, (kStates - 2) / 2.0f, 1e-4f);
}

TEST_F(LegacyPoseTest, LeavingTheBindingByBindingPathRebuildsTheMasksOfTheCachedStates)
{
    // "S9" comes first in the state order and animates only the child; "S0" comes last.
    constexpr int kStates = Animation::kMaxActiveStates + 1;
    std::vector<AnimationClip*> clips;
    for (int i = 0; i < kStates; ++i) {
        AnimationClip& clip = Clip(("S" + std::to_string(i)).c_str());
        Position(clip, i == 9 ? "Other" : "", Constant(X(static_cast<float>(i))));
        clips.push_back(&clip);
    }
    Animation& animation = Make(clips);
    Transform& other = Child(Root(animation), "Other");
    for (int i = 0; i < kStates; ++i)
        Play(animation, ("S" + std::to_string(i)).c_str(), 1.0f);
    animation.GetState("S9")->SetEnabled(false);
    animation.SampleNow();
    animation.GetState("S9")->SetEnabled(true);
    animation.SampleNow();
    animation.GetState("S0")->SetEnabled(false);
    animation.SampleNow();
    EXPECT_TRUE(animation.RefreshActiveStates());
    float sum = 0.0f;
    for (int i = 1; i < kStates; ++i)
        sum += i == 9 ? 0.0f : static_cast<float>(i);
    EXPECT_NEAR(Root(animation).GetLocalPosition().x, sum / (kStates - 2), 1e-4f);
    EXPECT_FLOAT_EQ(other.GetLocalPosition().x, 9.0f);
}

TEST_F(LegacyPoseTest, AdditiveStatesAddTheirOffsetOnceFromTheCurrentValue)
{
    AnimationClip& base = Clip("Base");
    Position(base, "", Constant(X(10.0f)));
    AnimationClip& lift = Clip("Lift");
    Position(lift, "", Keys<Vector3f>({{0.0f, X(1.0f)}, {1.0f, X(3.0f)}}));
    QuaternionCurve turn;
    const Quaternionf quarterTurn(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    turn.curve = Keys<Quaternionf>({{0.0f, Quaternionf(0, 0, 0, 1)}, {1.0f, quarterTurn}});
    lift.GetRotationCurves().push_back(turn);

    Animation& animation = Make({&base, &lift});
    Play(animation, "Base", 1.0f);
    Play(animation, "Lift", 2.0f, 0, 1.0f).SetBlendMode(1);
    animation.SampleNow();
    EXPECT_FLOAT_EQ(Root(animation).GetLocalPosition().x, 12.0f);

    // Alone, the additive state moves the transform on from where it is.
    Animation& alone = Make({&lift});
    Root(alone).SetLocalPosition(X(4.0f));
    Play(alone, "Lift", 1.0f, 0, 1.0f).SetBlendMode(1);
    alone.SampleNow();
    EXPECT_FLOAT_EQ(Root(alone).GetLocalPosition().x, 6.0f);
    EXPECT_NEAR(RotationAgreement(Root(alone).GetLocalRotation(), quarterTurn), 1.0f, 1e-6f);
    alone.SampleNow();
    EXPECT_FLOAT_EQ(Root(alone).GetLocalPosition().x, 8.0f);
}

TEST_F(LegacyPoseTest, ACurveOfAMissingPathAnimatesNothingAndTheNextBindingStillWorks)
{
    AnimationClip& clip = Clip("Reach");
    Position(clip, "Nowhere", Constant(X(7.0f)));
    Position(clip, "Arm", Constant(X(3.0f)));
    Animation& animation = Make({&clip});
    Transform& arm = Child(Root(animation), "Arm");
    Play(animation, "Reach", 1.0f);
    animation.SampleNow();
    ASSERT_EQ(animation.GetBoundCurves().size(), 1u);
    EXPECT_EQ(animation.GetBoundCurves()[0].targetObject, &arm);
    EXPECT_FLOAT_EQ(arm.GetLocalPosition().x, 3.0f);
    EXPECT_FLOAT_EQ(Root(animation).GetLocalPosition().x, 0.0f);
}

TEST_F(LegacyPoseTest, MixingTransformsLimitTransformBindingsAndRecursionTakesTheDescendants)
{
    for (const bool recursive : {false, true}) {
        SCOPED_TRACE(recursive);
        AnimationClip& clip = Clip("Wave");
        Position(clip, "", Constant(X(1.0f)));
        Position(clip, "Arm", Constant(X(2.0f)));
        Position(clip, "Arm/Hand", Constant(X(3.0f)));
        Float(clip, "Arm/Hand", 4, "m_LocalScale.z", 4.0f);
        Animation& animation = Make({&clip});
        Transform& arm = Child(Root(animation), "Arm");
        Transform& hand = Child(arm, "Hand");
        Play(animation, "Wave", 1.0f).AddMixingTransform(arm, recursive);
        animation.SampleNow();
        EXPECT_FLOAT_EQ(Root(animation).GetLocalPosition().x, 0.0f);
        EXPECT_FLOAT_EQ(arm.GetLocalPosition().x, 2.0f);
        EXPECT_FLOAT_EQ(hand.GetLocalPosition().x, recursive ? 3.0f : 0.0f);
        EXPECT_FLOAT_EQ(hand.GetLocalScale().z, 4.0f);
    }
}

TEST_F(LegacyPoseTest, DestroyingAnAnimatedChildRebindsAndTheRestKeepsWorking)
{
    AnimationClip& clip = Clip("Pair");
    Position(clip, "A", Constant(X(1.0f)));
    Position(clip, "B", Constant(X(2.0f)));
    Animation& animation = Make({&clip});
    Transform& a = Child(Root(animation), "A");
    Transform& b = Child(Root(animation), "B");
    Play(animation, "Pair", 1.0f);
    animation.SampleNow();
    ASSERT_EQ(animation.GetBoundCurves().size(), 2u);
    DestroyObjectWithChecks(&a.GetGameObject());
    b.SetLocalPosition(X(9.0f));
    animation.SampleNow();
    ASSERT_EQ(animation.GetBoundCurves().size(), 1u);
    EXPECT_EQ(animation.GetBoundCurves()[0].targetObject, &b);
    EXPECT_FLOAT_EQ(b.GetLocalPosition().x, 2.0f);
}

TEST_F(LegacyPoseTest, StatesSortByLayerThenNameDescendingBytewise)
{
    const char* names[] = {"a", "ab", "b", "\xC3\xA9", "z"};
    std::vector<AnimationClip*> clips;
    for (const char* name : names) {
        AnimationClip& clip = Clip(name);
        Position(clip, "", Constant(X(1.0f)));
        clips.push_back(&clip);
    }
    Animation& animation = Make(clips);
    Play(animation, "a", 1.0f);
    animation.GetState("z")->SetLayer(1);
    animation.SampleNow();
    const char* expected[] = {"z", "\xC3\xA9", "b", "ab", "a"};
    ASSERT_EQ(animation.GetStateCount(), 5);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(std::string(animation.GetStateAtIndex(i)->GetName().c_str()), expected[i]) << i;
}

TEST_F(LegacyPoseTest, BoolPropertiesStoreOneOutsideTheBandAroundZero)
{
    const std::pair<float, uint8_t> rows[] = {{0.0005f, 0}, {-0.0005f, 0}, {-0.002f, 1}, {0.002f, 1}};
    for (const auto& [value, stored] : rows) {
        SCOPED_TRACE(value);
        AnimationClip& clip = Clip("Flag");
        Float(clip, "", Animation::kClassID, "m_PlayAutomatically", value);
        Animation& animation = Make({&clip});
        animation.m_PlayAutomatically = stored == 0;
        Play(animation, "Flag", 1.0f);
        animation.SampleNow();
        ASSERT_EQ(animation.GetBoundCurves().size(), 1u);
        EXPECT_EQ(animation.m_PlayAutomatically, stored == 1);
    }
}

TEST_F(LegacyPoseTest, MaterialCurvesWriteTheRenderersOwnCopyAndAnIndexPastTheListWritesNothing)
{
    Material& shared = *Material::CreateMaterial(0, 0);
    shared.SetName("Stone");
    const FastPropertyName glow("_Glow");
    shared.SetFloat(glow, 1.0f);
    AnimationClip& clip = Clip("Glow");
    Float(clip, "", 21, "_Glow", 5.0f);
    Float(clip, "", 21, "[3]._Glow", 6.0f);
    Animation& animation = Make({&clip}, "MeshRenderer");
    Renderer& renderer =
        *static_cast<Renderer*>(animation.GetGameObject().FindComponentDerivedFrom(Renderer::kClassID));
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Material>(&shared), 0);
    Play(animation, "Glow", 1.0f);
    animation.SampleNow();
    animation.SampleNow();
    ASSERT_EQ(renderer.GetMaterialCount(), 1);
    Material* instance = renderer.GetMaterials()[0].Resolve();
    ASSERT_NE(instance, &shared);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(std::string(instance->GetName()), "Stone (Instance)");
    EXPECT_FLOAT_EQ(instance->GetFloat(glow), 5.0f);
    EXPECT_FLOAT_EQ(shared.GetFloat(glow), 1.0f);
    ObjectPtrArray materials;
    FindObjectsOfClass(Material::kClassID, materials, false);
    EXPECT_EQ(materials.size(), 2u);
}

TEST_F(LegacyPoseTest, SampleWritesThePoseAtTheStatesTimesAndMovesNoTime)
{
    AnimationClip& clip = Clip("Slide");
    Position(clip, "", Keys<Vector3f>({{0.0f, X(0.0f)}, {0.5f, X(5.0f)}, {1.0f, X(0.0f)}}));
    Animation& animation = Make({&clip});
    AnimationState& state = Play(animation, "Slide", 1.0f, 0, 0.5f);
    clock.SetAll(3.0);
    animation.SampleNow();
    animation.SampleNow();
    EXPECT_DOUBLE_EQ(state.GetTime(), 0.5);
    EXPECT_FLOAT_EQ(Root(animation).GetLocalPosition().x, 5.0f);
    // Nothing playing: nothing written.
    state.SetEnabled(false);
    Root(animation).SetLocalPosition(X(-1.0f));
    animation.SampleNow();
    EXPECT_FLOAT_EQ(Root(animation).GetLocalPosition().x, -1.0f);
}

} // namespace
