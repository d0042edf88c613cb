#include "Runtime/GfxDevice/OpenGL/Tests/Context/ContextFixture.h"

namespace {
class ScriptedPixelFormat : public ScriptedContextTest
{
protected:
    void SetUp() override
    {
        ScriptedContextTest::SetUp();
        // Enough video memory that a 64 x 64 target keeps the requested samples.
        m_SavedCaps = GetGpuCaps();
        GetGpuCaps().hasMultiSampleMemoryBudget = true;
        GetGpuCaps().videoMemoryMB = 1024.0f;
    }
    void TearDown() override
    {
        GetGpuCaps() = m_SavedCaps;
        ScriptedContextTest::TearDown();
    }

    // The master takes the single-buffered classic format (listed first); window formats follow.
    void ListWindowFormats(std::vector<int> samples)
    {
        backend.formats = {{false, false, 0}};
        for (int count : samples)
            backend.formats.push_back({true, false, count});
    }

private:
    GpuCaps m_SavedCaps;
};

TEST_F(ScriptedPixelFormat, NearestSampleCountWinsAndTheFirstOfEquallyNearOnes)
{
    struct Case
    {
        std::vector<int> samples;
        int antiAliasing;
        int chosenFormat;
        int chosenSamples;
    };
    const Case cases[] = {
        {{0, 4, 8}, 4, 3, 4}, {{2, 6}, 4, 2, 2},
        {{6, 2}, 4, 2, 6},    {{0, 2}, 0, 2, 0}, // no anti-aliasing still wants 1: 0 and 2 are equally near
        {{8}, 4, 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosenFormat);
        ListWindowFormats(c.samples);
        ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelCore45), kGfxLevelCore45);
        EXPECT_EQ(backend.pixelFormatsSet, std::vector<int>{1});
        int samples = -1;
        GraphicsContextHandle handle = CreateGraphicsContext(NewWindow(), 64, 64, c.antiAliasing, &samples);
        ASSERT_TRUE(handle.IsValid());
        EXPECT_EQ(backend.pixelFormatsSet.back(), c.chosenFormat);
        EXPECT_EQ(samples, c.chosenSamples);
        DestroyGraphicsContext(handle);
        EXPECT_FALSE(handle.IsValid());
        DestroyMasterGraphicsContext();
        backend.pixelFormatsSet.clear();
    }
}

TEST_F(ScriptedPixelFormat, WindowWithAFormatKeepsItAndReportsNoSamples)
{
    ListWindowFormats({0, 4});
    ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelCore45), kGfxLevelCore45);
    WindowHandle window = NewWindow();
    int samples = -1;
    GraphicsContextHandle first = CreateGraphicsContext(window, 64, 64, 4, &samples);
    ASSERT_TRUE(first.IsValid());
    EXPECT_EQ(samples, 4);
    DestroyGraphicsContext(first);

    samples = -7;
    GraphicsContextHandle second = CreateGraphicsContext(window, 64, 64, 0, &samples);
    ASSERT_TRUE(second.IsValid());
    EXPECT_EQ(samples, -7);
    EXPECT_EQ(backend.pixelFormatsSet, (std::vector<int>{1, 3}));
    DestroyGraphicsContext(second);
}

TEST_F(ScriptedPixelFormat, NewWindowAtADestroyedWindowsAddressGetsItsOwnFormat)
{
    ListWindowFormats({0});
    ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelCore45), kGfxLevelCore45);
    WindowHandle first = CreateWindowExW(0, u"ScriptedMainWindow", u"first", 0, 0, 0, 64, 64, nullptr, nullptr);
    GraphicsContextHandle handle = CreateGraphicsContext(first, 64, 64, 0, nullptr);
    ASSERT_TRUE(handle.IsValid());
    DestroyGraphicsContext(handle);
    ASSERT_TRUE(DestroyWindow(first));
    WindowHandle second = NewWindow();
    if (second != first)
        GTEST_SKIP() << "the allocator gave the new window another address";
    handle = CreateGraphicsContext(second, 64, 64, 0, nullptr);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(backend.pixelFormatsSet, (std::vector<int>{1, 2, 2}));
    EXPECT_TRUE(ActivateGraphicsContext(handle, kGLContextKeepAll));
    DestroyGraphicsContext(handle);
}

TEST_F(ScriptedPixelFormat, MissingFormatEntryPointsFallBackToTheClassicChoice)
{
    for (const char* missing : {"wglChoosePixelFormatARB", "wglGetPixelFormatAttribivARB"}) {
        SCOPED_TRACE(missing);
        ListWindowFormats({4, 0});
        backend.missingEntryPoints = {missing};
        ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelCore45), kGfxLevelCore45);
        int samples = -1;
        GraphicsContextHandle handle = CreateGraphicsContext(NewWindow(), 64, 64, 4, &samples);
        ASSERT_TRUE(handle.IsValid());
        EXPECT_EQ(backend.pixelFormatsSet.back(), 3); // the first double-buffered format without samples
        EXPECT_EQ(samples, 0);
        DestroyGraphicsContext(handle);
        DestroyMasterGraphicsContext();
    }
}

TEST_F(ScriptedPixelFormat, FailuresReleaseTheDeviceContextAndReportTheStep)
{
    ListWindowFormats({0});
    ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelCore45), kGfxLevelCore45);

    // Only single-buffered formats: nothing fits a window.
    backend.formats = {{false, false, 0}};
    WindowHandle window = NewWindow();
    int samples = -1;
    EXPECT_FALSE(CreateGraphicsContext(window, 64, 64, 0, &samples).IsValid());
    EXPECT_TRUE(DetailsContain("OPENGL ERROR: failed to choose pixel format for dc "));
    EXPECT_TRUE(DetailsContain("GLContext: failed to setup pixel format for window "));
    EXPECT_EQ(GetLiveDeviceContextCount(), 1); // the master's

    ClearErrorDetails();
    ListWindowFormats({0});
    backend.failSetPixelFormat = true;
    EXPECT_FALSE(CreateGraphicsContext(window, 64, 64, 0, &samples).IsValid());
    EXPECT_TRUE(DetailsContain("OPENGL ERROR: failed to set pixel format 2 for dc "));
    EXPECT_EQ(GetLiveDeviceContextCount(), 1);

    ClearErrorDetails();
    backend.failSetPixelFormat = false;
    EXPECT_FALSE(CreateGraphicsContext(nullptr, 64, 64, 0, &samples).IsValid());
    EXPECT_TRUE(DetailsContain("GLContext: failed to get DC for 0: "));
    EXPECT_EQ(GetGLContexts().size(), 1u);
}
} // namespace
