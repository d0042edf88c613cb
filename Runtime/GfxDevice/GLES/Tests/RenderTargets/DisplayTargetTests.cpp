// Additional displays on the core device over Mesa: each opened display is a borderless window of its own with a
// context sharing the master's objects; binding its target renders and reads there, display 0 gets its frame back.
#include "Platform/Win32/WGL.h"
#include "Platform/Win32/Window.h"
#include "Runtime/GfxDevice/DisplayOutputs.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLTextureDeviceFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
const float kDisplayBlue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
const float kDisplayRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};

// Display 1 is a 160 x 120 monitor right of a 640-wide one, 2 refuses output, 3 has no monitor.
bool ThreeDisplays(int index, GfxDisplayOutputInfo& info)
{
    if (index < 1 || index > 3)
        return false;
    info = GfxDisplayOutputInfo{index != 3, index == 2, 640, 0, 160, 120};
    return true;
}

class DisplayTargets : public GLTextureDeviceFixture
{
protected:
    void TearDown() override
    {
        SetGfxDisplayOutputQuery(nullptr);
        GLTextureDeviceFixture::TearDown();
    }

    std::vector<uint8_t> Read(int width, int height)
    {
        std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4, 0xEE);
        EXPECT_TRUE(device->CaptureScreenshot(0, 0, width, height, rgba.data()));
        return rgba;
    }
};

std::vector<uint8_t> Filled(const float rgba[4], size_t pixels)
{
    std::vector<uint8_t> all;
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 4; ++c)
            all.push_back(uint8_t(rgba[c] * 255.0f));
    return all;
}
} // namespace

TEST_F(DisplayTargets, AnOpenedDisplayRendersAndReadsInItsOwnWindow)
{
    // Without the screen's view of its displays nothing opens.
    EXPECT_FALSE(device->ActivateDisplay(1));
    SetGfxDisplayOutputQuery(&ThreeDisplays);
    const int windowsBefore = GetLiveSDLWindowCount();
    for (int refused : {0, -1, 2, 3, 4, 8, 1 << 30})
        EXPECT_FALSE(device->ActivateDisplay(refused)) << refused;
    EXPECT_FALSE(device->SetDisplayTarget(1)) << "not opened";
    EXPECT_EQ(GetLiveSDLWindowCount(), windowsBefore);

    // Display 0's frame (the master's window here) before the other display opens.
    ASSERT_TRUE(device->SetDisplayTarget(0));
    device->Clear(1, kDisplayRed, 1.0f, 0);
    const GLRenderContextHandle mainContext = wglGetCurrentContext();

    ASSERT_TRUE(device->ActivateDisplay(1));
    EXPECT_FALSE(device->ActivateDisplay(1)) << "opened once";
    EXPECT_EQ(wglGetCurrentContext(), mainContext) << "opening keeps the device's context";
    EXPECT_EQ(GetLiveSDLWindowCount(), windowsBefore + 1);
    WindowHandle window = device->GetDisplayWindow(1);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(device->GetDisplayWindow(0), nullptr);
    EXPECT_EQ(device->GetDisplayWindow(2), nullptr);
    WindowRect place;
    ASSERT_TRUE(GetWindowRect(window, place));
    EXPECT_EQ(place.left, 640);
    EXPECT_EQ(place.top, 0);
    EXPECT_EQ(place.right - place.left, 160);
    EXPECT_EQ(place.bottom - place.top, 120);
    EXPECT_EQ(GetWindowStyle(window) & WS_CAPTION, 0u) << "borderless";

    // Its target is its own window at its size: a clear there fills its read-back.
    ASSERT_TRUE(device->SetDisplayTarget(1));
    EXPECT_NE(wglGetCurrentContext(), mainContext);
    ASSERT_NE(device->GetBackBufferColorSurface(), nullptr);
    EXPECT_EQ(device->GetBackBufferColorSurface()->width, 160);
    EXPECT_EQ(device->GetBackBufferColorSurface()->height, 120);
    RectInt viewport;
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.width, 160);
    EXPECT_EQ(viewport.height, 120);
    device->Clear(1, kDisplayBlue, 1.0f, 0);
    EXPECT_EQ(Read(160, 120), Filled(kDisplayBlue, 160 * 120));

    // Display 0 gets its context and frame back; the present swaps both and leaves display 0 current.
    ASSERT_TRUE(device->SetDisplayTarget(0));
    EXPECT_EQ(wglGetCurrentContext(), mainContext);
    EXPECT_EQ(Read(4, 4), Filled(kDisplayRed, 16));
    device->PresentFrame();
    EXPECT_EQ(wglGetCurrentContext(), mainContext);
    EXPECT_EQ(Read(1, 1), Filled(kDisplayRed, 1));
    // Bound again (twice over), it draws and reads there once more.
    ASSERT_TRUE(device->SetDisplayTarget(1));
    ASSERT_TRUE(device->SetDisplayTarget(1));
    device->Clear(1, kDisplayRed, 1.0f, 0);
    EXPECT_EQ(Read(2, 2), Filled(kDisplayRed, 4));
    ASSERT_TRUE(device->SetDisplayTarget(0));
    // The device's destruction (the fixture's) closes the window and its context: nothing is left.
}
