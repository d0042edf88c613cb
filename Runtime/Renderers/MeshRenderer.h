#pragma once

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/OwnedListNode.h"
#include "Runtime/Renderers/Renderer.h"

struct MeshBatchEntry;

// Draws the mesh its game object's mesh filter names, one sub-mesh per material (class ID 23, renderer type 1).
// It does not own the mesh: it keeps a resolved pointer and a link in the mesh's user list, through which the
// mesh tells it about changes and its deletion.
class MeshRenderer : public Renderer
{
public:
    static constexpr int kClassID = 23;

    MeshRenderer(int label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    void PrepareForDeletion() override;
    void AwakeAfterLoad(int mode) override;
    int GetClassIDVirtual() const override { return kClassID; }
    void UpdateLocalAABB() override;

    // Render node source operations.
    void Render(int subsetIndex, const ShaderChannelMap* channels, ShaderPassContext& context) override;
    int AddAsRenderNode(RenderNodeQueue& queue, int32_t callerValueA, int32_t callerValueB, int tagID) override;
    bool SupportsBatchedRender() const override { return m_BatchingDisabled == 0; }
    void RenderBatch(const RenderBatchData& batch, ShaderPassContext& context) override;
    int GetBatchKeyA() const override { return GetStaticBatchIndex(); }
    int GetBatchKeyB() const override;

    // The mesh reference the filter gives; the cached pointer follows it.
    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetCachedMesh() const { return m_Mesh; }
    Mesh* GetCachedMeshPointer() const { return m_CachedMesh; }
    void UpdateCachedMesh();
    // The combined mesh's instance ID while statically batched, else 0.
    int GetStaticBatchIndex() const;

    // Null when the reference names nothing (or a destroyed mesh).
    Mesh* GetAdditionalVertexStreams() const;
    void SetAdditionalVertexStreams(Mesh* mesh);

    // Set while something drives per-renderer values that batching would lose.
    bool GetBatchingDisabled() const { return m_BatchingDisabled != 0; }
    void SetBatchingDisabled(bool disabled) { m_BatchingDisabled = disabled ? 1 : 0; }

    // Set by a tree beside the renderer while it uploads SpeedTree wind; false from construction.
    bool GetSpeedTreeWind() const { return m_SpeedTreeWind; }
    void SetSpeedTreeWind(bool active) { m_SpeedTreeWind = active; }

    // The sub-mesh a material slot draws, or -1 when a stored subset lies outside the cached mesh (reported
    // once per renderer).
    int GetValidSubMesh(int materialIndex);

    // The batch entry of one subset (dirty buffers uploaded first): false when the subset cannot draw.
    bool FillBatchEntry(int subsetIndex, MeshBatchEntry& entry);
    // The draw buffers of the cached mesh (and additional streams) for the pass's channels.
    bool GetBatchBuffers(const ShaderChannelMap& passChannels, MeshBuffers& buffers);

    // Mesh message handlers.
    void OnMeshChanged();
    void OnMeshDeleted();

    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

private:
    bool IsValidSubMesh(int subMesh) const;
    // False, reported once per mesh, for a sub-mesh outside the cached mesh; false without a mesh.
    bool CheckSubMesh(int subMesh);
    void DrawSubMesh(int subMesh, const ShaderChannelMap* channels);

    OwnedListNode<Object> m_MeshUserNode{nullptr, nullptr, this};
    Mesh* m_CachedMesh = nullptr;
    PPtr<Mesh> m_Mesh;
    PPtr<Mesh> m_AdditionalVertexStreams;
    uint8_t m_BatchingDisabled = 0;
    bool m_ReportedBadSubset = false;
    bool m_SpeedTreeWind = false;
};

// Draws a run of render objects with one pass: neighbours sharing a static-batch mesh as index ranges of one
// draw, small meshes merged into one dynamic chunk when the run allows it, the rest alone. The first object's
// property block stands for the run (copied when asked).
void BatchRenderMeshObjects(const RenderBatchData& batch, ShaderPassContext& context, bool copyPropertyBlocks);

// Records the mesh filter and mesh renderer classes, and the line and trail renderers, in the class callback table.
void RegisterMeshRendererClassCallbacks();

template <typename TransferFunction> void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", kHiddenMetaFlags);
}
