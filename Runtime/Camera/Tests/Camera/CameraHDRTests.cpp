// Whether a camera renders with HDR buffers, and the warnings that say why not, from the device's capabilities,
// the quality level's anti-aliasing and the path the camera takes.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/Support/ForwardLoopFixture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
const std::string kMultisample =
    "HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera will render without "
    "HDR buffers. Disable Antialiasing in the Quality settings if you want to use HDR.";
const std::string kFormat =
    "HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.";
const std::string kMixed = "HDR in combination with Deferred Shading Rendering Path requires mixed bit depth MRTs, "
                           "which are not available on this platform. This camera will render without HDR buffers.";

using CameraHDRTest = ForwardLoopTest;

TEST_F(CameraHDRTest, WarningsFollowTheDeviceCapabilitiesTheAntiAliasingAndThePath)
{
    const struct
    {
        int antiAliasing;
        int path;
        bool hdrFormat;
        bool mixedDepths;
        std::vector<std::string> warnings;
    } cases[] = {
        {0, kRenderPathForward, true, false, {}},
        {4, kRenderPathForward, true, true, {kMultisample}},
        {4, kRenderPathDeferred, true, true, {}},
        {0, kRenderPathDeferred, false, true, {kFormat}},
        {0, kRenderPathDeferred, true, false, {kMixed}},
        {4, kRenderPathForward, false, false, {kMultisample, kFormat}},
        {0, kRenderPathDeferred, false, false, {kFormat, kMixed}},
    };
    GpuCaps caps = GetGpuCaps();
    caps.shaderCaps = 30;
    caps.hasRenderToTexture = true;
    caps.hasRenderTargetStencil = true;
    caps.hasTwoSidedStencil = true;
    caps.maxMRTs = 4;
    caps.supportsRenderTextureFormat[kRTFormatDepth] = 1;
    caps.DeriveValues(0);
    ASSERT_TRUE(caps.hasDeferredRenderLoop);
    m_Camera->SetHDR(true);
    for (const auto& test : cases) {
        caps.supportsRenderTextureFormat[kRTFormatARGBHalf] = test.hdrFormat;
        caps.hasIndependentMRTBitDepths = test.mixedDepths;
        RecordingGfxDevice device(&caps);
        SetGfxDevice(&device);
        Level().antiAliasing = test.antiAliasing;
        m_Camera->SetRenderingPath(test.path);
        ASSERT_EQ(m_Camera->CalculateRenderingPath(), test.path);
        std::vector<std::string> warnings;
        m_Camera->GetHDRWarnings(warnings);
        EXPECT_EQ(warnings, test.warnings) << test.antiAliasing << " " << test.path;
        EXPECT_EQ(m_Camera->CalculateUsingHDR(), test.warnings.empty()) << test.antiAliasing << " " << test.path;
        SetGfxDevice(&m_Device);
    }
    m_Camera->SetHDR(false);
    std::vector<std::string> none{"left over"};
    m_Camera->GetHDRWarnings(none);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(m_Camera->CalculateUsingHDR());
}
} // namespace
