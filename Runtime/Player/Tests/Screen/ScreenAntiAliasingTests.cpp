#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Player/Program/EngineGlue.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Tests/Screen/ScreenFixture.h"

#include <cstdio>
#include <cstdlib>

namespace screen_anti_aliasing_tests {
class ScreenAntiAliasingDeathTest : public ScreenTest
{
protected:
    // A windowed switch to 1920 x 1080 with the quality level asking for the samples, on a card of the memory:
    // the sample count the switch hands the device.
    int SamplesOfSwitch(int requested, float videoMemoryMB)
    {
        GetGpuCaps().hasMultiSampleMemoryBudget = true;
        GetGpuCaps().videoMemoryMB = videoMemoryMB;
        m_Quality->m_QualitySettings.resize(1);
        m_Quality->m_QualitySettings[0].antiAliasing = requested;
        m_Quality->m_CurrentQuality = 0;
        device.surfaceSamples = -1;
        GetScreenManager()->SetResolutionImmediate(1920, 1080, false, 60);
        return device.surfaceSamples;
    }

    // Runs in a child process: the program installs every engine seam, the budget among them.
    [[noreturn]] void SwitchWithTheProgramsBudget()
    {
        InstallPlayerEngineServices();
        SetPlayerGraphicsDevice(&device);
        ScriptMonitor({2560, 1440, 32, 60}, {{1920, 1080, 32, 60}, {2560, 1440, 32, 60}});
        ScreenWithWindow(640, 480);
        m_Quality = Produce<QualitySettings>();
        ManagerContext::Get().SetManager(ManagerContext::kQualitySettings, m_Quality);
        struct Case
        {
            int requested;
            float videoMemoryMB;
            int expected;
        };
        // 8 samples need 89100 KB: within 1024 MB's budget of 262144, not within 128 MB's 65536, where 4 (48600)
        // fit. 64 MB leave 32768: 2 samples (28350) fit, 6 and 3 (38475) do not, so 6 halves to 1 and gives 0.
        const Case cases[] = {{8, 1024, 8}, {8, 128, 4}, {1, 1024, 0}, {0, 1024, 0}, {2, 64, 2}, {6, 64, 0}};
        int failed = 0;
        for (const Case& c : cases) {
            const int samples = SamplesOfSwitch(c.requested, c.videoMemoryMB);
            if (samples != c.expected) {
                std::fprintf(stderr, "%d samples at %g MB gave %d\n", c.requested, double(c.videoMemoryMB), samples);
                ++failed;
            }
        }
        std::fflush(stderr);
        std::_Exit(failed);
    }

    QualitySettings* m_Quality = nullptr;
};

TEST_F(ScreenAntiAliasingDeathTest, TheSwitchFitsTheQualityLevelsSamplesToTheVideoMemory)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SwitchWithTheProgramsBudget(), testing::ExitedWithCode(0), "");
}
} // namespace screen_anti_aliasing_tests
