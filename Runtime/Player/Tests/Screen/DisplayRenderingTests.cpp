#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Player/DisplayManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/Program/DisplayRendering.h"
#include "Runtime/Player/Tests/Screen/ScreenFixture.h"

#include <string>
#include <vector>

namespace display_rendering_tests {
// A device with a target for each display it has opened; it logs which one a display's step draws into.
class DisplayTargetDevice : public RecordingGfxDevice
{
public:
    std::vector<int> opened{0};
    int bound = 0;
    bool SetDisplayTarget(int display) override
    {
        for (int open : opened)
            if (open == display) {
                bound = display;
                Note("target " + std::to_string(display));
                return true;
            }
        return false;
    }
};

DisplayTargetDevice* g_Device = nullptr;
std::vector<std::string> g_Steps;
void RecordCanvas(int display)
{
    g_Steps.push_back("canvas " + std::to_string(display) + " into " + std::to_string(g_Device->bound));
}
void RecordAfterDisplayZero()
{
    g_Steps.push_back("after 0 into " + std::to_string(g_Device->bound));
}

// Three monitors; display 1 is activated, display 2 is not.
class DisplayRenderingTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ScriptedDisplay primary;
        primary.current = {1920, 1080, 32, 60};
        ScriptedDisplay right;
        right.left = 1920;
        ScriptedDisplay further;
        further.left = 3840;
        ScriptMonitors({primary, right, further}, {{1920, 1080, 32, 60}, {1024, 768, 32, 60}});
        ForgetDisplayActivations();
        ScreenWithWindow(640, 480);
        ASSERT_TRUE(DisplayManager::ActivateDisplay(1, 0, 0, 0));
        ASSERT_TRUE(DisplayManager::IsDisplayActive(1));
        ASSERT_FALSE(DisplayManager::IsDisplayActive(2));
        g_Device = &m_Gfx;
        g_Steps.clear();
        SetGfxDevice(&m_Gfx);
        m_Chained = GetPlayerLoopCallbacks().CanvasRenderDisplay;
        GetPlayerLoopCallbacks().CanvasRenderDisplay = &RecordCanvas;
    }
    void TearDown() override
    {
        GetPlayerLoopCallbacks().CanvasRenderDisplay = m_Chained;
        SetGfxDevice(nullptr);
        g_Device = nullptr;
        ClearScriptedDisplays();
        ForgetDisplayActivations();
        ScreenTest::TearDown();
    }
    DisplayTargetDevice m_Gfx;

private:
    PlayerLoopCallbacks::DisplayHook m_Chained = nullptr;
};

// Each active display draws into its own target, display 0 first with the step that follows it before any other;
// an inactive display draws nothing, and one whose target the device cannot bind is skipped rather than drawn
// over display 0's frame.
TEST_F(DisplayRenderingTest, EachActiveDisplayDrawsIntoItsOwnTarget)
{
    struct Case
    {
        std::vector<int> opened;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{0, 1, 2}, {"canvas 0 into 0", "after 0 into 0", "canvas 1 into 1"}},
        {{0}, {"canvas 0 into 0", "after 0 into 0"}},
    };
    for (const Case& c : cases) {
        m_Gfx.opened = c.opened;
        m_Gfx.bound = 0;
        g_Steps.clear();
        RenderActiveDisplays(&RecordAfterDisplayZero);
        EXPECT_EQ(g_Steps, c.expected) << c.opened.size();
        // What follows the displays (the cursor, the present) draws on display 0 again.
        EXPECT_EQ(m_Gfx.bound, 0) << c.opened.size();
        EXPECT_EQ(m_Gfx.CountCalls("target 2"), 0);
        m_Gfx.ClearCalls();
    }
}
} // namespace display_rendering_tests
