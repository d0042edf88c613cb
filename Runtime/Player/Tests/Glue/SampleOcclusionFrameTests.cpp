// The sample frame with the scene's baked occlusion against the same frame with the main camera's occlusion off:
// what the camera cannot see is left out of the draws (the shed the wall hides, the yard's lamp with its shadow map
// and its passes, casters out of sight in the sun's shadow map), and not one pixel changes.
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Lights/LightState.h"
#include "Runtime/Player/Tests/Glue/SampleFrameSupport.h"

#include <algorithm>
#include <fstream>

using namespace sample_frame;

namespace {
// Asked by the test below in a process of its own: the frame with the main camera's occlusion culling off (unless
// kWithOcclusionVariable is set), written to the file the variable names, and its draw count beside it (the same name
// with ".draws" added). With kWithoutYardLampVariable set the yard's lamp is switched off first.
constexpr const char* kFrameVariable = "ORBEL_SAMPLE_FRAME_WITHOUT_OCCLUSION";
constexpr const char* kWithOcclusionVariable = "ORBEL_SAMPLE_FRAME_KEEP_OCCLUSION";
constexpr const char* kWithoutYardLampVariable = "ORBEL_SAMPLE_FRAME_WITHOUT_YARD_LAMP";

Camera* MainCamera()
{
    GameObject* object = FindNamed<GameObject>("Main Camera");
    return object ? static_cast<Camera*>(object->FindComponentExactClass(Camera::kClassID)) : nullptr;
}

void SwitchTheYardLampOff()
{
    GameObject* lamp = FindNamed<GameObject>("Yard Lamp");
    ASSERT_NE(lamp, nullptr);
    lamp->SetActive(false);
}

// The sun's shadow-caster candidates in the main camera's culling.
std::vector<const RenderNodeSource*> SunCasters(Camera& camera)
{
    CullResults results;
    camera.Cull(results);
    std::vector<const RenderNodeSource*> casters;
    for (const ActiveLight& light : results.activeLights.lights)
        if (light.type == kLightDirectional && light.shadowData)
            for (const ShadowCaster& caster : light.shadowData->casterCandidates)
                casters.push_back(caster.source);
    return casters;
}

bool AmongCasters(const std::vector<const RenderNodeSource*>& casters, const char* name)
{
    GameObject* object = FindNamed<GameObject>(name);
    const RenderNodeSource* renderer =
        object ? static_cast<Renderer*>(object->FindComponentDerivedFrom(Renderer::kClassID)) : nullptr;
    return renderer && std::find(casters.begin(), casters.end(), renderer) != casters.end();
}

// The sheds the main camera sees in the frame: Shed 1 through the door the warden opened, Shed 3 above the wall.
// Hidden Shed 2 stays a candidate as well: the light-space rectangles of the lawn's and the hill's boxes reach over
// the whole yard.
constexpr const char* kShedsInView[] = {"Shed 1", "Shed 3"};

struct Variant
{
    bool occlusion;
    bool yardLamp;
    Picture frame;
    int draws = 0;
};

// Renders the variant in a process of its own.
void RenderAlone(Variant& variant)
{
    const std::filesystem::path written =
        std::filesystem::temp_directory_path() /
        ("orbel-courtyard-occlusion-" + std::to_string(getpid()) + (variant.occlusion ? "-on" : "-off") +
         (variant.yardLamp ? "" : "-unlit") + ".png");
    std::string assignments = std::string(kFrameVariable) + "='" + written.string() + "'";
    if (variant.occlusion)
        assignments += std::string(" ") + kWithOcclusionVariable + "=1";
    if (!variant.yardLamp)
        assignments += std::string(" ") + kWithoutYardLampVariable + "=1";
    std::string output;
    const int status = RunFrameTestAlone(assignments, "OcclusionCullingDrawsLessAndChangesNoPixel", output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(ReadPng(written, variant.frame)) << output;
    std::ifstream(written.string() + ".draws") >> variant.draws;
    std::filesystem::remove(written);
    std::filesystem::remove(written.string() + ".draws");
}

// The number of pixels that differ; -1 for pictures of different sizes.
int DifferingPixels(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    int differing = 0;
    for (int row = 0; row < a.height; ++row)
        for (int column = 0; column < a.width; ++column)
            if (std::memcmp(a.At(column, row), b.At(column, row), 3) != 0)
                ++differing;
    return differing;
}
} // namespace

TEST(PlayerSampleFrame, OcclusionCullingDrawsLessAndChangesNoPixel)
{
    REQUIRE_FRESH_RUNTIME();
    const char* variantPath = std::getenv(kFrameVariable);
    Variant plain{false, true}, plainUnlit{false, false}, culledUnlit{true, false};
    if (!variantPath)
        for (Variant* variant : {&plain, &plainUnlit, &culledUnlit})
            RenderAlone(*variant);
    ReportCapture log;
    SampleOnGLCore sample;
    ASSERT_TRUE(sample.Start(ORBEL_SAMPLE_DATA, "-force-glcore", kGfxRendererOpenGLCore, nullptr)) << sample.failure;
    Camera* camera = MainCamera();
    ASSERT_NE(camera, nullptr);
    if (variantPath && !std::getenv(kWithOcclusionVariable))
        camera->SetOcclusionCulling(false);
    if (variantPath && std::getenv(kWithoutYardLampVariable))
        SwitchTheYardLampOff();
    std::unique_ptr<Image> frame = RenderTheFrame();
    ASSERT_NE(frame, nullptr);
    const int draws = g_FrameStats.draws.calls;
    if (variantPath) {
        EXPECT_TRUE(SaveImageToPNGFile(*frame, variantPath));
        std::ofstream(std::string(variantPath) + ".draws") << draws;
    }
    size_t sunCasters[2] = {0, 0};
    if (!variantPath) {
        const std::vector<const RenderNodeSource*> culledCasters = SunCasters(*camera);
        camera->SetOcclusionCulling(false);
        const std::vector<const RenderNodeSource*> plainCasters = SunCasters(*camera);
        camera->SetOcclusionCulling(true);
        sunCasters[1] = culledCasters.size();
        sunCasters[0] = plainCasters.size();
        for (const char* shed : {"Shed 1", "Shed 2", "Shed 3"})
            EXPECT_TRUE(AmongCasters(plainCasters, shed)) << shed << " casts no sun shadow without occlusion";
        for (const char* shed : kShedsInView)
            EXPECT_TRUE(AmongCasters(culledCasters, shed)) << shed << " is in view but casts no sun shadow";
    }
    sample.Stop();
    const std::string& printed = log.Finish();
    if (testing::Test::HasFailure())
        std::cout << printed;
    if (variantPath || testing::Test::HasFailure())
        return;

    const Picture culled = FromImage(*frame);
    EXPECT_EQ(DifferingPixels(culled, plainUnlit.frame), 0) << "pixels differ with occlusion on";
    EXPECT_EQ(DifferingPixels(culled, culledUnlit.frame), 0) << "the hidden lamp changes pixels";
    EXPECT_EQ(DifferingPixels(culled, plain.frame), 0) << "the lamp lit without occlusion changes pixels";
    // The lamp's shadow map and passes are drawn without occlusion and cost nothing with it.
    const int lampDraws = plain.draws - plainUnlit.draws;
    EXPECT_GT(lampDraws, 0);
    EXPECT_EQ(draws, culledUnlit.draws);
    EXPECT_GE(plain.draws - draws, lampDraws + 1) << "the hidden shed is drawn too";
    EXPECT_LT(sunCasters[1], sunCasters[0]) << "occlusion leaves casters out of the sun's shadow map";
    std::cout << "Draws with occlusion " << draws << ", without " << plain.draws << " (the yard's lamp " << lampDraws
              << "); the sun's shadow casters " << sunCasters[1] << " with occlusion, " << sunCasters[0]
              << " without\n";
}
