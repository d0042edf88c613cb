#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Lights/Tests/ReflectionProbe/ReflectionProbeFixture.h"

#include <limits>

namespace {
using ReflectionProbeComponent = ReflectionProbeTest;

TEST_F(ReflectionProbeComponent, NewProbeHasTheDefaultsAndJoinsTheRegistry)
{
    ReflectionProbe* probe = MakeProbe(Vector3f(1.0f, 2.0f, 3.0f));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->m_Resolution, 128);
    EXPECT_EQ(probe->m_Importance, 1);
    EXPECT_TRUE(probe->m_HDR);
    EXPECT_TRUE(probe->m_UseOcclusionCulling);
    EXPECT_EQ(probe->m_BackGroundColor, ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f));
    const AABB bounds = probe->GetWorldBounds();
    EXPECT_EQ(bounds.m_Center, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(bounds.m_Extent, Vector3f(5.0f, 5.0f, 5.0f));
    ASSERT_EQ(Registry().GetProbes().size(), 1u);
    EXPECT_EQ(Registry().GetProbes()[0], probe);
}

TEST_F(ReflectionProbeComponent, LoadedValuesAreClampedInEveryTransferMode)
{
    struct Case
    {
        const char* name;
        int resolution;
        float nearClip, farClip;
        int expectedResolution;
        float expectedNear, expectedFar;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"resolution 1", 1, 0.3f, 1000.0f, 2, 0.3f, 1000.0f},
        {"resolution 0", 0, 0.3f, 1000.0f, 2, 0.3f, 1000.0f},
        {"near 0.001", 128, 0.001f, 1000.0f, 128, 0.01f, 1000.0f},
        {"far below near", 128, 0.3f, 0.2f, 128, 0.3f, 0.3f + 0.00001f},
        {"near not a number", 64, nan, nan, 64, 0.01f, 0.01f + 0.00001f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReflectionProbe* original = Produce<ReflectionProbe>();
        original->Reset();
        original->m_Resolution = c.resolution;
        original->m_NearClip = c.nearClip;
        original->m_FarClip = c.farClip;
        original->m_BoxProjection = true;
        original->m_BakedTexture = 0;
        ReadBackInEveryTransferMode(*original, [&](ReflectionProbe& read) {
            EXPECT_TRUE(read.m_BoxProjection);
            EXPECT_TRUE(read.m_UseOcclusionCulling);
            read.CheckConsistency();
            EXPECT_EQ(read.m_Resolution, c.expectedResolution);
            EXPECT_FLOAT_EQ(read.m_NearClip, c.expectedNear);
            EXPECT_FLOAT_EQ(read.m_FarClip, c.expectedFar);
        });
    }
}

TEST_F(ReflectionProbeComponent, TextureByModeAndTheBlackCubeBeforeTheFirstCapture)
{
    ReflectionProbe* probe = MakeProbe();
    Cubemap* baked = MakeCubemap(4);
    Cubemap* custom = MakeCubemap(4);
    probe->SetBakedTexture(baked->GetInstanceID());
    probe->SetCustomBakedTexture(custom->GetInstanceID());
    ASSERT_NE(GetBlackCubeTexture(), nullptr);
    EXPECT_EQ(probe->GetTexture(), baked);
    probe->SetMode(kReflectionProbeCustom);
    EXPECT_EQ(probe->GetTexture(), custom);
    probe->SetMode(kReflectionProbeRealtime);
    EXPECT_EQ(probe->GetTexture(), GetBlackCubeTexture());
    Registry().RebuildProbeData();
    EXPECT_EQ(Registry().GetCubeData()[0].textureID, GetBlackCubeTexture()->GetDeviceTextureId());

    probe->m_Mode = 7;
    ReportCapture capture;
    EXPECT_EQ(probe->GetTexture(), nullptr);
    EXPECT_TRUE(capture.Contains("Unknown probe mode: 7"));
}

TEST_F(ReflectionProbeComponent, LeavingTheRegistryForgetsItsIndexAndJobs)
{
    ReflectionProbe* probe = MakeProbe();
    probe->SetMode(kReflectionProbeRealtime);
    Registry().RebuildProbeData();
    EXPECT_EQ(probe->m_RegistryIndex, 0);
    EXPECT_EQ(Registry().GetImmediateJobCount(), 1u);
    probe->SetEnabled(false);
    EXPECT_EQ(probe->m_RegistryIndex, -1);
    EXPECT_TRUE(Registry().GetProbes().empty());
    EXPECT_EQ(Registry().GetImmediateJobCount(), 0u);
}
} // namespace

namespace {
// The seeds of fuzz/corpus/ReflectionProbeFuzz: a reset probe, a real-time every-frame card probe with box
// projection, and the bad-data row (mode 7, resolution 0, a box that is no number).
TEST_F(ReflectionProbeComponent, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "ORBEL_WRITE_FUZZ_SEEDS is not set";
    auto seed = [folder](const char* name, const ReflectionProbe& probe) {
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteObjectToBuffer(const_cast<ReflectionProbe&>(probe), bytes));
        WriteFuzzSeed(folder, name, bytes);
    };
    ReflectionProbe* probe = Produce<ReflectionProbe>();
    probe->Reset();
    seed("defaults", *probe);
    probe->m_Type = kReflectionProbeCard;
    probe->m_Mode = kReflectionProbeRealtime;
    probe->m_RefreshMode = kRefreshEveryFrame;
    probe->m_TimeSlicingMode = 1;
    probe->m_BoxProjection = true;
    probe->m_BoxOffset = Vector3f(1.0f, -2.0f, 0.5f);
    seed("realtime_card", *probe);
    probe->Reset();
    probe->m_Mode = 7;
    probe->m_Resolution = 0;
    probe->m_BoxSize = Vector3f(std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f);
    seed("bad_mode_nan_box", *probe);
}
} // namespace
