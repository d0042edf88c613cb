#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/OwnedListNode.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/ParticleGeometryJob.h"
#include "Runtime/Particles/ParticleRendererSettings.h"
#include "Runtime/Renderers/Renderer.h"

#include <cstdint>

class Camera;
class ParticleArrays;
class ParticleRenderModules;
class ParticleSystem;
struct ParticleRenderParams;
struct ParticleRenderValues;

// What one renderer draws this frame: filled by the render preparation, read by the draw. The camera's culling
// mask and world-to-clip matrix are kept so that a second preparation for the same view reuses the geometry.
struct ParticleDrawRecord
{
    DynamicGeometryChunkHandle chunk;
    // Byte offset of the first vertex in the chunk.
    uint32_t firstVertex = 0;
    uint32_t firstIndex = 0;
    uint32_t particleCount = 0;
    Matrix4x4f nodeMatrix;
    uint32_t cullingMask = 0;
    Matrix4x4f worldToClip;
    // The render mode the geometry was made for: a script may change the renderer's mode before the draw.
    uint16_t renderMode = 0;
    // Mesh mode: the layout and batches drawn (a mesh count of 0 draws nothing); its mesh entries stay empty,
    // since the meshes belong to the job.
    MeshParticleBatchTable meshBatches;

    ParticleDrawRecord()
    {
        nodeMatrix.SetIdentity();
        worldToClip.SetIdentity();
    }
};

// Draws the particles of the ParticleSystem on its game object (class ID 199, renderer type 8). Without a
// ParticleSystem beside it it never enters the renderer scene.
class ParticleSystemRenderer : public Renderer
{
public:
    static constexpr int kClassID = 199;
    static constexpr uint8_t kRendererType = 8;
    static constexpr int kMeshSlots = 4;

    // One mesh field resolved: the mesh (none when it names nothing or was deleted), this renderer's link in the
    // mesh's user list and the triangle list of its only sub-mesh.
    struct CachedMesh
    {
        Mesh* mesh = nullptr;
        OwnedListNode<Object> userNode;
        dynamic_array<uint16_t> indices{kMemDynamicArray};
    };

    ParticleSystemRenderer(int label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;

    // Object operations.
    void PrepareForDeletion() override;
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    int GetClassIDVirtual() const override { return kClassID; }

    // Renderer operations.
    void UpdateLocalAABB() override;
    void UpdateSceneRegistration() override;

    // Render node source operations.
    void BecameVisible() override;
    void BecameInvisible() override;
    float GetSortingFudge() const override { return m_Settings.sortingFudge; }
    // Prepares this renderer for the current camera, then draws it.
    void Render(int subsetIndex, const ShaderChannelMap* channels, ShaderPassContext& context) override;
    bool SupportsBatchedRender() const override { return true; }
    void RenderBatch(const RenderBatchData& batch, ShaderPassContext& context) override;
    void UpdateTransformInfo() override;
    // The bounds the particle system last gave (transform data refreshed first when dirty).
    AABB GetWorldAABB() override;

    const ParticleRendererSettings& GetSettings() const { return m_Settings; }
    ParticleRendererSettings& GetSettings() { return m_Settings; }

    // The particle system's world bounds; the renderer joins or refreshes its scene node on the next
    // registration pass.
    void SetWorldAABB(const AABB& bounds);
    const AABB& GetStoredWorldAABB() const { return m_StoredWorldAABB; }
    // The stored world bounds in the space of the render transform.
    AABB ComputeLocalAABB() const;

    // Mesh fields 0 to 3; the cache follows only through UpdateMeshCache.
    PPtr<Mesh> GetMeshReference(int slot) const { return m_Meshes[slot]; }
    void SetMeshReference(int slot, PPtr<Mesh> mesh) { m_Meshes[slot] = mesh; }
    const CachedMesh& GetCachedMesh(int slot) const { return m_MeshCache[slot]; }
    // The greatest extent length of the cached meshes' bounds, 0 without any.
    float GetLargestMeshExtent() const { return m_LargestMeshExtent; }
    void UpdateMeshCache();
    void OnMeshDeleted(const Mesh& mesh);

    ParticleDrawRecord& GetDrawRecord() { return m_DrawRecord; }
    const ParticleDrawRecord& GetDrawRecord() const { return m_DrawRecord; }
    // The ParticleSystem on the same game object, if any.
    ParticleSystem* GetParticleSystem() const;

    // Main thread, once per geometry job: the camera-dependent terms of the job's parameters. viewWidth is the
    // world width of the camera's viewport at its far plane.
    void PrepareRenderParams(ParticleSystem& system, const Camera& camera, float viewWidth,
                             ParticleRenderParams& params) const;
    // Main thread, mesh mode: fills the job's mesh table from the leading usable cached meshes (each one's
    // geometry held, its triangles copied into job memory), the generated vertex layout and the draw batches over
    // the particles. False, with no meshes in the table, when nothing can be drawn.
    bool PrepareMeshBatches(ParticleGeometryJob& job, const ParticleArrays& particles) const;
    // Draws the prepared quads of the renderers: one draw per geometry chunk, pieces that fit 16-bit indices.
    // channels null: the vertex format's own channels.
    static void DrawBillboards(ParticleSystemRenderer* const* renderers, size_t count,
                               const ShaderChannelMap* channels);
    // Draws the prepared mesh particles of each renderer in mesh mode: its node matrix, its property block, one
    // draw of its batches.
    static void DrawMeshes(ParticleSystemRenderer* const* renderers, size_t count, const ShaderChannelMap* channels);

    // Job-time preparation, on the geometry job's worker: finishes the camera terms, sorts the particles when the
    // settings ask, evaluates their colour, size and frame, and fills the axis and normal terms.
    static void PrepareGeometry(const ParticleRenderModules& modules, ParticleRenderValues& values,
                                ParticleArrays& particles, ParticleRenderParams& params,
                                const ParticleRendererSettings& settings);
    // Reorders the particles in place by the sort mode (distance: back to front; 2 most remaining life first;
    // 3 oldest first).
    static void SortParticles(const Matrix4x4f& simulationToCamera, const Matrix4x4f& cameraToSimulation,
                              ParticleArrays& particles, int sortMode);

    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void UnlinkMeshUsers();
    bool HasParticleSystem() const;

    ParticleRendererSettings m_Settings;
    PPtr<Mesh> m_Meshes[kMeshSlots];
    CachedMesh m_MeshCache[kMeshSlots];
    AABB m_StoredWorldAABB;
    float m_LargestMeshExtent = 0.0f;
    ParticleDrawRecord m_DrawRecord;
};

template <typename TransferFunction> void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.Transfer(m_Settings.renderMode, "m_RenderMode");
    transfer.Transfer(m_Settings.sortMode, "m_SortMode");
    transfer.Transfer(m_Settings.minParticleSize, "m_MinParticleSize");
    transfer.Transfer(m_Settings.maxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_Settings.cameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_Settings.velocityScale, "m_VelocityScale");
    transfer.Transfer(m_Settings.lengthScale, "m_LengthScale");
    transfer.Transfer(m_Settings.sortingFudge, "m_SortingFudge");
    transfer.Transfer(m_Settings.normalDirection, "m_NormalDirection");
    transfer.Transfer(m_Settings.renderAlignment, "m_RenderAlignment");
    transfer.Transfer(m_Settings.pivot, "m_Pivot");
    transfer.Transfer(m_Meshes[0], "m_Mesh");
    transfer.Transfer(m_Meshes[1], "m_Mesh1");
    transfer.Transfer(m_Meshes[2], "m_Mesh2");
    transfer.Transfer(m_Meshes[3], "m_Mesh3");
}
