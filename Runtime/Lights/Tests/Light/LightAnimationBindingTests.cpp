#include "Runtime/Animation/Binding/GenericBindingRegistry.h"
#include "Runtime/Animation/Binding/LegacyCurveBinding.h"
#include "Runtime/Animation/Binding/LegacyTypeTreeCache.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Lights/LightAnimationBinding.h"
#include "Runtime/Lights/Tests/Support/LightFixture.h"

namespace {
class LightAnimationBinding : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        CreateGenericBindingRegistry();
        ASSERT_TRUE(RegisterCustomBinding(Light::kClassID, kLightBindingIndex, &GetLightBindingHandler()));
    }
    void TearDown() override
    {
        DestroyGenericBindingRegistry();
        LightTest::TearDown();
    }

    // The light's property of the attribute text, bound through the registry as a curve binds it.
    static BoundProperty Bind(Light& light, const char* attribute)
    {
        const GenericBinding binding = CreateGenericBinding("", Light::kClassID, 0, attribute, false);
        EXPECT_EQ(binding.customType, kLightBindingIndex) << attribute;
        BoundProperty bound;
        EXPECT_EQ(BindFloat(binding, *light.GetGameObject().QueryTransform(), bound), kBoundFloatValue) << attribute;
        return bound;
    }
};

// A reference held elsewhere, as a culling result holds one.
struct HeldLightState
{
    explicit HeldLightState(const LightState& state) : held(const_cast<LightState*>(&state)) { held->AddRef(); }
    ~HeldLightState() { held->Release(); }
    HeldLightState(const HeldLightState&) = delete;
    HeldLightState& operator=(const HeldLightState&) = delete;
    LightState* held;
};
} // namespace

TEST_F(LightAnimationBinding, IntensityWritesGoThroughTheSetter)
{
    Light* light = MakeLight();
    ASSERT_NE(light, nullptr);
    const BoundProperty intensity = Bind(*light, "m_Intensity");
    EXPECT_EQ(intensity.kind, kLightBindingIndex);
    EXPECT_EQ(intensity.targetObject, light);
    EXPECT_EQ(ReadBoundFloat(intensity), 1.0f);

    // Culling holds the state: the write copies it, and the derived values follow the new intensity.
    HeldLightState culled(light->GetState());
    EXPECT_FALSE(WriteBoundFloat(intensity, 2.0f));
    EXPECT_EQ(light->GetIntensity(), 2.0f);
    EXPECT_EQ(ReadBoundFloat(intensity), 2.0f);
    EXPECT_EQ(culled.held->m_Intensity, 1.0f);
    EXPECT_NE(&light->GetState(), culled.held);
    EXPECT_EQ(light->GetState().linearColor.a, 2.0f);

    // The setter's clamp holds for animated values too.
    WriteBoundFloat(intensity, 20.0f);
    EXPECT_EQ(light->GetIntensity(), 8.0f);

    // The same value again leaves a shared state alone.
    HeldLightState again(light->GetState());
    WriteBoundFloat(intensity, 8.0f);
    EXPECT_EQ(&light->GetState(), again.held);
}

TEST_F(LightAnimationBinding, EveryFloatPropertyReadsAndWritesItsValue)
{
    Light* light = MakeLight();
    ASSERT_NE(light, nullptr);
    struct Case
    {
        const char* attribute;
        float value;
        float (*read)(const Light&);
    };
    const Case cases[] = {
        {"m_Color.r", 0.25f, [](const Light& l) { return l.GetColor().r; }},
        {"m_Color.g", 0.5f, [](const Light& l) { return l.GetColor().g; }},
        {"m_Color.b", 0.75f, [](const Light& l) { return l.GetColor().b; }},
        {"m_Color.a", 0.125f, [](const Light& l) { return l.GetColor().a; }},
        {"m_Intensity", 3.5f, [](const Light& l) { return l.GetIntensity(); }},
        {"m_Range", 7.0f, [](const Light& l) { return l.GetRange(); }},
        {"m_SpotAngle", 45.0f, [](const Light& l) { return l.GetSpotAngle(); }},
        {"m_CookieSize", 4.0f, [](const Light& l) { return l.GetCookieSize(); }},
        {"m_Shadows.m_Strength", 0.6f, [](const Light& l) { return l.GetShadowStrength(); }},
        {"m_Shadows.m_Bias", 0.2f, [](const Light& l) { return l.GetShadowBias(); }},
        {"m_Shadows.m_NormalBias", 0.3f, [](const Light& l) { return l.GetShadowNormalBias(); }},
        {"m_Shadows.m_NearPlane", 0.4f, [](const Light& l) { return l.GetShadowNearPlane(); }},
        {"m_BounceIntensity", 1.5f, [](const Light& l) { return l.GetBounceIntensity(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        const BoundProperty bound = Bind(*light, c.attribute);
        EXPECT_NE(c.read(*light), c.value);
        WriteBoundFloat(bound, c.value);
        EXPECT_EQ(c.read(*light), c.value);
        EXPECT_EQ(ReadBoundFloat(bound), c.value);
    }
    // One channel leaves the others as they were.
    EXPECT_EQ(light->GetColor(), ColorRGBAf(0.25f, 0.5f, 0.75f, 0.125f));
}

TEST_F(LightAnimationBinding, OnlyKnownFloatTextsOfLightsBind)
{
    CustomBindingHandler& handler = GetLightBindingHandler();
    GenericBinding binding;
    for (const char* text : {"m_Type", "m_Color", "m_Cookie", "m_intensity", "m_Shadows", "m_Enabled", ""})
        EXPECT_FALSE(handler.GenerateBinding(text, false, binding)) << text;
    EXPECT_FALSE(handler.GenerateBinding("m_Intensity", true, binding));
    EXPECT_EQ(binding.attribute, 0u);
    // Not taken by the handler, the text stays a plain field binding of the light.
    EXPECT_EQ(CreateGenericBinding("", Light::kClassID, 0, "m_Enabled", false).customType, 0);

    Light* light = MakeLight();
    ASSERT_NE(light, nullptr);
    ASSERT_TRUE(handler.GenerateBinding("m_Range", false, binding));
    EXPECT_EQ(binding.attribute, ComputeStringCRC32("m_Range"));
    BoundProperty bound;
    EXPECT_EQ(handler.BindValue(*light->GetGameObject().QueryTransform(), binding, bound), kBindingFailed);
    binding.isPPtrCurve = 1;
    EXPECT_EQ(handler.BindValue(*light, binding, bound), kBindingFailed);
    binding.isPPtrCurve = 0;
    binding.attribute = ComputeStringCRC32("m_Type");
    EXPECT_EQ(handler.BindValue(*light, binding, bound), kBindingFailed);

    // A game object without a light binds nothing.
    GameObject* empty = CreateGameObjectWithComponents("Empty", "Transform", nullptr);
    ASSERT_NE(empty, nullptr);
    BoundProperty unbound;
    EXPECT_EQ(
        BindFloat(CreateGenericBinding("", Light::kClassID, 0, "m_Range", false), *empty->QueryTransform(), unbound),
        kBindingFailed);
}

// A legacy animation component's light curve reaches the real light through this handler.
TEST_F(LightAnimationBinding, LegacyLightCurvesWriteThroughTheHandler)
{
    Light* light = MakeLight();
    ASSERT_NE(light, nullptr);
    LegacyTypeTreeCache cache;
    AnimatedCurveKey key;
    key.classID = Light::kClassID;
    key.attribute = "m_Range";
    LegacyBoundCurve bound;
    ASSERT_TRUE(BindAnimatedCurve(cache, key, *light->GetGameObject().QueryTransform(), bound));
    EXPECT_EQ(bound.type, kLegacyCurveGeneric);
    EXPECT_EQ(bound.targetObject, light);
    WriteBoundFloat(bound.boundProperty, 4.5f);
    EXPECT_EQ(light->GetRange(), 4.5f);

    key.attribute = "m_Type";
    EXPECT_FALSE(BindAnimatedCurve(cache, key, *light->GetGameObject().QueryTransform(), bound));
    EXPECT_EQ(bound.type, kLegacyCurveUnbound);
}
