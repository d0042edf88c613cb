#include "Runtime/Particles/ParticleGeometryJob.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/BillboardGeometry.h"
#include "Runtime/Particles/MeshParticleGeometry.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <algorithm>
#include <new>

ParticleGeometryJob::ParticleGeometryJob(uint32_t count, bool withFrames) : valueCount(count)
{
    if (count == 0)
        return;
    // The count is a particle count, so the block stays far below what a size_t holds.
    const size_t arrays = withFrames ? 3 : 2;
    // Per-frame job memory can run out: the job then skips its renderer for the frame.
    void* block = AllocateWithOptions(arrays * size_t(count) * 4, 16, kMemTempJobAlloc,
                                      kMemoryOptionsReturnNullOnFailure, "", __LINE__);
    if (!block)
        return;
    values.colors = static_cast<PackedColor32*>(block);
    values.sizes = reinterpret_cast<float*>(values.colors + count);
    if (withFrames)
        values.frames = values.sizes + count;
}

ParticleGeometryJob::~ParticleGeometryJob()
{
    FreeWithLabel(values.colors, kMemTempJobAlloc);
}

ParticleGeometryJob* ParticleGeometryJob::Create(uint32_t count, bool withFrames)
{
    void* block = AllocateWithOptions(sizeof(ParticleGeometryJob), 16, kMemTempJobAlloc,
                                      kMemoryOptionsReturnNullOnFailure, "", __LINE__);
    return block ? new (block) ParticleGeometryJob(count, withFrames) : nullptr;
}

void ParticleGeometryJob::HoldParticles(ParticleArrays& arrays)
{
    arrays.Retain();
    particles = &arrays;
}

void ParticleGeometryJob::ReleaseMeshes()
{
    for (int mesh = 0; mesh < meshBatches.meshCount; ++mesh) {
        if (MeshGeometryData* geometry = meshBatches.meshes[mesh].geometry)
            geometry->Release();
        meshBatches.meshes[mesh] = MeshParticleMesh();
    }
    meshBatches.meshCount = 0;
    FreeWithLabel(meshIndices, kMemTempJobAlloc);
    meshIndices = nullptr;
}

void ParticleGeometryJob::Destroy(ParticleGeometryJob* job)
{
    if (!job)
        return;
    job->ReleaseMeshes();
    if (job->particles)
        job->particles->Release();
    job->particles = nullptr;
    DeleteWithLabel(job, kMemTempJobAlloc);
}

void WriteQuadIndices(uint16_t* indices, uint32_t indexCount)
{
    // 16-bit indices reach four vertices of at most this many quads; drawing splits larger systems into pieces.
    const uint32_t quads = std::min<uint32_t>(indexCount / 6, kMaxQuadsPerIndexList);
    for (uint32_t k = 0; k < quads; ++k, indices += 6) {
        const uint16_t base = static_cast<uint16_t>(4 * k);
        indices[0] = base;
        indices[1] = static_cast<uint16_t>(base + 1);
        indices[2] = static_cast<uint16_t>(base + 2);
        indices[3] = base;
        indices[4] = static_cast<uint16_t>(base + 2);
        indices[5] = static_cast<uint16_t>(base + 3);
    }
}

namespace {
// Whether the value block and the reserved room hold every particle the job would write.
bool FitsJob(const ParticleGeometryJob& job, uint32_t count)
{
    if (!job.HasValues() || count > job.valueCount)
        return false;
    const MeshParticleBatchTable& table = job.meshBatches;
    if (table.meshCount == 0)
        return uint64_t(count) * 4 <= job.output.vertexSize;
    if (table.batchCount == 0 || table.batchCount > MeshParticleBatchTable::kMaxBatches || !job.output.indexData)
        return false;
    const MeshParticleBatch& last = table.batches[table.batchCount - 1];
    return last.vertexEnd <= job.output.vertexSize && last.indexEnd <= job.output.indexSize;
}
} // namespace

void RunParticleGeometryJob(void* jobData)
{
    ParticleGeometryJob* job = static_cast<ParticleGeometryJob*>(jobData);
    if (!job)
        return;
    BufferFillJobOutput& output = job->output;
    if (!output.vertexData && output.indexData) {
        WriteQuadIndices(static_cast<uint16_t*>(output.indexData), output.indexSize);
    } else if (output.vertexData && job->particles) {
        ParticleArrays& particles = *job->particles;
        const uint32_t count = particles.GetParticleCount();
        // A job without its value block (job memory ran out) or with less room than particles skips the frame.
        if (count > 0 && FitsJob(*job, count)) {
            ParticleSystemRenderer::PrepareGeometry(particles.renderModules, job->values, particles, job->params,
                                                    job->settings);
            if (job->meshBatches.meshCount == 0) {
                GenerateBillboardGeometry(job->settings, particles, job->params, 0, job->values, output.vertexData);
            } else {
                // The stored pivot is in the quads' axes; meshes take it with y and z exchanged, z negated.
                const Vector3f pivot = job->settings.pivot;
                GenerateMeshParticleGeometry(job->meshBatches, job->params, particles, job->values,
                                             Vector3f(pivot.x, -pivot.z, pivot.y), output.vertexData,
                                             static_cast<uint16_t*>(output.indexData), job->localSpace);
            }
        }
    }
    ParticleGeometryJob::Destroy(job);
}
