#include "Runtime/Terrain/DetailDatabase.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {
// The patches a rectangle touches and, per patch, its local sample range. 64-bit sums: script rectangles may
// reach past the int range.
struct PatchRange
{
    int firstX, lastX, firstY, lastY;
};

PatchRange VisitedPatches(int64_t xBase, int64_t yBase, int64_t width, int64_t height, int count, int samples)
{
    const auto patch = [&](int64_t at) { return int(std::clamp<int64_t>(at / samples, 0, count - 1)); };
    return {patch(xBase), patch(xBase + width), patch(yBase), patch(yBase + height)};
}

struct LocalRange
{
    int begin, end;
    bool Empty() const { return begin >= end; }
};

LocalRange LocalSamples(int64_t base, int64_t size, int patch, int samples)
{
    const int64_t origin = int64_t(patch) * samples;
    return {int(std::clamp<int64_t>(base - origin, 0, samples - 1)),
            int(std::clamp<int64_t>(base + size - origin, 0, samples))};
}

// Calls visit(patch index, px, py, local x range, local y range) for every visited patch of the array whose local
// ranges are not empty, y outer and x inner.
template <typename Visit>
void ForEachVisitedPatch(int64_t xBase, int64_t yBase, int64_t width, int64_t height, int count, int samples,
                         size_t patches, Visit&& visit)
{
    const PatchRange range = VisitedPatches(xBase, yBase, width, height, count, samples);
    for (int py = range.firstY; py <= range.lastY; ++py)
        for (int px = range.firstX; px <= range.lastX; ++px) {
            const size_t index = size_t(px) + size_t(py) * size_t(count);
            // Indices only grow from here: a stored array shorter than the patch count says ends the walk.
            if (index >= patches)
                return;
            const LocalRange lxs = LocalSamples(xBase, width, px, samples);
            const LocalRange lys = LocalSamples(yBase, height, py, samples);
            if (!lxs.Empty() && !lys.Empty())
                visit(index, px, py, lxs, lys);
        }
}

// The buffer entry of local sample (lx, ly) of patch (px, py).
size_t BufferIndex(int px, int py, int lx, int ly, int samples, int64_t xBase, int64_t yBase, int64_t width)
{
    const int64_t column = int64_t(px) * samples + lx - xBase;
    const int64_t row = int64_t(py) * samples + ly - yBase;
    return size_t(column + row * width);
}

void RemoveSlot(DetailPatch& patch, size_t slot, size_t blockSize)
{
    patch.numberOfObjects.erase(patch.numberOfObjects.begin() + slot * blockSize,
                                patch.numberOfObjects.begin() + (slot + 1) * blockSize);
    patch.layerIndices.erase(patch.layerIndices.begin() + slot);
}
} // namespace

void DetailDatabase::ReportError(const char* message) const
{
    ReportMessage(message, 0, "", __LINE__, kReportError, m_Owner ? m_Owner->GetInstanceID() : 0);
}

const DetailPatch* DetailDatabase::PatchAt(int x, int y) const
{
    if (m_PatchCount <= 0 || x < 0 || y < 0 || x >= m_PatchCount || y >= m_PatchCount)
        return nullptr;
    const size_t index = size_t(x) + size_t(y) * size_t(m_PatchCount);
    return index < m_Patches.size() ? &m_Patches[index] : nullptr;
}

const DetailPatch* DetailDatabase::GetPatch(int x, int y) const
{
    return PatchAt(x, y);
}

void DetailDatabase::SetDetailResolution(int patchCount, int patchSamples)
{
    // Within the limits scripts are told of: every sample range divides by the samples per patch.
    m_PatchCount = std::clamp(patchCount, 0, kMaxPatchCount);
    m_PatchSamples = std::clamp(patchSamples, kMinPatchSamples, kMaxPatchSamples);
    m_Patches.clear();
    m_Patches.resize(size_t(m_PatchCount) * size_t(m_PatchCount));
}

int DetailDatabase::GetSupportedLayers(int xBase, int yBase, int width, int height, int* out) const
{
    if (m_PatchCount <= 0) {
        ReportError("Terrain has zero detail resolution");
        return 0;
    }
    dynamic_array<uint8_t> present(m_DetailPrototypes.size(), uint8_t(0), kMemTempAlloc);
    ForEachVisitedPatch(xBase, yBase, width, height, m_PatchCount, m_PatchSamples, m_Patches.size(),
                        [&](size_t index, int, int, LocalRange, LocalRange) {
                            for (uint8_t layer : m_Patches[index].layerIndices)
                                if (layer < present.size())
                                    present[layer] = 1;
                        });
    int count = 0;
    for (size_t layer = 0; layer < present.size(); ++layer)
        if (present[layer]) {
            if (out)
                out[count] = int(layer);
            ++count;
        }
    return count;
}

void DetailDatabase::GetLayer(int xBase, int yBase, int width, int height, int layer, int* out) const
{
    if (m_PatchCount <= 0) {
        ReportError("Terrain has zero detail resolution");
        return;
    }
    const int samples = m_PatchSamples;
    const size_t block = size_t(samples) * size_t(samples);
    ForEachVisitedPatch(xBase, yBase, width, height, m_PatchCount, samples, m_Patches.size(),
                        [&](size_t index, int px, int py, LocalRange lxs, LocalRange lys) {
                            const DetailPatch& patch = m_Patches[index];
                            for (size_t slot = 0; slot < patch.layerIndices.size(); ++slot) {
                                if (patch.layerIndices[slot] != layer)
                                    continue;
                                const uint8_t* counts = patch.numberOfObjects.data() + slot * block;
                                for (int ly = lys.begin; ly < lys.end; ++ly)
                                    for (int lx = lxs.begin; lx < lxs.end; ++lx)
                                        out[BufferIndex(px, py, lx, ly, samples, xBase, yBase, width)] =
                                            counts[size_t(lx) + size_t(samples) * size_t(ly)];
                            }
                        });
}

int DetailDatabase::FindOrAddLayerSlot(int layer, DetailPatch& patch)
{
    for (size_t slot = 0; slot < patch.layerIndices.size(); ++slot)
        if (patch.layerIndices[slot] == layer)
            return int(slot);
    patch.layerIndices.push_back(uint8_t(layer));
    patch.numberOfObjects.resize_initialized(
        patch.numberOfObjects.size() + size_t(m_PatchSamples) * size_t(m_PatchSamples), uint8_t(0));
    return int(patch.layerIndices.size()) - 1;
}

void DetailDatabase::SetLayers(int xBase, int yBase, int width, int height, int layer, const int* in)
{
    if (layer < 0 || size_t(layer) >= m_DetailPrototypes.size()) {
        ReportError("Detail index out of bounds in DetailDatabase.SetLayers");
        return;
    }
    if (m_PatchCount <= 0) {
        ReportError("Terrain has zero detail resolution");
        return;
    }
    const int samples = m_PatchSamples;
    const size_t block = size_t(samples) * size_t(samples);
    ForEachVisitedPatch(xBase, yBase, width, height, m_PatchCount, samples, m_Patches.size(),
                        [&](size_t index, int px, int py, LocalRange lxs, LocalRange lys) {
                            DetailPatch& patch = m_Patches[index];
                            const size_t slot = size_t(FindOrAddLayerSlot(layer, patch));
                            uint8_t* counts = patch.numberOfObjects.data() + slot * block;
                            for (int ly = lys.begin; ly < lys.end; ++ly)
                                for (int lx = lxs.begin; lx < lxs.end; ++lx) {
                                    const int value = in[BufferIndex(px, py, lx, ly, samples, xBase, yBase, width)];
                                    const uint8_t clamped = uint8_t(std::clamp(value, 0, 255));
                                    uint8_t& stored = counts[size_t(lx) + size_t(samples) * size_t(ly)];
                                    if (stored != clamped) {
                                        stored = clamped;
                                        patch.dirty = true;
                                    }
                                }
                            uint64_t sum = 0;
                            for (size_t i = 0; i < block; ++i)
                                sum += counts[i];
                            if (sum == 0)
                                RemoveSlot(patch, slot, block);
                        });
    if (m_Owner)
        m_Owner->NotifyUsers(kTerrainRemoveDirtyDetailsImmediately);
    ResetDirtyDetails();
}

void DetailDatabase::ResetDirtyDetails()
{
    for (DetailPatch& patch : m_Patches)
        patch.dirty = false;
}

bool DetailDatabase::IsPatchEmpty(int x, int y) const
{
    const DetailPatch* patch = PatchAt(x, y);
    return !patch || patch->layerIndices.empty();
}

bool DetailDatabase::IsPatchDirty(int x, int y) const
{
    const DetailPatch* patch = PatchAt(x, y);
    return patch && patch->dirty;
}

void DetailDatabase::ValidateStoredSizes()
{
    if (m_PatchCount >= 0 && m_PatchCount <= kMaxPatchCount && m_PatchSamples >= kMinPatchSamples &&
        m_PatchSamples <= kMaxPatchSamples)
        return;
    const char* name = m_Owner ? m_Owner->GetName() : "";
    std::string text = "Detail data of terrain '" + std::string(name) + "' removed: " + std::to_string(m_PatchCount) +
                       " patches of " + std::to_string(m_PatchSamples) + " samples are out of range";
    ReportError(text.c_str());
    m_PatchCount = 0;
    m_PatchSamples = kMinPatchSamples;
    m_Patches.clear();
}

void DetailDatabase::EmptyMismatchedPatches()
{
    for (DetailPatch& patch : m_Patches)
        if (!patch.ArraysAgree(m_PatchSamples)) {
            patch.layerIndices.clear();
            patch.numberOfObjects.clear();
        }
}

void DetailDatabase::ValidateLayers()
{
    dynamic_array<uint8_t> removed(kMemTempAlloc);
    const size_t block = m_PatchSamples > 0 ? size_t(m_PatchSamples) * size_t(m_PatchSamples) : 0;
    for (DetailPatch& patch : m_Patches) {
        size_t slot = 0;
        while (slot < patch.layerIndices.size()) {
            const uint8_t layer = patch.layerIndices[slot];
            if (layer < m_DetailPrototypes.size() || (slot + 1) * block > patch.numberOfObjects.size()) {
                ++slot;
                continue;
            }
            if (removed.size() <= layer)
                removed.resize_initialized(size_t(layer) + 1, uint8_t(0));
            removed[layer] = 1;
            RemoveSlot(patch, slot, block);
        }
    }
    for (size_t layer = 0; layer < removed.size(); ++layer)
        if (removed[layer]) {
            char text[64];
            std::snprintf(text, sizeof(text), "Detail removed: invalid detail layer %d", int(layer));
            ReportError(text);
        }
}

void DetailDatabase::SetDetailPrototypes(const dynamic_array<DetailPrototype>& prototypes)
{
    m_DetailPrototypes.assign(prototypes.begin(), prototypes.end());
    RefreshPrototypes();
    if (m_Owner)
        m_Owner->NotifyUsers(kTerrainFlushEverythingImmediately);
}

void DetailDatabase::RemoveDetailPrototype(int)
{
    ReportError("only implemented in editor");
}

void DetailDatabase::SetDetailPrototypesDirty()
{
    m_IsPrototypesDirty = true;
    LoadPreloadedAtlas();
}

void DetailDatabase::RefreshPrototypesIfDirty()
{
    if (m_IsPrototypesDirty)
        RefreshPrototypes();
}
