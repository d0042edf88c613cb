#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/Lights/Tests/Support/LightFixture.h"

#include <cmath>
#include <vector>

namespace {
using LightShaderValues = LightTest;

std::vector<float> Floats(const float* values, int count)
{
    return std::vector<float>(values, values + count);
}

// At (1, 2, 3), facing +x.
Light* PlaceLight(Light* light)
{
    Transform* transform = light->GetGameObjectPtr()->QueryTransform();
    const float half = std::sqrt(0.5f);
    transform->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    transform->SetLocalRotation(Quaternionf(0.0f, half, 0.0f, half));
    return light;
}
} // namespace

TEST_F(LightShaderValues, EachTypeWritesItsPositionDirectionAngleAndAttenuation)
{
    struct Case
    {
        int type;
        float range;
        std::vector<float> position;
        std::vector<float> spotDirection;
        float spotAngle;
        float attenuation;
    };
    const Case cases[] = {
        {kLightSpot, 10.0f, {1, 2, 3, 1}, {1, 0, 0, 0}, 30.0f, 0.25f},
        {kLightDirectional, 10.0f, {1, 0, 0, 0}, {1, 0, 0, 0}, -1.0f, 0.0f},
        {kLightPoint, 5.0f, {1, 2, 3, 1}, {1, 0, 0, 0}, -1.0f, 1.0f},
    };
    Light* light = PlaceLight(MakeLight());
    light->SetSpotAngle(30.0f);
    light->SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    light->SetIntensity(2.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        light->SetType(c.type);
        light->SetRange(c.range);
        const LightShaderData& data = light->GetState().shaderData;
        EXPECT_EQ(data.type, static_cast<float>(c.type));
        for (int index = 0; index < 4; ++index) {
            EXPECT_NEAR(data.position[index], c.position[index], 1e-5f) << index;
            EXPECT_NEAR(data.spotDirection[index], c.spotDirection[index], 1e-5f) << index;
        }
        EXPECT_EQ(data.spotAngle, c.spotAngle);
        EXPECT_FLOAT_EQ(data.quadraticAttenuation, c.attenuation);
        EXPECT_EQ(data.range, c.range);
        EXPECT_EQ(Floats(data.color, 4), (std::vector<float>{1.0f, 0.5f, 2.0f, 2.0f}));
    }

    // An area light takes only colour and range.
    light->SetType(kLightArea);
    light->SetRange(4.0f);
    EXPECT_EQ(light->GetState().shaderData.type, 3.0f);
    EXPECT_EQ(light->GetState().shaderData.range, 4.0f);
    EXPECT_EQ(light->GetState().shaderData.spotAngle, -1.0f) << "left from the point light";
}

TEST_F(LightShaderValues, LinearSpaceConvertsTheColourButNotAlpha)
{
    Light* light = MakeLight();
    {
        LinearColorSpaceScope linear;
        light->SetColor(ColorRGBAf(0.5f, 0.25f, 0.1f, 0.5f));
        light->SetIntensity(1.5f);
        const float* color = light->GetState().shaderData.color;
        EXPECT_FLOAT_EQ(color[0], GammaToLinearSpace(0.75f));
        EXPECT_FLOAT_EQ(color[1], GammaToLinearSpace(0.375f));
        EXPECT_FLOAT_EQ(color[2], GammaToLinearSpace(0.15f));
        EXPECT_FLOAT_EQ(color[3], 0.75f);
    }
    // The linear colour is converted whatever the colour space.
    light->SetIntensity(1.0f);
    EXPECT_FLOAT_EQ(light->GetState().linearColor.r, GammaToLinearSpace(0.5f));
    EXPECT_FLOAT_EQ(light->GetState().shaderData.color[0], 0.5f);
}

TEST_F(LightShaderValues, AnUnsupportedTypeIsReportedAndStillGetsColourAndRange)
{
    Light* light = MakeLight();
    light->SetRange(6.0f);
    ReportCapture capture;
    light->SetType(7);
    EXPECT_TRUE(capture.Contains("Unsupported light type"));
    EXPECT_EQ(light->GetState().shaderData.type, 7.0f);
    EXPECT_EQ(light->GetState().shaderData.range, 6.0f);
    EXPECT_EQ(light->GetState().shaderData.color[0], 1.0f);
    // The consistency check brings the type back into range.
    light->CheckConsistency();
    EXPECT_EQ(light->GetType(), kLightArea);
}

TEST(LightHelpers, ValidityAttenuationAndRenderModeBias)
{
    LightState* state = LightState::Create();
    struct Case
    {
        int type;
        float range;
        float spotAngle;
        bool valid;
    };
    const Case cases[] = {
        {kLightSpot, 0.0005f, 30.0f, false}, {kLightSpot, 10.0f, 0.0005f, false}, {kLightSpot, 0.001f, 0.001f, true},
        {kLightPoint, 1e-9f, 30.0f, false},  {kLightPoint, 1e-7f, 30.0f, true},   {kLightDirectional, 0.0f, 0.0f, true},
        {kLightArea, 0.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        state->m_Type = c.type;
        state->m_Range = c.range;
        state->m_SpotAngle = c.spotAngle;
        EXPECT_EQ(IsLightValidToRender(*state), c.valid) << c.type << " " << c.range << " " << c.spotAngle;
    }
    state->Release();

    EXPECT_FLOAT_EQ(CalculateLightAttenuation(4.0f, 10.0f), 1.0f / 2.0f);
    EXPECT_FLOAT_EQ(CalculateLightAttenuation(0.0f, 3.0f), 1.0f);
    EXPECT_EQ(CalculateLightAttenuation(4.0f, 0.0f), 0.0f);
    EXPECT_EQ(LightRenderModeImportanceBias(0), 0.0f);
    EXPECT_EQ(LightRenderModeImportanceBias(1), 1000.0f);
    EXPECT_EQ(LightRenderModeImportanceBias(2), -1000.0f);
}
