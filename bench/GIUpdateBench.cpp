// Fifty synchronous GI updates of 64 written systems of 256 clusters and a 64-probe set through the run-time
// manager's update manager on two "EnlightenWorker" threads, against the same Jacobi steps written plainly on two
// threads over the same loaded data: sky weighting by the normal, bounce, RGBM texels and the probes' harmonics.
// Both sides' lightmaps and probes are compared after the run.
#include "Platform/GIKit/GIKitRecords.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GI/Enlighten/EnlightenThreadGroup.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/PrecomputedGIFiles.h"
#include "Tools/DataWriter/GIDataWriter.h"
#include "bench/BenchTimings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace {
using namespace Enlighten;
using Rgb = std::array<float, 3>;

constexpr int kSystems = 64, kClusters = 256, kSide = 16, kProbes = 64, kSteps = 50;
constexpr float kPi = 3.14159265358979f;
constexpr float kAxes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

std::string g_Folder;
GIDataStore* g_Store = nullptr;
std::vector<Hash128> g_Hashes;
Hash128 g_ProbeHash;
InputEnvironment g_Sky;

// ---- The plain side ----

struct PlainSystem
{
    const ClusterRecord* clusters;
    const OutputTexelRecord* texels;
    const FormFactorRecord* factors;
    const float* sky;
    int32_t factorCount;
    std::vector<Rgb> albedo, bounce, next, indirect;
    std::vector<uint8_t> staged, lightmap;
};

struct PlainProbes
{
    const ProbeSampleRecord* samples;
    int32_t samplesPerProbe;
    std::vector<float> staged, output;
};

float Dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

std::array<float, 3> Normalized(const float* v)
{
    const float length = std::sqrt(Dot(v, v));
    if (!(length > 0))
        return {0, 0, 0};
    return {v[0] / length, v[1] / length, v[2] / length};
}

Rgb SkyAt(const float* normal)
{
    Rgb sum{0, 0, 0};
    float weights = 0;
    for (int face = 0; face < 6; ++face) {
        const float weight = std::max(0.0f, Dot(normal, kAxes[face]));
        weights += weight;
        for (int c = 0; c < 3; ++c)
            sum[c] += weight * g_Sky.colour[face][c];
    }
    if (weights > 0)
        for (float& value : sum)
            value /= weights;
    return sum;
}

void Rgbm(const Rgb& value, uint8_t* out)
{
    const float largest = std::max({value[0], value[1], value[2]});
    if (!(largest > 0)) {
        std::memset(out, 0, 4);
        return;
    }
    const float alpha8 = std::ceil(std::clamp(largest / 5.0f, 0.0f, 1.0f) * 255);
    const float scale = 5.0f * alpha8 / 255;
    for (int c = 0; c < 3; ++c)
        out[c] = uint8_t(std::lround(std::clamp(value[c] / scale, 0.0f, 1.0f) * 255));
    out[3] = uint8_t(alpha8);
}

void PlainSolve(PlainSystem& s)
{
    for (Rgb& value : s.indirect)
        value = {0, 0, 0};
    for (int32_t f = 0; f < s.factorCount; ++f)
        for (int c = 0; c < 3; ++c)
            s.indirect[size_t(s.factors[f].receiver)][c] +=
                s.factors[f].factor * s.bounce[size_t(s.factors[f].sender)][c];
    for (size_t i = 0; i < s.indirect.size(); ++i) {
        const auto normal = Normalized(s.clusters[i].normal);
        const Rgb sky = SkyAt(normal.data());
        for (int c = 0; c < 3; ++c) {
            s.indirect[i][c] += s.sky[i] * sky[c];
            s.next[i][c] = s.albedo[i][c] * s.indirect[i][c];
        }
    }
    for (size_t t = 0; t < size_t(kSide * kSide); ++t) {
        Rgb value{0, 0, 0};
        for (int k = 0; k < 4; ++k)
            if (s.texels[t].cluster[k] >= 0)
                for (int c = 0; c < 3; ++c)
                    value[c] += s.texels[t].weight[k] * s.indirect[size_t(s.texels[t].cluster[k])][c];
        Rgbm(value, &s.staged[t * 4]);
    }
}

void PlainProbeStep(PlainProbes& p, const PlainSystem& system)
{
    std::fill(p.staged.begin(), p.staged.end(), 0.0f);
    for (int probe = 0; probe < kProbes; ++probe) {
        float* out = &p.staged[size_t(probe) * 27];
        for (int k = 0; k < p.samplesPerProbe; ++k) {
            const ProbeSampleRecord& sample = p.samples[probe * p.samplesPerProbe + k];
            const auto d = Normalized(sample.direction);
            Rgb radiance;
            if (sample.cluster < 0) {
                radiance = SkyAt(d.data());
            } else {
                const Rgb& b = system.next[size_t(sample.cluster)];
                radiance = {b[0] / kPi, b[1] / kPi, b[2] / kPi};
            }
            const float x = d[0], y = d[1], z = d[2];
            const float basis[9] = {0.282095f,
                                    0.488603f * y,
                                    0.488603f * z,
                                    0.488603f * x,
                                    1.092548f * x * y,
                                    1.092548f * y * z,
                                    0.315392f * (3 * z * z - 1),
                                    1.092548f * x * z,
                                    0.546274f * (x * x - y * y)};
            for (int c = 0; c < 3; ++c)
                for (int b = 0; b < 9; ++b)
                    out[c * 9 + b] += sample.weight * radiance[c] * basis[b];
        }
    }
}

struct PlainScene
{
    std::vector<PlainSystem> systems;
    PlainProbes probes;
};

PlainScene MakePlainScene()
{
    PlainScene scene;
    for (const Hash128& hash : g_Hashes) {
        RadiosityData& data = *g_Store->FindSystemData(hash);
        PlainSystem s;
        s.clusters = static_cast<const ClusterRecord*>(data.m_InputWorkspace->m_Blocks[kInputClusters].m_Data);
        s.texels = static_cast<const OutputTexelRecord*>(data.m_RadiosityCore->m_Blocks[kCoreOutputTexels].m_Data);
        s.factors = static_cast<const FormFactorRecord*>(data.m_RadiosityCore->m_Blocks[kCoreFormFactors].m_Data);
        s.sky = static_cast<const float*>(data.m_RadiosityCore->m_Blocks[kCoreSkyVisibility].m_Data);
        s.factorCount = ReadHeader<RadSystemCoreHeader>(*data.m_RadiosityCore).formFactorCount;
        const auto* albedo =
            static_cast<const ClusterAlbedoRecord*>(data.m_AlbedoMaterialData->m_Blocks[kMaterialAlbedo].m_Data);
        for (int i = 0; i < kClusters; ++i)
            s.albedo.push_back({albedo[i].albedo[0], albedo[i].albedo[1], albedo[i].albedo[2]});
        s.bounce.assign(kClusters, {0, 0, 0});
        s.next = s.indirect = s.bounce;
        s.staged.assign(kSide * kSide * 4, 0);
        s.lightmap = s.staged;
        scene.systems.push_back(std::move(s));
    }
    const ProbeSetData& probes = *g_Store->FindProbeSetData(g_ProbeHash);
    scene.probes.samples = static_cast<const ProbeSampleRecord*>(probes.m_ProbeSetCore->m_Blocks[kProbeSamples].m_Data);
    scene.probes.samplesPerProbe = ReadHeader<RadProbeSetCoreHeader>(*probes.m_ProbeSetCore).samplesPerProbe;
    scene.probes.staged.assign(kProbes * 27, 0);
    scene.probes.output = scene.probes.staged;
    return scene;
}

// Each step on two threads, joined per step as the engine's workers are; published on this thread.
void PlainRun(PlainScene& scene)
{
    for (int step = 0; step < kSteps; ++step) {
        std::thread other([&] {
            for (size_t i = 1; i < scene.systems.size(); i += 2)
                PlainSolve(scene.systems[i]);
        });
        for (size_t i = 0; i < scene.systems.size(); i += 2)
            PlainSolve(scene.systems[i]);
        other.join();
        PlainProbeStep(scene.probes, scene.systems[0]);
        for (PlainSystem& s : scene.systems) {
            s.bounce.swap(s.next);
            s.lightmap = s.staged;
        }
        scene.probes.output = scene.probes.staged;
    }
}

// ---- The engine side ----

struct EngineScene
{
    HLRTManager* manager = nullptr;
    std::vector<std::vector<uint8_t>> lightmaps;
    std::vector<float> probes;
};

void MakeEngineScene(EngineScene& scene)
{
    scene.manager = CreateHLRTManager(CreateEnlightenThreadGroup(2));
    scene.lightmaps.assign(kSystems, std::vector<uint8_t>(kSide * kSide * 4, 0));
    scene.probes.assign(kProbes * 27, 0);
    for (size_t s = 0; s < g_Hashes.size(); ++s) {
        RadiosityData& data = *g_Store->FindSystemData(g_Hashes[s]);
        scene.manager->AddSystem(SystemDesc{data.m_RadiosityCore, data.m_InputWorkspace, data.m_Visibility->data,
                                            data.m_Visibility->length, data.m_AlbedoMaterialData,
                                            scene.lightmaps[s].data()});
    }
    const RadSystemCoreHeader first =
        ReadHeader<RadSystemCoreHeader>(*g_Store->FindSystemData(g_Hashes[0])->m_RadiosityCore);
    scene.manager->AddProbeSet(
        ProbeSetDesc{g_Store->FindProbeSetData(g_ProbeHash)->m_ProbeSetCore, first.guid, scene.probes.data()});
    scene.manager->UpdateEnvironment(g_Sky);
}

void EngineRun(EngineScene& scene)
{
    for (int step = 0; step < kSteps; ++step)
        scene.manager->Update(true);
}

// ---- Checks ----

bool SameResults(const std::vector<std::vector<uint8_t>>& lightmaps, const std::vector<float>& probes,
                 const PlainScene& plain)
{
    for (size_t s = 0; s < plain.systems.size(); ++s)
        for (size_t i = 0; i < lightmaps[s].size(); ++i)
            if (std::abs(int(lightmaps[s][i]) - int(plain.systems[s].lightmap[i])) > 1)
                return false;
    bool lit = false;
    for (size_t i = 0; i < probes.size(); ++i) {
        if (std::abs(probes[i] - plain.probes.output[i]) > 1e-4f * (1 + std::abs(probes[i])))
            return false;
        lit = lit || probes[i] != 0;
    }
    return lit && plain.systems[0].lightmap[3] != 0;
}

PlainScene* g_Reference = nullptr;

void BM_Engine(benchmark::State& state)
{
    bool same = false;
    for (auto _ : state) {
        state.PauseTiming();
        EngineScene scene;
        MakeEngineScene(scene);
        state.ResumeTiming();
        EngineRun(scene);
        state.PauseTiming();
        same = SameResults(scene.lightmaps, scene.probes, *g_Reference);
        ReleaseHLRTManager(scene.manager);
        state.ResumeTiming();
    }
    CheckWork(state, same, "the engine's lightmaps and probes equal the plain steps'");
}

void BM_Plain(benchmark::State& state)
{
    bool same = false;
    for (auto _ : state) {
        state.PauseTiming();
        PlainScene scene = MakePlainScene();
        state.ResumeTiming();
        PlainRun(scene);
        state.PauseTiming();
        std::vector<std::vector<uint8_t>> lightmaps;
        for (const PlainSystem& s : scene.systems)
            lightmaps.push_back(s.lightmap);
        same = SameResults(lightmaps, scene.probes.output, *g_Reference);
        state.ResumeTiming();
    }
    CheckWork(state, same, "the plain lightmaps and probes");
}

BENCHMARK(BM_Engine)->Name("GIUpdate/Engine")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Plain)->Name("GIUpdate/Plain")->Unit(benchmark::kMillisecond)->UseRealTime();

bool WriteScene()
{
    char pattern[] = "/tmp/orbel-gi-update-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    g_Folder = pattern;
    std::vector<gidata::File> files;
    gidata::System first;
    for (int s = 0; s < kSystems; ++s) {
        gidata::System system;
        system.hash[0] = uint8_t(s + 1);
        system.guid = {uint32_t(s + 1), 1, 2, 3};
        system.outputWidth = system.outputHeight = kSide;
        for (int i = 0; i < kClusters; ++i) {
            gidata::Cluster cluster;
            const bool floor = i < kClusters / 2;
            const float u = float(i % 16), v = float((i / 16) % 8);
            cluster.position = floor ? std::array<float, 3>{u, 0, v} : std::array<float, 3>{u, 1 + v, -1};
            cluster.normal = floor ? std::array<float, 3>{0, 1, 0} : std::array<float, 3>{0, 0, 1};
            cluster.albedo = {0.6f, 0.5f, 0.4f};
            cluster.outputRect = {i % kSide, i / kSide, 1, 1};
            system.clusters.push_back(cluster);
        }
        for (gidata::File& file : gidata::WriteSystemFiles(system))
            files.push_back(std::move(file));
        std::memcpy(g_Hashes.emplace_back().hashData.bytes, system.hash.data(), 16);
        if (s == 0)
            first = system;
    }
    gidata::ProbeSet probes;
    probes.hash[0] = 0xf0;
    probes.guid = {0xf0, 1, 2, 3};
    for (int p = 0; p < kProbes; ++p)
        probes.positions.push_back({float(p % 8) * 2, 0.5f + float(p / 32), float((p / 8) % 4) * 2});
    for (gidata::File& file : gidata::WriteProbeSetFiles(probes, first))
        files.push_back(std::move(file));
    std::memcpy(g_ProbeHash.hashData.bytes, probes.hash.data(), 16);
    for (const gidata::File& file : files) {
        const std::filesystem::path path = g_Folder + "/" + file.name;
        std::filesystem::create_directories(path.parent_path());
        FILE* out = std::fopen(path.c_str(), "wb");
        const bool written = out && std::fwrite(file.bytes.data(), 1, file.bytes.size(), out) == file.bytes.size();
        if (out)
            std::fclose(out);
        if (!written)
            return false;
    }
    return true;
}

bool LoadScene()
{
    const char* folder = g_Folder.c_str();
    for (const Hash128& hash : g_Hashes)
        if (!g_Store->LoadSystemInputWorkspace(folder, hash) || !g_Store->LoadSystemVisibility(folder, hash) ||
            !g_Store->LoadSystemCore(folder, hash) || !g_Store->LoadSystemMaterialData(folder, hash))
            return false;
    return g_Store->LoadProbeSetData(folder, g_ProbeHash);
}
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
    for (int face = 0; face < 6; ++face)
        for (int c = 0; c < 3; ++c)
            g_Sky.colour[face][c] = 0.2f + 0.1f * float(face) + 0.05f * float(c);
    GIDataStore store;
    g_Store = &store;
    if (!WriteScene() || !LoadScene()) {
        std::fprintf(stderr, "could not write or load the GI scene\n");
        return 1;
    }
    PlainScene reference = MakePlainScene();
    PlainRun(reference);
    g_Reference = &reference;
    EngineScene engine;
    MakeEngineScene(engine);
    EngineRun(engine);
    const bool same = SameResults(engine.lightmaps, engine.probes, reference);
    ReleaseHLRTManager(engine.manager);
    if (!same) {
        std::fprintf(stderr, "the engine's GI steps differ from the plain ones\n");
        return 1;
    }
    const int result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nengine / plain = %.2f (target at most 1.5)\n",
                    reporter.Ratio("GIUpdate/Engine/real_time", "GIUpdate/Plain/real_time"));
    });
    std::filesystem::remove_all(g_Folder);
    return result;
}
