// The GI debug textures of one system: its albedo and emissive texture data, its rectangles of the atlas textures and
// its lit input-lighting debug points, whole terrain grids from their first chunk system.

#include "Runtime/Foundation/Math/NormalizedToWord.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GITextures.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Textures/Texture2D.h"

#include <cmath>
#include <cstring>

namespace {
enum DebugTextureType
{
    kDebugNone = 0,
    kDebugAlbedo = 1,
    kDebugEmissive = 2,
    kDebugLightmap = 3,
    kDebugDirectionality = 4,
    kDebugLitPoints = 7,
};

// A side figured from stored chunk counts: usable only inside the texture limit.
bool IsTextureSide(int64_t side)
{
    return side >= 1 && side <= Texture2D::kMaxTextureSize;
}

// The chunk grid whose first system is this one, with the terrain that owns it; false for a single system.
struct ChunkGrid
{
    int first = 0, nx = 1, ny = 1, terrain = 0;
};
bool FindChunkGrid(const EnlightenSceneMapping& mapping, const Hash128& guid, ChunkGrid& grid)
{
    if (!mapping.FindTerrainChunksBySystemHash(guid, grid.nx, grid.ny))
        return false;
    grid.first = mapping.FindSystemIndex(guid);
    const EnlightenRendererInformation* renderer = mapping.GetSystemRenderers(grid.first);
    grid.terrain = renderer ? renderer->renderer.GetInstanceID() : 0;
    return true;
}

int RoundHalfUp(float value)
{
    return int(std::floor(value + 0.5f));
}
} // namespace

bool EnlightenRuntimeManager::GetDebugTextureSize(const Hash128& guid, int type, int& width, int& height)
{
    const auto hash = m_GuidToHash.find(guid);
    RadiosityData* data = hash == m_GuidToHash.end() ? nullptr : m_DataStore.FindSystemData(hash->second);
    if (!data || !data->m_RadiosityCore)
        return false;
    int32_t w = 0, h = 0;
    switch (type) {
    case kDebugAlbedo:
    case kDebugEmissive:
        if (!(type == kDebugAlbedo ? data->m_AlbedoTextureData : data->m_EmissiveTextureData) ||
            !data->GetAlbedoTextureSize(w, h))
            return false;
        break;
    case kDebugNone:
    case kDebugLightmap:
    case kDebugDirectionality:
        if (!Enlighten::GetTextureSize(data->m_RadiosityCore, Enlighten::kOutputTexture, &w, &h))
            return false;
        break;
    case kDebugLitPoints: {
        const int32_t points = Enlighten::GetNumberOfPointsInInputWorkspace(data->m_InputWorkspace);
        if (points < 1)
            return false;
        w = std::max(1, int32_t(std::floor(std::sqrt(double(points)))));
        h = points / w + 1;
        break;
    }
    default:
        return false;
    }
    width = w;
    height = h;
    return true;
}

bool EnlightenRuntimeManager::GetDebugTextureData(const Hash128& guid, int type, std::vector<PackedColor32>& pixels)
{
    int width = 0, height = 0;
    if (!GetDebugTextureSize(guid, type, width, height))
        return false;
    const size_t count = size_t(width) * size_t(height);
    if (type == kDebugAlbedo || type == kDebugEmissive) {
        RadiosityData* data = m_DataStore.FindSystemData(m_GuidToHash[guid]);
        int32_t w = 0, h = 0;
        // The buffers were sized by the core's albedo size: the kit's answer must agree before it sizes the copy.
        if (!Enlighten::GetTextureSize(data->m_RadiosityCore, Enlighten::kAlbedoTexture, &w, &h) || w != width ||
            h != height)
            return false;
        pixels.resize(count);
        std::memcpy(pixels.data(), type == kDebugAlbedo ? data->m_AlbedoTextureData : data->m_EmissiveTextureData,
                    count * sizeof(PackedColor32));
        return true;
    }
    if (type != kDebugLitPoints)
        return false;
    std::vector<GIDebugPoint> points;
    if (!GetInputLightingDebugPoints(guid, points))
        return false;
    pixels.assign(count, PackedColor32());
    for (size_t i = 0; i < points.size() && i < count; ++i) {
        const float* lit = points[i].lit;
        pixels[i] = PackedColor32(NormalizedFloatToByte(lit[0]), NormalizedFloatToByte(lit[1]),
                                  NormalizedFloatToByte(lit[2]), NormalizedFloatToByte(lit[3]));
    }
    return true;
}

bool EnlightenRuntimeManager::GetInputLightingDebugPoints(const Hash128& guid, std::vector<GIDebugPoint>& points)
{
    const auto hash = m_GuidToHash.find(guid);
    RadiosityData* data = hash == m_GuidToHash.end() ? nullptr : m_DataStore.FindSystemData(hash->second);
    if (!data || !m_UpdateManager || !data->m_InputWorkspace)
        return false;
    const Enlighten::InputWorkspace* workspace = data->m_InputWorkspace;
    const size_t size = Enlighten::CalcInputLightingBufferSize(workspace);
    void* memory = size ? Geo::GetGlobalAllocator().Allocate(size, 16) : nullptr;
    Enlighten::InputLightingBuffer* copy = Enlighten::CreateInputLightingBuffer(workspace, memory);
    if (!copy) {
        Geo::GetGlobalAllocator().Free(memory);
        return false;
    }
    m_UpdateManager->QueueCopyInputLighting(KitGuidOf(guid), copy);
    m_UpdateManager->Flush();
    const int32_t count = Enlighten::GetNumberOfPointsInInputWorkspace(workspace);
    points.clear();
    for (int32_t i = 0; i < count; ++i) {
        Enlighten::InputWorkspaceDebugPoint point;
        if (!Enlighten::GetInputWorkspaceDebugPoint(workspace, &point, i) ||
            !Enlighten::GetInputWorkspaceLitDebugPoint(workspace, &point, i, copy))
            continue;
        GIDebugPoint out{{point.colour[0], point.colour[1], point.colour[2], 1},
                         {point.lit[0], point.lit[1], point.lit[2], 1.0f},
                         {point.position[0], point.position[1], point.position[2]},
                         {point.normal[0], point.normal[1], point.normal[2]}};
        points.push_back(out);
    }
    Geo::GetGlobalAllocator().Free(memory);
    return true;
}

Texture2D* EnlightenRuntimeManager::MakeDebugTexture(const Hash128& guid, int type)
{
    int w = 0, h = 0;
    const EnlightenSceneMapping* mapping = GetActiveSceneMapping();
    const EnlightenSystemInformation* system = mapping ? mapping->FindSystem(guid) : nullptr;
    if (!GetDebugTextureSize(guid, type, w, h) || !system)
        return nullptr;
    ChunkGrid grid;
    const bool chunked = FindChunkGrid(*mapping, guid, grid);
    int64_t width = w, height = h;
    std::vector<PackedColor32> image;
    if (type == kDebugLightmap || type == kDebugDirectionality) {
        Texture2D* output = GetSystemOutputTexture(system->radiositySystemHash, type == kDebugLightmap ? 0 : 1);
        if (!output)
            return nullptr;
        if (chunked) {
            // Neighbouring chunks share their edge texels.
            width = (width - 1) * grid.nx + 1;
            height = (height - 1) * grid.ny + 1;
        }
        // Inside the output texture before anything is sized by the stored counts.
        if (!IsTextureSide(width) || !IsTextureSide(height) || system->atlasOffsetX < 0 || system->atlasOffsetY < 0 ||
            int64_t(system->atlasOffsetX) + width > output->GetWidth() ||
            int64_t(system->atlasOffsetY) + height > output->GetHeight())
            return nullptr;
        image.resize(size_t(width) * size_t(height));
        if (!output->GetPixels32Block(system->atlasOffsetX, system->atlasOffsetY, int(width), int(height), 0,
                                      image.data()))
            return nullptr;
    } else if (chunked) {
        width = int64_t(grid.nx) * w;
        height = int64_t(grid.ny) * h;
        // Every chunk a system of the mapping before the image is sized by the stored counts.
        if (grid.nx < 1 || grid.ny < 1 || !IsTextureSide(width) || !IsTextureSide(height) || grid.first < 0 ||
            int64_t(grid.first) + int64_t(grid.nx) * grid.ny > mapping->GetSystemCount())
            return nullptr;
        image.assign(size_t(width) * size_t(height), PackedColor32());
        std::vector<PackedColor32> chunk;
        for (int64_t j = 0; j < int64_t(grid.nx) * grid.ny; ++j) {
            const int64_t index = int64_t(grid.first) + j;
            if (index < 0 || index >= mapping->GetSystemCount())
                return nullptr;
            const Hash128& chunkGuid = mapping->GetSystems()[size_t(index)].inputSystemHash;
            Vector4f st;
            int cw = 0, ch = 0;
            if (!GetDebugTextureSize(chunkGuid, type, cw, ch) || cw != w || ch != h ||
                !GetDebugTextureData(chunkGuid, type, chunk) ||
                !mapping->GetTerrainChunkST(st, grid.terrain, chunkGuid) || !(st.x > 0) || !(st.y > 0))
                return nullptr;
            const int column = RoundHalfUp(st.z / st.x);
            const int row = RoundHalfUp(st.w / st.y);
            if (column < 0 || column >= grid.nx || row < 0 || row >= grid.ny)
                return nullptr;
            for (int y = 0; y < h; ++y)
                std::memcpy(&image[(size_t(row) * size_t(h) + size_t(y)) * size_t(width) + size_t(column) * size_t(w)],
                            &chunk[size_t(y) * size_t(w)], size_t(w) * sizeof(PackedColor32));
        }
    } else if (!GetDebugTextureData(guid, type, image)) {
        return nullptr;
    }
    const EngineString name = FormatString("Orbel GI textype:%d (%dx%d)", type, int(width), int(height));
    Texture2D* texture = CreateGITexture(int(width), int(height), type, name.c_str());
    if (!texture)
        return nullptr;
    if (image.size() == size_t(width) * size_t(height))
        texture->SetPixels32(0, image.data(), int(image.size()));
    texture->UpdateImageDataDontTouchMipmap();
    return texture;
}
