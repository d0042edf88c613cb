// Terrain heightmaps of 1025 x 1025 samples. Interpolated heights at 1,000,000 random points against the same
// diagonal-split interpolation written plainly over the same samples (same clamps and scale); and reading a stored
// terrain data asset of that size (with its consistency check) from a file made by the data writer's file writer,
// as the asset file manager reads files, against a read of the object's bytes from the same file. Prints both ratios
// (targets at most 1.2 and 1.5) with the load average.
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/SerializedFile/AssetFile.h"
#include "Runtime/SerializedFile/AssetFileManager.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tools/DataWriter/SerializedFileWriter.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int kResolution = 1025;
constexpr int kPointCount = 1000000;

void RegisterTerrain()
{
    RegisterTerrainClassCallbacks();
}

// Rolling hills over the whole heightmap.
TerrainData* MakeHills()
{
    auto* data =
        static_cast<TerrainData*>(ProduceObject(TerrainData::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(kResolution);
    std::vector<float> heights(size_t(kResolution) * kResolution);
    for (int y = 0; y < kResolution; ++y)
        for (int x = 0; x < kResolution; ++x)
            heights[size_t(y) * kResolution + size_t(x)] =
                0.5f + 0.25f * std::sin(float(x) * 0.02f) * std::cos(float(y) * 0.015f);
    heightmap.SetHeights(0, 0, kResolution, kResolution, heights.data(), false);
    heightmap.SetSize(Vector3f(1000.0f, 200.0f, 1000.0f));
    return data;
}

std::vector<std::pair<float, float>> RandomPoints()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(0.0f, 1.0f);
    std::vector<std::pair<float, float>> points(kPointCount);
    for (auto& point : points)
        point = {coordinate(random), coordinate(random)};
    return points;
}

// The same interpolation as the engine's, over a plain copy of the samples.
struct PlainHeights
{
    std::vector<int16_t> samples;
    int width = 0;
    int height = 0;
    float scaleY = 0;

    float Sample(int x, int y) const
    {
        return float(samples[size_t(x) * size_t(height) + size_t(y)]) * scaleY / 32766.0f;
    }
    float Interpolated(float u, float v) const
    {
        const float fx = u * float(width - 1);
        const float fy = v * float(height - 1);
        const int ix = int(fx);
        const int iy = int(fy);
        const float tx = fx - float(ix);
        const float ty = fy - float(iy);
        const int x0 = std::clamp(ix, 0, width - 1), x1 = std::clamp(ix + 1, 0, width - 1);
        const int y0 = std::clamp(iy, 0, height - 1), y1 = std::clamp(iy + 1, 0, height - 1);
        const float h00 = Sample(x0, y0), h10 = Sample(x1, y0), h01 = Sample(x0, y1), h11 = Sample(x1, y1);
        if (tx > ty)
            return h00 + (h10 - h00) * tx + (h11 - h10) * ty;
        return h00 + (h01 - h00) * ty + (h11 - h01) * tx;
    }
};

PlainHeights CopyOf(const Heightmap& heightmap)
{
    PlainHeights plain;
    plain.samples.assign(heightmap.GetRawHeights().begin(), heightmap.GetRawHeights().end());
    plain.width = heightmap.GetWidth();
    plain.height = heightmap.GetHeight();
    plain.scaleY = heightmap.GetScale().y;
    return plain;
}

// The heights at the points summed by the plain interpolation, untimed: what every pass of both sides sums to (the
// two give the same heights).
void CheckSum(benchmark::State& state, const PlainHeights& plain, float sum)
{
    float expected = 0;
    for (const auto& [u, v] : RandomPoints())
        expected += plain.Interpolated(u, v);
    CheckWork(state, expected != 0.0f, "the hills have height") &&
        CheckEqual(state, sum, expected, "the last pass's sum of the heights");
}

void BM_EngineInterpolated(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterTerrain);
    const Heightmap& heightmap = MakeHills()->GetHeightmap();
    const std::vector<std::pair<float, float>> points = RandomPoints();
    float sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (const auto& [u, v] : points)
            sum += heightmap.GetInterpolatedHeight(u, v);
        KeepInMemory(sum);
    }
    CheckSum(state, CopyOf(heightmap), sum);
}
BENCHMARK(BM_EngineInterpolated)->Name("Interpolated/Engine")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainInterpolated(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterTerrain);
    PlainHeights plain = CopyOf(MakeHills()->GetHeightmap());
    const std::vector<std::pair<float, float>> points = RandomPoints();
    float sum = 0;
    for (auto _ : state) {
        // The same samples every pass: a pass the compiler could tell from the last must still be made.
        KeepInMemory(plain.samples.front());
        sum = 0;
        for (const auto& [u, v] : points)
            sum += plain.Interpolated(u, v);
        KeepInMemory(sum);
    }
    CheckSum(state, plain, sum);
}
BENCHMARK(BM_PlainInterpolated)->Name("Interpolated/Plain")->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<uint8_t> StoredHills()
{
    SerializedFileOptions options;
    options.typeTrees = false;
    SerializedFileWriter writer(options);
    TerrainData* data = MakeHills();
    writer.AddObject(*data, 1);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!writer.Write(bytes, error))
        std::fprintf(stderr, "the benchmark file was not written: %s\n", error.c_str());
    DeleteObject(data);
    return bytes;
}

// The stored asset as a file of its own, read as the asset file manager reads files (its cache block size); the
// file is removed with it.
class StoredFile
{
public:
    StoredFile()
    {
        char path[] = "/tmp/terrain-bench-XXXXXX";
        const int descriptor = mkstemp(path);
        m_Path = path;
        m_Bytes = StoredHills();
        const std::vector<uint8_t>& bytes = m_Bytes;
        m_Size = bytes.size();
        if (descriptor < 0 || write(descriptor, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            std::fprintf(stderr, "the benchmark file was not written\n");
        if (descriptor >= 0)
            close(descriptor);
        m_ObjectBytes = StoredObjectBytes();
    }
    ~StoredFile() { unlink(m_Path.c_str()); }
    const char* Path() const { return m_Path.c_str(); }
    size_t Size() const { return m_Size; }
    size_t ObjectBytes() const { return m_ObjectBytes; }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    static size_t StoredObjectBytes()
    {
        TerrainData* data = MakeHills();
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToBuffer(*data, bytes);
        DeleteObject(data);
        return bytes.size();
    }
    std::string m_Path;
    std::vector<uint8_t> m_Bytes;
    size_t m_Size = 0;
    size_t m_ObjectBytes = 0;
};

void BM_EngineRead(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterTerrain);
    CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
    StoredFile stored;
    AssetFile* file = AssetFile::Create();
    if (file->Open(stored.Path(), nullptr, AssetFileManager::kCacheBlockSize, 0) != kAssetFileOpened)
        std::fprintf(stderr, "the benchmark file did not open\n");
    Object* object = ProduceObject(TerrainData::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default);
    for (auto _ : state) {
        file->ReadObject(1, 0, true, nullptr, nullptr, *object);
        object->CheckConsistency();
        benchmark::DoNotOptimize(static_cast<TerrainData*>(object)->GetHeightmap().GetRawHeights().data());
    }
    // The object read holds the hills' heights.
    const auto& read = static_cast<TerrainData*>(object)->GetHeightmap().GetRawHeights();
    const PlainHeights hills = CopyOf(MakeHills()->GetHeightmap());
    CheckWork(state, read.size() == hills.samples.size() && std::equal(read.begin(), read.end(), hills.samples.begin()),
              "the object read holds the stored heights");
    file->Release();
    DestroyFileSystem();
}
BENCHMARK(BM_EngineRead)->Name("Read/Engine")->Unit(benchmark::kMillisecond)->UseRealTime();

// The object's bytes read from the same file into a buffer.
void BM_BytesRead(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterTerrain);
    StoredFile stored;
    const int descriptor = open(stored.Path(), O_RDONLY);
    std::vector<uint8_t> destination(stored.ObjectBytes());
    const off_t offset = off_t(stored.Size() - stored.ObjectBytes());
    for (auto _ : state) {
        if (pread(descriptor, destination.data(), destination.size(), offset) != ssize_t(destination.size()))
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    close(descriptor);
    CheckWork(state, std::equal(destination.begin(), destination.end(), stored.Bytes().begin() + offset),
              "the buffer holds the object's stored bytes");
}
BENCHMARK(BM_BytesRead)->Name("Read/Bytes")->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine and the plain interpolation give the same heights.
bool SidesAgree()
{
    ObjectModelBenchScope scope(&RegisterTerrain);
    const Heightmap& heightmap = MakeHills()->GetHeightmap();
    const PlainHeights plain = CopyOf(heightmap);
    for (const auto& [u, v] : RandomPoints())
        if (heightmap.GetInterpolatedHeight(u, v) != plain.Interpolated(u, v))
            return false;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    if (!SidesAgree()) {
        std::fprintf(stderr, "the engine's interpolated heights differ from the plain ones\n");
        return 1;
    }
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\ninterpolated heights: engine / plain = %.2f (target at most 1.2)\n",
                    reporter.Ratio("Interpolated/Engine/real_time", "Interpolated/Plain/real_time"));
        std::printf("stored 1025 x 1025 asset: read / copy of its bytes = %.2f (target at most 1.5)\n",
                    reporter.Ratio("Read/Engine/real_time", "Read/Bytes/real_time"));
    });
}
