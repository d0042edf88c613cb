// Patch vertices of a terrain renderer: every finest patch (64 x 64 of them) of a 1025 x 1025 heightmap with a
// neighbour terrain on each side, filled by the engine into the 32-byte patch vertex layout, against the same fill
// written plainly over copies of the samples (the same reads, neighbour lookups across the borders, Sobel normals,
// uvs and strides). Checks first that both fill the same bytes; prints the ratio (target at most 1.3) with the load
// average.
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {
constexpr int kResolution = 1025;
constexpr int kPatchSide = 17;
constexpr int kPatchVertices = kPatchSide * kPatchSide;

struct PatchVertex
{
    Vector3f position;
    Vector3f normal;
    Vector2f uv;
};
static_assert(sizeof(PatchVertex) == 32, "the patch vertex layout");

void RegisterTerrain()
{
    RegisterTerrainClassCallbacks();
}

TerrainData* MakeHills(float phase)
{
    auto* data =
        static_cast<TerrainData*>(ProduceObject(TerrainData::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(kResolution);
    std::vector<float> heights(size_t(kResolution) * kResolution);
    for (int y = 0; y < kResolution; ++y)
        for (int x = 0; x < kResolution; ++x)
            heights[size_t(y) * kResolution + size_t(x)] =
                0.5f + 0.25f * std::sin(float(x) * 0.02f + phase) * std::cos(float(y) * 0.015f);
    heightmap.SetHeights(0, 0, kResolution, kResolution, heights.data(), false);
    heightmap.SetSize(Vector3f(1000.0f, 200.0f, 1000.0f));
    return data;
}

// A terrain in the middle with one neighbour on each side, each with hills of its own.
struct Terrains
{
    TerrainData* data[5] = {};
    std::unique_ptr<TerrainRenderer> renderers[5];

    Terrains()
    {
        for (int i = 0; i < 5; ++i) {
            data[i] = MakeHills(float(i));
            renderers[i] = std::make_unique<TerrainRenderer>(data[i], Vector3f(0.0f, 0.0f, 0.0f));
        }
        // 0 the middle; 1 left, 2 top, 3 right, 4 bottom.
        renderers[0]->SetNeighbors(renderers[1].get(), renderers[2].get(), renderers[3].get(), renderers[4].get());
    }
    ~Terrains()
    {
        for (auto& renderer : renderers)
            renderer.reset();
    }
    const TerrainRenderer& Middle() const { return *renderers[0]; }
    const Heightmap& MiddleHeightmap() const { return data[0]->GetHeightmap(); }
};

// The same fill over plain copies of the samples.
struct PlainSamples
{
    std::vector<int16_t> samples;
    int width = 0, height = 0;
    Vector3f scale;
};

PlainSamples CopyOf(const Heightmap& heightmap)
{
    PlainSamples plain;
    plain.samples.assign(heightmap.GetRawHeights().begin(), heightmap.GetRawHeights().end());
    plain.width = heightmap.GetWidth();
    plain.height = heightmap.GetHeight();
    plain.scale = heightmap.GetScale();
    return plain;
}

struct PlainTerrain
{
    PlainSamples middle, left, top, right, bottom;

    explicit PlainTerrain(const Terrains& terrains)
        : middle(CopyOf(terrains.data[0]->GetHeightmap())), left(CopyOf(terrains.data[1]->GetHeightmap())),
          top(CopyOf(terrains.data[2]->GetHeightmap())), right(CopyOf(terrains.data[3]->GetHeightmap())),
          bottom(CopyOf(terrains.data[4]->GetHeightmap()))
    {
    }

    // A sample past a border reads the neighbour there (only the middle terrain has neighbours).
    float Height(int x, int y) const
    {
        const PlainSamples* at = &middle;
        if (x < 0) {
            at = &left;
            x += left.width - 1;
        } else if (x >= middle.width) {
            x -= middle.width - 1;
            at = &right;
        }
        if (at == &middle) {
            if (y < 0) {
                at = &bottom;
                y += bottom.height - 1;
            } else if (y >= middle.height) {
                y -= middle.height - 1;
                at = &top;
            }
        }
        x = std::clamp(x, 0, at->width - 1);
        y = std::clamp(y, 0, at->height - 1);
        return float(at->samples[size_t(x) * size_t(at->height) + size_t(y)]) * at->scale.y / 32766.0f;
    }

    Vector3f Normal(int x, int y) const
    {
        const auto h = [this](int sx, int sy) { return Height(sx, sy); };
        const float dx = (-h(x - 1, y - 1) - 2.0f * h(x - 1, y) - h(x - 1, y + 1) + h(x + 1, y - 1) +
                          2.0f * h(x + 1, y) + h(x + 1, y + 1)) /
                         middle.scale.x;
        const float dz = (-h(x - 1, y - 1) - 2.0f * h(x, y - 1) - h(x + 1, y - 1) + h(x - 1, y + 1) +
                          2.0f * h(x, y + 1) + h(x + 1, y + 1)) /
                         middle.scale.z;
        const Vector3f n(-dx, 8.0f, -dz);
        return n / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    }

    void Fill(PatchVertex* out, int patchX, int patchY) const
    {
        for (int i = 0; i < kPatchSide; ++i)
            for (int j = 0; j < kPatchSide; ++j) {
                const int x = 16 * patchX + i, y = 16 * patchY + j;
                PatchVertex& vertex = out[i * kPatchSide + j];
                const int cx = std::clamp(x, 0, middle.width - 1), cy = std::clamp(y, 0, middle.height - 1);
                vertex.position = Vector3f(float(x) * middle.scale.x,
                                           float(middle.samples[size_t(cx) * size_t(middle.height) + size_t(cy)]) *
                                               middle.scale.y / 32766.0f,
                                           float(y) * middle.scale.z);
                vertex.normal = Normal(x, y);
                vertex.uv = Vector2f(float(x) / float(middle.width - 1), float(y) / float(middle.height - 1));
            }
    }
};

constexpr int kPatchesPerSide = (kResolution - 1) / 16;

void EngineFill(const Terrains& terrains, PatchVertex* out, int x, int y)
{
    terrains.MiddleHeightmap().FillPatchVertices(&out[0].position, sizeof(PatchVertex), &out[0].normal,
                                                 sizeof(PatchVertex), &out[0].uv, sizeof(PatchVertex), x, y, 0,
                                                 &terrains.Middle());
}

// The last patch a pass fills, as the other side fills it (untimed): both sides give the same bytes.
void CheckLastPatch(benchmark::State& state, const Terrains& terrains, const std::vector<PatchVertex>& vertices,
                    bool engineSide)
{
    std::vector<PatchVertex> other(kPatchVertices);
    const int last = kPatchesPerSide - 1;
    if (engineSide)
        PlainTerrain(terrains).Fill(other.data(), last, last);
    else
        EngineFill(terrains, other.data(), last, last);
    CheckWork(state, std::memcmp(vertices.data(), other.data(), other.size() * sizeof(PatchVertex)) == 0,
              "the last patch's vertices are written");
}

void BM_EngineFill(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterTerrain);
    Terrains terrains;
    std::vector<PatchVertex> vertices(kPatchVertices);
    for (auto _ : state)
        for (int y = 0; y < kPatchesPerSide; ++y)
            for (int x = 0; x < kPatchesPerSide; ++x) {
                EngineFill(terrains, vertices.data(), x, y);
                benchmark::DoNotOptimize(vertices.data());
            }
    CheckLastPatch(state, terrains, vertices, true);
}
BENCHMARK(BM_EngineFill)->Name("PatchFill/Engine")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainFill(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterTerrain);
    Terrains terrains;
    const PlainTerrain plain(terrains);
    std::vector<PatchVertex> vertices(kPatchVertices);
    for (auto _ : state)
        for (int y = 0; y < kPatchesPerSide; ++y)
            for (int x = 0; x < kPatchesPerSide; ++x) {
                plain.Fill(vertices.data(), x, y);
                benchmark::DoNotOptimize(vertices.data());
            }
    CheckLastPatch(state, terrains, vertices, false);
}
BENCHMARK(BM_PlainFill)->Name("PatchFill/Plain")->Unit(benchmark::kMillisecond)->UseRealTime();

// Both fill the same bytes for every patch.
bool SidesAgree()
{
    ObjectModelBenchScope scope(&RegisterTerrain);
    Terrains terrains;
    const PlainTerrain plain(terrains);
    std::vector<PatchVertex> engine(kPatchVertices), written(kPatchVertices);
    for (int y = 0; y < kPatchesPerSide; ++y)
        for (int x = 0; x < kPatchesPerSide; ++x) {
            EngineFill(terrains, engine.data(), x, y);
            plain.Fill(written.data(), x, y);
            if (std::memcmp(engine.data(), written.data(), engine.size() * sizeof(PatchVertex)) != 0) {
                std::fprintf(stderr, "patch %d, %d differs\n", x, y);
                return false;
            }
        }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    if (!SidesAgree()) {
        std::fprintf(stderr, "the engine's patch vertices differ from the plain ones\n");
        return 1;
    }
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf(
            "\npatch vertices of every finest patch with neighbours: engine / plain = %.2f (target at most 1.3)\n",
            reporter.Ratio("PatchFill/Engine/real_time", "PatchFill/Plain/real_time"));
    });
}
