#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Terrain/PatchIndexLists.h"

#include <cstdint>

class Camera;
class GfxBuffer;
class Heightmap;
class Material;
class RenderNodeSource;
struct ShaderChannelMap;
class TerrainData;
class Transform;
class VertexDeclaration;

// A terrain's neighbours, numbered as the patch edges that face them.
enum TerrainNeighbor
{
    kTerrainNeighborLeft = 0,   // towards -x
    kTerrainNeighborRight = 1,  // towards +x
    kTerrainNeighborTop = 2,    // towards +z
    kTerrainNeighborBottom = 3, // towards -z
    kTerrainNeighborCount = 4,
};

enum QuadTreeNodeState : uint8_t
{
    kQuadTreeNodeNone = 0,  // neither drawn nor split: a coarser patch covers it, or nothing does
    kQuadTreeNodeSplit = 1, // its four children decide
    kQuadTreeNodeDrawn = 2,
};

enum QuadTreeNodeFlags : uint8_t
{
    kQuadTreeNodeNear = 1, // drawn with the splat-pass materials
    kQuadTreeNodeRebuildVertices = 2,
    kQuadTreeNodeRechooseIndices = 4,
};

// One patch of one level of a terrain renderer's quad tree.
struct QuadTreeNode
{
    GfxBuffer* indexBuffer = nullptr; // the renderer's buffer for the edge mask, not owned
    GfxBuffer* vertexBuffer = nullptr;
    uint32_t vertexStride = 0;
    DrawBufferRange range = {};
    AABB localBounds;
    int32_t edgeMask = -1;
    float error = 1.0f;
    uint8_t state = kQuadTreeNodeNone;
    uint8_t previousState = kQuadTreeNodeNone;
    uint8_t flags = 0;
    int32_t x = 0, z = 0, level = 0;
    AABB worldBounds;
};

// Where Render hands its patch renderers: the camera's list of renderers for one frame, or a test's.
class TerrainPatchSink
{
public:
    virtual ~TerrainPatchSink() = default;
    // Takes ownership of the renderer.
    virtual void AddPatch(RenderNodeSource* renderer, int layer, const AABB& worldBounds) = 0;
};

// How one terrain's patches are submitted.
struct TerrainPatchSettings
{
    int layer = 0;
    bool castShadows = true;
    int reflectionProbeUsage = 1;
    Transform* probeAnchor = nullptr;
    const PPtr<Material>* splatMaterials = nullptr;
    int splatMaterialCount = 0;
    PPtr<Material> baseMapMaterial;
};

// One terrain's heightmap drawn for one camera: a complete quad tree of 17 x 17-vertex patches, chosen each frame by
// their screen-space error, kept within one level of their drawn neighbours (across terrain borders as well) and
// stitched where a patch meets a coarser one. Node (x, z, l) sits at x + z 2^(L-l) + the node count of the finer
// levels; the root, level L, is the last node.
class TerrainRenderer
{
public:
    static constexpr uint32_t kPatchVertexStride = 32;

    TerrainRenderer(TerrainData* data, const Vector3f& position);
    ~TerrainRenderer();
    TerrainRenderer(const TerrainRenderer&) = delete;
    TerrainRenderer& operator=(const TerrainRenderer&) = delete;

    void SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right, TerrainRenderer* bottom);
    TerrainRenderer* GetNeighbor(int side) const { return m_Neighbors[side]; }
    // Patch renderers name their renderer by this serial: one flushed before its patches are drawn is not found.
    uint64_t GetSerial() const { return m_Serial; }
    static TerrainRenderer* FindLive(uint64_t serial);
    // Null when the data no longer resolves.
    TerrainData* GetTerrainData() const;
    const Vector3f& GetPosition() const { return m_Position; }
    int GetLevels() const { return m_Levels; }

    // Pixels of screen-space error that one world unit of patch error makes at distance 1.
    static float ComputeLODFactor(float nearPlane, float fieldOfView, float pixelHeight, float pixelError);
    void UpdateLOD(const Camera& camera, int maximumLOD, float pixelError, float baseMapDistance);
    void UpdateLOD(const Vector3f& cameraPosition, float lodFactor, int maximumLOD, float baseMapDistance);
    void EnforceNeighbourLevels();
    void Render(TerrainPatchSink& sink, const TerrainPatchSettings& settings);

    void RefreshErrors();
    void RefreshBounds();
    void Rebuild();
    // Baked index in the low half, real-time in the high half.
    void SetLightmapIndices(uint32_t packed);
    void SetLightmapScaleOffsets(const Vector4f& baked, const Vector4f& realtime);
    void ReleaseGpuBuffers();

    // The patch's vertices and index list, rebuilt where needed, then its draw.
    void DrawPatch(int nodeIndex, const ShaderChannelMap& channels);

    int GetNodeIndex(int x, int z, int level) const;
    const dynamic_array<QuadTreeNode>& GetNodes() const { return m_Nodes; }
    QuadTreeNode& GetNode(int index) { return m_Nodes[size_t(index)]; }
    size_t GetFreeVertexBufferCount() const { return m_FreeVertexBuffers.size(); }
    // The node at the level next to the patch across its edge, here or in the neighbour there; null past a
    // border without a neighbour, or where the neighbour has fewer levels.
    QuadTreeNode* FindSameLevelNeighbor(const QuadTreeNode& node, int edge, TerrainRenderer** owner);

private:
    struct IndexBufferSlot
    {
        GfxBuffer* buffer = nullptr;
        uint32_t indexCount = 0;
    };

    void BuildTree();
    void ChooseNode(int index);
    void SetDrawn(QuadTreeNode& node);
    void ClearDescendants(const QuadTreeNode& node);
    void EnforceNode(int index);
    void CheckNeighbours(QuadTreeNode& node);
    void MakeDrawn(int index);
    void SubmitNode(int index, TerrainPatchSink& sink, const TerrainPatchSettings& settings);
    void SubmitDrawnNode(int index, TerrainPatchSink& sink, const TerrainPatchSettings& settings);
    int ComputeEdgeMask(const QuadTreeNode& node);
    void GiveBackBuffer(QuadTreeNode& node);
    void GiveBackDescendants(const QuadTreeNode& node);
    int ChildIndex(const QuadTreeNode& node, int child) const;
    int ParentIndex(const QuadTreeNode& node) const;
    // The data's heightmap while it still has this tree's levels and tables; null otherwise.
    const Heightmap* GetMatchingHeightmap() const;
    AABB ReadPatchBounds(const QuadTreeNode& node) const;
    void FillVertices(QuadTreeNode& node);
    const IndexBufferSlot& GetIndexBuffer(int mask);
    VertexDeclaration* GetVertexDeclaration();

    uint64_t m_Serial = 0;
    TerrainRenderer* m_Neighbors[kTerrainNeighborCount] = {};
    PPtr<TerrainData> m_TerrainData;
    Vector3f m_Scale = Vector3f(1.0f, 1.0f, 1.0f);
    int m_Levels = 0;
    Vector3f m_Position;
    dynamic_array<QuadTreeNode> m_Nodes;
    dynamic_array<int> m_LevelOffsets;
    Vector3f m_CameraPosition;
    int m_ClampLevel = 0;
    float m_LODFactor = 0.0f;
    float m_SqrBaseMapDistance = 0.0f;
    uint16_t m_LightmapIndex = 0xFFFF;
    uint16_t m_LightmapIndexDynamic = 0xFFFF;
    Vector4f m_LightmapST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    Vector4f m_LightmapSTDynamic = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    dynamic_array<GfxBuffer*> m_FreeVertexBuffers;
    IndexBufferSlot m_IndexBuffers[kPatchEdgeMaskCount];
    VertexChannelsLayout m_VertexLayout = {};
    VertexDeclaration* m_VertexDeclaration = nullptr;
};
