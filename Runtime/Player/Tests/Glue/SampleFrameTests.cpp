// A frame of the sample without a window on screen: the engine on the sample's data with the OpenGL core device
// (SDL's offscreen driver), the main window hidden, a fixed number of player loop passes on a test clock; the last
// frame is read back before it is presented, written as a PNG and compared with the reference beside this file.
// The loop then runs on until the walker has arrived at the gate, and a frame after that shows it there; one more
// frame, the camera moved before the mural far below the courtyard, shows the mural's real-time lightmap.
// The frame's and the reference's key pixels (background, the lit top and front of the block the keeper tints, the
// lawn, the lawn in a block's shadow, the top of the crate resting on the lawn (both also lit by the keeper's lantern),
// the gate's banner stretched by its bones and the lawn beside it, the flag hanging from the lamp post, the hill behind
// the courtyard (grass at its foot, sand on its top, a mesh pine and a billboard pine), the fountain's spray and pebble
// over the lawn, the top of the marker a command buffer draws, the crate's trail midway up its fall, the front of the
// tent and of its mirrored copy, the projector's stamp on the lawn and the lawn beside it, the centre of the swatch
// drawn in immediate mode and the pixel left of it, the plaque's four quadrants, the logo's centre and the sky beside
// it, the mirror ball showing its probe's background and the lawn, the white background of the HUD's GUI window and the
// lawn beside it) are checked against colours worked out from the scene's own numbers, so a wrong reference cannot
// pass.
#include "Runtime/Player/Tests/Glue/SampleFrameSupport.h"
#include "Runtime/Player/Tests/Glue/SampleMuralFrame.h"

using namespace sample_frame;

TEST(PlayerSampleFrame, TheSampleCameraRendersItsLitSceneWithoutAWindow)
{
    // The sample's scripts start the managed runtime.
    REQUIRE_FRESH_RUNTIME();
    const std::array<float, 3> muralTexel = MuralReferenceTexel();
    ReportCapture log;
    const ArrivalListener arrival;
    SampleOnGLCore sample;
    // A run that another test compares against may be told how the device runs, and says how it ran.
    const char* threading = std::getenv("ORBEL_SAMPLE_FRAME_THREADING");
    ASSERT_TRUE(sample.Start(ORBEL_SAMPLE_DATA, "-force-glcore", kGfxRendererOpenGLCore, threading)) << sample.failure;
    if (std::getenv("ORBEL_SAMPLE_FRAME_OUTPUT"))
        std::fprintf(stderr, "sample frame run: threading mode %d, device client %d\n", int(GetGfxThreadingMode()),
                     int(GetGfxDevice()->IsThreadedClient() || log.Contains("GfxDevice: creating device client")));
    std::unique_ptr<Image> frame = RenderTheFrame();
    ASSERT_NE(frame, nullptr);

    // The title's quads: each as wide as its glyph's baked record says.
    const std::vector<PixelQuad> title = LabelQuads();
    Font* font = FindNamed<Font>("Courtyard Sans");
    EXPECT_NE(font, nullptr);
    // The generator ends the text with an empty quad of its own.
    EXPECT_EQ(title.size(), std::strlen(kLabelText) + 1);
    for (size_t i = 0; font && i < title.size() && i < std::strlen(kLabelText); ++i) {
        Rectf vert, uv;
        bool flipped = false;
        font->GetCharacterRenderInfo(static_cast<unsigned char>(kLabelText[i]), 0, 0, vert, uv, flipped);
        EXPECT_GT(std::fabs(vert.width), 1.0f) << kLabelText[i];
        EXPECT_NEAR(title[i].right - title[i].left, std::fabs(vert.width), 1e-3) << kLabelText[i];
    }

    // ORBEL_SAMPLE_FRAME_OUTPUT keeps the written frame, to make a new reference when the scene changes.
    const char* keep = std::getenv("ORBEL_SAMPLE_FRAME_OUTPUT");
    // A name of this process's own: runs of other trees or flavours on the machine write theirs meanwhile.
    const std::filesystem::path written =
        keep ? std::filesystem::path(keep)
             : std::filesystem::temp_directory_path() / ("orbel-courtyard-frame-" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(SaveImageToPNGFile(*frame, written.string()));
    Picture saved;
    ASSERT_TRUE(ReadPng(written, saved));
    if (!keep)
        std::filesystem::remove(written);
    EXPECT_EQ(saved.rgb, FromImage(*frame).rgb);
    const SceneObjects scene = FindSceneObjects(title);
    ASSERT_TRUE(scene.trail);
    ExpectTheScene(saved, "frame", scene, Path::kForward);

    const std::filesystem::path reference = ORBEL_SAMPLE_FRAME_REFERENCE;
    Picture expected;
    ASSERT_TRUE(ReadPng(reference, expected)) << reference;
    ExpectTheScene(expected, "reference", scene, Path::kForward);

    ExpectTheReference(saved, expected);

    ExpectTheWalkerAfterItsArrival(saved);

    ExpectTheMuralsRealtimeLightmap(muralTexel);

    sample.Stop();
    // Failures above print while the log is captured: show them.
    const std::string& printed = log.Finish();
    if (testing::Test::HasFailure())
        std::cout << printed;
}

namespace {

// The frame through a device client (made as `option` asks) equals the direct device's frame byte for byte. The
// direct frame comes from the test above, run alone in a process of its own with the back-end made directly
// ("-force-gfx-direct": on one processor the default would be the client too).
void ExpectTheClientFrameToBeTheDirectFrame(const char* option, GfxThreadingMode mode, const char* created)
{
    const std::filesystem::path direct =
        std::filesystem::temp_directory_path() / ("orbel-courtyard-direct-" + std::to_string(getpid()) + ".png");
    std::string directOutput;
    const int status = RunFrameTestAlone("ORBEL_SAMPLE_FRAME_THREADING=-force-gfx-direct ORBEL_SAMPLE_FRAME_OUTPUT='" +
                                             direct.string() + "'",
                                         "TheSampleCameraRendersItsLitSceneWithoutAWindow", directOutput);
    ASSERT_EQ(status, 0) << directOutput;
    ASSERT_NE(directOutput.find("sample frame run: threading mode 0, device client 0\n"), std::string::npos)
        << directOutput;
    Picture expected;
    const bool read = ReadPng(direct, expected);
    std::filesystem::remove(direct);
    ASSERT_TRUE(read);

    ReportCapture log;
    SampleOnGLCore sample;
    ASSERT_TRUE(sample.Start(ORBEL_SAMPLE_DATA, "-force-glcore", kGfxRendererOpenGLCore, option)) << sample.failure;
    EXPECT_TRUE(GetGfxDevice()->IsThreadedClient());
    EXPECT_EQ(GetGfxThreadingMode(), mode);
    std::unique_ptr<Image> frame = RenderTheFrame();
    ASSERT_NE(frame, nullptr);
    const Picture picture = FromImage(*frame);
    ASSERT_EQ(picture.width, expected.width);
    ASSERT_EQ(picture.height, expected.height);
    const auto differs = std::mismatch(picture.rgb.begin(), picture.rgb.end(), expected.rgb.begin());
    EXPECT_TRUE(differs.first == picture.rgb.end())
        << "first difference at pixel " << (differs.first - picture.rgb.begin()) / 3 % picture.width << ", "
        << (differs.first - picture.rgb.begin()) / 3 / picture.width;
    sample.Stop();
    const std::string& output = log.Finish();
    EXPECT_NE(output.find(created), std::string::npos) << output;
    if (testing::Test::HasFailure())
        std::cout << output;
}
} // namespace

// Without a worker ("-force-gfx-st") the client forwards every operation on the main thread.
TEST(PlayerSampleFrame, TheFrameThroughTheDeviceClientEqualsTheDirectFrame)
{
    REQUIRE_FRESH_RUNTIME();
    ExpectTheClientFrameToBeTheDirectFrame("-force-gfx-st", kGfxThreadingClientWithoutWorker,
                                           "GfxDevice: creating device client; threaded=0\n");
}

// With the worker ("-force-gfx-mt") the OpenGL core device draws on "OrbelGfxDeviceWorker" and the read-back
// waits for it.
TEST(PlayerSampleFrame, TheFrameThroughTheThreadedClientEqualsTheDirectFrame)
{
    REQUIRE_FRESH_RUNTIME();
    ExpectTheClientFrameToBeTheDirectFrame("-force-gfx-mt", kGfxThreadingClientWithWorker,
                                           "GfxDevice: creating device client; threaded=1\n");
}
