#pragma once
// The sample's mural in a frame: a quad 2 x 1.5 at (-2, -50, -13) facing +Z, far below the courtyard, drawn by
// "Courtyard/Mural", which decodes the real-time lightmap at its second UV set and multiplies it by the material's
// colour. Its renderer's scale-offset (0.5, 1, 0, 0) gives it the left half of the sample's 8 x 8 atlas, whose first
// two columns are the red cluster's texels.
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/Tests/Glue/SampleFrameSupport.h"
#include "Runtime/Player/Tests/Program/SampleGIReference.h"

namespace sample_frame {

// The mural material's colour.
constexpr double kMuralAlbedo[3] = {0.9, 0.85, 0.8};
// The centre of atlas texel (0, 4) on the mural: u 0.125 and v 0.5625 of the quad.
constexpr double kMuralPointX = -2.75, kMuralPointY = -49.90625, kMuralZ = -13;

// Frames that solve the mural's system before its frame is read (the surveyor makes each frame solve a step).
constexpr int kMuralFrames = 20;

// The linear texel under the point after as many plain steps as those frames solve. Read before the sample starts:
// the reading replaces the file system for its while.
inline std::array<float, 3> MuralReferenceTexel()
{
    return SamplePlainGI(std::filesystem::path(ORBEL_SAMPLE_DATA), kMuralFrames + 1).Texel(0, 4);
}

// The run in the test program finds its data folder beside the program, not the sample's, so its scene load found
// no GI files: the scene's GI folder in the sample's data is loaded as the scene load does, and the frames solve it.
// The main camera is moved 3 in front of the point, facing it (half a turn about Y), for the last frame; its
// centre pixel is the material's colour times the reference texel, decoded as the player's colour space
// decodes it, within the frame tolerance.
inline void ExpectTheMuralsRealtimeLightmap(const std::array<float, 3>& texel)
{
    GameObject* camera = FindNamed<GameObject>("Main Camera");
    Transform* transform = camera ? camera->QueryTransform() : nullptr;
    ASSERT_NE(transform, nullptr);
    const Vector3f position = transform->GetPosition();
    const Quaternionf rotation = transform->GetRotation();
    transform->SetPositionAndRotation(Vector3f(float(kMuralPointX), float(kMuralPointY), float(kMuralZ + 3)),
                                      Quaternionf(0, 1, 0, 0));
    EnlightenRuntimeManager* gi = EnlightenRuntimeManager::Get();
    ASSERT_NE(gi, nullptr);
    gi->UpdateScene((std::string(ORBEL_SAMPLE_DATA) + "/Assets/Scenes/GI/Courtyard").c_str());
    std::unique_ptr<Image> frame;
    {
        TestFrames run;
        for (int pass = 0; pass < kMuralFrames; ++pass)
            run.Run();
        frame = run.RunAndRead();
    }
    transform->SetPositionAndRotation(position, rotation);
    ASSERT_NE(frame, nullptr);
    const Picture picture = FromImage(*frame);
    const auto* settings =
        static_cast<const LightmapSettings*>(ManagerContext::Get().GetManager(ManagerContext::kLightmapSettings));
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(settings->GetRealtimeLightmapTextures().size(), 1u) << "the sample's one atlas is published";
    const double exponent = settings->GetDynamicLightmapDecodeValues().y;

    Rgb expected;
    for (int c = 0; c < 3; ++c) {
        ASSERT_GT(texel[size_t(c)], 0.01f) << "a texel the frame can tell from black";
        expected[size_t(c)] = float(kMuralAlbedo[c] * std::pow(double(texel[size_t(c)]), exponent));
    }
    const uint8_t* pixel =
        &picture.rgb[(size_t(picture.height / 2) * size_t(picture.width) + size_t(picture.width / 2)) * 3];
    EXPECT_LE(LargestDifference(pixel, expected), kFrameTolerance) << "mural " << Describe(pixel);
}

} // namespace sample_frame
