#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

namespace {
GpuCaps CapsWithRenderTextureSize(int size)
{
    GpuCaps caps;
    caps.Initialize();
    caps.maxRenderTextureSize = size;
    return caps;
}
} // namespace

TEST(DeviceSurfaces, RenderTextureSizeIsLimitedByTheCapabilities)
{
    GpuCaps caps = CapsWithRenderTextureSize(2048);
    RecordingGfxDevice device(&caps);
    EXPECT_TRUE(device.IsRenderTextureSizeSupported(2048, 2048, 0, 1));
    EXPECT_FALSE(device.IsRenderTextureSizeSupported(2049, 2048, 0, 1));
    EXPECT_FALSE(device.IsRenderTextureSizeSupported(2048, 2049, 0, 1));
    EXPECT_TRUE(device.IsRenderTextureSizeSupported(1, 1, 0, 1));
}

TEST(DeviceSurfaces, CreatedSurfacesCarryTheirDescriptionAndPlatformFailures)
{
    RecordingGfxDevice device;
    RenderSurface* color = device.CreateRenderColorSurface(21, 256, 128, 4, 1, kTexDim2D, 9, kSurfaceCreateSRGB);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->textureID, 21);
    EXPECT_EQ(color->width, 256);
    EXPECT_EQ(color->height, 128);
    EXPECT_EQ(color->samples, 4);
    EXPECT_EQ(color->depth, 1);
    EXPECT_EQ(color->dimension, kTexDim2D);
    EXPECT_EQ(color->flags, static_cast<uint32_t>(kSurfaceCreateSRGB));
    EXPECT_EQ(color->colorSurface, 1);
    EXPECT_EQ(color->backBuffer, 0);
    EXPECT_EQ(static_cast<RecordingRenderSurface*>(color)->platformFormat, 9);

    device.failSurfacePlatform = true;
    RenderSurface* depth = device.CreateRenderDepthSurface(22, 64, 64, 1, kTexDim2D, 2, kSurfaceCreateShadowmap);
    ASSERT_NE(depth, nullptr) << "a surface is returned even when the platform object fails";
    EXPECT_EQ(depth->colorSurface, 0);
    EXPECT_EQ(depth->depth, 1);
    EXPECT_EQ(depth->flags, static_cast<uint32_t>(kSurfaceCreateShadowmap | kSurfaceCreateNeverUsed));

    device.ClearCalls();
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
    EXPECT_EQ(color, nullptr);
    EXPECT_EQ(depth, nullptr);
    EXPECT_EQ(device.CountCalls("DestroyRenderSurfacePlatform"), 2);
}

TEST(DeviceSurfaces, BackBufferAndNullSurfacesAreNotDestroyed)
{
    RecordingGfxDevice device;
    EXPECT_EQ(device.GetBackBufferColorSurface(), nullptr);
    RenderSurface* color = device.CreateRenderColorSurface(0, 800, 600, 1, 1, kTexDim2D, 0, 0);
    RenderSurface* depth = device.CreateRenderDepthSurface(0, 800, 600, 1, kTexDim2D, 2, 0);
    device.SetBackBufferSurfaces(color, depth);
    RenderSurface* backColor = device.GetBackBufferColorSurface();
    RenderSurface* backDepth = device.GetBackBufferDepthSurface();
    ASSERT_NE(backColor, nullptr);
    ASSERT_NE(backDepth, nullptr);
    EXPECT_EQ(backColor->width, 800);
    EXPECT_EQ(backColor->backBuffer, 1);
    EXPECT_EQ(backDepth->colorSurface, 0);
    EXPECT_EQ(color->backBuffer, 0) << "the caller's record is copied, not marked";

    device.ClearCalls();
    RenderSurface* kept = backColor;
    device.DestroyRenderSurface(kept);
    EXPECT_EQ(kept, backColor) << "the caller's pointer stays";
    RenderSurface* none = nullptr;
    device.DestroyRenderSurface(none);
    EXPECT_EQ(device.CountCalls("DestroyRenderSurfacePlatform"), 0);

    RenderTargetSetup setup = {};
    setup.color[0] = backColor;
    setup.depth = backDepth;
    setup.colorCount = 1;
    device.SetRenderTargets(setup);
    EXPECT_EQ(device.GetCurrentTargetWidth(), 800);
    EXPECT_EQ(device.GetCurrentTargetHeight(), 600);

    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
}
