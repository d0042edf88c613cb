#include "Platform/GIKit/GIKitRecords.h"
#include "Platform/GIKit/GIKitStandIn.h"
#include "Platform/GIKit/GIKitUpdateManager.h"
#include "Platform/GIKit/Tests/Support/KitObjects.h"
#include "Tools/DataWriter/GIDataWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>

// The solver's step against values worked out by hand: two clusters facing up, cluster 1 lighting cluster 0.
namespace gikit_solve_tests {
using namespace Enlighten;
using kit_objects::MakeObject;

constexpr float kPi = 3.14159265358979f;

// Runs each task on a thread of its own and records whether any task saw an output already written.
class WorkerThreads : public IThreadGroup
{
public:
    explicit WorkerThreads(const uint8_t* watched) : m_Watched(watched) {}
    void Execute(void (*task)(void*, int32_t), void* context, int32_t count) override
    {
        std::vector<std::thread> threads;
        for (int32_t i = 0; i < count; ++i)
            threads.emplace_back([=, this] {
                if (m_Watched[3] != 0xEE)
                    outputWrittenDuringTask = true;
                if (std::this_thread::get_id() != caller)
                    ++tasksOffCaller;
                task(context, i);
            });
        for (std::thread& thread : threads)
            thread.join();
    }
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> tasksOffCaller{0};
    std::atomic<bool> outputWrittenDuringTask{false};

private:
    const uint8_t* m_Watched;
};

class GIKitSolveTest : public testing::Test
{
protected:
    GIKitSolveTest()
    {
        coreHeader = {{9, 8, 7, 6}, 1, 1, 2, 1, 2, 1, {0, 0}};
        const InputWorkspaceHeader workspaceHeader{2, 2, 1, 0};
        const std::vector<ClusterRecord> clusters{{{0, 0, 0}, {0, 1, 0}, 1}, {{1, 0, 0}, {0, 1, 0}, 1}};
        const std::vector<AlbedoTexelRun> runs{{0, 1}, {1, 1}};
        workspace = MakeObject<InputWorkspace>(workspaceHeader, {gidata::Bytes(clusters), gidata::Bytes(runs), ""});
        MakeCore();
        const std::vector<ClusterAlbedoRecord> albedo{{{0.5f, 0.5f, 0.5f, 1}}, {{0.5f, 0.5f, 0.5f, 1}}};
        material = MakeObject<ClusterAlbedoWorkspaceMaterialData>(AlbedoMaterialHeader{2, {0, 0, 0}},
                                                                  {std::string(32, 'h'), gidata::Bytes(albedo)});
        RadProbeSetCoreHeader probeHeader{};
        probeHeader.guid = {5, 5, 5, 5};
        probeHeader.probeCount = 1;
        probeHeader.samplesPerProbe = 2;
        probeHeader.clusterCount = 2;
        const std::vector<ProbeSampleRecord> samples{{{0, -1, 0}, 2, 1}, {{0, 1, 0}, 1, -1}};
        probes = MakeObject<RadProbeSetCore>(probeHeader, {gidata::Bytes(samples)});
        environment.colour[2][0] = environment.colour[2][1] = environment.colour[2][2] = 0.2f; // +Y only
        lightmap.assign(4, 0xEE);
    }
    ~GIKitSolveTest() override
    {
        DeletePrecomputedObject(workspace);
        DeletePrecomputedObject(core);
        DeletePrecomputedObject(material);
        DeletePrecomputedObject(probes);
        ResetGIKitStandIn();
    }
    void MakeCore(int32_t sender = 1)
    {
        DeletePrecomputedObject(core);
        const std::vector<OutputTexelRecord> texels{{{0, -1, -1, -1}, {1, 0, 0, 0}}};
        const std::vector<FormFactorRecord> factors{{0, sender, 0.25f}};
        const std::vector<float> sky{0.5f, 1};
        core =
            MakeObject<RadSystemCore>(coreHeader, {gidata::Bytes(texels), gidata::Bytes(factors), gidata::Bytes(sky)});
    }
    SystemDesc System()
    {
        return SystemDesc{core, workspace, visibility, sizeof(visibility), material, lightmap.data()};
    }
    float Bounce(MultithreadCpuUpdateManager& manager, int32_t cluster)
    {
        float rgb[3] = {-1, -1, -1};
        EXPECT_TRUE(manager.GetClusterBounce(coreHeader.guid, cluster, rgb));
        return rgb[0];
    }
    float DecodedLightmap() const { return 5.0f * lightmap[3] / 255 * lightmap[0] / 255; }

    RadSystemCoreHeader coreHeader;
    InputWorkspace* workspace = nullptr;
    RadSystemCore* core = nullptr;
    ClusterAlbedoWorkspaceMaterialData* material = nullptr;
    RadProbeSetCore* probes = nullptr;
    const float visibility[2] = {1, 0.5f};
    InputEnvironment environment;
    std::vector<uint8_t> lightmap;
    float probeOutput[27] = {};
};

TEST_F(GIKitSolveTest, EachUpdateIsOneJacobiStepPublishedByTheCaller)
{
    WorkerThreads threads(lightmap.data());
    MultithreadCpuUpdateManager manager(&threads);
    ASSERT_TRUE(manager.AddSystem(System()));
    ASSERT_TRUE(manager.AddProbeSet(ProbeSetDesc{probes, coreHeader.guid, probeOutput}));
    InputLight sun;
    sun.colour[0] = sun.colour[1] = sun.colour[2] = 1;
    sun.direction[0] = 0, sun.direction[1] = -1, sun.direction[2] = 0;
    manager.SetLights({sun});
    manager.UpdateEnvironment(environment);
    SolverSettings settings;
    settings.indirectScale = 2;
    manager.SetSolverSettings(settings);

    // Step 1 (the output is watched while the tasks run): B0 = 0.5 (1 + 0.5 * 0.2) = 0.55, B1 = 0.5 (0.5 + 0.2) = 0.35.
    manager.Update();
    EXPECT_NEAR(Bounce(manager, 0), 0.55f, 1e-5f);
    EXPECT_NEAR(Bounce(manager, 1), 0.35f, 1e-5f);
    EXPECT_NEAR(DecodedLightmap(), 2 * 0.1f, 0.01f);
    // Step 2: I0 = 0.25 * 0.35 + 0.1, the bounce of the last step only.
    std::fill(lightmap.begin(), lightmap.end(), 0xEE); // tasks of the step must not see it written
    manager.Update();
    EXPECT_NEAR(Bounce(manager, 0), 0.5f * (1 + 0.1875f), 1e-5f);
    EXPECT_NEAR(Bounce(manager, 1), 0.35f, 1e-5f);
    EXPECT_NEAR(DecodedLightmap(), 2 * 0.1875f, 0.01f);
    // The probe sees cluster 1 below (weight 2, B / pi) and the sky above (weight 1).
    const float below = 2 * 0.35f / kPi, above = 0.2f;
    EXPECT_NEAR(probeOutput[0], 0.282095f * (below + above), 1e-5f);
    EXPECT_NEAR(probeOutput[1], 0.488603f * (above - below), 1e-5f);
    EXPECT_NEAR(probeOutput[9], probeOutput[0], 1e-6f) << "green as red";
    EXPECT_NEAR(probeOutput[2], 0, 1e-6f);

    EXPECT_EQ(threads.tasksOffCaller, 4);
    EXPECT_FALSE(threads.outputWrittenDuringTask);
    EXPECT_EQ(CountGIKitCalls("Enlighten::MultithreadCpuUpdateManager::Update 1 1"), 2u);
}

// A system whose irradiance texture is a window of the test's memory, at a pitch and in a format of the test's.
class WindowSystem : public CpuSystem
{
public:
    struct Window
    {
        uint8_t* memory = nullptr;
        int32_t pitch = 0, format = kOutputFormatRgbm8;
    };
    WindowSystem(const Geo::GeoGuid& guid, int32_t width, int32_t height, Window* window, int* updates)
        : CpuSystem(guid, width, height, nullptr), m_Window(window), m_Updates(updates)
    {
    }
    ~WindowSystem() override
    {
        if (m_Texture)
            m_Texture->Release();
    }
    IGpuTexture* CreateOutputTexture(IGpuTextureAllocator*, int32_t index, int32_t) override
    {
        if (index == kIrradianceOutput && !m_Texture)
            m_Texture = new MemoryOutputTexture(m_Window->memory, m_Window->pitch, m_Window->format);
        return index == kIrradianceOutput ? m_Texture : nullptr;
    }
    void OnOutputsUpdated() override
    {
        *m_Updates += IsOutputUpdated(kIrradianceOutput) ? 1 : 100;
        CpuSystem::OnOutputsUpdated();
    }

private:
    Window* m_Window;
    int* m_Updates;
    IGpuTexture* m_Texture = nullptr;
};

class WindowManager : public MultithreadCpuUpdateManager
{
public:
    WindowManager(WindowSystem::Window* window, int* updates)
        : MultithreadCpuUpdateManager(nullptr), m_Window(window), m_Updates(updates)
    {
    }
    bool refuse = false;

protected:
    CpuSystem* CreateSystem(const SystemDesc&, const Geo::GeoGuid& guid, int32_t width, int32_t height) override
    {
        return refuse ? nullptr : new WindowSystem(guid, width, height, m_Window, m_Updates);
    }

private:
    WindowSystem::Window* m_Window;
    int* m_Updates;
};

TEST_F(GIKitSolveTest, OutputRowsGoToTheSystemsTextureAtItsPitchAndOnlyWhenItHasMemory)
{
    // A 1 x 2 output: both texels see cluster 0.
    coreHeader.outputHeight = 2;
    DeletePrecomputedObject(core);
    const std::vector<OutputTexelRecord> texels(2, OutputTexelRecord{{0, -1, -1, -1}, {1, 0, 0, 0}});
    const std::vector<FormFactorRecord> factors{{0, 1, 0.25f}};
    const std::vector<float> sky{0.5f, 1};
    core = MakeObject<RadSystemCore>(coreHeader, {gidata::Bytes(texels), gidata::Bytes(factors), gidata::Bytes(sky)});
    struct Case
    {
        const char* name;
        int32_t pitch, format;
        bool memory;
        std::vector<size_t> written; // first byte of each row written
    };
    const Case cases[] = {{"a wide pitch", 12, kOutputFormatRgbm8, true, {0, 12}},
                          {"a tight pitch", 4, kOutputFormatRgbm8, true, {0, 4}},
                          {"a pitch below a row", 3, kOutputFormatRgbm8, true, {}},
                          {"another format", 12, kOutputFormatRgbm8 + 1, true, {}},
                          {"no memory", 12, kOutputFormatRgbm8, false, {}}};
    for (const Case& c : cases) {
        std::vector<uint8_t> memory(24, 0xEE);
        WindowSystem::Window window;
        window.memory = c.memory ? memory.data() : nullptr;
        window.pitch = c.pitch;
        window.format = c.format;
        int updates = 0;
        WindowManager manager(&window, &updates);
        ASSERT_TRUE(manager.AddSystem(System())) << c.name;
        ASSERT_NE(manager.GetCpuSystem(coreHeader.guid), nullptr);
        manager.UpdateEnvironment(environment);
        manager.Update();
        EXPECT_EQ(updates, c.written.empty() ? 0 : 1) << c.name << ": the lightmap slot is flagged once written";
        EXPECT_FALSE(manager.GetCpuSystem(coreHeader.guid)->IsOutputUpdated(kIrradianceOutput));
        std::vector<uint8_t> expected(24, 0xEE);
        for (size_t row : c.written)
            for (size_t b = 0; b < 4; ++b)
                expected[row + b] = memory[c.written[0] + b];
        EXPECT_EQ(memory, expected) << c.name;
        if (!c.written.empty()) {
            EXPECT_NE(memory[3], 0xEE) << c.name;
        }
    }

    WindowSystem::Window window;
    int updates = 0;
    WindowManager refusing(&window, &updates);
    refusing.refuse = true;
    EXPECT_FALSE(refusing.AddSystem(System())) << "no system made";
    MultithreadCpuUpdateManager plain(nullptr);
    FailGIKitCall("Geo::AnsiAllocator::Allocate");
    EXPECT_FALSE(plain.AddSystem(System())) << "the kit's allocator refused the system";
    EXPECT_TRUE(plain.AddSystem(System()));
}

TEST_F(GIKitSolveTest, InputLightingCopiesHoldTheLightArrivingAtEachCluster)
{
    MultithreadCpuUpdateManager manager(nullptr);
    ASSERT_TRUE(manager.AddSystem(System()));
    InputLight sun;
    sun.colour[0] = sun.colour[1] = sun.colour[2] = 1;
    sun.direction[1] = -1, sun.direction[2] = 0;
    manager.SetLights({sun});
    manager.UpdateEnvironment(environment);
    manager.Update();
    std::vector<uint8_t> memory(CalcInputLightingBufferSize(workspace));
    InputLightingBuffer* lighting = CreateInputLightingBuffer(workspace, memory.data());
    ASSERT_NE(lighting, nullptr);
    manager.QueueCopyInputLighting(Geo::GeoGuid{1, 2, 3, 4}, lighting);
    EXPECT_EQ(GetClusterColours(lighting)[0], 0.0f) << "an unknown system copies nothing";
    manager.QueueCopyInputLighting(coreHeader.guid, lighting);
    manager.Flush();
    // Direct (1 and 0.5 by visibility) plus the sky through the sky visibility (0.5 and 1 of 0.2).
    EXPECT_NEAR(GetClusterColours(lighting)[0], 1.1f, 1e-5f);
    EXPECT_NEAR(GetClusterColours(lighting)[3], 0.7f, 1e-5f);
    lighting->m_ClusterCount = 1;
    std::memset(GetClusterColours(lighting), 0, 24);
    manager.QueueCopyInputLighting(coreHeader.guid, lighting);
    EXPECT_EQ(GetClusterColours(lighting)[0], 0.0f) << "a buffer of another count is left alone";
}

TEST_F(GIKitSolveTest, PointAndSpotLightsFallOffWithTheTableAndTheCone)
{
    InputLight point;
    point.type = kPointLight;
    point.colour[0] = 4;
    point.position[1] = 2;
    point.range = 4;
    for (int i = 0; i < kLightFalloffTableSize; ++i)
        point.falloff[i] = 1 - float(i) / float(kLightFalloffTableSize - 1);
    InputLight spot = point;
    spot.type = kSpotLight;
    spot.direction[0] = 0, spot.direction[1] = -1, spot.direction[2] = 0;
    spot.cosOuterAngle = 0.95f; // cluster 1 is at cos 0.894 from the axis
    spot.cosInnerAngle = 0.99f;
    const float atCluster0 = 4 * (1 - 0.25f);                             // (2 / 4)^2 along the falloff
    const float atCluster1 = 4 * (2 / std::sqrt(5.0f)) * (1 - 5.0f / 16); // Lambert, (sqrt 5 / 4)^2
    struct Case
    {
        const char* name;
        InputLight light;
        float direct0, direct1;
    };
    const std::vector<Case> cases = {{"point", point, atCluster0, atCluster1}, {"spot", spot, atCluster0, 0}};
    for (const Case& c : cases) {
        MultithreadCpuUpdateManager manager(nullptr);
        ASSERT_TRUE(manager.AddSystem(System()));
        manager.SetLights({c.light});
        manager.Update();
        // No sky, no bounce yet: B = albedo * direct * visibility.
        EXPECT_NEAR(Bounce(manager, 0), 0.5f * c.direct0, 1e-4f) << c.name;
        EXPECT_NEAR(Bounce(manager, 1), 0.5f * 0.5f * c.direct1, 1e-4f) << c.name;
    }
}

TEST_F(GIKitSolveTest, QueuedLightRecordsLightLikeTheSetLightsAndLeaveByGuid)
{
    // The default table is 1 - (d / r)^2, the set point light's falloff above.
    const LightFalloffTable table = MakeDefaultLightFalloffTable();
    LightCommand command;
    command.guid = Geo::GeoGuid{7, 0, 0, 0};
    command.copy.code = kPointLightCode;
    command.copy.colour[0] = 4;
    command.copy.position[1] = 2;
    command.copy.position[3] = 1;
    command.copy.range = 4;
    command.copy.falloff = &table;
    LightCommand spot = command;
    spot.guid = Geo::GeoGuid{8, 0, 0, 0};
    spot.copy.code = kSpotLightCode;
    spot.copy.direction[1] = -1;
    spot.copy.outerAngle = 2 * std::acos(0.95f);
    spot.copy.innerAngle = 2 * std::acos(0.99f);
    const float atCluster0 = 4 * (1 - 0.25f);
    const float atCluster1 = 4 * (2 / std::sqrt(5.0f)) * (1 - 5.0f / 16);
    WorkerThreads threads(lightmap.data());
    MultithreadCpuUpdateManager manager(&threads);
    ASSERT_TRUE(manager.AddSystem(System()));
    manager.QueueLightCommand(command);
    manager.QueueLightCommand(spot);
    manager.Update();
    // The spot's cone leaves cluster 1 dark; it adds its light at cluster 0.
    EXPECT_NEAR(Bounce(manager, 0), 0.5f * 2 * atCluster0, 1e-3f);
    EXPECT_NEAR(Bounce(manager, 1), 0.5f * 0.5f * atCluster1, 1e-3f);
    EXPECT_EQ(manager.GetQueuedLights().size(), 2u);

    command.copy.colour[0] = 8; // the same GUID replaces the light
    manager.QueueLightCommand(command);
    manager.RemoveLight(spot.guid);
    manager.Update();
    // Cluster 0 also gets a quarter of cluster 1's last bounce.
    EXPECT_NEAR(Bounce(manager, 0), 0.5f * (8 * 0.75f + 0.25f * 0.25f * atCluster1), 1e-3f);
    const auto lights = manager.GetQueuedLights();
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights[0].second.colour[0], 8);
    manager.RemoveLight(command.guid);
    manager.Update();
    EXPECT_EQ(Bounce(manager, 1), 0.0f) << "no light, no sky, and nothing reaches cluster 1";
}

// Found by the fuzz target: a probe set of no probes copied its empty result from a null pointer (the address
// flavour's undefined-behaviour checker fails it).
TEST_F(GIKitSolveTest, AProbeSetOfNoProbesUpdatesWithoutWriting)
{
    RadProbeSetCoreHeader header{};
    header.clusterCount = 2;
    RadProbeSetCore* empty = MakeObject<RadProbeSetCore>(header, {""});
    MultithreadCpuUpdateManager manager(nullptr);
    ASSERT_TRUE(manager.AddSystem(System()));
    ASSERT_TRUE(manager.AddProbeSet(ProbeSetDesc{empty, coreHeader.guid, probeOutput}));
    probeOutput[0] = 7;
    manager.Update();
    EXPECT_EQ(probeOutput[0], 7);
    DeletePrecomputedObject(empty);
}

TEST_F(GIKitSolveTest, AddsAreRefusedForBadObjectsAndWhenTheKitRefuses)
{
    MultithreadCpuUpdateManager manager(nullptr);
    FailGIKitCall("Enlighten::MultithreadCpuUpdateManager::AddSystem");
    EXPECT_FALSE(manager.AddSystem(System())) << "injected";
    EXPECT_FALSE(manager.AddProbeSet(ProbeSetDesc{probes, coreHeader.guid, probeOutput})) << "system unknown";
    SystemDesc noVisibility = System();
    noVisibility.visibilityLength = 4;
    EXPECT_FALSE(manager.AddSystem(noVisibility)) << "one share per cluster";
    MakeCore(2); // a form factor naming a cluster past the count
    EXPECT_FALSE(manager.AddSystem(System()));
    MakeCore();
    ASSERT_TRUE(manager.AddSystem(System()));
    EXPECT_FALSE(manager.AddSystem(System())) << "GUID already added";
    EXPECT_EQ(manager.GetSystemCount(), 1u);
    EXPECT_TRUE(manager.RemoveSystem(coreHeader.guid));
    EXPECT_EQ(manager.GetSystemCount(), 0u);
}
} // namespace gikit_solve_tests

namespace gikit_queue_tests {
using namespace Enlighten;
using gikit_solve_tests::GIKitSolveTest;

// Holds every Execute until opened, and records the name of the thread that called it.
class GatedThreads : public IThreadGroup
{
public:
    void Start() override { ++starts; }
    void Stop() override { ++stops; }
    void Execute(void (*task)(void*, int32_t), void* context, int32_t count) override
    {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        {
            std::unique_lock<std::mutex> lock(mutex);
            callerName = name;
            opened.wait(lock, [&] { return open; });
        }
        for (int32_t i = 0; i < count; ++i)
            task(context, i);
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        opened.notify_all();
    }
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::string callerName;
    int starts = 0, stops = 0;
};

using GIKitQueueTest = GIKitSolveTest;

TEST_F(GIKitQueueTest, AStepRunsOnTheManagersThreadAndIsPublishedByTheNextUpdate)
{
    GatedThreads threads;
    {
        MultithreadCpuUpdateManager manager(&threads);
        EXPECT_EQ(threads.starts, 1);
        ASSERT_TRUE(manager.AddSystem(System()));
        manager.UpdateEnvironment(environment);
        manager.Update(false);
        EXPECT_TRUE(manager.IsBusy()) << "the step waits at the gate";
        manager.UpdateEnvironment(InputEnvironment{}); // taken by the next step only
        threads.Open();
        manager.Flush();
        EXPECT_FALSE(manager.IsBusy());
        EXPECT_EQ(lightmap[3], 0xEE) << "solved, not yet published";
        EXPECT_EQ(threads.callerName, "GIKitUpdate");
        // Step 1 under the sky of its post: B1 = 0.5 * 0.2, nothing yet gathered at the texel's cluster.
        manager.Update(false);
        EXPECT_NEAR(Bounce(manager, 1), 0.1f, 1e-5f);
        EXPECT_NE(lightmap[3], 0xEE);
        manager.Flush();
        EXPECT_NEAR(Bounce(manager, 1), 0.1f, 1e-5f) << "step 2 waits for the next update";
        manager.Update(true);
        EXPECT_NEAR(Bounce(manager, 1), 0, 1e-6f) << "step 3, without sky, published at once";
    }
    EXPECT_EQ(threads.stops, 1);
}

TEST_F(GIKitQueueTest, PendingSolvesCountDownAndQueuedCallsFindTheirObject)
{
    for (const bool threaded : {false, true}) {
        GatedThreads threads;
        threads.Open();
        MultithreadCpuUpdateManager manager(threaded ? &threads : nullptr);
        ASSERT_TRUE(manager.AddSystem(System()));
        ASSERT_TRUE(manager.AddProbeSet(ProbeSetDesc{probes, Geo::GeoGuid{}, probeOutput})) << "matched by clusters";
        EXPECT_FALSE(manager.SetSystemPendingSolves(Geo::GeoGuid{1, 2, 3, 4}, 1));
        ASSERT_TRUE(manager.SetSystemPendingSolves(coreHeader.guid, 2));
        manager.Update();
        EXPECT_TRUE(manager.HasPendingSolves());
        manager.Update();
        EXPECT_FALSE(manager.HasPendingSolves());

        const Geo::GeoGuid sky{0, 0, 8, 0}, probeGuid{5, 5, 5, 5}, unknown{7, 7, 7, 7};
        manager.QueueSetEnvironment(coreHeader.guid, sky);
        manager.QueueSetEnvironment(probeGuid, sky);
        manager.QueueSetEnvironment(unknown, sky);
        EXPECT_TRUE(manager.GetEnvironmentOf(coreHeader.guid) == sky) << threaded;
        EXPECT_TRUE(manager.GetEnvironmentOf(probeGuid) == sky);
        EXPECT_TRUE(manager.GetEnvironmentOf(unknown) == Geo::GeoGuid{});
    }
}
} // namespace gikit_queue_tests
