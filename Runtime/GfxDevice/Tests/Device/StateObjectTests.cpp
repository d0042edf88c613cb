#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

TEST(DeviceStateObjects, EqualDescriptionsShareOneObject)
{
    RecordingGfxDevice device;
    BlendStateDesc blend;
    BlendStateDesc sameBlend;
    const DeviceBlendState* first = device.CreateBlendState(blend);
    EXPECT_EQ(device.CreateBlendState(sameBlend), first);
    EXPECT_EQ(first->sourceState.renderTargetWriteMask, 15u);
    EXPECT_EQ(first->sourceState.srcBlend, kBlendOne);
    EXPECT_EQ(first->sourceState.dstBlend, kBlendZero);

    BlendStateDesc additive;
    additive.dstBlend = kBlendOne;
    EXPECT_NE(device.CreateBlendState(additive), first);

    DepthStateDesc depth;
    DepthStateDesc noWrite;
    noWrite.depthWrite = 0;
    EXPECT_EQ(device.CreateDepthState(depth), device.CreateDepthState(DepthStateDesc()));
    EXPECT_NE(device.CreateDepthState(noWrite), device.CreateDepthState(depth));

    StencilStateDesc stencil;
    EXPECT_EQ(stencil.readMask, 0xFF);
    EXPECT_EQ(stencil.stencilFuncBack, kFuncAlways);
    EXPECT_EQ(device.CreateStencilState(stencil), device.CreateStencilState(StencilStateDesc()));

    RasterStateDesc raster;
    RasterStateDesc biased;
    biased.slopeScaledDepthBias = 1.0f;
    EXPECT_EQ(raster.cullMode, kCullBack);
    EXPECT_EQ(device.CreateRasterState(raster), device.CreateRasterState(RasterStateDesc()));
    EXPECT_NE(device.CreateRasterState(biased), device.CreateRasterState(raster));

    EXPECT_EQ(device.GetStateObjectCount(), 7) << "two blend, two depth, one stencil, two raster";
}

TEST(DeviceStateObjects, InvalidateStateForgetsTheUserOverrides)
{
    RecordingGfxDevice device;
    device.SetBackfaceFlip(true);
    device.SetCullModeOverride(kCullFront);
    device.BeforePluginRender();
    EXPECT_FALSE(device.GetUserBackfaceMode());
    EXPECT_EQ(device.GetCullModeOverride(), kCullUnknown);

    device.SetCullModeOverride(kCullOff);
    device.AfterPluginRender();
    EXPECT_EQ(device.GetCullModeOverride(), kCullUnknown);

    device.SetStencilRef(3);
    device.SetMaxBufferedFrames(2);
    device.SetDepthBiasOverride(1.5f, -2.0f);
    device.InvalidateState();
    EXPECT_EQ(device.GetStencilRef(), 3) << "stored values are not cached state";
    EXPECT_EQ(device.GetMaxBufferedFrames(), 2);
    EXPECT_EQ(device.GetDepthBiasOverride(), 1.5f);
    EXPECT_EQ(device.GetSlopeDepthBiasOverride(), -2.0f);
}

TEST(DeviceStateObjects, PluginCallbackRunsBetweenStateResets)
{
    static RecordingGfxDevice* s_Device;
    static bool s_OverrideSeenInside;
    RecordingGfxDevice device;
    s_Device = &device;
    s_OverrideSeenInside = true;
    device.SetCullModeOverride(kCullFront);
    device.IssuePluginEventCallback(
        [](int eventID) {
            s_OverrideSeenInside = s_Device->GetCullModeOverride() != kCullUnknown;
            s_Device->SetCullModeOverride(eventID);
        },
        kCullOff);
    EXPECT_FALSE(s_OverrideSeenInside) << "the device state is reset before the plug-in runs";
    EXPECT_EQ(device.GetCullModeOverride(), kCullUnknown) << "and again after it";
}
