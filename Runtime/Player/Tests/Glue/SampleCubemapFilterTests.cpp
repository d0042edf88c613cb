// The cube filters on the OpenGL core device with the sample's hidden cube shaders: a blend weights its two cubes
// face by face (a factor past 1 blends with 1, one below 0 with 0); the device's render textures have no mip chain,
// so the mip filtering has nothing to do, and a missing texture is refused.
#include "Runtime/Camera/CubemapFilters.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Mono/Tests/Support/FreshRuntime.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Tests/Support/SampleOnGLCore.h"
#include "Runtime/Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace sample_cubemap_filter_tests {
using Colour = std::array<float, 3>;
constexpr int kEdge = 16;

RenderTexture* MakeCube()
{
    auto* texture = static_cast<RenderTexture*>(
        ProduceObject(RenderTexture::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    texture->SetWidth(kEdge);
    texture->SetHeight(kEdge);
    texture->SetDepthFormat(0);
    texture->SetDimension(kTexDimCube);
    texture->SetMipMap(true);
    texture->SetGenerateMips(false);
    EXPECT_TRUE(texture->Create());
    return texture;
}

// Face i of the cube cleared to colours[i].
void ClearFaces(RenderTexture& cube, const std::array<Colour, 6>& colours)
{
    for (int face = 0; face < 6; ++face) {
        ASSERT_TRUE(RenderTexture::SetActive(&cube, 0, face));
        const float colour[4] = {colours[size_t(face)][0], colours[size_t(face)][1], colours[size_t(face)][2], 1.0f};
        GetGfxDevice()->Clear(1, colour, 1.0f, 0);
    }
    RenderTexture::SetActive(nullptr);
}

Colour ReadCentre(RenderTexture& cube, int level, int face)
{
    const int edge = std::max(1, kEdge >> level);
    Image pixel(1, 1, kTexFormatRGBA32);
    EXPECT_TRUE(RenderTexture::SetActive(&cube, level, face));
    EXPECT_TRUE(GetGfxDevice()->ReadbackImage(pixel, edge / 2, edge / 2, 1, 1, 0, 0));
    RenderTexture::SetActive(nullptr);
    const uint8_t* bytes = pixel.GetImageData();
    return {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f};
}

void ExpectColour(const Colour& actual, const Colour& expected, const std::string& what)
{
    for (size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], expected[c], 2.5 / 255.0) << what << " channel " << c;
}

TEST(PlayerSampleCubemapFilters, BlendsWeighFacesAndMipFilteringSkipsCubesWithoutMips)
{
    REQUIRE_FRESH_RUNTIME();
    ReportCapture log;
    SampleOnGLCore sample;
    const bool started = sample.Start(ORBEL_SAMPLE_DATA, "-force-glcore", kGfxRendererOpenGLCore, "-force-gfx-direct");
    PlayerLoop(false);
    // The start-up's own lines are not this test's business; what follows is.
    const std::string startup = log.Finish();
    ASSERT_TRUE(started) << sample.failure << "\n" << startup;
    const std::array<Colour, 6> a = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}}};
    const std::array<Colour, 6> b = {
        {{0.2f, 0.2f, 0.2f}, {0.4f, 0.4f, 0.4f}, {0.6f, 0.6f, 0.6f}, {0.8f, 0.8f, 0.8f}, {1, 1, 1}, {0, 0, 0}}};
    RenderTexture* cubeA = MakeCube();
    RenderTexture* cubeB = MakeCube();
    RenderTexture* target = MakeCube();
    RenderTexture* scratch = MakeCube();
    ClearFaces(*cubeA, a);
    ClearFaces(*cubeB, b);

    struct Case
    {
        float factor, weight;
    };
    for (const Case c : {Case{0.25f, 0.25f}, Case{1.5f, 1.0f}, Case{-1.0f, 0.0f}}) {
        SCOPED_TRACE(c.factor);
        ASSERT_TRUE(BlendCubemap(cubeA, cubeB, c.factor, target));
        for (int face = 0; face < 6; ++face) {
            Colour expected;
            for (size_t ch = 0; ch < 3; ++ch)
                expected[ch] = c.weight * a[size_t(face)][ch] + (1.0f - c.weight) * b[size_t(face)][ch];
            ExpectColour(ReadCentre(*target, 0, face), expected, "face " + std::to_string(face));
        }
    }

    // The device makes render textures without mip chains, so there is nothing to filter: the filtering is skipped
    // and the cube keeps its faces.
    ASSERT_EQ(cubeA->GetMipCount(), 1);
    EXPECT_EQ(ConvolveReflectionProbeMips(cubeA, scratch, 1, 63, 1, -1, true), 0);
    ExpectColour(ReadCentre(*cubeA, 0, 0), a[0], "level 0 face 0 after filtering");
    EXPECT_EQ(ConvolveReflectionProbeMips(cubeA, nullptr, 1, 63, 1, -1, true), -1);
    EXPECT_TRUE(BlendCubemap(nullptr, cubeB, 1.0f, target)) << "nothing to draw, but the shader is there";

    for (RenderTexture* texture : {cubeA, cubeB, target, scratch})
        DestroyObjectWithChecks(texture);
    sample.Stop();
}
} // namespace sample_cubemap_filter_tests
