#include "Runtime/Renderers/Tests/Flares/FlareFixture.h"

#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/Tests/Support/ObjectFuzzSeeds.h"

#include <algorithm>

#include <cmath>

namespace flare_tests {

TEST(FlareImageRect, CellsOfTheLayoutsWithTheirHalfTexelInset)
{
    struct Case
    {
        int layout;
        uint32_t image;
        FlareImageRect expected;
    };
    const float h = 0.01f;
    const Case cases[] = {
        // The upper right cell of a 2 x 2 grid.
        {3, 3, {0.5f + h, 0.5f + h, 1.0f - h, 1.0f - h}},
        {2, 0, {h, h, 1.0f - h, 1.0f - h}},
        // Layout 1 images 0 to 2 keep their lower corner on the cell corner; image 3 does not.
        {1, 0, {0.0f, 0.0f, 1.0f - h, 0.5f - h}},
        {1, 2, {0.0f, 0.75f, 0.5f - h, 1.0f - h}},
        {1, 3, {0.5f + h, 0.5f + h, 0.75f - h, 0.625f - h}},
        {0, 4, {0.5f + h, 0.75f + h, 1.0f - h, 1.0f - h}},
        // Past the listed images the formulas go on; a layout without a grid shows the whole texture.
        {0, 5, {h, 1.0f + h, 0.5f - h, 1.25f - h}},
        {-7, 0, {h, h, 1.0f - h, 1.0f - h}},
    };
    for (const Case& c : cases) {
        const FlareImageRect rect = GetFlareImageRect(c.image, h, h, c.layout);
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << " image " << c.image);
        EXPECT_FLOAT_EQ(rect.umin, c.expected.umin);
        EXPECT_FLOAT_EQ(rect.vmin, c.expected.vmin);
        EXPECT_FLOAT_EQ(rect.umax, c.expected.umax);
        EXPECT_FLOAT_EQ(rect.vmax, c.expected.vmax);
    }
    // A huge image index of stored data stays a number.
    EXPECT_TRUE(std::isfinite(GetFlareImageRect(4000000000u, h, h, 0).vmax));
}

TEST(FlareVisibility, ViewportEdgesAreOffScreenAndOnlyPointSourcesHaveAFarLimit)
{
    struct Case
    {
        Vector3f point;
        bool directional;
        bool onScreen;
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 10.0f}, false, true},  {{0.0f, 0.5f, 10.0f}, false, false}, {{1.0f, 0.5f, 10.0f}, false, false},
        {{0.5f, 0.0f, 10.0f}, true, false},  {{0.5f, 1.0f, 10.0f}, true, false},  {{0.5f, 0.5f, 1000.0f}, false, false},
        {{0.5f, 0.5f, 5000.0f}, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsFlareOnScreen(c.point, c.directional, 1000.0f), c.onScreen)
            << c.point.x << ", " << c.point.y << ", " << c.point.z << " directional " << c.directional;
}

TEST(FlareVisibility, FadeSpeedThreeAtSixtyFramesTakesTwentyFramesInAndFortyOut)
{
    const float step = 3.0f / 60.0f;
    float value = 0.0f;
    int frames = 0;
    while (value < 1.0f && frames < 100) {
        value = FadeFlare(value, 1.0f, step);
        ++frames;
    }
    EXPECT_EQ(frames, 20);
    frames = 0;
    while (value > 0.0f && frames < 100) {
        value = FadeFlare(value, 0.0f, step);
        ++frames;
    }
    EXPECT_EQ(frames, 40);
    EXPECT_EQ(FadeFlare(0.5f, 0.5f, step), 0.5f);
}

FlareQuad QuadAt(const Vector3f& view, float position, bool rotate = false)
{
    FlareQuad quad{};
    quad.element = FlareElement();
    quad.element.m_Position = position;
    quad.element.m_Rotate = rotate;
    quad.element.m_Zoom = false;
    quad.element.m_Size = 10.0f;
    quad.brightness = 1.0f;
    quad.entryColor = ColorRGBAf(1, 1, 1, 1);
    quad.layout = 2;
    quad.viewPosition = view;
    return quad;
}

Vector3f QuadCentre(const FlareVertex* v)
{
    return Vector3f((v[0].x + v[2].x) * 0.5f, (v[0].y + v[2].y) * 0.5f, v[0].z);
}

TEST(FlareVertices, PositionOneIsTheCentreTwoMirrorsTheSourceAndACentredSourceTurnsAsIfToTheRight)
{
    FlareVertex v[4];
    uint16_t indices[6];
    WriteFlareQuad(QuadAt(Vector3f(2, 1, 10), 0.0f), false, false, v, indices);
    EXPECT_FLOAT_EQ(QuadCentre(v).x, 2.0f);
    EXPECT_FLOAT_EQ(QuadCentre(v).y, 1.0f);
    WriteFlareQuad(QuadAt(Vector3f(2, 1, 10), 1.0f), false, false, v, indices);
    EXPECT_FLOAT_EQ(QuadCentre(v).x, 0.0f);
    EXPECT_FLOAT_EQ(QuadCentre(v).y, 0.0f);
    WriteFlareQuad(QuadAt(Vector3f(2, 1, 10), 2.0f), false, false, v, indices);
    EXPECT_FLOAT_EQ(QuadCentre(v).x, -2.0f);
    EXPECT_FLOAT_EQ(QuadCentre(v).y, -1.0f);
    // h = 10 x 10 x 0.01 = 1; turned to the right: I = 1.4, L = 0.
    WriteFlareQuad(QuadAt(Vector3f(0, 0, 10), 0.0f, true), false, false, v, indices);
    EXPECT_FLOAT_EQ(v[0].x, -1.4f);
    EXPECT_FLOAT_EQ(v[0].y, 0.0f);
    EXPECT_FLOAT_EQ(v[1].x, 0.0f);
    EXPECT_FLOAT_EQ(v[1].y, -1.4f);
    const uint16_t expected[6] = {0, 1, 2, 0, 2, 3};
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(indices[n], expected[n]);
}

TEST(FlareVertices, ColoursFollowTheLightColourAndFadeFlags)
{
    FlareVertex v[4];
    FlareQuad quad = QuadAt(Vector3f(0, 0, 10), 0.0f);
    quad.brightness = 0.5f;
    quad.entryColor = ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f);
    quad.element.m_Color = ColorRGBAf(0.5f, 1.0f, 1.0f, 1.0f);
    const float g = LinearToGammaSpace(0.5f);
    auto byte = [](float value) { return uint32_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); };
    WriteFlareQuad(quad, false, false, v, nullptr);
    EXPECT_EQ(v[0].color, byte(0.5f * g) | byte(0.5f * g) << 8 | 0u << 16 | byte(g) << 24);
    quad.element.m_Fade = false;
    WriteFlareQuad(quad, false, false, v, nullptr);
    EXPECT_EQ(v[0].color, byte(0.5f) | byte(0.5f) << 8 | 0u << 16 | 255u << 24);
    // Without the light colour the brightness applies whatever the fade flag says; BGRA swaps red and blue.
    quad.element.m_UseLightColor = false;
    WriteFlareQuad(quad, false, true, v, nullptr);
    EXPECT_EQ(v[0].color, byte(g) | byte(g) << 8 | byte(0.5f * g) << 16 | byte(g) << 24);
    // A colour that is no number gives 0, as the fuzz program found.
    quad.element.m_Color = ColorRGBAf(std::nanf(""), 1.0f, 1.0f, 1.0f);
    quad.brightness = 1.0f;
    WriteFlareQuad(quad, false, false, v, nullptr);
    EXPECT_EQ(v[0].color & 0xFFu, 0u);
}

TEST_F(FlareTest, RemovingTheFirstOfTwoSourcesThenAddingReusesItsIndexFadingInFromZero)
{
    Flare* flare = NewFlare(NewTexture(), {FlareElement()});
    LensFlare* first = NewLensFlare(flare, Vector3f(0, 0, 10));
    LensFlare* second = NewLensFlare(flare, Vector3f(1, 0, 10));
    EXPECT_EQ(first->GetHandle(), 0);
    EXPECT_EQ(second->GetHandle(), 1);
    for (int frame = 0; frame < 5; ++frame)
        Render();
    EXPECT_NEAR(Fade(0), 0.25f, 1e-5f);
    first->GetGameObject().Deactivate(kDeactivateNormal);
    EXPECT_EQ(first->GetHandle(), -1);
    EXPECT_FALSE(FlareManager::Get().GetEntries()[0].used);
    LensFlare* third = NewLensFlare(flare, Vector3f(-1, 0, 10));
    EXPECT_EQ(third->GetHandle(), 0);
    EXPECT_EQ(Fade(0), 0.0f);
    EXPECT_NEAR(Fade(1), 0.25f, 1e-5f);
    EXPECT_EQ(FlareManager::Get().GetEntries()[0].position.x, -1.0f);
}

TEST_F(FlareTest, FlaresSharingATextureShareADrawAndOneWithoutTextureFadesUndrawn)
{
    Texture2D* shared = NewTexture();
    Flare* a = NewFlare(shared, {FlareElement(), FlareElement()});
    Flare* b = NewFlare(shared, {FlareElement()});
    Flare* bare = NewFlare(nullptr, {FlareElement()});
    NewLensFlare(a, Vector3f(0, 0, 10));
    NewLensFlare(b, Vector3f(1, 1, 10));
    NewLensFlare(bare, Vector3f(-1, 0, 10));
    m_Device.draws.clear();
    Render();
    ASSERT_EQ(m_Device.draws.size(), 1u);
    ASSERT_EQ(m_Device.draws[0].ranges.size(), 1u);
    EXPECT_EQ(m_Device.draws[0].ranges[0].indexCount, 3u * 6u);
    EXPECT_GT(Fade(2), 0.0f);

    // Another texture between them costs a draw of its own.
    NewLensFlare(NewFlare(NewTexture(8), {FlareElement()}), Vector3f(0, 1, 10));
    NewLensFlare(a, Vector3f(1, 0, 10));
    m_Device.draws.clear();
    Render();
    Render();
    EXPECT_EQ(m_Device.draws.size(), 2u * 3u);
}

TEST_F(FlareTest, IgnoreLayersSixLetLayersOneAndTwoThroughAndOffScreenSourcesCastNoRay)
{
    LayerRaycast rays;
    SetRaycastInterface(&rays);
    NewLensFlare(NewFlare(NewTexture(), {FlareElement()}), Vector3f(0, 0, 10));
    rays.blocking = (1u << 1) | (1u << 2);
    Render();
    EXPECT_GT(Fade(0), 0.0f);
    ASSERT_EQ(rays.masks.size(), 1u);
    EXPECT_EQ(rays.masks[0], ~6u);
    rays.blocking = 1u << 3;
    for (int frame = 0; frame < 3; ++frame)
        Render();
    EXPECT_EQ(Fade(0), 0.0f);

    NewLensFlare(NewFlare(NewTexture(), {FlareElement()}), Vector3f(100, 0, 10));
    rays.masks.clear();
    Render();
    EXPECT_EQ(rays.masks.size(), 1u);
}

TEST_F(FlareTest, AFlareOfMoreThanSixtyFourElementsDrawsItsFirstSixtyFourWithOneWarning)
{
    NewLensFlare(NewFlare(NewTexture(), std::vector<FlareElement>(200)), Vector3f(0, 0, 10));
    m_Device.draws.clear();
    ReportCapture log;
    Render();
    Render();
    const std::string text = log.Finish();
    const size_t first = text.find("only its first 64 are drawn");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(text.find("only its first 64 are drawn", first + 1), std::string::npos);
    ASSERT_EQ(m_Device.draws.size(), 2u);
    EXPECT_EQ(m_Device.draws[0].ranges[0].indexCount, 64u * 6u);
}

TEST_F(FlareTest, ACameraWithoutItsFlareLayerGetsNoFadesAndDrawsNothing)
{
    NewLensFlare(NewFlare(NewTexture(), {FlareElement()}), Vector3f(0, 0, 10));
    m_Layer->SetEnabled(false);
    EXPECT_EQ(FlareManager::Get().GetFades(*m_Camera), nullptr);
    m_Device.draws.clear();
    Render();
    EXPECT_TRUE(m_Device.draws.empty());
}

} // namespace flare_tests

namespace flare_tests {

// Without the render settings a light's flare has strength 1 and fade speed 3.
TEST_F(FlareTest, ALightWithAFlareKeepsAnEntryOfItsColourTimesIntensityWhileEnabled)
{
    CreateLightRegistry();
    GameObject& gameObject = MakePlacedGameObject("Lamp", Vector3f(1, 2, 3), "Light");
    auto* light = static_cast<Light*>(gameObject.FindComponentExactClass(Light::kClassID));
    light->SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    light->SetIntensity(2.0f);
    EXPECT_EQ(light->GetFlareHandle(), -1);
    Flare* flare = NewFlare(NewTexture(), {FlareElement()});
    light->SetFlare(flare);
    EXPECT_EQ(light->GetFlare(), flare);
    ASSERT_EQ(light->GetFlareHandle(), 0);
    const FlareEntry& entry = FlareManager::Get().GetEntries()[0];
    EXPECT_EQ(entry.flare.GetInstanceID(), flare->GetInstanceID());
    EXPECT_EQ(entry.position, Vector3f(1, 2, 3));
    EXPECT_FALSE(entry.directional);
    EXPECT_EQ(entry.color.r, 2.0f);
    EXPECT_EQ(entry.color.b, 0.5f);
    EXPECT_EQ(entry.color.a, 2.0f);
    EXPECT_EQ(entry.ignoreLayers, 6u);
    EXPECT_EQ(entry.brightness, 1.0f);

    // A directional light's flare lies along its forward axis.
    light->SetType(kLightDirectional);
    EXPECT_TRUE(FlareManager::Get().GetEntries()[0].directional);
    EXPECT_EQ(FlareManager::Get().GetEntries()[0].position, Vector3f(0, 0, 1));

    light->SetEnabled(false);
    EXPECT_EQ(light->GetFlareHandle(), -1);
    EXPECT_FALSE(FlareManager::Get().GetEntries()[0].used);
    light->SetEnabled(true);
    EXPECT_EQ(light->GetFlareHandle(), 0);
    // Scripts hand an instance ID: one of another class clears the flare.
    Texture2D* texture = NewTexture();
    light->SetFlareByInstanceID(texture->GetInstanceID());
    EXPECT_EQ(light->GetFlare(), nullptr);
    EXPECT_EQ(light->GetFlareHandle(), -1);
    light->SetFlareByInstanceID(flare->GetInstanceID());
    EXPECT_EQ(light->GetFlareInstanceID(), flare->GetInstanceID());
    EXPECT_EQ(light->GetFlareHandle(), 0);
    light->SetFlare(nullptr);
    EXPECT_EQ(light->GetFlareHandle(), -1);
    DestroyObjectWithChecks(&gameObject);
    DestroyLightRegistry();
}

} // namespace flare_tests

namespace flare_tests {

// The seeds of fuzz/corpus/FlareFuzz: a reset flare, a flare of layout 1 with rotating and zooming elements, a
// lens flare, and the bad-data row (200 elements, the last with image index 4e9).
TEST_F(FlareTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "ORBEL_WRITE_FUZZ_SEEDS is not set";
    auto seed = [folder](const char* name, Object& object) {
        ASSERT_TRUE(WriteObjectFuzzSeed(folder, name, object)) << name;
    };
    Flare* flare = NewFlare(NewTexture(), {FlareElement()});
    flare->Reset();
    seed("flare_defaults", *flare);
    FlareElement turned;
    turned.m_ImageIndex = 7;
    turned.m_Position = 2.0f;
    turned.m_Rotate = true;
    turned.m_UseLightColor = false;
    flare->m_TextureLayout = 1;
    flare->m_Elements.push_back(turned);
    seed("flare_layout1", *flare);
    LensFlare* lens = NewLensFlare(flare, Vector3f(0, 0, 10), true);
    lens->m_IgnoreLayers = 0x80000001u;
    seed("lens_flare", *lens);
    flare->m_Elements.resize_initialized(200, FlareElement());
    flare->m_Elements[199].m_ImageIndex = 4000000000u;
    seed("bad_200_elements", *flare);
}

} // namespace flare_tests
