// A terrain's base map and metallic map generated from 4 layers of 256 x 256 RGBA32 textures with mips, an alphamap
// of 512 and a base map of 512, against the same steps written plainly: the same mip choice, GetPixels32 reads of
// the layers and the alphamap, 16.16 stepping, packed gamma sums, the metallic fill and the mip rebuild of both maps.
// Both base maps are compared byte for byte before timing. Prints the ratio (target at most 1.5) with the load
// average.
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {
constexpr int kLayers = 4;
constexpr int kLayerSide = 256;
constexpr int kAlphamap = 512;
constexpr int kBaseMap = 512;
constexpr float kTerrainSide = 500.0f;

void RegisterClasses()
{
    RegisterTextureClassCallbacks();
    RegisterTerrainClassCallbacks();
}

Texture2D* MakeTexture(int side, int format, std::mt19937& random)
{
    auto* texture =
        static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    texture->InitTexture(side, side, format, Texture2D::kMipmapMask);
    std::vector<PackedColor32> pixels(size_t(side) * size_t(side));
    for (PackedColor32& pixel : pixels)
        pixel = PackedColor32::FromWord(uint32_t(random()));
    texture->SetPixels32Block(0, 0, side, side, 0, pixels.data());
    texture->RebuildMipMap();
    texture->SetStoredColorSpace(0);
    return texture;
}

// Four layers of different tiling; weights that sum to 255 per texel.
TerrainData* MakeTerrain()
{
    std::mt19937 random(11);
    auto* data =
        static_cast<TerrainData*>(ProduceObject(TerrainData::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    data->GetHeightmap().SetResolution(33);
    data->GetHeightmap().SetSize(Vector3f(kTerrainSide, 50.0f, kTerrainSide));
    SplatDatabase& splats = data->GetSplatDatabase();
    splats.SetAlphamapResolution(kAlphamap);
    splats.SetBaseMapResolution(kBaseMap);
    dynamic_array<SplatPrototype> layers(kMemTempAlloc);
    const float tiles[kLayers] = {15.0f, 20.0f, 31.0f, 8.0f};
    for (int k = 0; k < kLayers; ++k) {
        SplatPrototype layer;
        layer.texture = PPtr<Texture2D>(MakeTexture(kLayerSide, kTexFormatRGBA32, random)->GetInstanceID());
        layer.tileSize = Vector2f(tiles[k], tiles[k] * 1.5f);
        layer.tileOffset = Vector2f(3.0f * float(k), 1.0f);
        layer.specularMetallic = Vector4f(0.1f, 0.2f, 0.3f, 0.25f * float(k));
        layers.push_back(layer);
    }
    splats.SetSplatPrototypes(layers);
    std::vector<float> weights(size_t(kAlphamap) * kAlphamap * kLayers);
    for (size_t texel = 0; texel < size_t(kAlphamap) * kAlphamap; ++texel) {
        const int first = int(random() % kLayers);
        weights[texel * kLayers + size_t(first)] = 0.75f;
        weights[texel * kLayers + size_t((first + 1) % kLayers)] = 0.25f;
    }
    splats.SetAlphamaps(0, 0, kAlphamap, kAlphamap, weights.data());
    splats.GenerateBasemap(false);
    return data;
}

// The steps written plainly over the same objects, into textures of their own.
struct PlainBasemap
{
    Texture2D* baseMap = nullptr;
    Texture2D* metallicMap = nullptr;

    void Generate(TerrainData& data)
    {
        SplatDatabase& splats = data.GetSplatDatabase();
        const int side = splats.GetBaseMapResolution();
        const int resolution = splats.GetAlphamapResolution();
        const int metallicSide = std::min(side / 4, resolution);
        const Vector3f size = data.GetHeightmap().GetSize();
        struct Layer
        {
            std::vector<PackedColor32> pixels;
            int width;
            uint32_t stepX, stepZ, startX, z, maskX, maskZ;
        };
        std::vector<Layer> layers(kLayers);
        for (int k = 0; k < kLayers; ++k) {
            const SplatPrototype& prototype = splats.GetSplatPrototypes()[size_t(k)];
            Texture2D* texture = prototype.texture;
            const float tilesX = size.x / prototype.tileSize.x, tilesZ = size.z / prototype.tileSize.y;
            const int tx = std::max(1, int(float(side) / tilesX)), tz = std::max(1, int(float(side) / tilesZ));
            const int w = texture->GetDataWidth(), h = texture->GetDataHeight();
            const int ratio = (w * h) / (tx * tz);
            const int mip =
                std::clamp(int(std::log(float(ratio)) / 0.6931472f * 0.5f), 0, texture->GetMipmapCount() - 1);
            Layer& layer = layers[size_t(k)];
            layer.width = std::max(w >> mip, 1);
            const int height = std::max(h >> mip, 1);
            layer.pixels.resize(size_t(layer.width) * size_t(height));
            texture->GetPixels32(mip, layer.pixels.data(), int(layer.pixels.size()));
            const float offsetX = prototype.tileOffset.x / size.x * tilesX;
            const float offsetZ = prototype.tileOffset.y / size.z * tilesZ;
            const int stepX = int(double(layer.width) * tilesX / double(side) * 65536.0);
            const int stepZ = int(double(height) * tilesZ / double(side) * 65536.0);
            layer.stepX = uint32_t(stepX);
            layer.stepZ = uint32_t(stepZ);
            layer.maskX = uint32_t(layer.width) * 65536u - 1u;
            layer.maskZ = uint32_t(height) * 65536u - 1u;
            layer.startX = (uint32_t(stepX / 2) + uint32_t(int(double(offsetX) * layer.width * 65536.0))) & layer.maskX;
            layer.z = (uint32_t(stepZ / 2) + uint32_t(int(double(offsetZ) * height * 65536.0))) & layer.maskZ;
        }
        // Weights: the alphamap's pixels, one byte per layer.
        std::vector<PackedColor32> alpha(size_t(resolution) * size_t(resolution));
        splats.GetAlphaTexture(0)->GetPixels32(0, alpha.data(), int(alpha.size()));
        const auto weight = [&](uint32_t row, uint32_t column, int k) {
            const PackedColor32& texel = alpha[size_t(row) * size_t(resolution) + column];
            const uint8_t channels[4] = {texel.r, texel.g, texel.b, texel.a};
            return uint32_t(channels[k]);
        };
        std::vector<uint32_t> texels(size_t(side) * size_t(side));
        const uint32_t step = uint32_t((int64_t(resolution) * 65536) / side);
        uint32_t alphaRow = 0;
        for (int r = 0; r < side; ++r, alphaRow += step) {
            uint32_t xs[kLayers];
            for (int k = 0; k < kLayers; ++k)
                xs[k] = layers[size_t(k)].startX;
            uint32_t alphaColumn = 0;
            for (int c = 0; c < side; ++c, alphaColumn += step) {
                uint32_t sum = 0;
                for (int k = 0; k < kLayers; ++k) {
                    Layer& layer = layers[size_t(k)];
                    const PackedColor32 pixel =
                        layer.pixels[(xs[k] >> 16) + size_t(layer.z >> 16) * size_t(layer.width)];
                    const uint32_t w = weight(alphaRow >> 16, alphaColumn >> 16, k);
                    sum += ((uint32_t(pixel.r) * w) >> 8) | (((uint32_t(pixel.g) * w) >> 8) << 8) |
                           (((uint32_t(pixel.b) * w) >> 8) << 16) | (((uint32_t(pixel.a) * w) >> 8) << 24);
                    xs[k] = (xs[k] + layer.stepX) & layer.maskX;
                }
                texels[size_t(r) * size_t(side) + size_t(c)] = sum;
            }
            for (Layer& layer : layers)
                layer.z = (layer.z + layer.stepZ) & layer.maskZ;
        }
        Fill(baseMap, side, texels);
        std::vector<uint32_t> metallic(size_t(metallicSide) * size_t(metallicSide));
        const uint32_t metallicStep = uint32_t((int64_t(resolution) * 65536) / metallicSide);
        for (int r = 0; r < metallicSide; ++r)
            for (int c = 0; c < metallicSide; ++c) {
                uint32_t sum = 0;
                for (int k = 0; k < kLayers; ++k) {
                    const float value = std::clamp(splats.GetSplatPrototypes()[size_t(k)].specularMetallic.w, 0.f, 1.f);
                    const uint32_t byte = uint32_t(value * 255.0f + 0.5f);
                    const uint32_t w = weight(uint32_t(r) * metallicStep >> 16, uint32_t(c) * metallicStep >> 16, k);
                    const uint32_t channel = (byte * w) >> 8, opaque = (255 * w) >> 8;
                    sum += channel | (channel << 8) | (channel << 16) | (opaque << 24);
                }
                metallic[size_t(r) * size_t(metallicSide) + size_t(c)] = sum;
            }
        Fill(metallicMap, metallicSide, metallic);
    }

    static void Fill(Texture2D*& texture, int side, const std::vector<uint32_t>& words)
    {
        if (!texture) {
            texture = static_cast<Texture2D*>(
                ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
            texture->InitTexture(side, side, kTexFormatRGBA32, Texture2D::kMipmapMask);
        }
        TextureImageView view;
        texture->GetWritableImage(0, 0, view);
        for (int row = 0; row < side; ++row)
            std::memcpy(view.data + size_t(row) * view.rowBytes, words.data() + size_t(row) * size_t(side),
                        size_t(side) * 4);
        texture->RebuildMipMap();
    }
};

bool SameTopLevel(Texture2D* a, Texture2D* b)
{
    TextureImageView left, right;
    if (!a || !b || !a->GetWritableImage(0, 0, left) || !b->GetWritableImage(0, 0, right) ||
        left.width != right.width || left.height != right.height)
        return false;
    for (int row = 0; row < left.height; ++row)
        if (std::memcmp(left.data + size_t(row) * left.rowBytes, right.data + size_t(row) * right.rowBytes,
                        size_t(left.width) * 4) != 0)
            return false;
    return true;
}

uint64_t Checksum(Texture2D* texture)
{
    TextureImageView view;
    uint64_t sum = 0;
    if (texture && texture->GetWritableImage(0, 0, view))
        for (int row = 0; row < view.height; ++row)
            for (int column = 0; column < view.width * 4; ++column)
                sum = sum * 31 + view.data[size_t(row) * view.rowBytes + size_t(column)];
    return sum;
}

void BM_EngineBasemap(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterClasses);
    TerrainData* data = MakeTerrain();
    for (auto _ : state) {
        data->GetSplatDatabase().GenerateBasemap(false);
        benchmark::ClobberMemory();
    }
    PlainBasemap plain;
    plain.Generate(*data);
    CheckWork(state, SameTopLevel(data->GetSplatDatabase().GetBasemap(), plain.baseMap),
              "the engine's base map is the plain one");
}
BENCHMARK(BM_EngineBasemap)->Name("Basemap/Engine")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainBasemap(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterClasses);
    TerrainData* data = MakeTerrain();
    PlainBasemap plain;
    for (auto _ : state) {
        plain.Generate(*data);
        benchmark::ClobberMemory();
    }
    CheckEqual(state, Checksum(plain.baseMap), Checksum(data->GetSplatDatabase().GetBasemap()),
               "the plain base map's checksum");
}
BENCHMARK(BM_PlainBasemap)->Name("Basemap/Plain")->Unit(benchmark::kMillisecond)->UseRealTime();

// Both sides give the same base map and metallic map.
bool SidesAgree()
{
    ObjectModelBenchScope scope(&RegisterClasses);
    TerrainData* data = MakeTerrain();
    PlainBasemap plain;
    plain.Generate(*data);
    return SameTopLevel(data->GetSplatDatabase().GetBasemap(), plain.baseMap) &&
           SameTopLevel(data->GetSplatDatabase().GetMetallicMap(), plain.metallicMap);
}
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    if (!SidesAgree()) {
        std::fprintf(stderr, "the engine's base map differs from the plain one\n");
        return 1;
    }
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nbase map 512 from 4 layers: engine / plain = %.2f (target at most 1.5)\n",
                    reporter.Ratio("Basemap/Engine/real_time", "Basemap/Plain/real_time"));
    });
}
