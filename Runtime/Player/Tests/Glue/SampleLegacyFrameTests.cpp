// The sample on the legacy OpenGL device ("-force-opengl", renderer kind 0) without a window on screen: the device
// clears but does not draw yet, so every key pixel of the lit frame's checks shows the main camera's background.
#include "Runtime/Player/Tests/Glue/SampleFrameSupport.h"

using namespace sample_frame;

TEST(PlayerSampleFrame, TheLegacyDeviceClearsTheFrameToTheCamerasBackground)
{
    REQUIRE_FRESH_RUNTIME();
    ReportCapture log;
    SampleOnGLCore sample;
    ASSERT_TRUE(sample.Start(ORBEL_SAMPLE_DATA, "-force-opengl", kGfxRendererOpenGL, "-force-gfx-direct"))
        << sample.failure;
    // Kind 0 at the legacy context's level, made directly (no device client in between).
    EXPECT_EQ(GetGfxDevice()->GetRenderer(), kGfxRendererOpenGL);
    EXPECT_EQ(GetGfxDevice()->GetApiLevel(), 5);
    EXPECT_FALSE(GetGfxDevice()->IsThreadedClient());
    std::unique_ptr<Image> frame;
    {
        TestFrames run;
        for (int pass = 1; pass < kFrames; ++pass)
            run.Run();
        frame = run.RunAndRead();
    }
    ASSERT_NE(frame, nullptr);
    const Picture picture = FromImage(*frame);
    EXPECT_EQ(picture.width, kDefaultMainWindowWidth);
    EXPECT_EQ(picture.height, kDefaultMainWindowHeight);
    const View view{picture.width, picture.height};
    const std::vector<KeyPixel> probes = KeyPixels(view, Path::kForward);
    EXPECT_GT(probes.size(), 10u);
    for (const KeyPixel& key : probes) {
        ASSERT_TRUE(key.column >= 0 && key.column < picture.width && key.row >= 0 && key.row < picture.height)
            << key.name;
        const uint8_t* pixel = picture.At(key.column, key.row);
        EXPECT_LE(LargestDifference(pixel, kBackground), kKeyTolerance)
            << key.name << " at (" << key.column << ", " << key.row << ") is " << Describe(pixel);
    }
    sample.Stop();
    EXPECT_TRUE(log.Contains("OpenGL:"));
    EXPECT_FALSE(log.Contains("GLSL shader load error"));
    const std::string& printed = log.Finish();
    if (testing::Test::HasFailure())
        std::cout << printed;
}
