#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/Lights/ForwardLightAssignment.h"
#include "Runtime/Lights/LightShaderParams.h"
#include "Runtime/Lights/Tests/LightPass/LightPassFixture.h"
#include "Runtime/Shaders/TexturePropertyInfo.h"
#include "Runtime/Textures/BuiltinTextures.h"

#include <new>

namespace {
constexpr int kSpotBit = 1 << 0;
constexpr int kDirectionalBit = 1 << 1;
constexpr int kDirectionalCookieBit = 1 << 2;
constexpr int kPointBit = 1 << 3;

class LightShaderParams : public LightPassTest
{
protected:
    void TearDown() override
    {
        DestroyBuiltinTextures();
        LightPassTest::TearDown();
    }

    int TextureID(Texture& texture) { return GetShaderTextureInfo(texture).textureId; }

    // A matrix no light writes, to see whether a pass left _LightMatrix0 alone.
    static Matrix4x4f Sentinel()
    {
        Matrix4x4f sentinel;
        sentinel.SetScale(Vector3f(7.0f, 7.0f, 7.0f));
        return sentinel;
    }
    static bool IsSentinel(const Matrix4x4f& matrix)
    {
        const Matrix4x4f sentinel = Sentinel();
        for (int i = 0; i < 16; ++i)
            if (matrix[i] != sentinel[i])
                return false;
        return true;
    }
};

int32_t g_SpotCookieID = 0;
int32_t SpotCookie()
{
    return g_SpotCookieID;
}
bool AmbientSky(ColorRGBAf& sky, float& intensity)
{
    sky = ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f);
    intensity = 0.5f;
    return true;
}
} // namespace

TEST(LightKeywordIndices, TheLightKeywordsHoldTheirFixedIndices)
{
    ShaderKeywordMap::Destroy();
    const char* const names[] = {"SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE"};
    for (int index = 0; index < 5; ++index)
        EXPECT_EQ(ShaderKeywordMap::GetOrCreate(names[index]), index) << names[index];
    EXPECT_EQ(ShaderKeywordMap::GetOrCreate("VERTEXLIGHT_ON"), 24);
    ShaderKeywordMap::Destroy();
}

TEST_F(LightShaderParams, SpotAndPointMatricesScaleByRangeAndSpotMapsTheConeEdgeToHalf)
{
    // Turned a quarter about y: the spot looks down +x from (1, 2, 3).
    LightState& spot = MakeState(kLightSpot, Vector3f(1.0f, 2.0f, 3.0f), 90.0f, 10.0f, 30.0f);
    EXPECT_FLOAT_EQ(spot.shaderData.quadraticAttenuation, 0.25f);
    Matrix4x4f matrix;
    CalculateLightMatrix(spot, matrix);
    // Depth 10 along +x, 10 tan 15 degrees off axis (light-space x is world -z).
    const float edge = 10.0f * std::tan(15.0f * 3.14159265f / 180.0f);
    const Vector4f onEdge = matrix.MultiplyVector4(Vector4f(11.0f, 2.0f, 3.0f - edge, 1.0f));
    EXPECT_NEAR(onEdge.x / onEdge.w, 0.5f, 1e-5f);
    EXPECT_NEAR(onEdge.y / onEdge.w, 0.0f, 1e-5f);
    EXPECT_NEAR(onEdge.z, 1.0f, 1e-5f);

    LightState& point = MakeState(kLightPoint, Vector3f(1.0f, 2.0f, 3.0f), 0.0f, 4.0f);
    CalculateLightMatrix(point, matrix);
    const Vector3f atRange = matrix.MultiplyPoint3(Vector3f(1.0f, 6.0f, 3.0f));
    EXPECT_NEAR(atRange.y, 1.0f, 1e-5f);
    EXPECT_NEAR(atRange.x, 0.0f, 1e-5f);
}

TEST_F(LightShaderParams, DirectionalAddPassKeepsTheMatrixWithoutCookieAndBindsTheCookieWithOne)
{
    LightState& light = MakeState(kLightDirectional, Vector3f(5.0f, 0.0f, 0.0f), 90.0f);
    LightMatrix() = Sentinel();
    Context().globalKeywords.set(3).set(4);
    SetupForwardAddLight(light, 0.5f, Context());
    EXPECT_TRUE(IsSentinel(LightMatrix()));
    EXPECT_EQ(LightKeywordBits(), kDirectionalBit);
    // Towards the light, which shines down +x.
    ExpectVector(Vector("_WorldSpaceLightPos0"), Vector4f(-1.0f, 0.0f, 0.0f, 0.0f));
    ExpectVector(Vector("_LightColor0"), Vector4f(0.25f, 0.125f, 0.5f, 0.5f));
    EXPECT_EQ(BoundLightTexture(), 0);

    Texture2D* cookie = MakeCookie();
    GiveCookie(light, cookie);
    light.m_CookieSize = 4.0f;
    SetupForwardAddLight(light, 1.0f, Context());
    EXPECT_EQ(LightKeywordBits(), kDirectionalCookieBit);
    EXPECT_EQ(BoundLightTexture(), TextureID(*cookie));
    // The cookie repeats every cookie size in light space, centred on the light: 2 units sideways is half-way.
    const Vector3f mapped = LightMatrix().MultiplyPoint3(Vector3f(5.0f, 0.0f, -2.0f));
    EXPECT_NEAR(mapped.x, 1.0f, 1e-5f);
    EXPECT_NEAR(mapped.y, 0.5f, 1e-5f);
}

TEST_F(LightShaderParams, PointWithoutCookieBindsTheAttenuationTextureAndSpotFallsBackToTheSettingsCookie)
{
    CreateBuiltinTextures();
    ASSERT_NE(GetAttenuationTexture(), nullptr);
    LightState& point = MakeState(kLightPoint, Vector3f(1.0f, 2.0f, 3.0f));
    SetupForwardAddLight(point, 1.0f, Context());
    EXPECT_EQ(LightKeywordBits(), kPointBit);
    EXPECT_EQ(BoundLightTexture(), TextureID(*GetAttenuationTexture()));
    ExpectVector(Vector("_WorldSpaceLightPos0"), Vector4f(1.0f, 2.0f, 3.0f, 1.0f));

    // A spot light without a cookie takes the render settings' one; none while nobody provides it.
    LightState& spot = MakeState(kLightSpot, Vector3f());
    EXPECT_EQ(SetLightColorAndCookie(spot, 1.0f, Context()), nullptr);
    Texture2D* settingsCookie = MakeCookie();
    g_SpotCookieID = settingsCookie->GetInstanceID();
    LightRenderSettingsSource source;
    source.getSpotCookie = SpotCookie;
    SetLightRenderSettingsSource(source);
    EXPECT_EQ(SetLightColorAndCookie(spot, 1.0f, Context()), settingsCookie);
    EXPECT_EQ(BoundLightTexture(), TextureID(*settingsCookie));
    SetLightKeywords(spot, Context());
    EXPECT_EQ(LightKeywordBits(), kSpotBit);
    // A reference to an object that does not exist binds nothing.
    g_SpotCookieID = 987654;
    EXPECT_EQ(SetLightColorAndCookie(spot, 1.0f, Context()), nullptr);
}

TEST_F(LightShaderParams, NoVertexLightsClearsTheArraysAndTheLightKeywords)
{
    for (int i = 0; i < 8; ++i) {
        m_Device.GetBuiltinParamValues().SetVectorParam(kShaderVecLightColor0 + i, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
        m_Device.GetBuiltinParamValues().SetVectorParam(kShaderVecLightPosition0 + i, Vector4f(3.0f, 3.0f, 3.0f, 1.0f));
    }
    Context().globalKeywords.set(0).set(1).set(2).set(3).set(4).set(24);
    WriteVertexLightParams(0, nullptr, Context());
    for (int i = 0; i < 8; ++i) {
        ExpectVector(m_Device.GetBuiltinParamValues().GetVectorParam(kShaderVecLightColor0 + i), Vector4f());
        ExpectVector(m_Device.GetBuiltinParamValues().GetVectorParam(kShaderVecLightPosition0 + i),
                     Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    }
    ExpectVector(Vector("orbel_VertexLightParams"), Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(LightKeywordBits(), 0);
    EXPECT_TRUE(Context().globalKeywords.test(24));
}

TEST_F(LightShaderParams, VertexLitArraysAreInViewSpaceWithSpotCones)
{
    int view = -1;
    ASSERT_TRUE(FindBuiltinMatrixParam("orbel_MatrixV", view));
    Matrix4x4f viewMatrix;
    viewMatrix.SetTranslate(Vector3f(0.0f, 0.0f, -10.0f));
    m_Device.GetBuiltinParamValues().SetMatrixParam(view, viewMatrix);
    LightShaderData lights[2] = {MakeState(kLightDirectional, Vector3f(), 90.0f).shaderData,
                                 MakeState(kLightSpot, Vector3f(1.0f, 2.0f, 3.0f), 0.0f, 10.0f, 60.0f).shaderData};
    WriteVertexLightParams(2, lights, Context());
    const BuiltinShaderParamValues& values = m_Device.GetBuiltinParamValues();
    ExpectVector(values.GetVectorParam(kShaderVecLightPosition0), Vector4f(-1.0f, 0.0f, 0.0f, 0.0f));
    ExpectVector(values.GetVectorParam(kShaderVecLightPosition0 + 1), Vector4f(1.0f, 2.0f, -7.0f, 1.0f));
    ExpectVector(values.GetVectorParam(kShaderVecSpotDirection0), Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    ExpectVector(values.GetVectorParam(kShaderVecSpotDirection0 + 1), Vector4f(0.0f, 0.0f, -1.0f, 0.0f));
    const float cosHalf = std::cos(30.0f * 3.14159265f / 180.0f);
    const float cosQuarter = std::cos(15.0f * 3.14159265f / 180.0f);
    ExpectVector(values.GetVectorParam(kShaderVecLightAtten0 + 1),
                 Vector4f(cosHalf, 1.0f / (cosQuarter - cosHalf), 0.25f, 100.0f), 1e-4f);
    ExpectVector(values.GetVectorParam(kShaderVecLightAtten0), Vector4f(-1.0f, 1.0f, 0.0f, 100.0f));
    ExpectVector(Vector("orbel_VertexLightParams"), Vector4f(2.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(LightKeywordBits(), kSpotBit);

    // Only directional lights: no light keyword at all.
    WriteVertexLightParams(1, lights, Context());
    EXPECT_EQ(LightKeywordBits(), 0);
}

TEST_F(LightShaderParams, VertexLitPassesColourEachLightByItsFadeAndTakeAtMostEight)
{
    ActiveLights active;
    active.lights.resize(10);
    std::vector<const ActiveLight*> lights;
    for (int i = 0; i < 10; ++i) {
        LightState& state = MakeState(kLightPoint, Vector3f(float(i), 0.0f, 0.0f));
        state.shaderData.color[3] = 0.25f;
        active.lights[size_t(i)].state = &state;
        active.lights[size_t(i)].fade = i == 1 ? 0.5f : 1.0f;
        lights.push_back(&active.lights[size_t(i)]);
    }
    SetupVertexLightsForPass(10, lights.data(), Context());
    ExpectVector(Vector("orbel_VertexLightParams"), Vector4f(8.0f, 0.0f, 1.0f, 0.0f));
    const BuiltinShaderParamValues& values = m_Device.GetBuiltinParamValues();
    ExpectVector(values.GetVectorParam(kShaderVecLightColor0), Vector4f(0.5f, 0.25f, 1.0f, 1.0f));
    ExpectVector(values.GetVectorParam(kShaderVecLightColor0 + 1), Vector4f(0.25f, 0.125f, 0.5f, 1.0f));
    EXPECT_EQ(LightKeywordBits(), kPointBit);
}

TEST_F(LightShaderParams, ForwardBaseWithThreeVertexLightsFillsTheFourthSlotWithNoLight)
{
    ActiveLights active;
    active.lights.resize(4);
    LightState* states[4] = {&MakeState(kLightDirectional, Vector3f(), 90.0f),
                             &MakeState(kLightPoint, Vector3f(1.0f, 2.0f, 3.0f), 0.0f, 5.0f),
                             &MakeState(kLightPoint, Vector3f(4.0f, 5.0f, 6.0f), 0.0f, 10.0f),
                             &MakeState(kLightSpot, Vector3f(7.0f, 8.0f, 9.0f), 0.0f, 2.5f)};
    for (int i = 0; i < 4; ++i) {
        active.lights[size_t(i)].state = states[i];
        active.lights[size_t(i)].type = states[i]->m_Type;
    }
    ForwardLightsBuffer buffer;
    buffer.resize_initialized(sizeof(ForwardLightsBlock) + 3 * sizeof(ActiveLight*));
    ForwardLightsBlock& block = *new (buffer.data()) ForwardLightsBlock();
    block.mainLight = &active.lights[0];
    block.vertexLightCount = 3;
    block.lastPixelLightFade = 0.25f;
    block.lastVertexLightFade = 0.5f;
    for (int i = 0; i < 3; ++i)
        block.GetLights()[i] = &active.lights[size_t(i + 1)];

    LightMatrix() = Sentinel();
    SetupForwardBaseLights(block, Context());
    EXPECT_TRUE(KeywordOn("VERTEXLIGHT_ON"));
    ExpectVector(Vector("orbel_4LightPosX0"), Vector4f(1.0f, 4.0f, 7.0f, 0.0f));
    ExpectVector(Vector("orbel_4LightPosZ0"), Vector4f(3.0f, 6.0f, 9.0f, 0.0f));
    ExpectVector(Vector("orbel_4LightAtten0"), Vector4f(1.0f, 0.25f, 4.0f, 1.0f));
    // The first takes what the faded pixel light leaves, the last the vertex fade, the fourth slot nothing.
    const BuiltinShaderParamValues& values = m_Device.GetBuiltinParamValues();
    ExpectVector(values.GetVectorParam(kShaderVecLightColor0), Vector4f(0.375f, 0.1875f, 0.75f, 0.75f));
    ExpectVector(values.GetVectorParam(kShaderVecLightColor0 + 1), Vector4f(0.5f, 0.25f, 1.0f, 1.0f));
    ExpectVector(values.GetVectorParam(kShaderVecLightColor0 + 2), Vector4f(0.25f, 0.125f, 0.5f, 0.5f));
    ExpectVector(values.GetVectorParam(kShaderVecLightColor0 + 3), Vector4f());
    // The main light: towards it, its keyword, full colour; no cookie so the matrix stays.
    ExpectVector(Vector("_WorldSpaceLightPos0"), Vector4f(-1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(LightKeywordBits(), kDirectionalBit);
    ExpectVector(Vector("_LightColor0"), Vector4f(0.5f, 0.25f, 1.0f, 1.0f));
    EXPECT_TRUE(IsSentinel(LightMatrix()));

    // No vertex lights and no main light: the keyword goes off, the arrays stay, the main colour is black.
    block.vertexLightCount = 0;
    block.mainLight = nullptr;
    SetupForwardBaseLights(block, Context());
    EXPECT_FALSE(KeywordOn("VERTEXLIGHT_ON"));
    ExpectVector(Vector("orbel_4LightPosX0"), Vector4f(1.0f, 4.0f, 7.0f, 0.0f));
    ExpectVector(Vector("_LightColor0"), Vector4f());
    EXPECT_EQ(LightKeywordBits(), kDirectionalBit);
}

TEST_F(LightShaderParams, SetupVertexLightsUsesTheFirstEightLightsThatExistAndTheSettingsAmbient)
{
    std::vector<const Light*> lights;
    for (int i = 0; i < 10; ++i) {
        Light* light = MakeLight();
        ASSERT_NE(light, nullptr);
        light->GetGameObjectPtr()->QueryTransform()->SetLocalPosition(Vector3f(float(i), 0.0f, 0.0f));
        lights.push_back(i == 2 || i == 5 ? nullptr : light);
    }
    int view = -1;
    ASSERT_TRUE(FindBuiltinMatrixParam("orbel_MatrixV", view));
    m_Device.GetBuiltinParamValues().GetWritableMatrixParam(view).SetIdentity();
    LightRenderSettingsSource source;
    source.getAmbientSky = AmbientSky;
    SetLightRenderSettingsSource(source);
    ShaderPassContext& global = *GetShaderPassContext();
    global.globalKeywords.reset();
    Graphics::SetupVertexLights(lights.data(), 10);
    const float expectedX[8] = {0.0f, 1.0f, 3.0f, 4.0f, 6.0f, 7.0f, 8.0f, 9.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(m_Device.GetBuiltinParamValues().GetVectorParam(kShaderVecLightPosition0 + i).x, expectedX[i])
            << i;
    ExpectVector(Vector("orbel_VertexLightParams"), Vector4f(8.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(global.globalKeywords.test(3));
    // Half the sky colour times intensity (gamma space here).
    ExpectVector(Vector("glstate_lightmodel_ambient"), Vector4f(0.125f, 0.0625f, 0.25f, 0.25f));

    // In linear space each product is converted before halving; alpha is not.
    {
        LinearColorSpaceScope linear;
        Graphics::SetupVertexLights(lights.data(), 10);
    }
    ExpectVector(Vector("glstate_lightmodel_ambient"),
                 Vector4f(0.5f * GammaToLinearSpace(0.25f), 0.5f * GammaToLinearSpace(0.125f),
                          0.5f * GammaToLinearSpace(0.5f), 0.25f));
}

TEST_F(LightShaderParams, ScissorCoversTheLightRectangleAndRestoresTheOldState)
{
    const Rectf viewport(10.0f, 20.0f, 200.0f, 100.0f);
    const Rectf light(0.25f, 0.5f, 0.5f, 0.25f);
    struct Case
    {
        bool targetRelative;
        int x, y;
    };
    for (const Case& test : {Case{false, 60, 70}, Case{true, 50, 50}}) {
        SetLightScissorRect(light, viewport, test.targetRelative, m_Device);
        RectInt scissor;
        m_Device.GetScissorRect(&scissor);
        EXPECT_TRUE(m_Device.IsScissorEnabled());
        EXPECT_EQ(scissor.x, test.x);
        EXPECT_EQ(scissor.y, test.y);
        EXPECT_EQ(scissor.width, 100);
        EXPECT_EQ(scissor.height, 25);
    }
    RestoreLightScissorRect(true, RectInt{1, 2, 3, 4}, m_Device);
    RectInt restored;
    m_Device.GetScissorRect(&restored);
    EXPECT_EQ(restored.width, 3);
    EXPECT_TRUE(m_Device.IsScissorEnabled());
    RestoreLightScissorRect(false, RectInt{}, m_Device);
    EXPECT_FALSE(m_Device.IsScissorEnabled());
}
