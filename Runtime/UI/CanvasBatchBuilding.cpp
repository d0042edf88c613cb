#include "Runtime/UI/CanvasBatchBuilding.h"

#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/UI/CanvasRenderData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
// Static values wait in the start-up queue and are interned again whenever the name table is built, so they stay
// valid across a rebuild (a value first made after the table exists would keep an index of the old table); the jobs
// only read them.
struct SubBatchPropertyNames
{
    FastPropertyName mainTex{"_MainTex"};
    FastPropertyName textureSampleAdd{"_TextureSampleAdd"};
    FastPropertyName useClipRect{"_UseClipRect"};
    FastPropertyName clipRect{"_ClipRect"};
};

SubBatchPropertyNames g_SubBatchPropertyNames;

const SubBatchPropertyNames& PropertyNames()
{
    return g_SubBatchPropertyNames;
}

// Cell coordinates stay far inside int range whatever the rects hold.
constexpr double kMaxCellCoordinate = double(1 << 28);
// The sort job keeps the content within this many cells per axis; an instruction covering more (only non-finite or
// absurd rects can) is ordered like a rect out of the canvas plane instead of being placed in every cell.
constexpr int kMaxCellsPerAxis = 1024;

bool RectIsEmpty(const float rectMin[4], const float rectMax[4])
{
    for (int lane = 0; lane < 4; ++lane)
        if (!(rectMax[lane] > rectMin[lane]))
            return true;
    return false;
}

int CellCoordinate(double value)
{
    return static_cast<int>(std::clamp(value, -kMaxCellCoordinate, kMaxCellCoordinate));
}

struct GridEntry
{
    float rectMin[4];
    int32_t index;
    int32_t relativeDepth;
    int32_t next; // the cell's previous entry, -1 at the end
};

// Cells by coordinates in an open-addressed table; each cell is a chain of entries in one pool, so that placing
// an instruction allocates nothing once the pool has grown.
class SortingGrid
{
public:
    SortingGrid() : m_Keys(kMemTempAlloc), m_Heads(kMemTempAlloc), m_Entries(kMemTempAlloc) { Rehash(64); }

    void Clear()
    {
        std::fill(m_Heads.begin(), m_Heads.end(), kEmpty);
        m_Used = 0;
        m_Entries.resize_uninitialized(0);
    }
    // The head of the cell's chain (-1 for a cell without entries).
    int32_t Find(uint64_t key) const
    {
        for (size_t slot = Hash(key);; slot = (slot + 1) & m_Mask) {
            if (m_Heads[slot] == kEmpty)
                return -1;
            if (m_Keys[slot] == key)
                return m_Heads[slot];
        }
    }
    void Add(uint64_t key, const GridEntry& entry)
    {
        if ((m_Used + 1) * 2 > m_Heads.size())
            Rehash(m_Heads.size() * 2);
        size_t slot = Hash(key);
        while (m_Heads[slot] != kEmpty && m_Keys[slot] != key)
            slot = (slot + 1) & m_Mask;
        if (m_Heads[slot] == kEmpty) {
            m_Keys[slot] = key;
            m_Heads[slot] = -1;
            ++m_Used;
        }
        GridEntry placed = entry;
        placed.next = m_Heads[slot];
        m_Heads[slot] = int32_t(m_Entries.size());
        m_Entries.push_back(placed);
    }
    const GridEntry& Entry(int32_t at) const { return m_Entries[size_t(at)]; }

private:
    static constexpr int32_t kEmpty = -2;

    size_t Hash(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & m_Mask; }

    void Rehash(size_t size)
    {
        dynamic_array<uint64_t> keys(std::move(m_Keys));
        dynamic_array<int32_t> heads(std::move(m_Heads));
        m_Keys = dynamic_array<uint64_t>(kMemTempAlloc);
        m_Heads = dynamic_array<int32_t>(kMemTempAlloc);
        m_Keys.resize_initialized(size, 0);
        m_Heads.resize_initialized(size, kEmpty);
        m_Mask = size - 1;
        for (size_t i = 0; i < heads.size(); ++i) {
            if (heads[i] == kEmpty)
                continue;
            size_t slot = Hash(keys[i]);
            while (m_Heads[slot] != kEmpty)
                slot = (slot + 1) & m_Mask;
            m_Keys[slot] = keys[i];
            m_Heads[slot] = heads[i];
        }
    }

    dynamic_array<uint64_t> m_Keys;
    dynamic_array<int32_t> m_Heads;
    dynamic_array<GridEntry> m_Entries;
    size_t m_Mask = 0;
    size_t m_Used = 0;
};

uint64_t CellKey(int x, int y)
{
    return (uint64_t(uint32_t(x)) << 32) | uint32_t(y);
}

bool Overlaps(const float entryMin[4], const float rectMax[4])
{
    return entryMin[0] < rectMax[0] && entryMin[1] < rectMax[1] && entryMin[2] < rectMax[2] &&
           entryMin[3] < rectMax[3];
}

float ToLinear(float value, bool linear)
{
    return linear ? GammaToLinearSpace(value) : value;
}
} // namespace

void FitCanvasSubMesh(SubMesh& subMesh, const MeshGeometryData& data)
{
    const uint64_t vertices = data.vertexData.GetVertexCount();
    const uint64_t indexBytes = data.indexBuffer.size();
    const uint64_t first = subMesh.firstVertex;
    subMesh.vertexCount = first >= vertices ? 0 : uint32_t(std::min<uint64_t>(subMesh.vertexCount, vertices - first));
    const uint64_t firstByte = subMesh.firstByte;
    subMesh.indexCount =
        firstByte >= indexBytes ? 0 : uint32_t(std::min<uint64_t>(subMesh.indexCount, (indexBytes - firstByte) / 2));
    // A sub-batch is 65535 vertices at most; larger sub-meshes cannot be addressed by 16-bit indices anyway.
    subMesh.vertexCount = std::min<uint32_t>(subMesh.vertexCount, kMaxCanvasSubBatchVertices);
    subMesh.indexCount = std::min<uint32_t>(subMesh.indexCount, uint32_t(std::numeric_limits<int32_t>::max() / 8));
}

void UniteBounds(MinMaxBounds& bounds, const MinMaxBounds& other)
{
    if (!other.IsValid())
        return;
    bounds.Encapsulate(other.m_Min);
    bounds.Encapsulate(other.m_Max);
}

bool CanvasMaterialLookup::IsLoaded(int32_t material)
{
    if (material != m_Material || !m_Known) {
        m_Material = material;
        m_Loaded = FindObjectInInstanceIDMapThreadSafe(material) != nullptr;
        m_Known = true;
    }
    return m_Loaded;
}

namespace
{
bool IsElementSubMesh(const CanvasRenderElement& element, int k)
{
    return k >= 0 && k < element.materialCount && k < kMaxCanvasSubMeshes;
}
} // namespace

SubMesh ElementSubMesh(const CanvasRenderElement& element, int k)
{
    SubMesh subMesh = IsElementSubMesh(element, k) ? element.subMeshes[k] : SubMesh();
    if (element.meshData && !element.isNestedCanvas)
        FitCanvasSubMesh(subMesh, *element.meshData);
    return subMesh;
}

bool BuildDrawInstruction(const CanvasRenderElement& element, int subMesh, bool cullEmptyRects,
                          CanvasDrawInstruction& out, CanvasMaterialLookup* materials)
{
    const bool inRange = IsElementSubMesh(element, subMesh);
    out.material = inRange ? element.materials[subMesh] : 0;
    out.texture = element.texture;
    std::copy_n(element.texelSize, 2, out.texelSize);
    std::copy_n(element.textureSize, 2, out.textureSize);
    out.meshData = element.meshData;
    out.subMesh = ElementSubMesh(element, subMesh);
    out.localToCanvas = element.localToCanvas;
    std::copy_n(element.rectMin, 4, out.rectMin);
    std::copy_n(element.rectMax, 4, out.rectMax);
    out.canvasBounds = element.canvasBounds;
    out.color = element.color;
    out.inheritedAlpha = element.inheritedAlpha;
    std::copy_n(element.clipRect, 4, out.clipRect);
    out.isAlphaTexture = element.isAlphaTexture;
    out.hasRectClipping = element.hasRectClipping;
    out.isNestedCanvas = element.isNestedCanvas;
    out.isFlat = element.isFlat;
    out.cull = element.cull;
    out.drawn = true;
    if (out.isNestedCanvas) {
        out.meshData = nullptr;
        return true;
    }
    out.drawn = !(cullEmptyRects && RectIsEmpty(out.rectMin, out.rectMax)) && out.meshData &&
                out.subMesh.vertexCount != 0 && out.subMesh.indexCount != 0 && !out.cull &&
                out.inheritedAlpha > 0 && out.color.a > 0 && out.material != 0 &&
                (materials ? materials->IsLoaded(out.material)
                           : FindObjectInInstanceIDMapThreadSafe(out.material) != nullptr);
    if (out.drawn)
        out.meshData->AddRef();
    return out.drawn;
}

int BuildElementInstructions(const CanvasRenderElement& element, bool cullEmptyRects, CanvasDrawInstruction* out,
                             CanvasMaterialLookup* materials)
{
    const int subMeshes = std::clamp(element.materialCount, 1, kCanvasInstructionsPerElement);
    int kept = 0;
    for (int k = 0; k < subMeshes; ++k)
        if (BuildDrawInstruction(element, k, cullEmptyRects, out[kept], materials))
            ++kept;
    return kept;
}

namespace
{
// Same material, clipping, texture and alpha-texture flag, and clip rects within tolerance (0: equal) when clipping.
bool SameBatchState(const CanvasDrawInstruction& a, const CanvasDrawInstruction& b, float tolerance)
{
    if (a.material != b.material || a.hasRectClipping != b.hasRectClipping || a.texture != b.texture ||
        a.isAlphaTexture != b.isAlphaTexture)
        return false;
    if (a.hasRectClipping)
        for (int i = 0; i < 4; ++i)
            if (!(std::fabs(a.clipRect[i] - b.clipRect[i]) <= tolerance))
                return false;
    return true;
}
} // namespace

bool AreInstructionsBatchCompatible(const CanvasDrawInstruction& a, const CanvasDrawInstruction& b)
{
    return SameBatchState(a, b, 1e-6f);
}

namespace
{
// Cell range of an instruction; false when it cannot be placed in the grid (a barrier).
bool GridCellRange(const CanvasDrawInstruction& q, double cell, int& x0, int& x1, int& y0, int& y1)
{
    x0 = x1 = y0 = y1 = 0;
    if (!q.isFlat || q.isNestedCanvas)
        return false;
    const double minX = q.rectMin[0], minY = q.rectMin[1], maxX = q.rectMax[0], maxY = q.rectMax[1];
    // NaN covers nothing.
    if (!(minX == minX && minY == minY && maxX == maxX && maxY == maxY))
        return true;
    x0 = CellCoordinate(std::floor(minX / cell));
    x1 = CellCoordinate(std::ceil(maxX / cell));
    y0 = CellCoordinate(std::floor(minY / cell));
    y1 = CellCoordinate(std::ceil(maxY / cell));
    return int64_t(x1) - x0 <= kMaxCellsPerAxis + 2 && int64_t(y1) - y0 <= kMaxCellsPerAxis + 2;
}

// Every overlap among mutually compatible placed instructions keeps the depth, so such a list is all at depth 0.
bool AllAtDepthZero(const CanvasDrawInstruction* instructions, int count, double cell)
{
    // Equal clip rects, unlike the 1e-6 tolerance, are transitive: instructions equal to the first in this sense
    // are compatible with each other.
    // A rect narrower than this many cells always fits the grid's span (floor and ceil add at most two cells).
    const double fits = cell * (kMaxCellsPerAxis - 2);
    for (int i = 0; i < count; ++i) {
        const CanvasDrawInstruction& q = instructions[i];
        if (!q.isFlat || q.isNestedCanvas || !SameBatchState(instructions[0], q, 0.0f))
            return false;
        const bool narrow = double(q.rectMax[0]) - q.rectMin[0] < fits && double(q.rectMax[1]) - q.rectMin[1] < fits;
        int x0, x1, y0, y1;
        if (!narrow && !GridCellRange(q, cell, x0, x1, y0, y1))
            return false;
    }
    return true;
}

void ComputeDepthsOnGrid(const CanvasDrawInstruction* instructions, int count, double cell, int32_t* depths)
{
    SortingGrid grid;
    int32_t base = 0;
    int32_t greatest = 0;
    auto isBarrier = [&](int i) {
        int x0, x1, y0, y1;
        return !GridCellRange(instructions[i], cell, x0, x1, y0, y1);
    };
    for (int i = 0; i < count; ++i) {
        const CanvasDrawInstruction& q = instructions[i];
        int x0, x1, y0, y1;
        if (!GridCellRange(q, cell, x0, x1, y0, y1)) {
            depths[i] = ++greatest;
            if (i + 1 == count || !isBarrier(i + 1)) {
                grid.Clear();
                base = greatest + 1;
            }
            continue;
        }
        int32_t relative = 0;
        for (int x = x0; x < x1; ++x) {
            for (int y = y0; y < y1; ++y) {
                int32_t top = -1;
                bool compatible = true;
                for (int32_t at = grid.Find(CellKey(x, y)); at >= 0; at = grid.Entry(at).next) {
                    const GridEntry& entry = grid.Entry(at);
                    if (!Overlaps(entry.rectMin, q.rectMax))
                        continue;
                    const bool same = entry.index == i || AreInstructionsBatchCompatible(instructions[entry.index], q);
                    if (entry.relativeDepth > top) {
                        top = entry.relativeDepth;
                        compatible = same;
                    } else if (entry.relativeDepth == top) {
                        compatible = compatible && same;
                    }
                }
                const int32_t cellDepth = top >= 0 && compatible ? top : top + 1;
                relative = std::max(relative, cellDepth);
            }
        }
        GridEntry placed;
        std::copy_n(q.rectMin, 4, placed.rectMin);
        placed.index = i;
        placed.relativeDepth = relative;
        for (int x = x0; x < x1; ++x)
            for (int y = y0; y < y1; ++y)
                grid.Add(CellKey(x, y), placed);
        depths[i] = base + relative;
        greatest = std::max(greatest, depths[i]);
    }
}

struct OrderKey
{
    int32_t depth;
    int32_t material;
    uint32_t texture;
    int32_t index;
};

bool OrderKeyLess(const OrderKey& a, const OrderKey& b)
{
    if (a.depth != b.depth)
        return a.depth < b.depth;
    if (a.material != b.material)
        return a.material < b.material;
    if (a.texture != b.texture)
        return a.texture < b.texture;
    return a.index < b.index;
}
} // namespace

void ComputeInstructionDepths(const CanvasDrawInstruction* instructions, int count, int cellSize, int32_t* depths,
                              CanvasBatchPath path)
{
    const double cell = std::max(cellSize, 1);
    if (count <= 0)
        return;
    if (path == CanvasBatchPath::Shortcuts && AllAtDepthZero(instructions, count, cell)) {
        std::fill_n(depths, count, 0);
        return;
    }
    ComputeDepthsOnGrid(instructions, count, cell, depths);
}

void SortDrawInstructionOrder(const CanvasDrawInstruction* instructions, int count, int cellSize, int32_t* order,
                              CanvasBatchPath path)
{
    if (count <= 0)
        return;
    dynamic_array<int32_t> depths(kMemTempAlloc);
    depths.resize_uninitialized(size_t(count));
    ComputeInstructionDepths(instructions, count, cellSize, depths.data(), path);
    dynamic_array<OrderKey> keys(kMemTempAlloc);
    keys.resize_uninitialized(size_t(count));
    for (int i = 0; i < count; ++i)
        keys[size_t(i)] = OrderKey{depths[size_t(i)], instructions[i].material, uint32_t(instructions[i].texture), i};
    // Content of one material without overlaps arrives in order already.
    if (path != CanvasBatchPath::Shortcuts || !std::is_sorted(keys.begin(), keys.end(), &OrderKeyLess))
        std::sort(keys.begin(), keys.end(), &OrderKeyLess);
    for (int i = 0; i < count; ++i)
        order[i] = keys[size_t(i)].index;
}

int ComputeSortingCellSize(const MinMaxBounds& bounds, float normalizedSize, int canvasCellSize)
{
    double extent = 0;
    if (bounds.IsValid())
        extent = std::max(double(bounds.m_Max.x) - bounds.m_Min.x, double(bounds.m_Max.y) - bounds.m_Min.y);
    if (!(extent < 1e18))
        extent = 1e18;
    const double fromSize = std::trunc(extent * double(normalizedSize > 0 ? normalizedSize : 0.1f));
    const double bounded = std::ceil(extent / double(kMaxCellsPerAxis));
    const double cell = std::max({double(canvasCellSize), fromSize, bounded, 1.0});
    return int(std::min(cell, double(std::numeric_limits<int>::max())));
}

int BuildCanvasSubBatch(const CanvasDrawInstruction& first, CanvasBatchData& data)
{
    const int slot = data.usedSubBatches++;
    if (size_t(slot) >= data.subBatches.size()) {
        CanvasSubBatch fresh;
        fresh.properties = ShaderPropertySheet::Create(kMemShader);
        data.subBatches.push_back(fresh);
    }
    CanvasSubBatch& subBatch = data.subBatches[size_t(slot)];
    ShaderPropertySheet& sheet = *subBatch.properties;
    const SubBatchPropertyNames& names = PropertyNames();
    sheet.Clear(true);
    sheet.Reserve(4);
    sheet.SetTextureByID(names.mainTex, first.texture, int(first.textureSize[0]), int(first.textureSize[1]),
                         first.texelSize[0], first.texelSize[1]);
    sheet.SetVector(names.textureSampleAdd, first.isAlphaTexture ? Vector4f(1, 1, 1, 0) : Vector4f(0, 0, 0, 0));
    sheet.SetFloat(names.useClipRect, first.hasRectClipping ? 1.0f : 0.0f);
    const float infinity = std::numeric_limits<float>::infinity();
    const float* clip = first.clipRect;
    sheet.SetVector(names.clipRect, first.hasRectClipping ? Vector4f(clip[0], clip[1], clip[0] + clip[2], clip[1] + clip[3])
                                                      : Vector4f(-infinity, -infinity, infinity, infinity));
    return slot;
}

void AddCanvasDrawItem(const CanvasDrawInstruction& instruction, int32_t baseVertex, const CanvasBatchTint& tint,
                       CanvasDrawItem& item)
{
    item.meshData = instruction.meshData;
    item.holdsMesh = true;
    item.firstVertex = int32_t(instruction.subMesh.firstVertex);
    item.vertexCount = int32_t(instruction.subMesh.vertexCount);
    item.firstIndexByte = int32_t(instruction.subMesh.firstByte);
    item.indexCount = int32_t(instruction.subMesh.indexCount);
    item.localToCanvas = instruction.localToCanvas;
    item.baseVertex = baseVertex;
    const float color[3] = {instruction.color.r, instruction.color.g, instruction.color.b};
    for (int c = 0; c < 3; ++c)
        item.tint[c] = ToLinear(tint.tint[c], tint.linear) * ToLinear(color[c], tint.linear);
    item.tint[3] = tint.tint[3] * instruction.color.a * instruction.inheritedAlpha;
}

void BuildCanvasBatches(const CanvasDrawInstruction* instructions, int count, const CanvasBatchTint& tint,
                        CanvasBatchData& data, CanvasDrawItem* items, const int32_t* order)
{
    auto at = [&](int i) -> const CanvasDrawInstruction& { return instructions[order ? order[i] : i]; };
    MinMaxBounds bounds;
    int64_t vertexTotal = 0;
    int64_t indexTotal = 0;
    int i = 0;
    while (i < count) {
        const CanvasDrawInstruction& head = at(i);
        if (head.isNestedCanvas) {
            CanvasBatch marker;
            marker.isNestedCanvas = true;
            marker.material = head.material;
            marker.firstSubBatch = data.usedSubBatches;
            data.batches.push_back(marker);
            items[i] = CanvasDrawItem();
            ++i;
            continue;
        }
        CanvasBatch batch;
        batch.material = head.material;
        batch.firstSubBatch = data.usedSubBatches;
        while (i < count && !at(i).isNestedCanvas && at(i).material == head.material) {
            const CanvasDrawInstruction& first = at(i);
            CanvasSubBatch& subBatch = data.subBatches[size_t(BuildCanvasSubBatch(first, data))];
            const int64_t baseVertex = vertexTotal;
            const int64_t firstIndex = indexTotal;
            // The first instruction always goes in, so that an oversized one still makes progress.
            int64_t runVertices = 0;
            do {
                const CanvasDrawInstruction& p = at(i);
                AddCanvasDrawItem(p, int32_t(baseVertex), tint, items[i]);
                runVertices += p.subMesh.vertexCount;
                vertexTotal += p.subMesh.vertexCount;
                indexTotal += p.subMesh.indexCount;
                UniteBounds(bounds, p.canvasBounds);
                ++i;
            } while (i < count && !at(i).isNestedCanvas && AreInstructionsBatchCompatible(at(i), first) &&
                     runVertices + at(i).subMesh.vertexCount <= kMaxCanvasSubBatchVertices);
            DrawBufferRange& range = subBatch.range;
            range.topology = 0;
            range.firstIndexByte = uint32_t(firstIndex * 2);
            range.indexCount = uint32_t(indexTotal - firstIndex);
            range.baseVertex = uint32_t(baseVertex);
            range.firstVertex = 0;
            range.vertexCount = uint32_t(vertexTotal - baseVertex);
            range.reserved = 0;
            ++batch.subBatchCount;
        }
        data.batches.push_back(batch);
    }
    data.bounds = bounds;
}
