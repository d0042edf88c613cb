#pragma once

#include "Runtime/Culling/ActiveLights.h"
#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Lights/LightRenderSettingsSource.h"
#include "Runtime/Lights/LightState.h"
#include "Runtime/Lights/Tests/Support/LightFixture.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

struct ReleaseLightState
{
    void operator()(LightState* state) const { state->Release(); }
};
using LightStatePtr = std::unique_ptr<LightState, ReleaseLightState>;

// A renderer of a chosen layer that draws nothing.
class LightPassTestSource : public RenderNodeSource
{
public:
    LightPassTestSource() : RenderNodeSource(0) {}
    void BecameVisible() override {}
    void BecameInvisible() override {}
    int GetLayer() const override { return layer; }
    int GetMaterialCount() const override { return 0; }
    int GetMaterialInstanceID(int) const override { return 0; }
    int layer = 0;
};

// The light fixture (texture classes, a recording device, the light class), a pass context, the global one, and
// light states made to order (their shader data computed as the light computes it).
class LightPassTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        // Makes the global pass context once per process (the table creates each entry only once).
        RunStartupCreateCallbacks();
        SetLightRenderSettingsSource(LightRenderSettingsSource());
    }
    void TearDown() override
    {
        SetLightRenderSettingsSource(LightRenderSettingsSource());
        m_States.clear();
        LightTest::TearDown();
    }

    // A light at position, turned by yawDegrees about the y axis (0 looks down +z).
    LightState& MakeState(int type, const Vector3f& position, float yawDegrees = 0.0f, float range = 10.0f,
                          float spotAngle = 30.0f)
    {
        m_States.emplace_back(LightState::Create());
        LightState& state = *m_States.back();
        state.m_Type = type;
        state.m_Range = range;
        state.m_SpotAngle = spotAngle;
        state.m_Color = ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f);
        state.m_Intensity = 1.0f;
        const float halfYaw = yawDegrees * (3.14159265f / 180.0f) * 0.5f;
        state.localToWorld.SetTR(position, Quaternionf(0.0f, std::sin(halfYaw), 0.0f, std::cos(halfYaw)));
        InvertAffineMatrix(state.localToWorld, state.worldToLocal);
        const float halfAngle = spotAngle * (3.14159265f / 180.0f) * 0.5f;
        state.spotCotangent = std::cos(halfAngle) / std::sin(halfAngle);
        state.linearColor = state.m_Color;
        SetupLightShaderData(state);
        return state;
    }

    Texture2D* MakeCookie(int size = 16)
    {
        Texture2D* cookie = Produce<Texture2D>();
        EXPECT_TRUE(cookie->InitTexture(size, size, kTexFormatAlpha8, 0));
        return cookie;
    }

    void GiveCookie(LightState& state, Texture2D* cookie)
    {
        state.m_Cookie = PPtr<Texture>(cookie->GetInstanceID());
        state.hasCookie = true;
    }

    ShaderPassContext& Context() { return m_Context; }

    const Vector4f& Vector(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, index)) << name;
        return m_Device.GetBuiltinParamValues().GetVectorParam(index < 0 ? 0 : index);
    }
    Matrix4x4f& LightMatrix()
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinMatrixParam("_LightMatrix0", index));
        return m_Device.GetBuiltinParamValues().GetWritableMatrixParam(index < 0 ? 0 : index);
    }
    // The texture ID bound as _LightTexture0, 0 for none.
    int BoundLightTexture()
    {
        const ShaderPropertySheet& sheet = Context().globalProperties;
        const int index = sheet.FindProperty(FastPropertyName("_LightTexture0"), kShaderPropTexture);
        return index < 0 ? 0 : sheet.GetTextureAt(index).texture;
    }
    // Which of the five light keywords (bits 0-4) are set, as a bit mask.
    int LightKeywordBits() { return static_cast<int>(Context().globalKeywords.GetWord(0) & 0x1Fu); }
    bool KeywordOn(const char* name)
    {
        return Context().globalKeywords.test(size_t(ShaderKeywordMap::GetOrCreate(name)));
    }

    std::vector<LightStatePtr> m_States;
    ShaderPassContext m_Context;
};

inline void ExpectVector(const Vector4f& actual, const Vector4f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}
