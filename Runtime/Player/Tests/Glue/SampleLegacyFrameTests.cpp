// The sample on the legacy OpenGL device ("-force-opengl", renderer kind 0) without a window on screen, against the
// core device's frame (the reference beside the frame tests, which the core frame test holds to its own run).
#include "Runtime/Player/Tests/Glue/SampleFrameSupport.h"

using namespace sample_frame;

namespace {
constexpr int kChannelSlack = 4;

bool PixelsMatch(const Picture& a, int ax, int ay, const Picture& b, int bx, int by)
{
    const uint8_t *pa = a.At(ax, ay), *pb = b.At(bx, by);
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(pa[c]) - int(pb[c])) > kChannelSlack)
            return false;
    return true;
}

// Whether the pixel or one beside it shows the mirror ball. Its reflection is left to its key pixels: towards its
// rim a reflected ray sweeps the probe's capture many texels a pixel, so an edge in the reflection moves by far more
// than the pixel the neighbour rule allows.
bool NearTheMirrorBall(const View& view, int x, int y)
{
    Vec3 reflected{};
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (ReflectedOffTheBall(view, x + dx, y + dy, reflected))
                return true;
    return false;
}

// Every pixel differing by more than the slack has a neighbour within one pixel in the reference that matches:
// the matrix stack composes what the core device uploads as one matrix, so an edge may move by a pixel.
int CountUnmatchedPixels(const Picture& frame, const Picture& reference, std::string& first)
{
    const View view{frame.width, frame.height};
    int unmatched = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            if (PixelsMatch(frame, x, y, reference, x, y) || NearTheMirrorBall(view, x, y))
                continue;
            bool neighbour = false;
            for (int dy = -1; dy <= 1 && !neighbour; ++dy)
                for (int dx = -1; dx <= 1 && !neighbour; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    neighbour = nx >= 0 && ny >= 0 && nx < frame.width && ny < frame.height &&
                                PixelsMatch(frame, x, y, reference, nx, ny);
                }
            if (!neighbour && unmatched++ == 0)
                first = std::to_string(x) + ", " + std::to_string(y) + " is " + Describe(frame.At(x, y)) +
                        ", the reference " + Describe(reference.At(x, y));
        }
    return unmatched;
}
} // namespace

TEST(PlayerSampleFrame, TheLegacyDeviceRendersTheCoreDevicesFrame)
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
    std::unique_ptr<Image> frame = RenderTheFrame();
    ASSERT_NE(frame, nullptr);
    if (const char* keep = std::getenv("ORBEL_SAMPLE_FRAME_OUTPUT")) {
        EXPECT_TRUE(SaveImageToPNGFile(*frame, keep));
    }
    const Picture picture = FromImage(*frame);
    ASSERT_EQ(picture.width, kDefaultMainWindowWidth);
    ASSERT_EQ(picture.height, kDefaultMainWindowHeight);

    const SceneObjects scene = FindSceneObjects(LabelQuads());
    ASSERT_TRUE(scene.trail);
    ExpectTheScene(picture, "legacy frame", scene, Path::kForward);

    const std::filesystem::path reference = ORBEL_SAMPLE_FRAME_REFERENCE;
    Picture expected;
    ASSERT_TRUE(ReadPng(reference, expected)) << reference;
    ASSERT_EQ(expected.width, picture.width);
    ASSERT_EQ(expected.height, picture.height);
    std::string first;
    EXPECT_EQ(CountUnmatchedPixels(picture, expected, first), 0) << "first at " << first;

    sample.Stop();
    EXPECT_TRUE(log.Contains("render texture 64 x 64 depth 24 created True"));
    EXPECT_FALSE(log.Contains("GLSL shader load error"));
    const std::string& printed = log.Finish();
    if (testing::Test::HasFailure())
        std::cout << printed;
}
