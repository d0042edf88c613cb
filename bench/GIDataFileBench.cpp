// Loading the precomputed GI files of 64 systems (six files each: input workspace, visibility, radiosity core,
// material data, RGBX texture, value grid) through the engine's loaders and the GI kit stand-in, against a plain
// reader of the same files that does the same checks and allocations: 4096-byte buffered reads, every length
// checked against the file, 16-aligned blocks. Both sides sum the bytes they keep, compared after the timed loop.
#include "Platform/GIKit/GIKitRecords.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/GI/Enlighten/GIValueGrid.h"
#include "Runtime/GI/Enlighten/PrecomputedGIFiles.h"
#include "Tools/DataWriter/GIDataWriter.h"
#include "bench/BenchTimings.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kSystems = 64;
constexpr int kClusters = 48;

std::string g_Folder;
std::vector<Hash128> g_Hashes;
uint64_t g_ExpectedSum = 0;

uint64_t SumBytes(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint64_t sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum += bytes[i];
    return sum;
}

template <typename T> uint64_t SumObject(const T* object)
{
    uint64_t sum = SumBytes(object->m_Header, T::kHeaderBytes);
    for (const Enlighten::DataBlock& block : object->m_Blocks)
        if (block.m_Data)
            sum += SumBytes(block.m_Data, size_t(block.m_Length));
    return sum;
}

uint64_t LoadWithTheEngine()
{
    using namespace Enlighten;
    const char* folder = g_Folder.c_str();
    uint64_t sum = 0;
    for (const Hash128& hash : g_Hashes) {
        InputWorkspace* workspace = nullptr;
        RadSystemCore* core = nullptr;
        ClusterAlbedoWorkspaceMaterialData* material = nullptr;
        VisibilityData* visibility = nullptr;
        Geo::GeoRGBXTexture* texture = nullptr;
        GIValueGrid* grid = nullptr;
        if (!LoadInputWorkspace(workspace, folder, hash, -1, false) ||
            !LoadRadSystemCore(core, folder, hash, -1, false) ||
            !LoadAlbedoMaterialData(material, folder, hash, false) ||
            !LoadVisibilityData(visibility, folder, hash, false) || !LoadRGBXTexture(texture, folder, hash, false) ||
            !LoadGIValueGrid(grid, folder, hash, false))
            return 0;
        sum += SumObject(workspace) + SumObject(core) + SumObject(material);
        sum += SumBytes(visibility->data, size_t(visibility->length));
        sum += SumBytes(texture->GetTexels(), size_t(texture->GetWidth()) * size_t(texture->GetHeight()) * 4);
        sum += SumBytes(grid->values, size_t(grid->width) * size_t(grid->height) * 4);
        DeletePrecomputedObject(workspace);
        DeletePrecomputedObject(core);
        DeletePrecomputedObject(material);
        DestroyVisibilityData(visibility);
        texture->Release();
        GIValueGrid::Destroy(grid);
    }
    return sum;
}

// The yardstick: a file read through a 4096-byte window (larger reads go straight to the file).
class PlainFile
{
public:
    explicit PlainFile(const std::string& path) : m_Descriptor(open(path.c_str(), O_RDONLY))
    {
        if (m_Descriptor >= 0)
            m_Size = lseek(m_Descriptor, 0, SEEK_END);
    }
    ~PlainFile()
    {
        if (m_Descriptor >= 0)
            close(m_Descriptor);
    }
    bool IsOpen() const { return m_Descriptor >= 0; }
    int64_t Left() const { return m_Size - m_Position; }
    bool Read(void* out, size_t size)
    {
        if (int64_t(size) > Left())
            return false;
        const int64_t start = m_Position - m_Position % 4096;
        if (m_Position < m_Start || m_Position + int64_t(size) > m_Start + m_Length) {
            if (m_Position + int64_t(size) > start + 4096) {
                const bool whole = pread(m_Descriptor, out, size, m_Position) == ssize_t(size);
                m_Position += int64_t(size);
                return whole;
            }
            m_Length = pread(m_Descriptor, m_Buffer, 4096, start);
            m_Start = start;
        }
        std::memcpy(out, m_Buffer + (m_Position - m_Start), size);
        m_Position += int64_t(size);
        return true;
    }
    void Skip(int64_t size) { m_Position += size; }

private:
    int m_Descriptor;
    int64_t m_Size = 0;
    int64_t m_Position = 0;
    int64_t m_Start = 0;
    int64_t m_Length = 0;
    alignas(16) uint8_t m_Buffer[4096];
};

void* AlignedBlock(size_t size)
{
    return std::aligned_alloc(16, (size + 15) / 16 * 16 + 16);
}

// Magic, version, header, then the blocks (the skipped ones not kept); the sum of what is kept.
bool PlainObject(const std::string& path, uint32_t version, size_t headerBytes, int blocks, int skipped, uint64_t& sum)
{
    PlainFile file(path);
    uint32_t prefix[2];
    if (!file.IsOpen() || !file.Read(prefix, 8) || prefix[0] != Enlighten::kPrecomputedObjectMagic ||
        prefix[1] != version)
        return false;
    auto* header = static_cast<uint8_t*>(AlignedBlock(headerBytes + size_t(blocks) * 16));
    bool read = file.Read(header, headerBytes);
    sum += SumBytes(header, headerBytes);
    std::vector<void*> kept;
    for (int block = 0; read && block < blocks; ++block) {
        struct
        {
            uint16_t words[2];
            int32_t length;
        } descriptor;
        read = file.Read(&descriptor, 8) && descriptor.length >= 0 && descriptor.length <= file.Left();
        if (!read)
            break;
        if (block == skipped) {
            file.Skip(descriptor.length);
            continue;
        }
        if (descriptor.length == 0)
            continue;
        void* data = AlignedBlock(size_t(descriptor.length));
        kept.push_back(data);
        read = file.Read(data, size_t(descriptor.length));
        sum += SumBytes(data, size_t(descriptor.length));
    }
    for (void* data : kept)
        std::free(data);
    std::free(header);
    return read;
}

// A length (or two counts), then that many bytes kept in one block.
bool PlainCounted(const std::string& path, bool grid, uint64_t& sum)
{
    PlainFile file(path);
    int32_t counts[2] = {0, 1};
    if (!file.IsOpen() || !file.Read(counts, grid ? 8 : 4))
        return false;
    const int64_t size = int64_t(counts[0]) * counts[1] * (grid ? 4 : 1);
    if (size < 0 || size > file.Left())
        return false;
    void* data = AlignedBlock(size_t(size));
    const bool read = file.Read(data, size_t(size));
    sum += SumBytes(data, size_t(size));
    std::free(data);
    return read;
}

// "FORM" "RTEX", "VERS", then chunks to the form's end; the texels of "BODY" kept.
bool PlainTexture(const std::string& path, uint64_t& sum)
{
    PlainFile file(path);
    char form[12];
    if (!file.IsOpen() || !file.Read(form, 12) || std::memcmp(form, "FORM", 4) != 0 ||
        std::memcmp(form + 8, "RTEX", 4) != 0)
        return false;
    uint32_t formLength;
    std::memcpy(&formLength, form + 4, 4);
    int64_t left = int64_t(formLength) - 4;
    bool body = false;
    while (left > 0) {
        char chunk[8];
        uint32_t length;
        if (!file.Read(chunk, 8))
            return false;
        std::memcpy(&length, chunk + 4, 4);
        left -= 8 + int64_t(length);
        if (left < 0 || int64_t(length) > file.Left())
            return false;
        if (std::memcmp(chunk, "BODY", 4) != 0) {
            file.Skip(length);
            continue;
        }
        int32_t words[4];
        if (length < 16 || !file.Read(words, 16) || int64_t(words[0]) * words[1] * 4 != int64_t(length) - 16)
            return false;
        void* texels = AlignedBlock(size_t(length) - 16);
        body = file.Read(texels, size_t(length) - 16);
        sum += SumBytes(texels, size_t(length) - 16);
        std::free(texels);
    }
    return body;
}

uint64_t LoadPlainly()
{
    uint64_t sum = 0;
    for (const Hash128& hash : g_Hashes) {
        const std::string base = g_Folder + "/" + GetGIFileName(hash, "").c_str();
        if (!PlainObject(base + "iws.sse", 16, 16, 5, -1, sum) || !PlainObject(base + "rsc.sse", 36, 48, 4, 3, sum) ||
            !PlainObject(base + "caw", 11, 16, 3, -1, sum) || !PlainCounted(base + "vis", false, sum) ||
            !PlainTexture(base + "rgb", sum) || !PlainCounted(base + "ecm", true, sum))
            return 0;
    }
    return sum;
}

void BM_EngineLoaders(benchmark::State& state)
{
    uint64_t sum = 0;
    for (auto _ : state) {
        sum = LoadWithTheEngine();
        KeepInMemory(sum);
    }
    CheckEqual(state, sum, g_ExpectedSum, "the engine's loaders kept every byte");
}

void BM_PlainReader(benchmark::State& state)
{
    uint64_t sum = 0;
    for (auto _ : state) {
        sum = LoadPlainly();
        KeepInMemory(sum);
    }
    CheckEqual(state, sum, g_ExpectedSum, "the plain reader kept every byte");
}
BENCHMARK(BM_EngineLoaders)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainReader)->Unit(benchmark::kMicrosecond);

bool WriteSystems()
{
    char pattern[] = "/tmp/orbel-gi-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    g_Folder = pattern;
    for (int s = 0; s < kSystems; ++s) {
        gidata::System system;
        system.hash[0] = uint8_t(s * 4);
        system.hash[15] = uint8_t(s);
        system.guid = {uint32_t(s + 1), 2, 3, 4};
        system.outputWidth = system.outputHeight = 32;
        for (int c = 0; c < kClusters; ++c) {
            gidata::Cluster cluster;
            cluster.position = {float(c % 8), float(c / 8), float(s % 3)};
            cluster.normal = {0, c % 2 ? 1.0f : -1.0f, 0.2f};
            cluster.outputRect = {c % 8 * 4, c / 8 * 5, 5, 6};
            system.clusters.push_back(cluster);
        }
        for (const gidata::File& file : gidata::WriteSystemFiles(system)) {
            const std::filesystem::path path = g_Folder + "/" + file.name;
            std::filesystem::create_directories(path.parent_path());
            FILE* out = std::fopen(path.c_str(), "wb");
            if (!out || std::fwrite(file.bytes.data(), 1, file.bytes.size(), out) != file.bytes.size())
                return false;
            std::fclose(out);
        }
        Hash128 hash;
        std::memcpy(hash.hashData.bytes, system.hash.data(), 16);
        g_Hashes.push_back(hash);
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
    if (!WriteSystems()) {
        std::fprintf(stderr, "could not write the GI files\n");
        return 1;
    }
    g_ExpectedSum = LoadPlainly();
    const uint64_t engineSum = LoadWithTheEngine();
    if (g_ExpectedSum == 0 || engineSum != g_ExpectedSum) {
        std::fprintf(stderr, "the two readers disagree: %llu and %llu\n", (unsigned long long)g_ExpectedSum,
                     (unsigned long long)engineSum);
        return 1;
    }
    const int result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nengine loaders / plain reader time, 64 systems' GI files = %.2f (target at most 1.5)\n",
                    reporter.Ratio("BM_EngineLoaders", "BM_PlainReader"));
    });
    DestroyFileSystem();
    std::filesystem::remove_all(g_Folder);
    return result;
}
