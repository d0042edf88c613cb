#include "Runtime/GfxDevice/AntiAliasing.h"
#include "Runtime/GfxDevice/GpuCaps.h"

#include <gtest/gtest.h>

namespace {
// The process-wide capabilities a case needs, put back afterwards.
class AntiAliasingBudget : public testing::Test
{
protected:
    void SetUp() override { m_Saved = GetGpuCaps(); }
    void TearDown() override { GetGpuCaps() = m_Saved; }

private:
    GpuCaps m_Saved;
};

TEST_F(AntiAliasingBudget, RequestIsHalvedUntilTheSurfaceFitsTheVideoMemoryShare)
{
    struct Case
    {
        const char* name;
        bool budget;
        float videoMB;
        int width, height;
        int a, b, c; // bytes per sample, per pixel once, per sample
        int requested;
        int expected;
    };
    const Case cases[] = {
        {"1 GB: 8 samples need 89100 KB of 262144", true, 1024.0f, 1920, 1080, 4, 4, 1, 8, 8},
        {"128 MB: 8 need 89100 KB of 65536, 4 need 48600", true, 128.0f, 1920, 1080, 4, 4, 1, 8, 4},
        // b is stored once and c per sample: swapping them costs 8 x 3 more bytes per pixel and one halving more.
        {"b and c swapped", true, 128.0f, 1920, 1080, 4, 1, 4, 8, 2},
        {"one sample is none", true, 1024.0f, 1920, 1080, 4, 4, 1, 1, 0},
        {"no request", true, 1024.0f, 1920, 1080, 4, 4, 1, 0, 0},
        {"6 and 3 do not fit: halves to 1, which is none", true, 128.0f, 2560, 1600, 4, 4, 1, 6, 0},
        {"fits at one sample only", true, 128.0f, 6000, 1024, 4, 4, 1, 8, 0},
        {"capabilities keep no budget", false, 1024.0f, 64, 64, 4, 4, 4, 8, 0},
        {"16 MB leaves no budget", true, 16.0f, 64, 64, 4, 4, 4, 8, 0},
        // 100.3 MB: V = 102707 KB, half of it 51353.5 truncated; a need of exactly the budget does not fit.
        {"need equal to the truncated half", true, 100.3f, 51353, 512, 1, 0, 0, 2, 0},
        {"need one below the truncated half", true, 100.3f, 51352, 512, 1, 0, 0, 2, 2},
        // Needs past 32 bits: 65536 x 65536 pixels would wrap to 0 bytes and look as if they fit.
        {"surface beyond 32 bits", true, 1024.0f, 65536, 65536, 4, 4, 1, 8, 0},
        {"bytes beyond 32 bits", true, 1024.0f, 1024, 1024, 0x7fffffff, 0, 0x7fffffff, 4, 0},
        // Kept from the OpenGL pixel-format cases (4, 4, 4 as the context passes them).
        {"fits", true, 1024.0f, 64, 64, 4, 4, 4, 8, 8},
        {"32 MB budget: 8 and 4 of 1024 x 1024 do not fit", true, 64.0f, 1024, 1024, 4, 4, 4, 8, 2},
    };
    for (const Case& c : cases) {
        GetGpuCaps().hasMultiSampleMemoryBudget = c.budget;
        GetGpuCaps().videoMemoryMB = c.videoMB;
        EXPECT_EQ(GetMaxAntiAliasingForMemory(c.width, c.height, c.a, c.b, c.c, c.requested), c.expected) << c.name;
    }
}
} // namespace
