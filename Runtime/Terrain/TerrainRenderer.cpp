#include "Runtime/Terrain/TerrainRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/TriangleStrips.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Terrain/QuadTreeNodeRenderer.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace {
constexpr uint8_t kChannelFormatFloat = 0;

uint16_t LowHalf(uint32_t packed)
{
    return uint16_t(packed & 0xFFFFu);
}

uint16_t HighHalf(uint32_t packed)
{
    return uint16_t(packed >> 16);
}

// Live renderers by serial; main thread only.
struct LiveRenderers
{
    std::unordered_map<uint64_t, TerrainRenderer*> bySerial;
    uint64_t nextSerial = 1;
};

// Never destroyed: a renderer freed during the process's own teardown still finds it.
LiveRenderers& GetLiveRenderers()
{
    static LiveRenderers* live = new LiveRenderers;
    return *live;
}

AABB MovedBy(const AABB& box, const Vector3f& offset)
{
    return AABB(box.m_Center + offset, box.m_Extent);
}

// Position (3 floats), normal (3 floats), uv (2 floats), 32 bytes; the second uv set reads the first one's bytes.
VertexChannelsLayout PatchVertexLayout()
{
    VertexChannelsLayout layout = {};
    const auto set = [&layout](int channel, int offset, int dimension) {
        layout.channels[channel].stream = 0;
        layout.channels[channel].offset = uint8_t(offset);
        layout.channels[channel].format = kChannelFormatFloat;
        layout.channels[channel].dimension = uint8_t(dimension);
    };
    set(kShaderChannelVertex, 0, 3);
    set(kShaderChannelNormal, 12, 3);
    set(kShaderChannelTexCoord0, 24, 2);
    set(kShaderChannelTexCoord1, 24, 2);
    return layout;
}
} // namespace

TerrainRenderer::TerrainRenderer(TerrainData* data, const Vector3f& position)
    : m_TerrainData(data ? data->GetInstanceID() : 0), m_Position(position), m_Nodes(kMemTerrain),
      m_LevelOffsets(kMemTerrain), m_FreeVertexBuffers(kMemTerrain), m_VertexLayout(PatchVertexLayout())
{
    LiveRenderers& live = GetLiveRenderers();
    m_Serial = live.nextSerial++;
    live.bySerial[m_Serial] = this;
    BuildTree();
}

TerrainRenderer::~TerrainRenderer()
{
    GetLiveRenderers().bySerial.erase(m_Serial);
    ReleaseGpuBuffers();
}

TerrainRenderer* TerrainRenderer::FindLive(uint64_t serial)
{
    const LiveRenderers& live = GetLiveRenderers();
    const auto found = live.bySerial.find(serial);
    return found == live.bySerial.end() ? nullptr : found->second;
}

TerrainData* TerrainRenderer::GetTerrainData() const
{
    return m_TerrainData;
}

void TerrainRenderer::SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right,
                                   TerrainRenderer* bottom)
{
    m_Neighbors[kTerrainNeighborLeft] = left;
    m_Neighbors[kTerrainNeighborTop] = top;
    m_Neighbors[kTerrainNeighborRight] = right;
    m_Neighbors[kTerrainNeighborBottom] = bottom;
}

void TerrainRenderer::BuildTree()
{
    TerrainData* data = GetTerrainData();
    const Heightmap* heightmap = data ? &data->GetHeightmap() : nullptr;
    // A heightmap not sized yet has no patches to draw.
    const bool usable = heightmap && !heightmap->GetRawHeights().empty() &&
                        heightmap->GetPrecomputedErrors().size() == size_t(heightmap->GetPatchCount()) &&
                        heightmap->GetMinMaxPatchHeights().size() == size_t(heightmap->GetPatchCount()) * 2;
    m_Scale = heightmap ? heightmap->GetScale() : Vector3f(1.0f, 1.0f, 1.0f);
    m_Levels = usable ? heightmap->GetLevels() : 0;
    m_LevelOffsets.clear();
    m_Nodes.clear();
    if (!usable)
        return;
    int offset = 0;
    for (int level = 0; level <= m_Levels; ++level) {
        m_LevelOffsets.push_back(offset);
        offset += 1 << (2 * (m_Levels - level));
    }
    m_Nodes.resize_initialized(size_t(offset), QuadTreeNode());
    for (int level = 0; level <= m_Levels; ++level) {
        const int side = 1 << (m_Levels - level);
        for (int z = 0; z < side; ++z)
            for (int x = 0; x < side; ++x) {
                QuadTreeNode& node = m_Nodes[size_t(GetNodeIndex(x, z, level))];
                node.x = x;
                node.z = z;
                node.level = level;
                node.error = heightmap->GetPrecomputedError(x, z, level);
                node.localBounds = heightmap->GetPatchBounds(x, z, level);
                node.worldBounds = MovedBy(node.localBounds, m_Position);
            }
    }
}

int TerrainRenderer::GetNodeIndex(int x, int z, int level) const
{
    return m_LevelOffsets[size_t(level)] + z * (1 << (m_Levels - level)) + x;
}

int TerrainRenderer::ChildIndex(const QuadTreeNode& node, int child) const
{
    return GetNodeIndex(2 * node.x + (child & 1), 2 * node.z + (child >> 1), node.level - 1);
}

int TerrainRenderer::ParentIndex(const QuadTreeNode& node) const
{
    return node.level < m_Levels ? GetNodeIndex(node.x / 2, node.z / 2, node.level + 1) : -1;
}

float TerrainRenderer::ComputeLODFactor(float nearPlane, float fieldOfView, float pixelHeight, float pixelError)
{
    const float halfAngle = fieldOfView / 2.0f / 360.0f * 2.0f * 3.1415927f;
    return (nearPlane / std::fabs(nearPlane * std::tan(halfAngle))) / (2.0f * pixelError / pixelHeight);
}

void TerrainRenderer::UpdateLOD(const Camera& camera, int maximumLOD, float pixelError, float baseMapDistance)
{
    const float factor =
        ComputeLODFactor(camera.GetNear(), camera.GetFieldOfView(), camera.GetPixelRect().height, pixelError);
    UpdateLOD(camera.GetPosition(), factor, maximumLOD, baseMapDistance);
}

void TerrainRenderer::UpdateLOD(const Vector3f& cameraPosition, float lodFactor, int maximumLOD, float baseMapDistance)
{
    m_ClampLevel = maximumLOD < 0 ? 0 : std::min(maximumLOD, m_Levels);
    m_CameraPosition = cameraPosition;
    m_LODFactor = lodFactor;
    m_SqrBaseMapDistance = baseMapDistance * baseMapDistance;
    if (!m_Nodes.empty())
        ChooseNode(int(m_Nodes.size()) - 1);
}

void TerrainRenderer::SetDrawn(QuadTreeNode& node)
{
    node.state = kQuadTreeNodeDrawn;
    const float distance = SqrDistancePointAABB(m_CameraPosition, node.worldBounds);
    if (distance < m_SqrBaseMapDistance)
        node.flags |= kQuadTreeNodeNear;
    else
        node.flags &= uint8_t(~kQuadTreeNodeNear);
    ClearDescendants(node);
}

void TerrainRenderer::ClearDescendants(const QuadTreeNode& node)
{
    if (node.level == 0)
        return;
    for (int child = 0; child < 4; ++child) {
        QuadTreeNode& below = m_Nodes[size_t(ChildIndex(node, child))];
        if (below.state != kQuadTreeNodeNone) {
            below.state = kQuadTreeNodeNone;
            ClearDescendants(below);
        }
    }
}

void TerrainRenderer::ChooseNode(int index)
{
    QuadTreeNode& node = m_Nodes[size_t(index)];
    const float distance = SqrDistancePointAABB(m_CameraPosition, node.worldBounds);
    const float projected = node.error * m_LODFactor;
    if (distance > projected * projected || node.level <= m_ClampLevel) {
        SetDrawn(node);
        return;
    }
    node.state = kQuadTreeNodeSplit;
    for (int child = 0; child < 4; ++child)
        ChooseNode(ChildIndex(node, child));
}

QuadTreeNode* TerrainRenderer::FindSameLevelNeighbor(const QuadTreeNode& node, int edge, TerrainRenderer** owner)
{
    static const int kStepX[kTerrainNeighborCount] = {-1, 1, 0, 0};
    static const int kStepZ[kTerrainNeighborCount] = {0, 0, 1, -1};
    TerrainRenderer* renderer = this;
    int x = node.x + kStepX[edge];
    int z = node.z + kStepZ[edge];
    const int level = node.level;
    const auto sideOf = [level](const TerrainRenderer& r) { return 1 << (r.m_Levels - level); };
    const auto usable = [level](const TerrainRenderer* r) { return r && !r->m_Nodes.empty() && r->m_Levels >= level; };
    if (x < 0 || x >= sideOf(*renderer)) {
        const bool left = x < 0;
        renderer = renderer->m_Neighbors[left ? kTerrainNeighborLeft : kTerrainNeighborRight];
        if (!usable(renderer))
            return nullptr;
        x = left ? sideOf(*renderer) - 1 : 0;
    }
    if (z < 0 || z >= sideOf(*renderer)) {
        const bool bottom = z < 0;
        renderer = renderer->m_Neighbors[bottom ? kTerrainNeighborBottom : kTerrainNeighborTop];
        if (!usable(renderer))
            return nullptr;
        z = bottom ? sideOf(*renderer) - 1 : 0;
    }
    const int side = sideOf(*renderer);
    if (x < 0 || x >= side || z < 0 || z >= side)
        return nullptr;
    if (owner)
        *owner = renderer;
    return &renderer->m_Nodes[size_t(renderer->GetNodeIndex(x, z, level))];
}

void TerrainRenderer::EnforceNeighbourLevels()
{
    if (!m_Nodes.empty())
        EnforceNode(int(m_Nodes.size()) - 1);
}

void TerrainRenderer::EnforceNode(int index)
{
    QuadTreeNode& node = m_Nodes[size_t(index)];
    if (node.state == kQuadTreeNodeSplit) {
        for (int child = 0; child < 4; ++child)
            EnforceNode(ChildIndex(node, child));
    } else if (node.state == kQuadTreeNodeDrawn) {
        CheckNeighbours(node);
    }
}

// A drawn patch whose neighbour is covered by a patch two or more levels coarser has that neighbour's parent drawn.
void TerrainRenderer::CheckNeighbours(QuadTreeNode& node)
{
    for (int edge = 0; edge < kTerrainNeighborCount; ++edge) {
        TerrainRenderer* owner = nullptr;
        QuadTreeNode* neighbour = FindSameLevelNeighbor(node, edge, &owner);
        if (!neighbour || neighbour->state != kQuadTreeNodeNone || neighbour->level >= owner->m_Levels)
            continue;
        const int parent = owner->ParentIndex(*neighbour);
        if (owner->m_Nodes[size_t(parent)].state == kQuadTreeNodeNone)
            owner->MakeDrawn(parent);
    }
}

void TerrainRenderer::MakeDrawn(int index)
{
    const int parentIndex = ParentIndex(m_Nodes[size_t(index)]);
    if (parentIndex < 0)
        return;
    if (m_Nodes[size_t(parentIndex)].state == kQuadTreeNodeNone)
        MakeDrawn(parentIndex);
    QuadTreeNode& parent = m_Nodes[size_t(parentIndex)];
    if (parent.state != kQuadTreeNodeDrawn)
        return;
    parent.state = kQuadTreeNodeSplit;
    int children[4];
    for (int child = 0; child < 4; ++child) {
        children[child] = ChildIndex(parent, child);
        SetDrawn(m_Nodes[size_t(children[child])]);
    }
    for (int child : children)
        CheckNeighbours(m_Nodes[size_t(child)]);
}

int TerrainRenderer::ComputeEdgeMask(const QuadTreeNode& node)
{
    int mask = 0;
    for (int edge = 0; edge < kTerrainNeighborCount; ++edge) {
        const QuadTreeNode* neighbour = FindSameLevelNeighbor(node, edge, nullptr);
        if (!neighbour || neighbour->state != kQuadTreeNodeNone)
            mask |= 1 << edge;
    }
    return mask;
}

const Heightmap* TerrainRenderer::GetMatchingHeightmap() const
{
    TerrainData* data = GetTerrainData();
    if (!data)
        return nullptr;
    const Heightmap& heightmap = data->GetHeightmap();
    // A heightmap resized since the tree was built has other patches: its tables are not read with this tree's
    // coordinates until the pending change rebuilds it.
    const bool matches = heightmap.GetLevels() == m_Levels && !m_Nodes.empty() &&
                         heightmap.GetPrecomputedErrors().size() == m_Nodes.size() &&
                         heightmap.GetMinMaxPatchHeights().size() == m_Nodes.size() * 2;
    return matches ? &heightmap : nullptr;
}

AABB TerrainRenderer::ReadPatchBounds(const QuadTreeNode& node) const
{
    const Heightmap* heightmap = GetMatchingHeightmap();
    return heightmap ? heightmap->GetPatchBounds(node.x, node.z, node.level) : node.localBounds;
}

void TerrainRenderer::Render(TerrainPatchSink& sink, const TerrainPatchSettings& settings)
{
    if (!m_Nodes.empty())
        SubmitNode(int(m_Nodes.size()) - 1, sink, settings);
}

void TerrainRenderer::SubmitNode(int index, TerrainPatchSink& sink, const TerrainPatchSettings& settings)
{
    QuadTreeNode& node = m_Nodes[size_t(index)];
    if (node.state == kQuadTreeNodeDrawn) {
        SubmitDrawnNode(index, sink, settings);
        if (node.previousState == kQuadTreeNodeSplit)
            GiveBackDescendants(node);
    } else if (node.state == kQuadTreeNodeSplit) {
        if (node.previousState == kQuadTreeNodeDrawn)
            GiveBackBuffer(node);
        for (int child = 0; child < 4; ++child)
            SubmitNode(ChildIndex(node, child), sink, settings);
    } else {
        if (node.previousState == kQuadTreeNodeSplit)
            GiveBackDescendants(node);
        else if (node.previousState == kQuadTreeNodeDrawn)
            GiveBackBuffer(node);
    }
    m_Nodes[size_t(index)].previousState = m_Nodes[size_t(index)].state;
}

void TerrainRenderer::SubmitDrawnNode(int index, TerrainPatchSink& sink, const TerrainPatchSettings& settings)
{
    QuadTreeNode& node = m_Nodes[size_t(index)];
    if (node.previousState != kQuadTreeNodeDrawn || node.error == std::numeric_limits<float>::infinity()) {
        node.localBounds = ReadPatchBounds(node);
        node.flags |= kQuadTreeNodeRebuildVertices;
    }
    const int mask = ComputeEdgeMask(node);
    if (mask != node.edgeMask) {
        node.edgeMask = mask;
        node.flags |= kQuadTreeNodeRechooseIndices;
    }
    Matrix4x4f matrix;
    matrix.SetTranslate(m_Position);
    const auto submit = [&](PPtr<Material> material) {
        auto* patch = new QuadTreeNodeRenderer(m_Serial, index);
        patch->Initialize(matrix, node.localBounds, material, settings.layer, settings.castShadows, true);
        patch->m_CastShadows = settings.castShadows ? 2 : 0;
        patch->m_ReflectionProbeUsage = settings.reflectionProbeUsage;
        patch->m_ProbeAnchor = settings.probeAnchor ? settings.probeAnchor->GetInstanceID() : 0;
        patch->m_LightmapIndex = m_LightmapIndex;
        patch->m_LightmapIndexDynamic = m_LightmapIndexDynamic;
        patch->m_LightmapST[0] = m_LightmapST;
        patch->m_LightmapST[1] = m_LightmapSTDynamic;
        sink.AddPatch(patch, patch->GetLayer(), patch->m_WorldAABB);
    };
    if (node.flags & kQuadTreeNodeNear) {
        for (int pass = 0; pass < settings.splatMaterialCount; ++pass)
            submit(settings.splatMaterials[pass]);
    } else {
        submit(settings.baseMapMaterial);
    }
}

void TerrainRenderer::GiveBackBuffer(QuadTreeNode& node)
{
    if (node.vertexBuffer)
        m_FreeVertexBuffers.push_back(node.vertexBuffer);
    node.indexBuffer = nullptr;
    node.vertexBuffer = nullptr;
    node.vertexStride = 0;
    node.flags &= uint8_t(~(kQuadTreeNodeRebuildVertices | kQuadTreeNodeRechooseIndices));
}

// Every descendant drawn or split before gives its buffer back and counts as neither from now on.
void TerrainRenderer::GiveBackDescendants(const QuadTreeNode& node)
{
    if (node.level == 0)
        return;
    for (int child = 0; child < 4; ++child) {
        QuadTreeNode& below = m_Nodes[size_t(ChildIndex(node, child))];
        if (below.previousState == kQuadTreeNodeNone && !below.vertexBuffer)
            continue;
        GiveBackBuffer(below);
        GiveBackDescendants(below);
        below.previousState = kQuadTreeNodeNone;
    }
}

void TerrainRenderer::RefreshErrors()
{
    const Heightmap* heightmap = GetMatchingHeightmap();
    if (!heightmap)
        return;
    for (QuadTreeNode& node : m_Nodes) {
        node.error = heightmap->GetPrecomputedError(node.x, node.z, node.level);
        node.flags |= kQuadTreeNodeRebuildVertices;
    }
}

void TerrainRenderer::RefreshBounds()
{
    const Heightmap* heightmap = GetMatchingHeightmap();
    if (!heightmap)
        return;
    for (QuadTreeNode& node : m_Nodes)
        node.worldBounds = MovedBy(heightmap->GetPatchBounds(node.x, node.z, node.level), m_Position);
}

void TerrainRenderer::Rebuild()
{
    for (QuadTreeNode& node : m_Nodes) {
        GiveBackBuffer(node);
        node.state = kQuadTreeNodeNone;
        node.previousState = kQuadTreeNodeNone;
    }
    BuildTree();
}

void TerrainRenderer::SetLightmapIndices(uint32_t packed)
{
    m_LightmapIndex = LowHalf(packed);
    m_LightmapIndexDynamic = HighHalf(packed);
}

void TerrainRenderer::SetLightmapScaleOffsets(const Vector4f& baked, const Vector4f& realtime)
{
    m_LightmapST = baked;
    m_LightmapSTDynamic = realtime;
}

void TerrainRenderer::ReleaseGpuBuffers()
{
    GfxDevice* device = GetGfxDevice();
    for (QuadTreeNode& node : m_Nodes) {
        GiveBackBuffer(node);
        node.flags |= kQuadTreeNodeRebuildVertices | kQuadTreeNodeRechooseIndices;
    }
    for (GfxBuffer* buffer : m_FreeVertexBuffers)
        if (device)
            device->DeleteBuffer(buffer);
    m_FreeVertexBuffers.clear();
    for (IndexBufferSlot& slot : m_IndexBuffers) {
        if (slot.buffer && device)
            device->DeleteBuffer(slot.buffer);
        slot = IndexBufferSlot();
    }
    m_VertexDeclaration = nullptr;
}

VertexDeclaration* TerrainRenderer::GetVertexDeclaration()
{
    if (!m_VertexDeclaration)
        if (GfxDevice* device = GetGfxDevice())
            m_VertexDeclaration = device->GetVertexDeclaration(m_VertexLayout);
    return m_VertexDeclaration;
}

const TerrainRenderer::IndexBufferSlot& TerrainRenderer::GetIndexBuffer(int mask)
{
    IndexBufferSlot& slot = m_IndexBuffers[mask];
    GfxDevice* device = GetGfxDevice();
    if (slot.buffer || !device)
        return slot;
    const dynamic_array<uint16_t>& strip = GetPatchIndexStrip(mask);
    if (strip.empty())
        return slot;
    dynamic_array<uint16_t> list(kMemTempAlloc);
    AppendStripTriangles(strip.data(), strip.size(), list);
    slot.buffer = device->CreateIndexBuffer();
    if (!slot.buffer)
        return slot;
    device->UpdateBuffer(slot.buffer, kGfxBufferUsageStatic, 0, list.size() * sizeof(uint16_t), list.data(), 0);
    slot.indexCount = uint32_t(list.size());
    return slot;
}

void TerrainRenderer::FillVertices(QuadTreeNode& node)
{
    GfxDevice* device = GetGfxDevice();
    TerrainData* data = GetTerrainData();
    if (!device || !data)
        return;
    if (node.vertexBuffer)
        m_FreeVertexBuffers.push_back(node.vertexBuffer);
    node.vertexBuffer = nullptr;
    if (!m_FreeVertexBuffers.empty()) {
        node.vertexBuffer = m_FreeVertexBuffers[0];
        m_FreeVertexBuffers.erase(m_FreeVertexBuffers.begin());
    } else {
        node.vertexBuffer = device->CreateVertexBuffer();
    }
    if (!node.vertexBuffer)
        return;
    struct PatchVertex
    {
        Vector3f position;
        Vector3f normal;
        Vector2f uv;
    };
    static_assert(sizeof(PatchVertex) == kPatchVertexStride, "the patch vertex format is 32 bytes");
    dynamic_array<PatchVertex> vertices(kMemTempAlloc);
    vertices.resize_uninitialized(kPatchVertexCount);
    data->GetHeightmap().FillPatchVertices(&vertices[0].position, kPatchVertexStride, &vertices[0].normal,
                                           kPatchVertexStride, &vertices[0].uv, kPatchVertexStride, node.x, node.z,
                                           node.level, this);
    device->UpdateBuffer(node.vertexBuffer, kGfxBufferUsageDynamic, 0, size_t(kPatchVertexCount) * kPatchVertexStride,
                         vertices.data(), 0);
    node.vertexStride = kPatchVertexStride;
    node.range.firstVertex = 0;
    node.range.vertexCount = kPatchVertexCount;
    node.flags &= uint8_t(~kQuadTreeNodeRebuildVertices);
}

void TerrainRenderer::DrawPatch(int nodeIndex, const ShaderChannelMap& channels)
{
    GfxDevice* device = GetGfxDevice();
    if (!device || nodeIndex < 0 || size_t(nodeIndex) >= m_Nodes.size())
        return;
    QuadTreeNode& node = m_Nodes[size_t(nodeIndex)];
    if ((node.flags & kQuadTreeNodeRebuildVertices) || !node.vertexBuffer || node.vertexBuffer->NeedsRecreation())
        FillVertices(node);
    if (((node.flags & kQuadTreeNodeRechooseIndices) || !node.indexBuffer) && node.edgeMask >= 0 &&
        node.edgeMask < kPatchEdgeMaskCount) {
        const IndexBufferSlot& slot = GetIndexBuffer(node.edgeMask);
        node.indexBuffer = slot.buffer;
        node.range.topology = kPrimitiveTriangles;
        node.range.firstIndexByte = 0;
        node.range.indexCount = slot.indexCount;
        node.flags &= uint8_t(~kQuadTreeNodeRechooseIndices);
    }
    if (!node.vertexBuffer || !node.indexBuffer || node.range.indexCount == 0)
        return;
    VertexStreamSource stream;
    stream.buffer = node.vertexBuffer;
    stream.stride = node.vertexStride;
    device->DrawBufferRanges(node.indexBuffer, &stream, 1, &node.range, 1, GetVertexDeclaration(), channels);
}
