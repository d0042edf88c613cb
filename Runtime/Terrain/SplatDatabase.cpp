#include "Runtime/Terrain/SplatDatabase.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectPersistence.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainMaterials.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
const PackedColor32 kFirstAlphaColor(255, 0, 0, 0);
const PackedColor32 kOtherAlphaColor(0, 0, 0, 0);

// Truncation toward zero that stays defined for NaN and values past the int range.
int Truncate(double value)
{
    if (!(value == value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(value);
}

// A texture by instance ID: only from the registry (under its lock), or loaded on demand.
Texture2D* LookUpTexture(int instanceID, bool load)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = load ? ResolveNullable(instanceID) : FindObjectInInstanceIDMapThreadSafe(instanceID);
    return object && IsDerivedFrom(*object, Texture2D::kClassID) ? static_cast<Texture2D*>(object) : nullptr;
}

// Fills the top level with one colour, written in ARGB32 byte order.
void FillTexture(Texture2D& texture, const PackedColor32& color)
{
    TextureImageView view;
    if (!texture.GetWritableImage(0, 0, view) || GetBytesPerPixel(view.format) != 4) {
        ORBEL_ERROR("Unable to retrieve image reference");
        return;
    }
    const uint8_t bytes[4] = {color.a, color.r, color.g, color.b};
    for (int row = 0; row < view.height; ++row) {
        uint8_t* texel = view.data + size_t(row) * view.rowBytes;
        for (int column = 0; column < view.width; ++column, texel += 4)
            std::memcpy(texel, bytes, 4);
    }
    texture.Apply(true, false);
}

uint8_t ClampedByte(float value)
{
    return uint8_t(Truncate(double(std::clamp(value, 0.0f, 1.0f)) * 255.0 + 0.5));
}

// One layer's sampling state in 16.16 fixed point (unsigned, so steps wrap as the masks expect).
struct LayerSampler
{
    std::vector<PackedColor32> pixels;
    std::vector<float> linear; // (channel / 255)^2 per channel, for the linear path
    int width = 1;
    uint32_t stepX = 0, stepZ = 0, rowStartX = 0, z = 0, maskX = 0, maskZ = 0;
};

// The per-texel weight reader over the byte weights (all zero when they were refused).
struct WeightGrid
{
    const uint8_t* bytes = nullptr;
    int layers = 0;
    int resolution = 0;
    uint8_t At(uint32_t row, uint32_t column, int layer) const
    {
        return bytes ? bytes[(size_t(row) * size_t(resolution) + column) * size_t(layers) + size_t(layer)] : 0;
    }
};

// (channel x weight) >> 8 on all four channels of a packed pixel at once.
inline uint32_t WeighPacked(uint32_t pixel, uint32_t weight)
{
    return (((pixel & 0x00FF00FFu) * weight >> 8) & 0x00FF00FFu) |
           ((((pixel >> 8) & 0x00FF00FFu) * weight) & 0xFF00FF00u);
}

// Writes a square of packed colours over the texture's top level (RGBA32, as the maps are made).
void WriteTopLevel(Texture2D& texture, const std::vector<uint32_t>& words, int side)
{
    TextureImageView view;
    if (!texture.GetWritableImage(0, 0, view) || view.width != side || view.height != side)
        return;
    for (int row = 0; row < side; ++row)
        std::memcpy(view.data + size_t(row) * view.rowBytes, words.data() + size_t(row) * size_t(side),
                    size_t(side) * 4);
}
} // namespace

int ClampStoredSplatResolution(int resolution)
{
    return std::clamp(resolution, SplatDatabase::kMinStoredResolution, SplatDatabase::kMaxResolution);
}

Texture2D* SplatDatabase::GeneratedMap::Live()
{
    if (texture && instanceID != 0 && !StillExists(instanceID, texture)) {
        texture = nullptr;
        instanceID = 0;
    }
    return texture;
}

void SplatDatabase::GeneratedMap::Destroy()
{
    if (Texture2D* alive = Live()) {
        if (instanceID != 0)
            DeleteObject(alive);
        else
            DestroyUnregisteredObject(alive);
    }
    texture = nullptr;
    instanceID = 0;
}

SplatDatabase::SplatDatabase(TerrainData* owner) : m_Owner(owner)
{
}

SplatDatabase::~SplatDatabase()
{
    // Only maps that never joined the registry are ours alone here; registered ones go with the owner's deletion.
    if (m_BaseMap.texture && m_BaseMap.instanceID == 0)
        m_BaseMap.Destroy();
    if (m_MetallicMap.texture && m_MetallicMap.instanceID == 0)
        m_MetallicMap.Destroy();
}

void SplatDatabase::ReportError(const char* message) const
{
    ReportMessage(message, 0, "", __LINE__, kReportError, m_Owner ? m_Owner->GetInstanceID() : 0);
}

void SplatDatabase::ReportWarning(const char* message) const
{
    ReportMessage(message, 0, "", __LINE__, kReportWarning, m_Owner ? m_Owner->GetInstanceID() : 0);
}

int SplatDatabase::BlendedLayerCount() const
{
    return std::min<int>(int(std::min<size_t>(m_Splats.size(), INT_MAX)), kMaxBlendedLayers);
}

int SplatDatabase::NeededAlphaTextures() const
{
    return (BlendedLayerCount() + 3) / 4;
}

Texture2D* SplatDatabase::GetAlphaTexture(int index) const
{
    if (index < 0 || size_t(index) >= m_AlphaTextures.size())
        return nullptr;
    return LookUpTexture(m_AlphaTextures[size_t(index)].GetInstanceID(), true);
}

Texture2D* SplatDatabase::CreateAlphaTexture(bool first)
{
    auto* texture =
        static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!texture)
        return nullptr;
    texture->Reset();
    texture->AwakeAfterLoad(0);
    if (!texture->Resize(m_AlphamapResolution, m_AlphamapResolution, kTexFormatARGB32, true)) {
        DeleteObject(texture);
        return nullptr;
    }
    texture->SetWrapMode(kTexWrapClamp);
    FillTexture(*texture, first ? kFirstAlphaColor : kOtherAlphaColor);
    texture->SetName(FormatString("SplatAlpha %u", unsigned(m_AlphaTextures.size())).c_str());
    return texture;
}

void SplatDatabase::SetSplatPrototypes(const dynamic_array<SplatPrototype>& layers)
{
    m_Splats.assign(layers.begin(), layers.end());
    const size_t needed = size_t(NeededAlphaTextures());
    while (m_AlphaTextures.size() > needed) {
        if (Texture2D* surplus = LookUpTexture(m_AlphaTextures.back().GetInstanceID(), true))
            DeleteObject(surplus);
        m_AlphaTextures.pop_back();
    }
    while (m_AlphaTextures.size() < needed)
        m_AlphaTextures.push_back(PPtr<Texture2D>(CreateAlphaTexture(m_AlphaTextures.empty())));
    GenerateBasemap(false);
}

void SplatDatabase::RepairAlphaTextures()
{
    const size_t needed = size_t(NeededAlphaTextures());
    // A stored list shorter than its layers need is lengthened before anything reads it.
    while (m_AlphaTextures.size() < needed)
        m_AlphaTextures.push_back(PPtr<Texture2D>());
    for (size_t index = 0; index < needed; ++index) {
        const int id = m_AlphaTextures[index].GetInstanceID();
        if (id != 0 && ResolveNullable(id))
            continue;
        m_AlphaTextures[index] = PPtr<Texture2D>(CreateAlphaTexture(index == 0));
        m_BaseMapDirty = true;
    }
}

void SplatDatabase::GetSplatMapsAsBytes(dynamic_array<uint8_t>& out, bool loadMissing)
{
    out.clear();
    const int layers = BlendedLayerCount();
    const size_t textures = std::min(m_AlphaTextures.size(), size_t(NeededAlphaTextures()));
    std::vector<Texture2D*> found(textures, nullptr);
    for (size_t i = 0; i < textures; ++i) {
        found[i] = LookUpTexture(m_AlphaTextures[i].GetInstanceID(), loadMissing);
        if (!found[i]) {
            ReportError(FormatString("splatdatabase alphamap %d is null", int(i)).c_str());
            continue;
        }
        const int width = found[i]->GetDataWidth();
        if (width == m_AlphamapResolution)
            continue;
        if (i == 0) {
            ReportWarning("splatdatabase alphamap 0 texture size doesn't match alphamap resolution setting: please "
                          "resave the terrain asset.");
            // A size outside the stored range is not adopted; the texture then reads as invalid.
            if (width >= kMinStoredResolution && width <= kMaxResolution)
                m_AlphamapResolution = width;
        } else {
            ReportError(
                FormatString("splatdatabase alphamap %d texture size doesn't match to other alphamap textures.", int(i))
                    .c_str());
        }
    }
    const int resolution = m_AlphamapResolution;
    if (layers <= 0 || resolution <= 0)
        return;
    const size_t pixels = size_t(resolution) * size_t(resolution);
    out.resize_initialized(size_t(layers) * pixels, uint8_t(0));
    std::vector<PackedColor32> buffer;
    int remaining = layers;
    for (size_t i = 0; i < textures; ++i, remaining -= 4) {
        const int channels = std::min(remaining, 4);
        Texture2D* texture = found[i];
        if (!texture || texture->GetDataWidth() != resolution || texture->GetDataHeight() != resolution) {
            ReportError(FormatString("splatdatabase alphamap %d is invalid", int(i)).c_str());
            continue;
        }
        buffer.assign(pixels, PackedColor32());
        if (!texture->GetPixels32Block(0, 0, resolution, resolution, 0, buffer.data()))
            continue;
        for (size_t p = 0; p < pixels; ++p) {
            const uint8_t bytes[4] = {buffer[p].r, buffer[p].g, buffer[p].b, buffer[p].a};
            uint8_t* to = out.data() + p * size_t(layers) + 4 * i;
            for (int ch = 0; ch < channels; ++ch)
                to[ch] = bytes[ch];
        }
    }
}

void SplatDatabase::GetAlphamaps(int x, int y, int width, int height, float* out) const
{
    const int layers = int(std::min<size_t>(m_Splats.size(), INT_MAX));
    if (!out || width <= 0 || height <= 0 || layers <= 0)
        return;
    const size_t cells = size_t(width) * size_t(height);
    std::fill(out, out + cells * size_t(layers), 0.0f);
    std::vector<ColorRGBAf> block(cells);
    int remaining = BlendedLayerCount();
    const size_t textures = std::min(m_AlphaTextures.size(), size_t(NeededAlphaTextures()));
    for (size_t i = 0; i < textures; ++i, remaining -= 4) {
        const int channels = std::min(remaining, 4);
        Texture2D* texture = LookUpTexture(m_AlphaTextures[i].GetInstanceID(), true);
        if (!texture) {
            ReportError(FormatString("splatdatabase alphamap %d is null", int(i)).c_str());
            continue;
        }
        if (!texture->GetPixels(x, y, width, height, 0, block.data(), 0))
            continue;
        for (size_t cell = 0; cell < cells; ++cell) {
            const float values[4] = {block[cell].r, block[cell].g, block[cell].b, block[cell].a};
            for (int ch = 0; ch < channels; ++ch)
                out[cell * size_t(layers) + 4 * i + size_t(ch)] = values[ch];
        }
    }
}

void SplatDatabase::SetAlphamaps(int x, int y, int width, int height, const float* in)
{
    const int layers = int(std::min<size_t>(m_Splats.size(), INT_MAX));
    if (in && width > 0 && height > 0 && layers > 0) {
        const size_t cells = size_t(width) * size_t(height);
        std::vector<ColorRGBAf> block(cells);
        int remaining = BlendedLayerCount();
        const size_t textures = std::min(m_AlphaTextures.size(), size_t(NeededAlphaTextures()));
        for (size_t i = 0; i < textures; ++i, remaining -= 4) {
            const int channels = std::min(remaining, 4);
            for (size_t cell = 0; cell < cells; ++cell) {
                float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int ch = 0; ch < channels; ++ch)
                    values[ch] = in[cell * size_t(layers) + 4 * i + size_t(ch)];
                block[cell] = ColorRGBAf(values[0], values[1], values[2], values[3]);
            }
            Texture2D* texture = LookUpTexture(m_AlphaTextures[i].GetInstanceID(), true);
            if (!texture) {
                ReportError(FormatString("splatdatabase alphamap %d is null", int(i)).c_str());
                continue;
            }
            if (texture->SetPixels(x, y, width, height, int(std::min<size_t>(cells, INT_MAX)), block.data(), 0, 0))
                texture->Apply(true, false);
        }
    }
    m_BaseMapDirty = true;
}

void SplatDatabase::SetAlphamapResolution(int resolution)
{
    m_AlphamapResolution = std::clamp(resolution, 1, kMaxResolution);
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i) {
        Texture2D* texture = LookUpTexture(m_AlphaTextures[i].GetInstanceID(), true);
        if (!texture || !texture->Resize(m_AlphamapResolution, m_AlphamapResolution, kTexFormatARGB32, true))
            continue;
        FillTexture(*texture, i == 0 ? kFirstAlphaColor : kOtherAlphaColor);
    }
    GenerateBasemap(false);
}

void SplatDatabase::SetBaseMapResolution(int resolution)
{
    m_BaseMapResolution = std::clamp(resolution, kMinStoredResolution, kMaxResolution);
    GenerateBasemap(false);
}

void SplatDatabase::SetMaterialRequiresMetallic(bool value)
{
    if (m_MaterialRequiresMetallic != value)
        m_BaseMapDirty = true;
    m_MaterialRequiresMetallic = value;
}

void SplatDatabase::SetMaterialRequiresSmoothness(bool value)
{
    if (m_MaterialRequiresSmoothness != value)
        m_BaseMapDirty = true;
    m_MaterialRequiresSmoothness = value;
}

Texture2D* SplatDatabase::GetBasemap()
{
    if (m_ColorSpace != GetActiveColorSpace())
        GenerateBasemap(false);
    Texture2D* map = m_BaseMap.Live();
    return map && m_BaseMap.instanceID != 0 ? map : nullptr;
}

Texture2D* SplatDatabase::GetMetallicMap() const
{
    GeneratedMap copy = m_MetallicMap;
    Texture2D* map = copy.Live();
    return map && copy.instanceID != 0 ? map : nullptr;
}

void SplatDatabase::RecalculateBasemapIfDirty()
{
    if (m_BaseMapDirty)
        GenerateBasemap(false);
}

bool SplatDatabase::EnsureGeneratedMap(GeneratedMap& map, int side, bool deferred)
{
    Texture2D* texture = map.Live();
    if (!texture) {
        texture = static_cast<Texture2D*>(ProduceInstance<Texture2D>(
            kMemBaseObject, deferred ? ObjectCreationMode::LoadingThread : ObjectCreationMode::Default));
        if (!texture) {
            ReportError("Unable to create base map");
            return false;
        }
        texture->Reset();
        map.texture = texture;
        map.instanceID = 0;
    } else if (texture->GetDataWidth() == side && texture->GetDataHeight() == side &&
               texture->GetTextureFormat() == kTexFormatRGBA32 && texture->HasMipLevels() && texture->GetImageData()) {
        return true;
    }
    if (!texture->InitTexture(side, side, kTexFormatRGBA32, Texture2D::kMipmapMask)) {
        ReportError("Unable to create base map");
        return false;
    }
    return true;
}

void SplatDatabase::CompleteGeneratedMaps()
{
    for (GeneratedMap* map : {&m_BaseMap, &m_MetallicMap}) {
        Texture2D* texture = map->Live();
        if (!texture)
            continue;
        if (map->instanceID == 0) {
            if (!Object::IssueInstanceID(texture)) {
                DestroyUnregisteredObject(texture);
                map->texture = nullptr;
                continue;
            }
            map->instanceID = texture->GetInstanceID();
            texture->SetHideFlags(kTerrainOwnObjectHideFlags);
            texture->SetWrapMode(kTexWrapClamp);
        }
        texture->AwakeAfterLoad(0);
    }
}

void SplatDatabase::GenerateBasemap(bool deferred)
{
    const int layers = BlendedLayerCount();
    if (deferred) {
        for (int k = 0; k < layers; ++k)
            if (!LookUpTexture(m_Splats[size_t(k)].texture.GetInstanceID(), false))
                return;
        for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
            if (!LookUpTexture(m_AlphaTextures[i].GetInstanceID(), false))
                return;
    }
    const int side = m_BaseMapResolution;
    const int metallicSide = std::min(side / 4, m_AlphamapResolution);
    if (side <= 0 || !EnsureGeneratedMap(m_BaseMap, side, deferred) ||
        !EnsureGeneratedMap(m_MetallicMap, metallicSide, deferred))
        return;

    const Vector3f size = m_Owner ? m_Owner->GetHeightmap().GetSize() : Vector3f(0.0f, 0.0f, 0.0f);
    std::vector<LayerSampler> samplers(size_t(std::max(layers, 0)));
    bool anyColorSpace = false;
    for (int k = 0; k < layers; ++k) {
        const SplatPrototype& layer = m_Splats[size_t(k)];
        LayerSampler& sampler = samplers[size_t(k)];
        // A zero or non-finite tile or terrain size counts as one tile.
        const auto tiles = [](float extent, float tile, float offset, double& start) {
            const double count = double(extent) / double(tile);
            if (!std::isfinite(count) || count == 0.0 || !std::isfinite(double(extent)) || extent == 0.0f) {
                start = 0.0;
                return 1.0;
            }
            start = double(offset) / double(extent) * count;
            return count;
        };
        double offsetX = 0.0, offsetZ = 0.0;
        const double tilesX = tiles(size.x, layer.tileSize.x, layer.tileOffset.x, offsetX);
        const double tilesZ = tiles(size.z, layer.tileSize.y, layer.tileOffset.y, offsetZ);
        Texture2D* texture = LookUpTexture(layer.texture.GetInstanceID(), !deferred);
        int width = 1, height = 1;
        if (!texture) {
            ReportError(FormatString("TerrainData is missing splat texture %d.", k).c_str());
            sampler.pixels.assign(1, PackedColor32(255, 255, 255, 255));
        } else {
            const int tx = std::max(1, Truncate(double(side) / tilesX));
            const int tz = std::max(1, Truncate(double(side) / tilesZ));
            const int64_t w = texture->GetDataWidth();
            const int64_t h = texture->GetDataHeight();
            const int64_t ratio = (w * h) / (int64_t(tx) * int64_t(tz));
            const int mipCount = std::max(1, texture->GetMipmapCount());
            const int mip = std::clamp(Truncate(std::log(float(ratio)) / 0.6931472f * 0.5f), 0, mipCount - 1);
            int format = texture->GetTextureFormat();
            if (!IsKnownTextureFormat(format))
                format = kTexFormatARGB32;
            const int align = GetFormatBlockAlignment(format);
            width = std::max(int(w >> mip), align);
            height = std::max(int(h >> mip), align);
            sampler.pixels.assign(size_t(width) * size_t(height), PackedColor32());
            if (!texture->GetPixels32Block(0, 0, width, height, mip, sampler.pixels.data())) {
                ReportError("Failed to get pixels of splat texture");
                std::fill(sampler.pixels.begin(), sampler.pixels.end(), PackedColor32());
            }
            if (m_MaterialRequiresSmoothness && !IsAlphaTextureFormat(format)) {
                const uint8_t alpha = uint8_t(std::clamp(Truncate(double(layer.smoothness) * 255.0), 0, 255));
                for (PackedColor32& pixel : sampler.pixels)
                    pixel.a = alpha;
            }
            if (texture->GetStoredColorSpace() != 0)
                anyColorSpace = true;
        }
        sampler.width = width;
        const int stepX = Truncate(double(width) * tilesX / double(side) * 65536.0);
        const int stepZ = Truncate(double(height) * tilesZ / double(side) * 65536.0);
        sampler.stepX = uint32_t(stepX);
        sampler.stepZ = uint32_t(stepZ);
        sampler.maskX = uint32_t(width) * 65536u - 1u;
        sampler.maskZ = uint32_t(height) * 65536u - 1u;
        sampler.rowStartX =
            (uint32_t(stepX / 2) + uint32_t(Truncate(offsetX * double(width) * 65536.0))) & sampler.maskX;
        sampler.z = (uint32_t(stepZ / 2) + uint32_t(Truncate(offsetZ * double(height) * 65536.0))) & sampler.maskZ;
    }

    Texture2D* baseMap = m_BaseMap.texture;
    Texture2D* metallicMap = m_MetallicMap.texture;
    baseMap->SetStoredColorSpace(anyColorSpace ? 1 : 0);
    const bool linear = anyColorSpace && GetActiveColorSpace() == kLinearColorSpace;
    if (linear)
        for (LayerSampler& sampler : samplers) {
            sampler.linear.resize(sampler.pixels.size() * 4);
            for (size_t p = 0; p < sampler.pixels.size(); ++p) {
                const uint8_t bytes[4] = {sampler.pixels[p].r, sampler.pixels[p].g, sampler.pixels[p].b,
                                          sampler.pixels[p].a};
                for (int ch = 0; ch < 4; ++ch) {
                    const float value = float(bytes[ch]) / 255.0f;
                    sampler.linear[p * 4 + size_t(ch)] = value * value;
                }
            }
        }

    dynamic_array<uint8_t> weightBytes(kMemTempAlloc);
    GetSplatMapsAsBytes(weightBytes, !deferred);
    const int resolution = m_AlphamapResolution;
    WeightGrid weights;
    weights.layers = layers;
    weights.resolution = resolution;
    if (layers > 0 && weightBytes.size() == size_t(layers) * size_t(resolution) * size_t(resolution))
        weights.bytes = weightBytes.data();

    std::vector<uint32_t> texels(size_t(side) * size_t(side), 0u);
    if (layers == 0) {
        std::fill(texels.begin(), texels.end(), 0xFFFFFFFFu);
    } else {
        const uint32_t step = uint32_t((int64_t(resolution) * 65536) / side);
        uint32_t alphaRow = 0;
        std::vector<uint32_t> xs(samplers.size());
        std::vector<size_t> rowOffsets(samplers.size());
        for (int r = 0; r < side; ++r, alphaRow += step) {
            for (size_t k = 0; k < samplers.size(); ++k) {
                xs[k] = samplers[k].rowStartX;
                rowOffsets[k] = size_t(samplers[k].z >> 16) * size_t(samplers[k].width);
            }
            uint32_t* out = texels.data() + size_t(r) * size_t(side);
            uint32_t alphaColumn = 0;
            for (int c = 0; c < side; ++c, alphaColumn += step) {
                const uint32_t ay = alphaRow >> 16, ax = alphaColumn >> 16;
                if (!linear) {
                    uint32_t sum = 0;
                    for (size_t k = 0; k < samplers.size(); ++k) {
                        const uint32_t pixel = samplers[k].pixels[(xs[k] >> 16) + rowOffsets[k]].ToWord();
                        sum += WeighPacked(pixel, weights.At(ay, ax, int(k)));
                        xs[k] = (xs[k] + samplers[k].stepX) & samplers[k].maskX;
                    }
                    out[c] = sum;
                } else {
                    float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                    for (size_t k = 0; k < samplers.size(); ++k) {
                        const float w = float(weights.At(ay, ax, int(k))) / 255.0f;
                        const float* pixel = samplers[k].linear.data() + ((xs[k] >> 16) + rowOffsets[k]) * 4;
                        for (int ch = 0; ch < 4; ++ch)
                            sums[ch] += pixel[ch] * w;
                        xs[k] = (xs[k] + samplers[k].stepX) & samplers[k].maskX;
                    }
                    uint32_t word = 0;
                    for (int ch = 0; ch < 4; ++ch)
                        word |= uint32_t(std::clamp(std::lround(std::sqrt(sums[ch]) * 255.0f), 0L, 255L)) << (8 * ch);
                    out[c] = word;
                }
            }
            for (LayerSampler& sampler : samplers)
                sampler.z = (sampler.z + sampler.stepZ) & sampler.maskZ;
        }
    }
    WriteTopLevel(*baseMap, texels, side);

    // Metallic: one constant colour per layer, blended with the same weights.
    std::vector<uint32_t> colors(size_t(std::max(layers, 0)));
    for (int k = 0; k < layers; ++k) {
        const Vector4f& value = m_Splats[size_t(k)].specularMetallic;
        PackedColor32 color =
            m_MaterialRequiresMetallic
                ? PackedColor32(ClampedByte(value.w), ClampedByte(value.w), ClampedByte(value.w), 255)
                : PackedColor32(ClampedByte(value.x), ClampedByte(value.y), ClampedByte(value.z), 255);
        colors[size_t(k)] = color.ToWord();
    }
    std::vector<uint32_t> metallic(size_t(metallicSide) * size_t(metallicSide), 0u);
    if (layers > 0) {
        const uint32_t step = uint32_t((int64_t(resolution) * 65536) / metallicSide);
        uint32_t alphaRow = 0;
        for (int r = 0; r < metallicSide; ++r, alphaRow += step) {
            uint32_t alphaColumn = 0;
            for (int c = 0; c < metallicSide; ++c, alphaColumn += step) {
                uint32_t sum = 0;
                for (int k = 0; k < layers; ++k)
                    sum += WeighPacked(colors[size_t(k)], weights.At(alphaRow >> 16, alphaColumn >> 16, k));
                metallic[size_t(r) * size_t(metallicSide) + size_t(c)] = sum;
            }
        }
    }
    WriteTopLevel(*metallicMap, metallic, metallicSide);
    baseMap->RebuildMipMap();
    metallicMap->RebuildMipMap();

    if (!deferred) {
        if (m_BaseMap.instanceID == 0)
            CompleteGeneratedMaps();
        else
            for (Texture2D* map : {baseMap, metallicMap})
                map->AwakeAfterLoad(0);
    }
    m_ColorSpace = GetActiveColorSpace();
    m_BaseMapDirty = false;
}

void SplatDatabase::AwakeAfterLoad()
{
    RepairAlphaTextures();
    Texture2D* baseMap = m_BaseMap.Live();
    if (!baseMap || m_BaseMap.instanceID != 0)
        GenerateBasemap(false);
    else
        CompleteGeneratedMaps();
}

void SplatDatabase::DeleteGeneratedMaps()
{
    m_BaseMap.Destroy();
    m_MetallicMap.Destroy();
}
