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

// Mesh-mode draw table; no meshes in the quad modes.
struct MeshParticleBatchTable
{
    uint16_t meshCount = 0;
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
