#pragma once

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/Particles/ParticleRendererSettings.h"

#include <cstddef>
#include <cstdint>

class ParticleArrays;

// The camera, space, tiling and normal terms every geometry routine of one job reads. The main thread fills the
// camera-dependent part; the job's own preparation finishes the rest on the worker.
struct ParticleRenderParams
{
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    Matrix4x4f simulationToWorld;
    Matrix4x4f simulationToCamera;
    // Rotation of the system's Transform, without translation.
    Matrix4x4f systemRotation;
    // World space until the job's preparation turns it into camera space.
    Vector3f cameraVelocity;
    uint16_t tilesX = 1;
    uint16_t tilesY : 15;
    // The values carry a frame per particle.
    uint16_t hasFrames : 1;
    // Size limits at camera-space depth z: z * factor + offset (factors for perspective, offsets for orthographic).
    float minSizeFactor = 0.0f;
    float maxSizeFactor = 0.0f;
    float minSizeOffset = 0.0f;
    float maxSizeOffset = 0.0f;
    float frameCount = 1.0f;
    float tileWidth = 1.0f;
    float tileHeight = 1.0f;
    // Camera-space axes of the horizontal and vertical billboards.
    Vector3f flatRight;
    Vector3f flatUp;
    float cornerNormalScale = 0.0f;
    Vector3f baseNormal;
    Vector3f renderScale{1.0f, 1.0f, 1.0f};
    // Every particle has the same rotation, so a quad builder may rotate its basis once.
    bool sharedRotation = false;

    ParticleRenderParams() : tilesY(1), hasFrames(0)
    {
        worldToCamera.SetIdentity();
        cameraToWorld.SetIdentity();
        simulationToWorld.SetIdentity();
        simulationToCamera.SetIdentity();
        systemRotation.SetIdentity();
    }
};

// Per-particle colour, size (full world size) and frame (times the frame count: tile index and blend); three
// parallel arrays in one block. frames is null when the job was made without frames.
struct ParticleRenderValues
{
    PackedColor32* colors = nullptr;
    float* sizes = nullptr;
    float* frames = nullptr;
};

class MeshGeometryData;
class MeshVertexFormat;

// The end of one mesh-particle draw batch: the particle after its last one, and the vertex and index totals up to
// and including it. The batch's own ranges start where the previous entry ends.
struct MeshParticleBatch
{
    uint32_t firstParticle = 0;
    uint32_t vertexEnd = 0;
    uint32_t indexEnd = 0;
};

// One mesh of a mesh-mode job: its geometry (a reference the job drops at its end), its whole triangles as the
// job's own copy of the index list, and the component count of each texture-coordinate channel (0: absent).
struct MeshParticleMesh
{
    MeshGeometryData* geometry = nullptr;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    uint8_t texCoordDimensions[4] = {};
};

// Mesh-mode draw table: the meshes, the generated vertex layout and the draw batches. No meshes in the quad
// modes. The draw record keeps a copy without the mesh entries, which belong to the job.
struct MeshParticleBatchTable
{
    static constexpr int kMaxMeshes = 4;
    static constexpr int kMaxBatches = 8;
    // A copy that would take its batch to this many vertices starts the next batch, so indices restart from 0
    // per batch; only a single mesh of at least this many vertices fills a batch beyond it.
    static constexpr uint32_t kBatchVertexLimit = 0x8000;

    uint16_t meshCount = 0;
    uint16_t vertexStride = 0;
    uint16_t texCoordCount = 0;
    uint16_t batchCount = 0;
    uint32_t maxVertexCount = 0;
    // 130: normals and tangents, 2: normals, 0: neither.
    uint32_t normalTangentMask = 0;
    uint32_t channelMask = 0;
    // Interned by the mesh vertex format manager, so it outlives every table.
    MeshVertexFormat* vertexFormat = nullptr;
    // The generated layout's component count per texture-coordinate channel.
    uint8_t texCoordDimensions[4] = {};
    MeshParticleBatch batches[kMaxBatches];
    MeshParticleMesh meshes[kMaxMeshes];
};

// One renderer's geometry for one camera render. The device writes the output words before it runs the job; the
// job frees its own record (and its values) at its end. Everything the job allocates comes from TempJobAlloc.
struct ParticleGeometryJob
{
    // Pointer-sized words the device writes: vertex and index write pointers, vertex and index counts.
    BufferFillJobOutput output;
    ParticleRenderParams params;
    // The system simulates in local space.
    bool localSpace = false;
    MeshParticleBatchTable meshBatches;
    ParticleRenderValues values;
    uint32_t valueCount = 0;
    ParticleRendererSettings settings;
    // The particles to draw, with one reference held by the job; their render modules are the ones evaluated.
    ParticleArrays* particles = nullptr;
    // Mesh mode: the block behind the meshes' index copies (TempJobAlloc).
    uint16_t* meshIndices = nullptr;

    // Allocates the value block for valueCount particles (with a frame array when withFrames). On failure the
    // arrays stay null and the job will draw nothing.
    ParticleGeometryJob(uint32_t valueCount, bool withFrames);
    ~ParticleGeometryJob();
    ParticleGeometryJob(const ParticleGeometryJob&) = delete;
    ParticleGeometryJob& operator=(const ParticleGeometryJob&) = delete;

    // A record in TempJobAlloc (alignment 16); null when memory ran out.
    static ParticleGeometryJob* Create(uint32_t valueCount, bool withFrames);
    // Drops the references the job holds, then frees its values and the record; for a job that will not run.
    static void Destroy(ParticleGeometryJob* job);

    // Takes the job's reference on the particle storage.
    void HoldParticles(ParticleArrays& arrays);
    // Drops the meshes' geometry references and frees their index copies; the table is left without meshes.
    void ReleaseMeshes();
    // Whether the value block a drawing job needs is there.
    bool HasValues() const { return valueCount == 0 || values.colors != nullptr; }
};

static_assert(offsetof(ParticleGeometryJob, output) == 0, "the device writes the output words at the record's start");

// The quads one 16-bit index list can address.
constexpr uint32_t kMaxQuadsPerIndexList = 0x4000;

// Writes the six indices of each of indexCount / 6 quads (corners 0, 1, 2 and 0, 2, 3), at most
// kMaxQuadsPerIndexList of them.
void WriteQuadIndices(uint16_t* indices, uint32_t indexCount);

// The job function: its argument is the ParticleGeometryJob, which it frees.
void RunParticleGeometryJob(void* jobData);
