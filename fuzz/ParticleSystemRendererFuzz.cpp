// Reads a particle renderer's stored form from arbitrary bytes in both byte orders and through its own layout.
// After the loader's check the sizes and the normal direction are in range whatever was stored. The input's
// first bytes also build a mesh (topology, index range, vertex count, channels and their forms, index bytes)
// that the chosen mesh slots name: the cache takes only indices inside the mesh's buffer, links the mesh once,
// and its deletion empties every slot. Then the renderer sits beside a playing system with a few particles and is
// prepared for a camera on the recording device (jobs inline), once as stored and once in mesh mode with the mesh
// cached again: its draw record counts the system's particles, and every index a mesh job wrote names a vertex
// of its own batch.
#include "fuzz/FuzzMeshInput.h"
#include "fuzz/FuzzParticleStage.h"
#include "fuzz/FuzzSupport.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

#include <cmath>
#include <cstring>

namespace {
constexpr size_t kMaxIndexBytes = 512;
// Enough for batches to break with the emitted particles, small enough to keep each input fast.
constexpr size_t kMaxVertices = 12000;
// Enough for a quad index list and a few quads, small enough to keep each input fast.
constexpr int kEmittedParticles = 5;

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

template <typename T> T* Make()
{
    return MakeFuzzObject<T>();
}

ParticleRenderStage& StartRenderingOnce()
{
    static ParticleRenderStage* stage = MakeParticleRenderStage();
    return *stage;
}

// The renderer on an active game object beside a playing system, prepared for the camera in a fresh frame.
void PrepareBesideSystem(ParticleSystemRenderer& renderer)
{
    ParticleRenderStage& stage = StartRenderingOnce();
    GameObject* gameObject = Make<GameObject>();
    Transform* transform = Make<Transform>();
    ParticleSystem* system = Make<ParticleSystem>();
    gameObject->AddComponentInternal(transform);
    gameObject->AddComponentInternal(system);
    gameObject->AddComponentInternal(&renderer);
    gameObject->Activate();
    system->Play();
    system->Emit(kEmittedParticles);
    Check(system->GetParticleCount() > 0);

    stage.device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
    RenderNodeSource* nodes[] = {&renderer};
    GetParticleSystemManager()->PrepareRendering(nodes, 1, *stage.camera);
    const ParticleDrawRecord& record = renderer.GetDrawRecord();
    const MeshParticleBatchTable& table = record.meshBatches;
    // Quads count every particle; a mesh renderer does while it has a usable mesh; a mode without a writer draws
    // nothing.
    const uint16_t mode = renderer.GetSettings().renderMode;
    const bool draws = mode < ParticleRendererSettings::kMesh || (mode == ParticleRendererSettings::kMesh && table.meshCount > 0);
    Check(record.particleCount == (draws ? system->GetParticleCount() : 0u));
    if (table.meshCount > 0 && record.chunk.indexData) {
        Check(table.batchCount >= 1 && table.batchCount <= MeshParticleBatchTable::kMaxBatches);
        const uint16_t* indices = record.chunk.indexData + record.firstIndex / 2;
        uint32_t vertexStart = 0, indexStart = 0;
        for (uint32_t batch = 0; batch < table.batchCount; ++batch) {
            const MeshParticleBatch& entry = table.batches[batch];
            Check(entry.vertexEnd >= vertexStart && entry.indexEnd >= indexStart);
            Check(entry.vertexEnd - vertexStart <= 0xFFFF + 1u);
            for (uint32_t k = indexStart; k < entry.indexEnd; ++k)
                Check(indices[k] < entry.vertexEnd - vertexStart);
            vertexStart = entry.vertexEnd;
            indexStart = entry.indexEnd;
        }
    }

    gameObject->Deactivate(kDeactivateNormal);
    DeleteObject(system);
    DeleteObject(transform);
    DeleteObject(gameObject);
    renderer.SetGameObjectInternal(nullptr);
}

struct FuzzMesh
{
    Mesh* mesh = nullptr;
    unsigned slots = 0;
};

FuzzMesh MakeMesh(FuzzInput& input)
{
    FuzzMesh made;
    made.slots = static_cast<unsigned>(input.TakeSize(15));
    made.mesh = MakeFuzzMesh(input, kMaxIndexBytes, kMaxVertices);
    return made;
}

void Exercise(ParticleSystemRenderer& renderer, const FuzzMesh& fuzzMesh)
{
    renderer.CheckConsistency();
    const ParticleRendererSettings& settings = renderer.GetSettings();
    Check(settings.minParticleSize >= 0.0f);
    Check(settings.maxParticleSize >= settings.minParticleSize);
    Check(settings.normalDirection >= 0.0f && settings.normalDirection <= 1.0f);

    Mesh& mesh = *fuzzMesh.mesh;
    for (int slot = 0; slot < ParticleSystemRenderer::kMeshSlots; ++slot)
        if (fuzzMesh.slots & (1u << slot))
            renderer.SetMeshReference(slot, PPtr<Mesh>(mesh.GetInstanceID()));
    renderer.UpdateMeshCache();
    const size_t available = mesh.GetSubMeshIndexCount(0);
    int linked = 0;
    for (int slot = 0; slot < ParticleSystemRenderer::kMeshSlots; ++slot) {
        const ParticleSystemRenderer::CachedMesh& cached = renderer.GetCachedMesh(slot);
        Check(cached.mesh == nullptr || cached.mesh == &mesh);
        Check(cached.indices.size() <= 3 * available);
        linked += cached.userNode.IsLinked() ? 1 : 0;
    }
    Check(linked <= 1);
    Check(renderer.GetLargestMeshExtent() == 0.0f || renderer.GetLargestMeshExtent() == 3.0f);

    renderer.SetWorldAABB(AABB(settings.pivot, Vector3f(settings.lengthScale, 1.0f, 1.0f)));
    renderer.ComputeLocalAABB();
    renderer.UpdateTransformInfo();
    renderer.GetSortingFudge();
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(renderer, written);

    renderer.OnMeshDeleted(mesh);
    for (int slot = 0; slot < ParticleSystemRenderer::kMeshSlots; ++slot) {
        Check(renderer.GetCachedMesh(slot).mesh == nullptr);
        Check(!renderer.GetCachedMesh(slot).userNode.IsLinked());
    }
    PrepareBesideSystem(renderer);

    renderer.UpdateMeshCache();
    renderer.GetSettings().renderMode = ParticleRendererSettings::kMesh;
    PrepareBesideSystem(renderer);
    renderer.OnMeshDeleted(mesh);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterParticleRenderClasses);
    FuzzInput input(data, size);
    const FuzzMesh mesh = MakeMesh(input);
    auto exercise = [&mesh](ParticleSystemRenderer& renderer) { Exercise(renderer, mesh); };
    ReadObjectInBothByteOrders<ParticleSystemRenderer>(
        ParticleSystemRenderer::kClassID, input.Rest(), input.RestSize(), exercise,
        [&exercise](ParticleSystemRenderer& renderer, const dynamic_array<uint8_t>& buffer) {
            ReadThroughEveryStoredVersion(renderer, buffer, 1, exercise);
        });
    DeleteObject(mesh.mesh);
    return 0;
}
