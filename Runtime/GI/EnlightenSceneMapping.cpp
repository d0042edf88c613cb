#include "Runtime/GI/EnlightenSceneMapping.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <algorithm>

namespace {
template <typename T, typename Keep> size_t KeepOnly(dynamic_array<T>& records, Keep keep)
{
    size_t kept = 0;
    for (size_t index = 0; index < records.size(); ++index)
        if (keep(records[index]))
            records[kept++] = records[index];
    const size_t dropped = records.size() - kept;
    records.resize_uninitialized(kept);
    return dropped;
}

bool IsIndexIn(int64_t index, size_t size)
{
    return index >= 0 && static_cast<uint64_t>(index) < size;
}
} // namespace

void EnlightenSceneMapping::SetRecords(const dynamic_array<EnlightenRendererInformation>& renderers,
                                       const dynamic_array<EnlightenSystemInformation>& systems,
                                       const dynamic_array<Hash128>& probesets,
                                       const dynamic_array<EnlightenSystemAtlasInformation>& atlases,
                                       const dynamic_array<EnlightenTerrainChunksInformation>& terrainChunks)
{
    m_Renderers = renderers;
    m_Systems = systems;
    m_Probesets = probesets;
    m_SystemAtlases = atlases;
    m_TerrainChunks = terrainChunks;
    BuildRendererIndex();
}

void EnlightenSceneMapping::BuildRendererIndex()
{
    m_RendererIndex.clear();
    m_RendererIndex.reserve(m_Renderers.size());
    for (size_t index = 0; index < m_Renderers.size(); ++index)
        m_RendererIndex.push_back(RendererIndexEntry{m_Renderers[index].renderer.GetInstanceID(), int(index)});
    // Stable, so a renderer listed twice keeps its first record once the repeats are dropped.
    std::stable_sort(
        m_RendererIndex.begin(), m_RendererIndex.end(),
        [](const RendererIndexEntry& a, const RendererIndexEntry& b) { return a.instanceID < b.instanceID; });
    auto repeats = std::unique(
        m_RendererIndex.begin(), m_RendererIndex.end(),
        [](const RendererIndexEntry& a, const RendererIndexEntry& b) { return a.instanceID == b.instanceID; });
    m_RendererIndex.erase(repeats, m_RendererIndex.end());
}

// ---- Look-ups by object ----

const EnlightenRendererInformation* EnlightenSceneMapping::FindRendererInformation(int instanceID) const
{
    const RendererIndexEntry* found =
        std::lower_bound(m_RendererIndex.begin(), m_RendererIndex.end(), instanceID,
                         [](const RendererIndexEntry& entry, int key) { return entry.instanceID < key; });
    if (found == m_RendererIndex.end() || found->instanceID != instanceID)
        return nullptr;
    return &m_Renderers[static_cast<size_t>(found->index)];
}

Hash128 EnlightenSceneMapping::GetRendererInstanceHash(int instanceID) const
{
    const EnlightenRendererInformation* info = FindRendererInformation(instanceID);
    return info ? info->instanceHash : Hash128();
}

Hash128 EnlightenSceneMapping::GetRendererInputSystemHash(int instanceID) const
{
    const EnlightenRendererInformation* info = FindRendererInformation(instanceID);
    if (!info || !IsIndexIn(info->systemId, m_Systems.size()))
        return Hash128();
    return m_Systems[static_cast<size_t>(info->systemId)].inputSystemHash;
}

bool EnlightenSceneMapping::IsFirstRendererOfSystem(int instanceID, int systemIndex) const
{
    const EnlightenRendererInformation* first = GetSystemRenderers(systemIndex);
    return first && first->renderer.GetInstanceID() == instanceID;
}

const EnlightenTerrainChunksInformation* EnlightenSceneMapping::FindTerrainChunksOf(int terrainInstanceID) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
        if (IsFirstRendererOfSystem(terrainInstanceID, chunks.firstSystemId))
            return &chunks;
    return nullptr;
}

Hash128 EnlightenSceneMapping::GetInstanceHash(int instanceID) const
{
    if (const EnlightenTerrainChunksInformation* chunks = FindTerrainChunksOf(instanceID))
        return GetSystemRenderers(chunks->firstSystemId)->instanceHash;
    return GetRendererInstanceHash(instanceID);
}

bool EnlightenSceneMapping::FindTerrainChunks(int terrainInstanceID, int& firstSystemId, int& numChunksInX,
                                              int& numChunksInY) const
{
    const EnlightenTerrainChunksInformation* chunks = FindTerrainChunksOf(terrainInstanceID);
    if (!chunks)
        return false;
    firstSystemId = chunks->firstSystemId;
    numChunksInX = chunks->numChunksInX;
    numChunksInY = chunks->numChunksInY;
    return true;
}

bool EnlightenSceneMapping::GetTerrainChunkST(Vector4f& scaleOffset, int terrainInstanceID,
                                              const Hash128& inputSystemHash) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks) {
        const int nx = chunks.numChunksInX;
        const int ny = chunks.numChunksInY;
        if (nx <= 0 || ny <= 0 || !IsFirstRendererOfSystem(terrainInstanceID, chunks.firstSystemId))
            continue;
        const int64_t count = int64_t(nx) * ny;
        for (int64_t chunk = 0; chunk < count; ++chunk) {
            const int64_t system = chunks.firstSystemId + chunk;
            if (!IsIndexIn(system, m_Systems.size()))
                break;
            if (!(m_Systems[static_cast<size_t>(system)].inputSystemHash == inputSystemHash))
                continue;
            const float column = static_cast<float>(chunk % nx);
            const float row = static_cast<float>(chunk / nx);
            scaleOffset = Vector4f(1.0f / float(nx), 1.0f / float(ny), column / float(nx), row / float(ny));
            return true;
        }
    }
    return false;
}

bool EnlightenSceneMapping::FindTerrainChunksBySystemHash(const Hash128& inputSystemHash, int& numChunksInX,
                                                          int& numChunksInY) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks) {
        if (!IsIndexIn(chunks.firstSystemId, m_Systems.size()) ||
            !(m_Systems[static_cast<size_t>(chunks.firstSystemId)].inputSystemHash == inputSystemHash))
            continue;
        numChunksInX = chunks.numChunksInX;
        numChunksInY = chunks.numChunksInY;
        return true;
    }
    return false;
}

// ---- Look-ups by system ----

int EnlightenSceneMapping::FindSystemIndex(const Hash128& inputSystemHash) const
{
    for (size_t index = 0; index < m_Systems.size(); ++index)
        if (m_Systems[index].inputSystemHash == inputSystemHash)
            return static_cast<int>(index);
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::FindSystem(const Hash128& inputSystemHash) const
{
    const int index = FindSystemIndex(inputSystemHash);
    return index < 0 ? nullptr : &m_Systems[static_cast<size_t>(index)];
}

const EnlightenSystemAtlasInformation*
EnlightenSceneMapping::GetSystemAtlas(const EnlightenSystemInformation* system) const
{
    if (!system || !IsIndexIn(system->atlasIndex, m_SystemAtlases.size()))
        return nullptr;
    return &m_SystemAtlases[static_cast<size_t>(system->atlasIndex)];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::FindSystemAtlas(const Hash128& inputSystemHash) const
{
    return GetSystemAtlas(FindSystem(inputSystemHash));
}

const EnlightenRendererInformation* EnlightenSceneMapping::GetSystemRenderers(int systemIndex) const
{
    if (!IsIndexIn(systemIndex, m_Systems.size()))
        return nullptr;
    const uint32_t first = m_Systems[static_cast<size_t>(systemIndex)].rendererIndex;
    return first < m_Renderers.size() ? &m_Renderers[first] : nullptr;
}

int EnlightenSceneMapping::GetSystemRendererCount(int systemIndex) const
{
    if (!IsIndexIn(systemIndex, m_Systems.size()))
        return 0;
    return static_cast<int>(m_Systems[static_cast<size_t>(systemIndex)].rendererSize);
}

void EnlightenSceneMapping::GetRadiositySystemHashes(dynamic_array<Hash128>& hashes) const
{
    hashes.clear();
    for (const EnlightenSystemInformation& system : m_Systems)
        hashes.push_back(system.radiositySystemHash);
}

void EnlightenSceneMapping::GetProbesetHashes(dynamic_array<Hash128>& hashes) const
{
    hashes = m_Probesets;
}

Vector4f GetDynamicLightmapSTInSystem(const Vector4f* rendererScaleOffset, const EnlightenRendererInformation& info)
{
    const Vector4f& s = info.dynamicLightmapSTInSystem;
    if (!rendererScaleOffset)
        return s;
    const Vector4f& r = *rendererScaleOffset;
    return Vector4f(s.x / r.x, s.y / r.y, s.z - s.x * r.z / r.x, s.w - s.y * r.w / r.y);
}

// ---- Scenes ----

int EnlightenSceneMapping::FindSceneRange(int sceneHandle) const
{
    for (size_t index = 0; index < m_SceneRanges.size(); ++index)
        if (m_SceneRanges[index].sceneHandle == sceneHandle)
            return static_cast<int>(index);
    return -1;
}

void EnlightenSceneMapping::ResetSceneRanges(int sceneHandle)
{
    m_SceneRanges.clear();
    if (!m_Systems.empty())
        m_SceneRanges.push_back(LightmapSceneRange{sceneHandle, 0, static_cast<int32_t>(m_Systems.size())});
}

void EnlightenSceneMapping::AppendScene(int sceneHandle, const EnlightenSceneMapping& other)
{
    const size_t renderers = m_Renderers.size();
    const size_t systems = m_Systems.size();
    const size_t atlases = m_SystemAtlases.size();
    const size_t chunks = m_TerrainChunks.size();
    m_SceneRanges.push_back(
        LightmapSceneRange{sceneHandle, static_cast<int32_t>(systems), static_cast<int32_t>(other.m_Systems.size())});
    m_Renderers.insert(m_Renderers.end(), other.m_Renderers.begin(), other.m_Renderers.end());
    m_Systems.insert(m_Systems.end(), other.m_Systems.begin(), other.m_Systems.end());
    m_SystemAtlases.insert(m_SystemAtlases.end(), other.m_SystemAtlases.begin(), other.m_SystemAtlases.end());
    m_TerrainChunks.insert(m_TerrainChunks.end(), other.m_TerrainChunks.begin(), other.m_TerrainChunks.end());
    for (size_t index = renderers; index < m_Renderers.size(); ++index)
        m_Renderers[index].systemId += static_cast<int32_t>(systems);
    for (size_t index = systems; index < m_Systems.size(); ++index) {
        m_Systems[index].rendererIndex += static_cast<uint32_t>(renderers);
        m_Systems[index].atlasIndex += static_cast<int32_t>(atlases);
    }
    for (size_t index = atlases; index < m_SystemAtlases.size(); ++index)
        m_SystemAtlases[index].firstSystemId += static_cast<int32_t>(systems);
    for (size_t index = chunks; index < m_TerrainChunks.size(); ++index)
        m_TerrainChunks[index].firstSystemId += static_cast<int32_t>(systems);
    BuildRendererIndex();
}

LightmapIndexShift EnlightenSceneMapping::RemoveScene(int rangeIndex)
{
    if (!IsIndexIn(rangeIndex, m_SceneRanges.size()))
        return LightmapIndexShift();
    const LightmapSceneRange range = m_SceneRanges[static_cast<size_t>(rangeIndex)];
    const bool wasLast = static_cast<size_t>(rangeIndex) + 1 == m_SceneRanges.size();
    m_SceneRanges.erase(m_SceneRanges.begin() + rangeIndex);
    const int64_t first = range.firstIndex;
    const int64_t count = range.count;
    // Ranges are made here from the system count, so they fit; a range that does not is only dropped.
    if (count <= 0 || first < 0 || first + count > static_cast<int64_t>(m_Systems.size()))
        return LightmapIndexShift();
    const size_t a = static_cast<size_t>(first);
    const size_t n = static_cast<size_t>(count);

    const EnlightenSystemInformation& last = m_Systems[a + n - 1];
    const size_t rendererBegin = std::min<size_t>(m_Systems[a].rendererIndex, m_Renderers.size());
    const size_t rendererEnd =
        std::clamp<size_t>(size_t(last.rendererIndex) + last.rendererSize, rendererBegin, m_Renderers.size());
    int lowestAtlas = m_Systems[a].atlasIndex;
    int highestAtlas = m_Systems[a].atlasIndex;
    for (size_t index = a; index < a + n; ++index) {
        lowestAtlas = std::min(lowestAtlas, m_Systems[index].atlasIndex);
        highestAtlas = std::max(highestAtlas, m_Systems[index].atlasIndex);
    }
    const size_t atlasBegin = std::clamp<int64_t>(lowestAtlas, 0, int64_t(m_SystemAtlases.size()));
    const size_t atlasEnd =
        std::clamp<int64_t>(int64_t(highestAtlas) + 1, int64_t(atlasBegin), int64_t(m_SystemAtlases.size()));
    const size_t erasedRenderers = rendererEnd - rendererBegin;
    const size_t erasedAtlases = atlasEnd - atlasBegin;

    m_Renderers.erase(m_Renderers.begin() + rendererBegin, m_Renderers.begin() + rendererEnd);
    m_Systems.erase(m_Systems.begin() + a, m_Systems.begin() + a + n);
    m_SystemAtlases.erase(m_SystemAtlases.begin() + atlasBegin, m_SystemAtlases.begin() + atlasEnd);

    for (size_t index = rendererBegin; index < m_Renderers.size(); ++index)
        m_Renderers[index].systemId -= static_cast<int32_t>(n);
    for (size_t index = a; index < m_Systems.size(); ++index) {
        m_Systems[index].rendererIndex -= static_cast<uint32_t>(erasedRenderers);
        m_Systems[index].atlasIndex -= static_cast<int32_t>(erasedAtlases);
    }
    for (size_t index = static_cast<size_t>(rangeIndex); index < m_SceneRanges.size(); ++index)
        m_SceneRanges[index].firstIndex -= static_cast<int32_t>(n);
    for (size_t index = atlasBegin; index < m_SystemAtlases.size(); ++index)
        m_SystemAtlases[index].firstSystemId -= static_cast<int32_t>(n);
    KeepOnly(m_TerrainChunks, [&](const EnlightenTerrainChunksInformation& chunks) {
        return chunks.firstSystemId < first || chunks.firstSystemId >= first + count;
    });
    for (EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
        if (chunks.firstSystemId >= first + count)
            chunks.firstSystemId -= static_cast<int32_t>(n);
    BuildRendererIndex();

    if (wasLast)
        return LightmapIndexShift();
    return LightmapIndexShift{highestAtlas + 1, -static_cast<int>(erasedAtlases)};
}

// ---- Stored data ----

bool EnlightenSceneMapping::DropInvalidRecords()
{
    size_t dropped = KeepOnly(m_Renderers, [&](const EnlightenRendererInformation& renderer) {
        return IsIndexIn(renderer.systemId, m_Systems.size());
    });
    dropped += KeepOnly(m_Systems, [&](const EnlightenSystemInformation& system) {
        return uint64_t(system.rendererIndex) + system.rendererSize <= m_Renderers.size() &&
               IsIndexIn(system.atlasIndex, m_SystemAtlases.size());
    });
    dropped += KeepOnly(m_SystemAtlases, [&](const EnlightenSystemAtlasInformation& atlas) {
        return IsIndexIn(atlas.firstSystemId, m_Systems.size());
    });
    dropped += KeepOnly(m_TerrainChunks, [&](const EnlightenTerrainChunksInformation& chunks) {
        return chunks.firstSystemId >= 0 && chunks.numChunksInX >= 0 && chunks.numChunksInY >= 0 &&
               int64_t(chunks.firstSystemId) + int64_t(chunks.numChunksInX) * chunks.numChunksInY <=
                   static_cast<int64_t>(m_Systems.size());
    });
    return dropped != 0;
}

bool EnlightenSceneMapping::IsConsistent() const
{
    for (const EnlightenRendererInformation& renderer : m_Renderers)
        if (!IsIndexIn(renderer.systemId, m_Systems.size()))
            return false;
    for (const EnlightenSystemInformation& system : m_Systems)
        if (uint64_t(system.rendererIndex) + system.rendererSize > m_Renderers.size() ||
            !IsIndexIn(system.atlasIndex, m_SystemAtlases.size()))
            return false;
    for (const EnlightenSystemAtlasInformation& atlas : m_SystemAtlases)
        if (!IsIndexIn(atlas.firstSystemId, m_Systems.size()))
            return false;
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
        if (chunks.firstSystemId < 0 || chunks.numChunksInX < 0 || chunks.numChunksInY < 0 ||
            int64_t(chunks.firstSystemId) + int64_t(chunks.numChunksInX) * chunks.numChunksInY >
                static_cast<int64_t>(m_Systems.size()))
            return false;
    return true;
}

void EnlightenSceneMapping::ValidateAfterRead(int ownerInstanceID)
{
    // Dropping a record can leave another pointing past its array (a system's renderers, a renderer's system), so a
    // few passes run; a mapping that still does not hold together after them is emptied, which bounds the work on
    // data made to cascade.
    constexpr int kMaxPasses = 8;
    bool dropped = false;
    for (int pass = 0; pass < kMaxPasses && DropInvalidRecords(); ++pass)
        dropped = true;
    if (dropped) {
        const bool kept = IsConsistent();
        if (!kept) {
            m_Renderers.clear();
            m_Systems.clear();
            m_SystemAtlases.clear();
            m_TerrainChunks.clear();
        }
        ReportMessage(kept ? "The real-time GI scene mapping lists records outside its arrays; they were dropped."
                           : "The real-time GI scene mapping lists records outside its arrays; it was emptied.",
                      0, "", __LINE__, kReportError, ownerInstanceID);
    }
    BuildRendererIndex();
}
