#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GraphicsCapsMasks.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

namespace graphics_caps_masks_tests {
// Each case starts from capabilities with nothing supported and restores the process record afterwards.
class GraphicsCapsMasksTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GetGpuCaps();
        GpuCaps& caps = GetGpuCaps();
        caps = GpuCaps();
        caps.hasRenderToTexture = true; // render-texture formats count only with it
    }
    void TearDown() override { GetGpuCaps() = m_Saved; }

private:
    GpuCaps m_Saved;
};

struct FeatureCase
{
    const char* name;
    std::function<void(GpuCaps&)> set;
    uint32_t expectedMask;
};

TEST_F(GraphicsCapsMasksTest, EachCapabilitySetsItsOwnFeatureBitBesideTheAlwaysBit)
{
    GpuCaps& caps = GetGpuCaps();
    caps.hasRenderToTexture = false;
    const FeatureCase cases[] = {
        {"nothing", [](GpuCaps&) {}, 1},
        {"restricted npot", [](GpuCaps& c) { c.npot = 1; }, 1},
        {"full npot", [](GpuCaps& c) { c.npot = 2; }, 1 | 2},
        {"compute", [](GpuCaps& c) { c.hasComputeShader = true; }, 1 | 4},
        {"instancing", [](GpuCaps& c) { c.hasInstancing = true; }, 1 | 8},
        {"cube targets", [](GpuCaps& c) { c.hasRenderToCubemap = true; }, 1 | 16},
        {"render to texture", [](GpuCaps& c) { c.hasRenderToTexture = true; }, 1 | 32},
        {"sparse level 3", [](GpuCaps& c) { c.hasSparseTextures = 3; }, 1 | 64},
        {"native shadow maps", [](GpuCaps& c) { c.hasNativeShadowMap = true; }, 1 | 128},
        {"native depth textures", [](GpuCaps& c) { c.hasNativeDepthTexture = true; }, 1 | 256},
        {"stencil", [](GpuCaps& c) { c.hasStencil = true; }, 1 | 512},
        {"sRGB read and write", [](GpuCaps& c) { c.hasSRGBReadWrite = true; }, 1 | 1024},
        {"volume targets", [](GpuCaps& c) { c.hasRenderTo3D = true; }, 1 | 2048},
        {"multisampled targets", [](GpuCaps& c) { c.hasMultiSampledRenderTextures = true; }, 1 | 4096},
        {"3D textures", [](GpuCaps& c) { c.has3DTexture = true; }, 1 | 8192},
    };
    const GpuCaps bare = caps;
    for (const FeatureCase& feature : cases) {
        caps = bare;
        feature.set(caps);
        EXPECT_EQ(GetGraphicsFeatureMask(), feature.expectedMask) << feature.name;
    }
}

TEST_F(GraphicsCapsMasksTest, FormatMasksGiveOneBitPerListedFormatInTheirOrder)
{
    GpuCaps& caps = GetGpuCaps();
    EXPECT_EQ(GetGraphicsTextureFormatMask(), 1u);
    EXPECT_EQ(GetGraphicsRenderTextureFormatMask(), 1u);

    const int textureFormats[] = {12, 33, 34, 36, 47, 57, 20, 17, 18};
    for (size_t index = 0; index < std::size(textureFormats); ++index) {
        caps.supportsTextureFormat[textureFormats[index]] = 1;
        EXPECT_EQ(GetGraphicsTextureFormatMask(), 1u | (2u << index)) << "format " << textureFormats[index];
        caps.supportsTextureFormat[textureFormats[index]] = 0;
    }
    // A format outside the list changes nothing.
    caps.supportsTextureFormat[4] = 1;
    EXPECT_EQ(GetGraphicsTextureFormatMask(), 1u);

    const int renderFormats[] = {1, 3, 2, 11, 8, 14, 13};
    for (size_t index = 0; index < std::size(renderFormats); ++index) {
        caps.supportsRenderTextureFormat[renderFormats[index]] = 1;
        EXPECT_EQ(GetGraphicsRenderTextureFormatMask(), 1u | (2u << index)) << "format " << renderFormats[index];
        caps.supportsRenderTextureFormat[renderFormats[index]] = 0;
    }
    // Without render-to-texture no render-texture format counts as supported.
    for (int format : renderFormats)
        caps.supportsRenderTextureFormat[format] = 1;
    EXPECT_EQ(GetGraphicsRenderTextureFormatMask(), 255u);
    caps.hasRenderToTexture = false;
    EXPECT_EQ(GetGraphicsRenderTextureFormatMask(), 1u);
}
} // namespace graphics_caps_masks_tests
