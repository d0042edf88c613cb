#include "Runtime/Lights/ForwardLightAssignment.h"
#include "Runtime/Lights/LightShaderParams.h"
#include "Runtime/Lights/Tests/LightPass/LightPassFixture.h"

#include <algorithm>

namespace {
class ForwardLights : public LightPassTest
{
protected:
    void SetUp() override
    {
        LightPassTest::SetUp();
        m_Object.source = &m_Source;
        m_Object.worldAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
        m_Object.localAABB = m_Object.worldAABB;
        for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
            m_Settings.ambient[i] = 0.01f * float(i + 1);
    }

    // Adds an active light; its list entry (with the given importance) goes to the end of m_List.
    ActiveLight& Add(int type, float importance, int renderMode = kLightRenderModeAuto,
                     int bakeKind = kLightBakeRealtime, const Vector3f& position = Vector3f(0.0f, 3.0f, 0.0f))
    {
        LightState& state = MakeState(type, position);
        ActiveLight light;
        light.state = &state;
        light.type = type;
        light.renderMode = renderMode;
        light.bakeKind = bakeKind;
        light.worldPosition = position;
        light.range = state.m_Range;
        m_Active.lights.push_back(light);
        m_List.push_back({static_cast<int32_t>(m_Active.lights.size() - 1), importance});
        return m_Active.lights.back();
    }

    const ForwardLightsBlock& Build()
    {
        const size_t offset = BuildForwardLightsBlock(m_Buffer, m_List.data(), static_cast<int>(m_List.size()),
                                                      m_Active, m_Object, m_Settings);
        return GetForwardLightsBlock(m_Buffer, offset);
    }

    // Active-light indices of the block's add-pass and vertex lights.
    std::vector<int> PixelLights(const ForwardLightsBlock& block) const
    {
        return Indices(block.GetLights(), block.pixelLightCount);
    }
    std::vector<int> VertexLights(const ForwardLightsBlock& block) const
    {
        return Indices(block.GetVertexLights(), block.vertexLightCount);
    }
    std::vector<int> Indices(const ActiveLight* const* lights, int count) const
    {
        std::vector<int> indices;
        for (int i = 0; i < count; ++i)
            indices.push_back(static_cast<int>(lights[i] - m_Active.lights.data()));
        return indices;
    }
    bool AmbientUnchanged(const ForwardLightsBlock& block) const
    {
        for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
            if (block.ambient[i] != m_Settings.ambient[i])
                return false;
        return true;
    }
    static bool IsZero(const SphericalHarmonicsL2& sh)
    {
        for (float value : sh.sh)
            if (value != 0.0f)
                return false;
        return true;
    }

    LightPassTestSource m_Source;
    VisibleObject m_Object;
    ActiveLights m_Active;
    std::vector<LightImportancePair> m_List;
    ForwardLightsSettings m_Settings;
    ForwardLightsBuffer m_Buffer;
};

using Ints = std::vector<int>;
} // namespace

TEST_F(ForwardLights, LimitTwoWithFiveFallingPointLightsFadesTheSecondIntoTheFirstVertexLight)
{
    for (float importance : {50.0f, 40.0f, 30.0f, 20.0f, 10.0f})
        Add(kLightPoint, importance);
    m_Settings.pixelLightLimit = 2;
    const ForwardLightsBlock& block = Build();
    EXPECT_EQ(block.mainLight, nullptr);
    EXPECT_EQ(PixelLights(block), (Ints{0, 1}));
    // The faded light comes first among the vertex lights; the last vertex light is the list's last, so no fade.
    EXPECT_EQ(VertexLights(block), (Ints{1, 2, 3, 4}));
    EXPECT_NEAR(block.lastPixelLightFade, 10.0f / 20.001f, 1e-6f);
    EXPECT_EQ(block.lastVertexLightFade, 1.0f);
    EXPECT_TRUE(AmbientUnchanged(block));
    // The block keeps exactly its six light pointers, so the next object's block follows at once.
    EXPECT_EQ(m_Buffer.size(), sizeof(ForwardLightsBlock) + 6 * sizeof(ActiveLight*));

    // The base pass gives the repeated light what the add pass leaves of it.
    SetupForwardBaseLights(block, Context());
    const float weight = 1.0f - block.lastPixelLightFade;
    ExpectVector(m_Device.GetBuiltinParamValues().GetVectorParam(kShaderVecLightColor0),
                 Vector4f(0.5f * weight, 0.25f * weight, weight, weight));
}

TEST_F(ForwardLights, TheLastVertexLightFadesAtItsOwnListPosition)
{
    for (float importance : {50.0f, 40.0f, 30.0f, 20.0f})
        Add(kLightPoint, importance);
    // A cookie keeps the directional light from being main: it folds into the harmonics after the vertex lights.
    Add(kLightDirectional, 10.0f).hasCookie = true;
    m_Settings.pixelLightLimit = 2;
    const ForwardLightsBlock& block = Build();
    EXPECT_EQ(PixelLights(block), (Ints{0, 1}));
    EXPECT_EQ(VertexLights(block), (Ints{1, 2, 3}));
    EXPECT_FALSE(AmbientUnchanged(block));
    // Counting the repeated light twice would put the last vertex light at the list's end, where nothing fades.
    EXPECT_NEAR(block.lastVertexLightFade, 10.0f / 20.001f, 1e-6f);
}

TEST_F(ForwardLights, ImportantLightsPassTheLimitAndNoFadeCrossesTheImportantBias)
{
    Add(kLightPoint, 1050.0f, kLightRenderModeImportant);
    for (float importance : {40.0f, 30.0f, 20.0f, 15.0f, 10.0f, 5.0f})
        Add(kLightPoint, importance);
    Add(kLightPoint, 1040.0f, kLightRenderModeImportant);
    // The second important light goes second in the list.
    std::rotate(m_List.begin() + 1, m_List.end() - 1, m_List.end());
    m_Settings.pixelLightLimit = 3;
    const ForwardLightsBlock& block = Build();
    // The two important lights and the first automatic one are drawn per pixel; the gap to the important
    // light before the quota light is 1000 or more, so nothing fades and nothing is repeated.
    EXPECT_EQ(PixelLights(block), (Ints{0, 7, 1}));
    EXPECT_EQ(block.lastPixelLightFade, 1.0f);
    EXPECT_EQ(VertexLights(block), (Ints{2, 3, 4, 5}));
    // The fifth vertex candidate goes to the harmonics; the last vertex light fades against it.
    EXPECT_FALSE(AmbientUnchanged(block));
    EXPECT_NEAR(block.lastVertexLightFade, 5.0f / 10.001f, 1e-6f);
}

TEST_F(ForwardLights, TheMainLightIsADirectionalLightWithoutCookie)
{
    ActiveLight& candidate = Add(kLightDirectional, 100.0f);
    candidate.hasCookie = true;
    m_Active.hasMainLight = true;
    Add(kLightDirectional, 90.0f, kLightRenderModeNotImportant);
    Add(kLightDirectional, 80.0f);
    m_Settings.pixelLightLimit = 1;
    const ForwardLightsBlock& block = Build();
    // The cookie light is drawn in an add pass, the not-important one folds into the harmonics, the third is main.
    EXPECT_EQ(block.mainLight, &m_Active.lights[2]);
    EXPECT_EQ(PixelLights(block), (Ints{0}));
    EXPECT_EQ(VertexLights(block), Ints{});
    EXPECT_FALSE(AmbientUnchanged(block));

    // Without a cookie the candidate is main and is not walked again.
    m_Active.lights[0].hasCookie = false;
    const ForwardLightsBlock& again = Build();
    EXPECT_EQ(again.mainLight, &m_Active.lights[0]);
    EXPECT_EQ(PixelLights(again), Ints{2});

    // A lightmapped object: the real-time-only candidate is main and, walked again, an add-pass light too.
    m_Settings.flags = kForwardLightsLightmapped;
    const ForwardLightsBlock& lightmapped = Build();
    EXPECT_EQ(lightmapped.mainLight, &m_Active.lights[0]);
    EXPECT_EQ(PixelLights(lightmapped), Ints{0});
    // Outside the candidate's culling mask it is not main, and real-time lights never become main on the walk.
    m_Active.lights[0].cullingMask = ~(1u << 5);
    m_Source.layer = 5;
    const ForwardLightsBlock& masked = Build();
    EXPECT_EQ(masked.mainLight, nullptr);
    EXPECT_EQ(PixelLights(masked), Ints{0});
}

TEST_F(ForwardLights, VertexLitModeTakesTheFirstEightLightsAndZeroHarmonics)
{
    for (int i = 0; i < 10; ++i)
        Add(i == 0 ? kLightDirectional : kLightPoint, 100.0f - float(i));
    m_Active.hasMainLight = true;
    m_Settings.flags = kForwardLightsVertexLit;
    m_Settings.pixelLightLimit = 4;
    const ForwardLightsBlock& block = Build();
    EXPECT_EQ(block.mainLight, nullptr);
    EXPECT_EQ(block.pixelLightCount, 0);
    EXPECT_EQ(VertexLights(block), (Ints{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(IsZero(block.ambient));
    EXPECT_EQ(m_Buffer.size(), sizeof(ForwardLightsBlock) + 8 * sizeof(ActiveLight*));
}

TEST_F(ForwardLights, LightmappedObjectsGetNoVertexLightsAndNoFoldedLights)
{
    Add(kLightDirectional, 100.0f, kLightRenderModeAuto, kLightBakeRealtime);
    for (float importance : {50.0f, 40.0f, 30.0f, 20.0f, 10.0f})
        Add(kLightPoint, importance, kLightRenderModeAuto, kLightBakeMixed);
    Add(kLightDirectional, 5.0f, kLightRenderModeAuto, kLightBakeMixed);
    m_Settings.flags = kForwardLightsLightmapped;
    m_Settings.pixelLightLimit = 2;
    const ForwardLightsBlock& block = Build();
    // A real-time-only directional light never becomes a lightmapped object's main light; the mixed one does.
    EXPECT_EQ(block.mainLight, &m_Active.lights[6]);
    EXPECT_EQ(PixelLights(block), (Ints{0, 1}));
    EXPECT_EQ(block.vertexLightCount, 0);
    EXPECT_TRUE(AmbientUnchanged(block));
    // The quota light still fades (it is not repeated).
    EXPECT_NEAR(block.lastPixelLightFade, (50.0f - 40.0f) / (100.0f - 40.0f + 0.001f), 1e-6f);
}

TEST_F(ForwardLights, WithoutAnAddPassPixelLightsBecomeVertexLightsOrHarmonics)
{
    Add(kLightPoint, 1050.0f, kLightRenderModeImportant);
    Add(kLightDirectional, -800.0f, kLightRenderModeNotImportant);
    for (float importance : {-810.0f, -820.0f, -830.0f, -840.0f})
        Add(kLightPoint, importance);
    m_Settings.flags = kForwardLightsNoAddPass;
    m_Settings.pixelLightLimit = 4;
    const ForwardLightsBlock& block = Build();
    EXPECT_EQ(block.pixelLightCount, 0);
    EXPECT_EQ(VertexLights(block), (Ints{0, 2, 3, 4}));
    EXPECT_FALSE(AmbientUnchanged(block));

    // With only the directional light the harmonics gain exactly its light.
    m_List = {{1, -800.0f}};
    const ForwardLightsBlock& single = Build();
    SphericalHarmonicsL2 expected = m_Settings.ambient;
    expected.AddDirectionalLight(-m_Active.lights[1].state->GetForward(), 0.5f, 0.25f, 1.0f);
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_FLOAT_EQ(single.ambient[i], expected[i]) << i;
}

TEST_F(ForwardLights, ObjectsThatFilterOffScreenLightsSkipThem)
{
    Add(kLightPoint, 30.0f).offScreen = true;
    Add(kLightPoint, 20.0f);
    m_Settings.pixelLightLimit = 4;
    m_Object.filterOffScreenLights = 1;
    EXPECT_EQ(PixelLights(Build()), (Ints{1}));
    m_Object.filterOffScreenLights = 0;
    EXPECT_EQ(PixelLights(Build()), (Ints{0, 1}));
}

TEST_F(ForwardLights, PointLightsSmallerThanTheObjectAreDimmedByRangeSquaredOverExtentSquared)
{
    struct Case
    {
        float range;
        float extent;
        float distance;
        float expected;
    };
    // Attenuation 1 / (1 + 25 / range² x max(extent², distance²)), then x range² / extent² when the extent is larger.
    const Case cases[] = {
        {10.0f, 1.0f, 5.0f, 1.0f / (1.0f + 0.25f * 25.0f)},
        {10.0f, 1.0f, 0.0f, 1.0f / (1.0f + 0.25f * 1.0f)},
        {1.0f, 2.0f, 0.0f, 1.0f / (1.0f + 25.0f * 4.0f) * (1.0f / 4.0f)},
        {2.0f, 4.0f, 1.0f, 1.0f / (1.0f + 6.25f * 16.0f) * (4.0f / 16.0f)},
    };
    for (const Case& test : cases) {
        LightState& light = MakeState(kLightPoint, Vector3f(test.distance, 0.0f, 0.0f), 0.0f, test.range);
        const AABB bounds(Vector3f(), Vector3f(test.extent, 0.0f, 0.0f));
        const ColorRGBAf color = EvaluateLightColorForObject(light, bounds, Vector3f());
        EXPECT_NEAR(color.b, test.expected, 1e-6f) << test.range << " " << test.extent;
        EXPECT_NEAR(color.r, 0.5f * test.expected, 1e-6f);
    }
    // Directional lights are not attenuated.
    LightState& sun = MakeState(kLightDirectional, Vector3f(100.0f, 0.0f, 0.0f));
    EXPECT_EQ(EvaluateLightColorForObject(sun, AABB(Vector3f(), Vector3f(50.0f, 0.0f, 0.0f)), Vector3f()).b, 1.0f);
}
