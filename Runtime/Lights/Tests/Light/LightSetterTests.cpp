#include "Runtime/Lights/Tests/Support/LightFixture.h"

#include <cmath>
#include <limits>

namespace {
using LightSetters = LightTest;

// A reference held elsewhere, as a culling result holds one.
struct HeldState
{
    explicit HeldState(const LightState& state) : held(const_cast<LightState*>(&state)) { held->AddRef(); }
    ~HeldState() { held->Release(); }
    HeldState(const HeldState&) = delete;
    HeldState& operator=(const HeldState&) = delete;
    LightState* held;
};
} // namespace

TEST_F(LightSetters, ClampTheirValues)
{
    Light* light = MakeLight();
    ASSERT_NE(light, nullptr);
    struct Case
    {
        void (Light::*set)(float);
        float (Light::*get)() const;
        float value;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {&Light::SetIntensity, &Light::GetIntensity, 12.0f, 8.0f},
        {&Light::SetIntensity, &Light::GetIntensity, -1.0f, 0.0f},
        {&Light::SetIntensity, &Light::GetIntensity, 3.5f, 3.5f},
        {&Light::SetIntensity, &Light::GetIntensity, nan, 0.0f},
        {&Light::SetSpotAngle, &Light::GetSpotAngle, 0.0f, 1.0f},
        {&Light::SetSpotAngle, &Light::GetSpotAngle, 200.0f, 179.0f},
        {&Light::SetSpotAngle, &Light::GetSpotAngle, 45.0f, 45.0f},
        {&Light::SetRange, &Light::GetRange, -5.0f, 0.0f},
        {&Light::SetRange, &Light::GetRange, 7.0f, 7.0f},
        {&Light::SetRange, &Light::GetRange, nan, 0.0f},
        {&Light::SetCookieSize, &Light::GetCookieSize, -2.0f, 0.0f},
    };
    for (const Case& c : cases) {
        (light->*c.set)(c.value);
        EXPECT_EQ((light->*c.get)(), c.expected) << c.value;
    }
}

TEST_F(LightSetters, LightmappingTakesOneModeBitOrBecomesBakedOnly)
{
    Light* light = MakeLight();
    const int cases[][2] = {{3, 4}, {0, 4}, {8, 4}, {1, 1}, {2, 2}, {4, 4}};
    for (const auto& c : cases) {
        light->GetWritableState().m_Lightmapping = c[0];
        light->CheckConsistency();
        EXPECT_EQ(light->GetLightmapping(), c[1]) << c[0];
    }
}

TEST_F(LightSetters, ShadowNearPlaneFollowsTheRangeAndStaysBelowTen)
{
    Light* light = MakeLight();
    const float cases[][3] = {// range, near plane, expected
                              {5.0f, 0.01f, 0.05f},
                              {50.0f, 0.01f, 0.1f},
                              {50.0f, 20.0f, 10.0f},
                              {5.0f, 0.3f, 0.3f}};
    for (const auto& c : cases) {
        light->SetRange(c[0]);
        light->SetShadowNearPlane(c[1]);
        light->CheckConsistency();
        EXPECT_FLOAT_EQ(light->GetShadowNearPlane(), c[2]) << c[0] << " " << c[1];
    }
    light->SetShadowBias(11.0f);
    light->SetShadowNormalBias(-1.0f);
    light->CheckConsistency();
    EXPECT_EQ(light->GetShadowBias(), 10.0f);
    EXPECT_EQ(light->GetShadowNormalBias(), 0.0f);
}

TEST_F(LightSetters, ResetGivesTheDefaultsAndKeepsTheCookie)
{
    Light* light = MakeLight();
    light->SetType(kLightDirectional);
    Texture2D* cookie = MakeTexture2D(16, 16);
    light->SetCookie(cookie);
    light->SetIntensity(3.0f);
    light->SetBounceIntensity(4.0f);
    light->Reset();
    EXPECT_EQ(light->GetType(), kLightPoint);
    EXPECT_EQ(light->GetIntensity(), 1.0f);
    EXPECT_EQ(light->GetRange(), 10.0f);
    EXPECT_EQ(light->GetSpotAngle(), 30.0f);
    EXPECT_EQ(light->GetBounceIntensity(), 1.0f);
    EXPECT_EQ(light->GetCullingMask(), 0xFFFFFFFFu);
    EXPECT_EQ(light->GetCookie(), cookie);
    const float half = 15.0f * 3.14159265f / 180.0f;
    EXPECT_NEAR(light->GetState().spotCotangent, std::cos(half) / std::sin(half), 1e-4f);
    EXPECT_NEAR(light->GetState().spotSecant, 1.0f / std::cos(half), 1e-5f);
}

TEST_F(LightSetters, CookiesOfTheWrongKindAreDroppedAtTheNextCheck)
{
    Light* light = MakeLight();
    Texture2D* flat = MakeTexture2D(32, 32);
    Cubemap* cube = MakeCubemap(32);
    struct Case
    {
        int type;
        Texture* cookie;
        bool kept;
    };
    const Case cases[] = {
        {kLightPoint, flat, false}, {kLightPoint, cube, true},        {kLightSpot, cube, false},
        {kLightSpot, flat, true},   {kLightDirectional, cube, false}, {kLightDirectional, flat, true},
    };
    for (const Case& c : cases) {
        light->SetType(c.type);
        light->GetWritableState().m_Cookie = c.cookie;
        light->CheckConsistency();
        EXPECT_EQ(light->GetCookie(), c.kept ? c.cookie : nullptr) << c.type << " " << c.kept;
    }
}

TEST_F(LightSetters, ANonSquareSpotCookieIsReportedAndCleared)
{
    Light* light = MakeLight();
    light->SetType(kLightSpot);
    Texture2D* wide = MakeTexture2D(64, 32);
    ReportCapture capture;
    light->SetCookie(wide);
    EXPECT_TRUE(capture.Contains("Spotlight cookies must be square (width and height must be equal)"));
    EXPECT_EQ(light->GetCookie(), nullptr);
    EXPECT_FALSE(light->GetState().hasCookie);
}

TEST_F(LightSetters, TheSameCookieAgainMakesNoCopyOfTheState)
{
    Light* light = MakeLight();
    light->SetType(kLightSpot);
    Texture2D* cookie = MakeTexture2D(32, 32);
    light->SetCookie(cookie);
    EXPECT_TRUE(light->GetState().hasCookie);
    HeldState held(light->GetState());
    light->SetCookie(cookie);
    EXPECT_EQ(&light->GetState(), held.held);
    light->SetActuallyLightmapped(false);
    EXPECT_EQ(&light->GetState(), held.held);
    light->SetCookie(MakeTexture2D(16, 16));
    EXPECT_NE(&light->GetState(), held.held);
    EXPECT_EQ(held.held->m_Cookie.Resolve(), cookie);
}

TEST_F(LightSetters, AChangeWhileACullingResultHoldsTheStateCopiesIt)
{
    Light* light = MakeLight();
    light->SetColor(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    LightState* old = const_cast<LightState*>(&light->GetState());
    // A probe reference shows when the culling result lets go of the old state.
    old->AddRef();
    {
        CullResults results;
        ActiveLight active;
        active.state = old;
        old->AddRef();
        results.activeLights.lights.push_back(active);
        EXPECT_EQ(old->GetRefCount(), 3);

        light->SetColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
        EXPECT_NE(&light->GetState(), old);
        EXPECT_EQ(light->GetState().GetRefCount(), 1);
        EXPECT_EQ(light->GetColor(), ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
        EXPECT_EQ(results.activeLights.lights[0].state->m_Color, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
        EXPECT_EQ(old->GetRefCount(), 2);
    }
    EXPECT_EQ(old->GetRefCount(), 1) << "destroying the culling result releases the state";
    old->Release();

    // A state held by nobody else is written in place.
    const LightState* own = &light->GetState();
    light->SetIntensity(2.0f);
    EXPECT_EQ(&light->GetState(), own);
}

TEST_F(LightSetters, TheStateFollowsTheTransformWhileAdded)
{
    Light* light = MakeLight();
    Transform* transform = light->GetGameObjectPtr()->QueryTransform();
    transform->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(light->GetState().GetWorldPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(light->GetState().shaderData.position[0], 1.0f) << "the shader data is recomputed";
    EXPECT_EQ(light->GetState().ownerID, light->GetInstanceID());

    // A disabled light is not refreshed; enabling it takes the transform again.
    light->SetEnabled(false);
    transform->SetLocalPosition(Vector3f(4.0f, 0.0f, 0.0f));
    EXPECT_EQ(light->GetState().GetWorldPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    light->SetEnabled(true);
    EXPECT_EQ(light->GetState().GetWorldPosition(), Vector3f(4.0f, 0.0f, 0.0f));
}

TEST_F(LightSetters, StoredNaNsTakeTheLowEndAtTheCheck)
{
    Light* light = MakeLight();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    LightState& state = light->GetWritableState();
    state.m_Range = nan;
    state.m_SpotAngle = nan;
    state.m_CookieSize = nan;
    state.m_Shadows.m_Bias = nan;
    state.m_Shadows.m_NormalBias = nan;
    state.m_Shadows.m_NearPlane = nan;
    light->CheckConsistency();
    EXPECT_EQ(light->GetRange(), 0.0f);
    EXPECT_EQ(light->GetSpotAngle(), 1.0f);
    EXPECT_EQ(light->GetCookieSize(), 0.0f);
    EXPECT_EQ(light->GetShadowBias(), 0.0f);
    EXPECT_EQ(light->GetShadowNormalBias(), 0.0f);
    EXPECT_EQ(light->GetShadowNearPlane(), 0.0f);
}
