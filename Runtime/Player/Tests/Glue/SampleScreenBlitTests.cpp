// The sample in-process on the Direct3D 11 stand-in: fullscreen below the monitor's size the engine renders into
// targets of its own, and each present copies them into the window's buffer with the screen's blit material.
#include "Platform/D3D11/D3D11StandIn.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDeviceD3D11/GfxDeviceD3D11.h"
#include "Runtime/Mono/Tests/Support/FreshRuntime.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Tests/Support/SampleOnGLCore.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sample_screen_blit_tests {
constexpr int kScreenBlitHideFlags = 61;

// The objects of the class and name that carry the screen blit's hide flags (the built-in textures carry them too,
// and so do the 2D textures the terrain generates for the hill, unnamed: the blit texture is not a 2D texture).
std::vector<Object*> ScreenBlitObjects(int classID, const std::string& name)
{
    ObjectPtrArray objects;
    FindObjectsOfClass(classID, objects, false);
    std::vector<Object*> found;
    for (Object* object : objects)
        if (object->GetHideFlags() == kScreenBlitHideFlags && object->GetName() == name &&
            !IsDerivedFrom(*object, Texture2D::kClassID))
            found.push_back(object);
    return found;
}

TEST(PlayerSampleScreenBlit, APresentCopiesTheEnginesTargetIntoTheWindowWithTheBlitMaterial)
{
    REQUIRE_FRESH_RUNTIME();
    ReportCapture log;
    SampleOnGLCore sample;
    // Made directly: the back-end's calls are counted on this thread as each present makes them.
    ASSERT_TRUE(sample.Start(ORBEL_SAMPLE_DATA, "-force-d3d11", kGfxRendererD3D11, "-force-gfx-direct"))
        << sample.failure;
    // The keeper's own switch (800 x 600 windowed in its first frame) comes first.
    for (int passes = 0; passes < 4; ++passes)
        PlayerLoop(false);
    ScreenManagerWin& screen = *GetScreenManager();
    ASSERT_EQ(screen.GetWidth(), 800);
    GfxDeviceD3D11& device = *GetGfxDeviceD3D11();

    // Windowed at the window's size the engine draws into the window's buffer: a present copies nothing.
    ASSERT_FALSE(device.HasIntermediateTargets());
    ClearD3D11CallLog();
    PresentFrame();
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::Draw"), 0u);
    EXPECT_EQ(CountD3D11Calls("IDXGISwapChain::Present"), 1u);

    // Fullscreen at 320 x 240 on a larger monitor: the engine's own target, copied at each present.
    ASSERT_TRUE(screen.SetResolutionImmediate(320, 240, true, 0)) << log.Finish();
    ASSERT_TRUE(device.HasIntermediateTargets());
    const int windowWidth = screen.GetState().backBufferWidth;
    ASSERT_GT(windowWidth, 320);
    for (int present = 0; present < 2; ++present) {
        SCOPED_TRACE(present);
        ClearD3D11CallLog();
        PresentFrame();
        const std::vector<std::string>& calls = GetD3D11CallLog();
        size_t draw = calls.size();
        size_t swap = calls.size();
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].rfind("ID3D11DeviceContext::Draw", 0) == 0 && draw == calls.size())
                draw = i;
            if (calls[i].rfind("IDXGISwapChain::Present", 0) == 0)
                swap = i;
        }
        ASSERT_LT(draw, calls.size()) << ::testing::PrintToString(calls);
        EXPECT_LT(draw, swap) << "the copy is drawn before the swap chain presents";
        EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::OMSetRenderTargets count=1 'SwapChain-BackBuffer-RTV"), 1u);
        EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::RSSetViewports count=1 (0,0," + std::to_string(windowWidth)),
                  1u);
    }

    // One texture and one material, made once: the texture stands for the 320 x 240 screen.
    const std::vector<Object*> textures = ScreenBlitObjects(Texture::kClassID, "");
    const std::vector<Object*> materials = ScreenBlitObjects(Material::kClassID, "Hidden/BlitCopy");
    ASSERT_EQ(textures.size(), 1u);
    ASSERT_EQ(materials.size(), 1u);
    const auto& texture = static_cast<const Texture&>(*textures[0]);
    EXPECT_EQ(texture.GetWidth(), 320);
    EXPECT_EQ(texture.GetHeight(), 240);
    EXPECT_FLOAT_EQ(texture.GetTexelSizeX(), 1.0f / 320.0f);
    EXPECT_FLOAT_EQ(texture.GetTexelSizeY(), 1.0f / 240.0f);
    const int textureID = texture.GetInstanceID();
    const int materialID = materials[0]->GetInstanceID();

    // The quit sequence's clean-up destroys both before the other objects.
    sample.Stop();
    EXPECT_EQ(FindObjectInInstanceIDMap(textureID), nullptr);
    EXPECT_EQ(FindObjectInInstanceIDMap(materialID), nullptr);
    log.Finish();
}
} // namespace sample_screen_blit_tests
