#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GI/Enlighten/Tests/Support/EnlightenRuntimeFixture.h"
#include "Runtime/GI/Enlighten/Tests/Support/PlainJacobi.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/Material.h"

namespace enlighten_runtime_tests {

constexpr const char* kSetSettings = "Enlighten::MultithreadCpuUpdateManager::SetSolverSettings";
constexpr const char* kClearSky = "Enlighten::MultithreadCpuUpdateManager::ClearEnvironment";
constexpr const char* kSendSky = "Enlighten::MultithreadCpuUpdateManager::UpdateEnvironment";
constexpr const char* kUpdate = "Enlighten::MultithreadCpuUpdateManager::Update";

TEST_F(EnlightenRuntimeTest, SceneFoldersAreBesideTheSceneAndStayInsideTheData)
{
    EXPECT_EQ(GetSceneGIFolder("Assets/Levels/Cave.x"), "Assets/Levels/GI/Cave");
    EXPECT_EQ(GetSceneGIFolder("Assets/Scenes/Courtyard.scene"), "Assets/Scenes/GI/Courtyard");
    std::string resolved;
    EXPECT_TRUE(ResolveSceneGIFolder("archive:/Bundle/Cave.scene", resolved));
    EXPECT_EQ(resolved, "archive:/Bundle/GI/Cave");
    for (const char* outside : {"../../etc/Cave.scene", "/etc/Cave.scene", "Assets/../../Cave.scene",
                                "archive:/../Cave.scene", "Assets\\..\\Cave.scene"}) {
        ReportCapture capture;
        EXPECT_FALSE(ResolveSceneGIFolder(outside, resolved)) << outside;
        const std::string text = capture.Finish();
        EXPECT_NE(text.find(std::string("The GI folder of scene '") + outside + "'"), std::string::npos) << text;
        EXPECT_TRUE(resolved.empty());
    }
}

TEST_F(EnlightenRuntimeTest, ASceneAddsItsSystemsAndProbeSetOnceAndKeepsThemWithoutReading)
{
    LoadScene();
    ASSERT_NE(manager->GetUpdateManager(), nullptr);
    EXPECT_EQ(manager->GetActiveSystems().size(), 2u);
    EXPECT_EQ(manager->GetActiveProbeSets().size(), 1u);
    EXPECT_EQ(manager->GetWorkerThreadCount(), 2) << "25 % of 8";
    EXPECT_EQ(manager->GetProbeOutput().size(), size_t(kProbeCount));
    EXPECT_EQ(probes->GetRealtimeCoefficients(), manager->GetProbeOutput().data());
    Hash128 probeGuid;
    std::memcpy(probeGuid.hashData.bytes, probeSet.guid.data(), 16);
    EXPECT_EQ(manager->FindProbeSetFirstProbe(probeGuid), kFirstProbe);

    // Without the files a second load of the scene could not read anything: it must not try.
    RemoveFiles();
    ReportCapture capture;
    manager->UpdateScene(folder.Path().c_str());
    EXPECT_EQ(capture.Finish(), "");
    EXPECT_EQ(manager->GetActiveSystems().size(), 2u);
    EXPECT_EQ(manager->GetActiveProbeSets().size(), 1u);

    // A new processor share rebuilds the update manager next frame from the loaded data.
    const size_t made = CountGIKitCalls("Enlighten::MultithreadCpuUpdateManager::Create");
    settings->SetRuntimeCPUUsage(50);
    ReportCapture rebuild;
    manager->Update();
    const std::string text = rebuild.Finish();
    EXPECT_EQ(CountGIKitCalls("Enlighten::MultithreadCpuUpdateManager::Create"), made + 1);
    EXPECT_EQ(manager->GetWorkerThreadCount(), 4);
    EXPECT_EQ(manager->GetActiveSystems().size(), 2u);
    EXPECT_EQ(manager->GetActiveProbeSets().size(), 1u);
    EXPECT_EQ(manager->GetUpdateManager()->GetSystemCount(), 2u);
    EXPECT_EQ(text.find("Failed"), std::string::npos) << text;
    EXPECT_NE(text.find("Setting up 4 worker threads for Enlighten."), std::string::npos) << text;
}

TEST_F(EnlightenRuntimeTest, AMissingCoreIsReportedTwiceAndTheOtherSystemIsAdded)
{
    const Hash128 missing = HashOf(systems[1].hash);
    std::filesystem::remove((folder / gidata::GIFileName(systems[1].hash, "rsc.sse")).c_str());
    ReportCapture capture;
    manager->UpdateScene(folder.Path().c_str());
    const std::string text = capture.Finish();
    const size_t load = text.find("Failed loading Enlighten system data for hash: 0x" + Digits(missing));
    const size_t add =
        text.find("Error adding Enlighten system data: " + Digits(missing) + ". RadiosityData is missing.");
    ASSERT_NE(load, std::string::npos) << text;
    ASSERT_NE(add, std::string::npos) << text;
    EXPECT_LT(load, add);
    EXPECT_EQ(manager->GetActiveSystems().size(), 1u);
    EXPECT_NE(manager->FindKitSystem(Guid(0)), nullptr);
    EXPECT_EQ(manager->FindKitSystem(Guid(1)), nullptr);
    EXPECT_EQ(manager->GetActiveProbeSets().size(), 1u);
}

TEST_F(EnlightenRuntimeTest, AProbeSetWritesItsRunOfTheOutputAndOnlyInsideIt)
{
    LoadScene();
    manager->SetSynchronousMode(true);
    manager->Update();
    const dynamic_array<SphericalHarmonicsL2>& output = manager->GetProbeOutput();
    const auto* bytes = reinterpret_cast<const uint8_t*>(output.data());
    const size_t size = output.size() * sizeof(SphericalHarmonicsL2);
    size_t firstWritten = size;
    for (size_t i = 0; i < size && firstWritten == size; ++i)
        if (bytes[i] != 0)
            firstWritten = i;
    EXPECT_EQ(firstWritten, 10800u) << "probe 100 of 27 floats each";
    for (size_t i = (kFirstProbe + 2) * sizeof(SphericalHarmonicsL2); i < size; ++i)
        ASSERT_EQ(bytes[i], 0) << "past the set's two probes: " << i;

    // A set whose run would pass the end of the output is refused.
    probes->GetData().m_Positions.resize_initialized(kFirstProbe + 1, Vector3f(0, 0, 0));
    ReportCapture capture;
    manager->UpdateScene(folder.Path().c_str());
    EXPECT_TRUE(capture.Contains("Error adding Enlighten probe set: Failed to allocate probe set " +
                                 Digits(HashOf(probeSet.hash)) + "."));
    EXPECT_EQ(manager->GetActiveProbeSets().size(), 0u);
    EXPECT_EQ(manager->GetProbeOutput().size(), size_t(kFirstProbe + 1));
}

TEST_F(EnlightenRuntimeTest, SolverSettingsAreSetWhenTheyChangeOnly)
{
    LoadScene();
    const SolverSettingsRecord& record = manager->GetSolverSettings();
    EXPECT_EQ(record.solveMode, 2);
    EXPECT_FLOAT_EQ(record.step, 0.2f);
    EXPECT_FLOAT_EQ(record.bounceScale, 1.0f);
    EXPECT_EQ(CountGIKitCalls(kSetSettings), 1u) << "the rebuild sets the record";
    ClearGIKitCallLog();
    manager->ApplySolverSettings(false);
    manager->ApplySolverSettings(false);
    EXPECT_EQ(CountGIKitCalls(kSetSettings), 0u);
    settings->GetGISettings().m_BounceScale = 0.5f;
    settings->GetGISettings().m_IndirectOutputScale = 2.0f;
    settings->GetGISettings().m_TemporalCoherenceThreshold = 0.25f;
    manager->ApplySolverSettings(false);
    manager->ApplySolverSettings(false);
    EXPECT_EQ(CountGIKitCalls(kSetSettings), 1u);
    EXPECT_FLOAT_EQ(record.bounceScale, 0.5f);
    EXPECT_FLOAT_EQ(record.indirectOutputScale, 2.0f);
    EXPECT_FLOAT_EQ(record.temporalCoherenceThreshold, 0.25f);
    manager->ApplySolverSettings(true);
    EXPECT_EQ(CountGIKitCalls(kSetSettings), 2u);
}

TEST_F(EnlightenRuntimeTest, ABakedEnvironmentClearsTheSkyOnceThenSendsNothing)
{
    LoadScene();
    manager->UpdateEnvironmentInput();
    EXPECT_EQ(CountGIKitCalls(kSendSky), 1u) << "a scene load with real-time GI resends the sky";
    ClearGIKitCallLog();
    settings->GetGISettings().m_EnvironmentLightingMode = 1;
    settings->GetGISettings().m_EnableBakedLightmaps = true;
    for (int frame = 0; frame < 3; ++frame)
        manager->UpdateEnvironmentInput();
    EXPECT_EQ(CountGIKitCalls(kClearSky), 1u);
    EXPECT_EQ(CountGIKitCalls(kSendSky), 0u);
    manager->InvalidateEnvironment();
    manager->UpdateEnvironmentInput();
    EXPECT_EQ(CountGIKitCalls(kClearSky), 2u) << "an invalidated hash always resends";
}

// The null device of batch mode cannot render into textures: a skybox sky clears the kit's environment.
TEST_F(EnlightenRuntimeTest, ASkyboxOnTheNullDeviceClearsTheSky)
{
    LoadScene();
    Material* skybox = Produce<Material>();
    skybox->Reset();
    render->SetSkybox(skybox);
    render->SetAmbientMode(0);
    ReportCapture quiet;
    NullGfxDevice* null = CreateNullGfxDevice();
    ASSERT_NE(null, nullptr);
    SetGfxDevice(null);
    ClearGIKitCallLog();
    manager->UpdateEnvironmentInput();
    EXPECT_EQ(CountGIKitCalls(kClearSky), 1u);
    EXPECT_EQ(CountGIKitCalls(kSendSky), 0u);
    render->SetAmbientMode(3);
    manager->UpdateEnvironmentInput();
    EXPECT_EQ(CountGIKitCalls(kSendSky), 1u) << "a flat sky needs no device";
    SetGfxDevice(&m_Device);
    DeleteWithLabel(null, kMemGfxDevice);
}

TEST_F(EnlightenRuntimeTest, FramesSolveOnlyWithRealtimeLightmaps)
{
    settings->GetGISettings().m_EnableRealtimeLightmaps = false;
    LoadScene();
    EXPECT_EQ(manager->GetActiveSystems().size(), 2u) << "systems are added all the same";
    for (int frame = 0; frame < 3; ++frame)
        manager->Update();
    EXPECT_EQ(manager->GetUpdateCount(), 0u);
    EXPECT_EQ(CountGIKitCalls(kUpdate), 0u);

    settings->GetGISettings().m_EnableRealtimeLightmaps = true;
    manager->SetSynchronousMode(true);
    manager->Update();
    EXPECT_EQ(manager->GetUpdateCount(), 1u) << "one step leaves no system with work";
    EXPECT_FALSE(manager->GetUpdateManager()->IsBusy());
    const std::vector<uint8_t> output = Output(0);
    ASSERT_EQ(output.size(), 16u);
    EXPECT_GT(output[3], 0) << "the floor is lit by the sky at once";

    manager->SetSynchronousMode(false);
    manager->Update();
    manager->GetUpdateManager()->Flush();
    manager->Update();
    EXPECT_EQ(manager->GetUpdateCount(), 3u);
}

TEST_F(EnlightenRuntimeTest, ABusyFrameSkipsEveryStepUnlessSynchronous)
{
    LoadScene();
    // The scene's systems are added on the kit's command thread: until it has, every frame is a busy one.
    manager->GetUpdateManager()->Flush();
    ClearGIKitCallLog();
    HoldGIKitUpdates(true);
    manager->Update(); // posts a step that stays held
    ASSERT_TRUE(manager->GetUpdateManager()->IsBusy());
    EXPECT_EQ(manager->GetUpdateCount(), 1u);
    settings->GetGISettings().m_BounceScale = 0.5f;
    render->SetAmbientSkyColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 1));
    ClearGIKitCallLog();
    for (int frame = 0; frame < 3; ++frame)
        manager->Update();
    EXPECT_EQ(manager->GetUpdateCount(), 1u);
    EXPECT_TRUE(GetGIKitCallLog().empty()) << GetGIKitCallLog().front();
    HoldGIKitUpdates(false);
    manager->GetUpdateManager()->Flush();
    manager->Update();
    EXPECT_EQ(manager->GetUpdateCount(), 2u);
    EXPECT_EQ(CountGIKitCalls(kSetSettings), 1u);
    EXPECT_EQ(CountGIKitCalls(kSendSky), 1u);
}

TEST_F(EnlightenRuntimeTest, AnUpdateManagerThatCannotBeMadeStopsGIWithOneError)
{
    FailGIKitCall("Geo::AnsiAllocator::Allocate", -1);
    ReportCapture capture;
    manager->UpdateScene(folder.Path().c_str());
    manager->Update();
    manager->UpdateScene(folder.Path().c_str());
    const std::string text = capture.Finish();
    const std::string error = "Failed to create the Enlighten update manager";
    ASSERT_NE(text.find(error), std::string::npos) << text;
    EXPECT_EQ(text.find(error), text.rfind(error)) << "once";
    EXPECT_TRUE(manager->IsStopped());
    EXPECT_EQ(manager->GetUpdateManager(), nullptr);
    EXPECT_EQ(manager->GetActiveSystems().size(), 0u);
}

TEST_F(EnlightenRuntimeTest, IndirectScaleIsClampedWithAWarning)
{
    struct Case
    {
        float value, stored;
        const char* warning;
    };
    const Case cases[] = {{7, 5, "Clamping DynamicGI.indirectScale to 0-5 range, was set to 7.000000."},
                          {-1, 0, "Clamping DynamicGI.indirectScale to 0-5 range, was set to -1.000000."},
                          {2.5f, 2.5f, nullptr},
                          {5, 5, nullptr}};
    for (const Case& c : cases) {
        ReportCapture capture;
        SetDynamicGIIndirectScale(c.value);
        const std::string text = capture.Finish();
        EXPECT_FLOAT_EQ(settings->GetGISettings().m_IndirectOutputScale, c.stored) << c.value;
        if (c.warning) {
            EXPECT_NE(text.find(c.warning), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("Clamping"), std::string::npos) << text;
        }
    }
}
TEST_F(EnlightenRuntimeTest, SynchronousFramesMatchThePlainJacobiSteps)
{
    using namespace Enlighten;
    LoadScene();
    settings->GetGISettings().m_BounceScale = 0.8f;
    manager->SetSynchronousMode(true);
    const ColorRGBAf linearSky = GetLinearAmbientSkyColor(*render);
    const float sky[3] = {linearSky.r, linearSky.g, linearSky.b};
    PlainSystem plain[2];
    constexpr int kSteps = 3;
    for (int step = 0; step < kSteps; ++step) {
        manager->Update();
        for (int s = 0; s < 2; ++s)
            PlainStep(*manager->GetDataStore().FindSystemData(HashOf(systems[s].hash)), sky, 0.8f, plain[s]);
    }
    EXPECT_EQ(manager->GetUpdateCount(), uint64_t(kSteps));
    for (int s = 0; s < 2; ++s) {
        const RadiosityData& data = *manager->GetDataStore().FindSystemData(HashOf(systems[s].hash));
        const auto* texels =
            static_cast<const OutputTexelRecord*>(data.m_RadiosityCore->m_Blocks[kCoreOutputTexels].m_Data);
        const std::vector<uint8_t> output = Output(s);
        ASSERT_EQ(output.size(), 2u * 2u * 4u);
        for (size_t t = 0; t < 4; ++t) {
            const float alpha = 5.0f * output[t * 4 + 3] / 255.0f; // the RGBM decode, scale 5 and exponent 1
            ASSERT_GT(alpha, 0) << s << " " << t;
            for (int c = 0; c < 3; ++c) {
                float expected = 0;
                for (int k = 0; k < 4; ++k)
                    if (texels[t].cluster[k] >= 0)
                        expected += texels[t].weight[k] * plain[s].indirect[size_t(texels[t].cluster[k])][c];
                EXPECT_NEAR(alpha * output[t * 4 + c] / 255.0f, expected, alpha / 255.0f + 1e-5f)
                    << "system " << s << " texel " << t << " channel " << c;
            }
        }
    }
    // The probes see system 0's clusters (B / pi) or the sky, as L2 harmonics; the constant term is checked.
    const ProbeSetData& probeData = *manager->GetDataStore().FindProbeSetData(HashOf(probeSet.hash));
    const std::vector<std::array<float, 3>> expected = PlainProbeConstantTerms(probeData, sky, plain[0]);
    ASSERT_EQ(expected.size(), 2u);
    for (size_t probe = 0; probe < expected.size(); ++probe) {
        const SphericalHarmonicsL2& written = manager->GetProbeOutput()[size_t(kFirstProbe) + probe];
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(written.sh[c * 9], expected[probe][c], 1e-4f) << "probe " << probe << " channel " << c;
    }
}
} // namespace enlighten_runtime_tests
