#pragma once

#include "Runtime/Culling/CullingNode.h"
#include "Runtime/Culling/LODGroupRegistry.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Renderers/MeshIntermediateRenderer.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

// A stored tree value that is not finite counts as 0.
inline float FiniteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

class BillboardAsset;
class LODGroup;
class MeshRenderer;
class ShaderPropertySheet;
class SpeedTreeWindAsset;
class Terrain;
class TreeRenderer;
struct SpeedTreeLocalWind;

// The LOD-tree records name the tree renderer's registry at this culling array.
constexpr int kTreeLODArray = kRendererLODArray + 1;

// What LOD trees share with the drawing: the wind sheet, whether a wind blew, and the light-probe choice.
struct TreeLODRendererState
{
    int32_t instance = 0;
    // Index of the tree's wind record, -1 when the renderer draws without wind.
    int32_t windRecord = -1;
    bool windPresent = false;
    // The source renderer used light probes at all.
    bool usesProbes = false;
    // The single baked probe in use, -1 while blending.
    int32_t probeIndex = -1;
};

// One mesh renderer of an LOD tree's levels, at the tree matrix times its own local matrix.
class TreeLODMeshRenderer final : public MeshIntermediateRenderer, public TreeLODRendererState
{
public:
    explicit TreeLODMeshRenderer(TreeRenderer& owner) : m_Owner(owner) {}

    int GetLayer() const override;
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    int GetMaterialInstanceID(int index) const override;
    int GetSubsetIndex(int materialIndex) const override { return materialIndex; }
    bool SupportsBatchedRender() const override { return false; }

    dynamic_array<PPtr<Material>> m_Materials{kMemTerrain};
    Matrix4x4f m_EntryMatrix;

private:
    TreeRenderer& m_Owner;
};

// The last level of an LOD tree: one billboard of the prototype's billboard asset at the tree's position.
class TreeBillboardRenderer final : public IntermediateRenderer, public TreeLODRendererState
{
public:
    explicit TreeBillboardRenderer(TreeRenderer& owner) : m_Owner(owner) {}

    int GetLayer() const override;
    void Render(int subsetIndex, const ShaderChannelMap* channels, ShaderPassContext& context) override;
    bool SupportsBatchedRender() const override { return true; }
    void RenderBatch(const RenderBatchData& batch, ShaderPassContext& context) override;
    // The asset's material instance ID, 0 when either no longer resolves.
    int GetMaterialInstanceID(int index) const override;

    PPtr<BillboardAsset> m_Asset;
    float m_Width = 0.0f;
    float m_Height = 0.0f;
    float m_Rotation = 0.0f;
    float m_WindValue = 0.0f;
    // The asset's material asks for wind: looked at when the tree is made or updated.
    bool m_AsksForWind = false;

private:
    TreeRenderer& m_Owner;
};

// The wind of one LOD tree whose prototype has a wind asset. The asset is held by reference: it may be unloaded.
struct TreeWindRecord
{
    static constexpr uint16_t kEvaluated = 1;
    static constexpr uint16_t kWindPresent = 2;

    uint16_t flags = 0;
    int16_t prototype = 0;
    AABB bounds;
    PPtr<SpeedTreeWindAsset> asset;
    SpeedTreeLocalWind* localWind = nullptr;
    SpeedTreeWindInstanceTimers timers;
    ShaderPropertySheet* meshSheet = nullptr;
    ShaderPropertySheet* billboardSheet = nullptr;
};

// The trees of a tree renderer whose prototype has an LOD group: each is a group of the renderer's own registry
// with one renderer per mesh renderer of its levels and one billboard for its last level; culling and LOD
// selection choose what draws, and SpeedTree wind reaches the visible ones through per-tree sheets.
class TreeLODTrees
{
public:
    struct Entry
    {
        PPtr<MeshRenderer> renderer;
        Matrix4x4f matrix;
        uint32_t lodMask = 0;
    };
    struct PrototypeData
    {
        dynamic_array<Entry> renderers{kMemTerrain};
        PPtr<SpeedTreeWindAsset> windAsset;
        PPtr<BillboardAsset> billboardAsset;
    };
    enum Kind : uint8_t
    {
        kMesh = 1,
        kBillboard = 2,
    };

    explicit TreeLODTrees(TreeRenderer& owner);
    ~TreeLODTrees();
    TreeLODTrees(const TreeLODTrees&) = delete;
    TreeLODTrees& operator=(const TreeLODTrees&) = delete;

    void CreateAll();
    void DestroyAll();
    // The database's last instance was added.
    void Inject(int instance);
    // False when the instance is no LOD tree of this renderer.
    bool Update(int instance);
    // Appends every LOD tree's records, whatever its distance, then clears the wind flags.
    void Collect(dynamic_array<CullingNode>& records, dynamic_array<AABB>& bounds);
    // The record at index (of this renderer's LOD records) is visible: its wind sheet for this frame.
    void ApplyWind(size_t record);
    // availableProbes: how many probes the light-probes asset holds.
    void SetLightProbes(int base, int count, int availableProbes);
    void SetupRegistry(const LODGroupRegistry* global, int layer);

    LODGroupRegistry& GetRegistry() { return *m_Registry; }
    const dynamic_array<CullingNode>& GetRecords() const { return m_Records; }
    const dynamic_array<AABB>& GetBounds() const { return m_Bounds; }
    const dynamic_array<uint8_t>& GetKinds() const { return m_Kinds; }
    const dynamic_array<TreeWindRecord>& GetWindRecords() const { return m_WindRecords; }
    const std::vector<PrototypeData>& GetPrototypeData() const { return m_Prototypes; }
    // The instance's first LOD record, -1 when it has none.
    int FirstRecord(int instance) const;

private:
    class GroupOwner;
    void RefreshPrototypeData();
    void CreateTree(int instance, bool prepareNewSheets);
    void PrepareSheets(TreeWindRecord& record);
    Matrix4x4f TreeMatrix(const TreeInstance& tree, const Vector3f& world) const;
    float WorldSize(int prototype, const TreeInstance& tree) const;
    void ApplyProbe(TreeLODRendererState& state, RenderNodeSource& source) const;
    void AppendRecord(RenderNodeSource* source, Kind kind, int group, uint32_t mask, bool disabled, int wind);
    ShaderPropertySheet* RequestSheet(int windRecord, bool billboard);

    TreeRenderer& m_Owner;
    std::unique_ptr<LODGroupRegistry> m_Registry;
    std::vector<PrototypeData> m_Prototypes;
    std::vector<std::unique_ptr<GroupOwner>> m_GroupOwners;
    dynamic_array<int32_t> m_FirstRecord{kMemTerrain};
    dynamic_array<CullingNode> m_Records{kMemTerrain};
    dynamic_array<AABB> m_Bounds{kMemTerrain};
    dynamic_array<uint8_t> m_Kinds{kMemTerrain};
    // Per record: the wind record its renderer reads (-1 none) and what it was last handed.
    struct RecordWind
    {
        int32_t wind = -1;
        bool present = false;
        ShaderPropertySheet* sheet = nullptr;
    };
    dynamic_array<RecordWind> m_RecordWinds{kMemTerrain};
    dynamic_array<TreeWindRecord> m_WindRecords{kMemTerrain};
    // Per prototype, its wind asset resolved at the last collection (the culling that follows winds with it).
    std::vector<SpeedTreeWindAsset*> m_FrameAssets;
    int m_ProbeBase = -1;
    int m_ProbeCount = 0;
    int m_AvailableProbes = 0;
    int m_Layer = -1;
};

// The baked probes the scene's light probes hold for the terrain's trees, and how many probes they hold; (-1, 0)
// when the terrain bakes none or no probes are loaded.
void TreeLightProbeRange(const Terrain& terrain, int& base, int& count, int& available);
