// The sample frame with the scene's baked occlusion against the same frame with the main camera's occlusion off:
// what the wall hides is left out of the draws, and not one pixel changes.
#include "Runtime/Player/Tests/Glue/SampleFrameSupport.h"

#include <fstream>

using namespace sample_frame;

namespace {
// Asked by the test below in a process of its own: the frame with the main camera's occlusion culling off, written to
// the file the variable names, and its draw count beside it (the same name with ".draws" added).
constexpr const char* kWithoutOcclusionVariable = "ORBEL_SAMPLE_FRAME_WITHOUT_OCCLUSION";

void TurnTheMainCamerasOcclusionOff()
{
    GameObject* object = FindNamed<GameObject>("Main Camera");
    auto* camera = object ? static_cast<Camera*>(object->FindComponentExactClass(Camera::kClassID)) : nullptr;
    ASSERT_NE(camera, nullptr);
    camera->SetOcclusionCulling(false);
}
} // namespace

TEST(PlayerSampleFrame, OcclusionCullingDrawsLessAndChangesNoPixel)
{
    REQUIRE_FRESH_RUNTIME();
    const char* without = std::getenv(kWithoutOcclusionVariable);
    const std::filesystem::path written =
        std::filesystem::temp_directory_path() / ("orbel-courtyard-occlusion-" + std::to_string(getpid()) + ".png");
    Picture plain;
    int plainDraws = 0;
    if (!without) {
        std::string output;
        const int status = RunFrameTestAlone(std::string(kWithoutOcclusionVariable) + "='" + written.string() + "'",
                                             "OcclusionCullingDrawsLessAndChangesNoPixel", output);
        EXPECT_EQ(status, 0) << output;
        EXPECT_TRUE(ReadPng(written, plain)) << output;
        std::ifstream(written.string() + ".draws") >> plainDraws;
        std::filesystem::remove(written);
        std::filesystem::remove(written.string() + ".draws");
    }
    ReportCapture log;
    SampleOnGLCore sample;
    ASSERT_TRUE(sample.Start(ORBEL_SAMPLE_DATA, "-force-glcore", kGfxRendererOpenGLCore, nullptr)) << sample.failure;
    if (without)
        TurnTheMainCamerasOcclusionOff();
    std::unique_ptr<Image> frame = RenderTheFrame();
    ASSERT_NE(frame, nullptr);
    const int draws = g_FrameStats.draws.calls;
    if (without) {
        EXPECT_TRUE(SaveImageToPNGFile(*frame, without));
        std::ofstream(std::string(without) + ".draws") << draws;
    }
    sample.Stop();
    const std::string& printed = log.Finish();
    if (testing::Test::HasFailure())
        std::cout << printed;
    if (without || testing::Test::HasFailure())
        return;

    const Picture culled = FromImage(*frame);
    ASSERT_EQ(culled.width, plain.width);
    ASSERT_EQ(culled.height, plain.height);
    int differing = 0;
    for (int row = 0; row < culled.height; ++row)
        for (int column = 0; column < culled.width; ++column)
            if (std::memcmp(culled.At(column, row), plain.At(column, row), 3) != 0)
                ++differing;
    EXPECT_EQ(differing, 0) << "pixels differ with occlusion on";
    EXPECT_GT(plainDraws, 0);
    EXPECT_LT(draws, plainDraws);
    std::cout << "Draws with occlusion " << draws << ", without " << plainDraws << "\n";
}
