#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Particles/BillboardGeometry.h"
#include "Runtime/Particles/MeshParticleGeometry.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleGeometryJob.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
constexpr uint32_t kQuadVertexStride = sizeof(ParticleQuadVertex);
static_assert(kQuadVertexStride == 52, "the quad vertex layout is position, normal, colour, uv0 and tangent");
constexpr uint32_t kQuadBytes = 4 * kQuadVertexStride;
// Quads per drawn range, so that every range stays within the shared 16-bit index list.
constexpr uint32_t kMaxQuadsPerRange = kMaxQuadsPerIndexList;
// Position, normal, colour, uv0 and tangent (the tangent carries the next tile).
constexpr uint32_t kQuadChannelMask = 143;

// World width of the camera's viewport at its far plane.
float ViewWidthAtFarPlane(const Camera& camera)
{
    const float far = camera.GetFar();
    const Vector3f left = camera.ViewportToWorldPoint(Vector3f(0.0f, 0.0f, far));
    const Vector3f right = camera.ViewportToWorldPoint(Vector3f(1.0f, 0.0f, far));
    return Magnitude(right - left);
}

bool SameMatrixBits(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(float) * 16) == 0;
}

ParticleSystemRenderer* AsParticleRenderer(RenderNodeSource* source)
{
    if (!source || source->m_RendererType != ParticleSystemRenderer::kRendererType)
        return nullptr;
    return static_cast<ParticleSystemRenderer*>(source);
}

// Whether the mesh channel is absent or in the form the mesh writer reads: floats of at least the given count, or
// colour bytes.
bool ReadableChannel(const VertexData& vertices, int channel, uint32_t format, uint32_t fewestComponents)
{
    return !vertices.HasChannel(channel) || vertices.HasChannelInForm(channel, format, fewestComponents);
}

// A mesh the writer can copy: readable vertices in the expected forms and triangles that name only its own
// vertices. Mesh data comes from outside, so this is checked for every preparation.
bool UsableParticleMesh(const MeshGeometryData& geometry, const dynamic_array<uint16_t>& indices)
{
    const VertexData& vertices = geometry.vertexData;
    const uint32_t vertexCount = vertices.GetVertexCount();
    if (vertexCount == 0 || !vertices.IsDataReadable() || !vertices.HasChannel(kShaderChannelVertex))
        return false;
    if (!ReadableChannel(vertices, kShaderChannelVertex, kChannelFormatFloat, 3) ||
        !ReadableChannel(vertices, kShaderChannelNormal, kChannelFormatFloat, 3) ||
        !ReadableChannel(vertices, kShaderChannelColor, kChannelFormatColor, 4) ||
        !ReadableChannel(vertices, kShaderChannelTangent, kChannelFormatFloat, 4))
        return false;
    for (int k = 0; k < 4; ++k)
        if (!ReadableChannel(vertices, kShaderChannelTexCoord0 + k, kChannelFormatFloat, 1))
            return false;
    // A mesh without whole triangles would reserve room and draw nothing.
    if (indices.size() < 3)
        return false;
    return std::all_of(indices.begin(), indices.end(), [vertexCount](uint16_t index) { return index < vertexCount; });
}

// One geometry job waiting to be queued, with the draw record it fills.
struct PendingJob
{
    BufferFillJob request;
    ParticleDrawRecord* record;
    ParticleGeometryJob* job;
};

// Queues the jobs as one chunk under one fill handle, hands the chunk to their records and finishes the handle.
// A refused chunk leaves the records without one, so a later preparation of the view tries again.
void QueueJobs(GfxDevice& device, PendingJob* pending, size_t count, int topology)
{
    dynamic_array<BufferFillJob> requests(kMemTempAlloc);
    requests.reserve(count);
    const uint32_t handle = device.GetBufferFillJobHandles().Allocate();
    for (size_t index = 0; index < count; ++index) {
        pending[index].request.handle = handle;
        requests.push_back(pending[index].request);
    }
    DynamicGeometryChunkHandle chunk;
    device.QueueDynamicBufferFillJobs(&RunParticleGeometryJob, requests.data(), static_cast<int>(requests.size()),
                                      topology, chunk);
    for (size_t index = 0; index < count; ++index)
        if (ParticleDrawRecord* record = pending[index].record)
            record->chunk = chunk.vertexData ? chunk : DynamicGeometryChunkHandle();
    device.FinishBufferFillJob(handle);
}
} // namespace

static_assert(ParticleSystemRenderer::kMeshSlots <= MeshParticleBatchTable::kMaxMeshes,
              "every mesh slot has a table entry");

bool ParticleSystemRenderer::PrepareMeshBatches(ParticleGeometryJob& job, const ParticleArrays& particles) const
{
    MeshParticleBatchTable& table = job.meshBatches;
    table = MeshParticleBatchTable();
    // The leading usable meshes: a missing or unusable one ends the list, as an empty slot does.
    int meshCount = 0;
    uint64_t indexTotal = 0;
    MeshGeometryData* held[MeshParticleBatchTable::kMaxMeshes] = {};
    for (; meshCount < kMeshSlots; ++meshCount) {
        const CachedMesh& slot = m_MeshCache[meshCount];
        if (!slot.mesh)
            break;
        MeshGeometryData* geometry = slot.mesh->AcquireSharedData();
        if (!UsableParticleMesh(*geometry, slot.indices)) {
            geometry->Release();
            break;
        }
        held[meshCount] = geometry;
        indexTotal += slot.indices.size() / 3 * 3;
    }
    auto dropMeshes = [&held, &meshCount, &table]() {
        for (int mesh = 0; mesh < meshCount; ++mesh)
            held[mesh]->Release();
        table = MeshParticleBatchTable();
        return false;
    };
    if (meshCount == 0)
        return false;

    // The triangles are copied: the cached lists change with the renderer's meshes, which do not wait for jobs.
    uint16_t* indexBlock = nullptr;
    if (indexTotal > 0) {
        indexBlock = static_cast<uint16_t*>(AllocateWithOptions(size_t(indexTotal) * sizeof(uint16_t), 16,
                                                                kMemTempJobAlloc, kMemoryOptionsReturnNullOnFailure,
                                                                "", __LINE__));
        if (!indexBlock)
            return dropMeshes();
    }
    uint16_t* nextIndices = indexBlock;
    uint32_t texCoordDimensions[4] = {2, 2, 2, 2};
    int highestTexCoord = -1;
    for (int mesh = 0; mesh < meshCount; ++mesh) {
        const dynamic_array<uint16_t>& indices = m_MeshCache[mesh].indices;
        MeshParticleMesh& entry = table.meshes[mesh];
        const VertexData& vertices = held[mesh]->vertexData;
        entry.geometry = held[mesh];
        entry.indexCount = static_cast<uint32_t>(indices.size() / 3 * 3);
        entry.vertexCount = vertices.GetVertexCount();
        if (entry.indexCount > 0) {
            std::copy_n(indices.begin(), entry.indexCount, nextIndices);
            entry.indices = nextIndices;
            nextIndices += entry.indexCount;
        }
        for (int k = 0; k < 4; ++k) {
            const int channel = kShaderChannelTexCoord0 + k;
            entry.texCoordDimensions[k] = vertices.HasChannel(channel) ? vertices.GetChannel(channel).dimension : 0;
            if (entry.texCoordDimensions[k] != 0) {
                texCoordDimensions[k] = std::max<uint32_t>(texCoordDimensions[k], entry.texCoordDimensions[k]);
                highestTexCoord = std::max(highestTexCoord, k);
            }
        }
        table.maxVertexCount = std::max(table.maxVertexCount, entry.vertexCount);
    }
    table.meshCount = static_cast<uint16_t>(meshCount);
    table.texCoordCount = static_cast<uint16_t>(highestTexCoord + 1);
    for (int k = 0; k < 4; ++k)
        table.texCoordDimensions[k] = static_cast<uint8_t>(texCoordDimensions[k]);
    job.meshIndices = indexBlock;

    if (!LayOutMeshParticleBatches(table, particles))
        return dropMeshes();
    if (table.batchCount == MeshParticleBatchTable::kMaxBatches &&
        table.batches[MeshParticleBatchTable::kMaxBatches - 1].firstParticle < particles.GetParticleCount())
        ReportMessage("Mesh particle system has too many vertices - some particles will be ignored", 0, "", __LINE__,
                      kReportWarning, GetInstanceID());

    // The first mesh decides the normals and tangents.
    const VertexData& first = held[0]->vertexData;
    table.normalTangentMask = first.HasChannel(kShaderChannelTangent)  ? 130u
                              : first.HasChannel(kShaderChannelNormal) ? 2u
                                                                       : 0u;
    table.channelMask = 1u | 4u | table.normalTangentMask;
    for (int k = 0; k < table.texCoordCount; ++k)
        table.channelMask |= 1u << (kShaderChannelTexCoord0 + k);
    VertexChannelFormats formats = kDefaultChannelFormats;
    for (int k = 0; k < 4; ++k)
        formats.channels[kShaderChannelTexCoord0 + k].dimension = table.texCoordDimensions[k];
    VertexChannelsLayout layout = {};
    table.vertexStride = static_cast<uint16_t>(BuildVertexChannelsFromMask(table.channelMask, formats, layout.channels));
    table.vertexFormat = GetMeshVertexFormatManager().GetVertexFormat(layout);
    return true;
}

ParticleSystem* ParticleSystemRenderer::GetParticleSystem() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject ? static_cast<ParticleSystem*>(gameObject->FindComponentExactClass(ParticleSystem::kClassID))
                      : nullptr;
}

void ParticleSystemRenderer::PrepareRenderParams(ParticleSystem& system, const Camera& camera, float viewWidth,
                                                 ParticleRenderParams& params) const
{
    system.UpdateEmitterMatrices();
    const ParticleRuntimeState& state = system.GetState();
    if (system.GetSettings().moveWithTransform)
        params.simulationToWorld = state.localToWorld;
    else
        params.simulationToWorld.SetIdentity();

    params.worldToCamera = camera.GetWorldToCameraMatrix();
    params.systemRotation.SetIdentity();
    if (const Transform* transform = system.GetGameObjectPtr() ? system.GetGameObjectPtr()->QueryTransform() : nullptr)
        QuaternionToMatrix(transform->GetRotation(), params.systemRotation);

    params.minSizeFactor = params.maxSizeFactor = params.minSizeOffset = params.maxSizeOffset = 0.0f;
    if (camera.GetOrthographic()) {
        params.minSizeOffset = m_Settings.minParticleSize * viewWidth;
        params.maxSizeOffset = m_Settings.maxParticleSize * viewWidth;
    } else {
        // Camera-space depth is negative in front of the camera. A script may set any far distance: without a
        // positive one there are no size limits.
        const float far = camera.GetFar();
        if (far > 0.0f) {
            params.minSizeFactor = m_Settings.minParticleSize * -viewWidth / far;
            params.maxSizeFactor = m_Settings.maxParticleSize * -viewWidth / far;
        }
    }

    params.cameraVelocity = camera.GetVelocity();
    params.renderScale = state.renderScale;

    const UVModule& uv = system.GetUVModule();
    const int32_t tilesX = uv.enabled ? std::clamp<int32_t>(uv.tilesX, 1, UVModule::kMaxTilesX) : 1;
    const int32_t tilesY = uv.enabled ? std::clamp<int32_t>(uv.tilesY, 1, UVModule::kMaxTilesY) : 1;
    params.tilesX = static_cast<uint16_t>(tilesX);
    params.tilesY = static_cast<uint16_t>(tilesY);
}

void ParticleSystemManager::PrepareRendering(RenderNodeSource* const* nodes, int count, const Camera& camera)
{
    // No update job may still move the particles, nor an earlier geometry job sort them.
    SyncJobs(true);
    GfxDevice* device = GetGfxDevice();
    if (!device || !nodes || count <= 0)
        return;
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();

    const Matrix4x4f worldToClip = camera.GetWorldToClipMatrix();
    const float viewWidth = ViewWidthAtFarPlane(camera);
    const uint32_t cullingMask = camera.GetCullingMask();

    dynamic_array<PendingJob> quads(kMemTempAlloc);
    dynamic_array<PendingJob> meshes(kMemTempAlloc);
    // One spare entry for the shared index job.
    quads.reserve(size_t(count) + 1);
    uint64_t quadBytes = 0;
    uint32_t largestCount = 0;
    // Two jobs must not sort one system's particles at once: a renderer listed twice, or a second renderer of the
    // same particles, draws nothing from this preparation.
    dynamic_array<const ParticleArrays*> queuedParticles(kMemTempAlloc);

    for (int index = 0; index < count; ++index) {
        ParticleSystemRenderer* renderer = AsParticleRenderer(nodes[index]);
        if (!renderer)
            continue;
        ParticleDrawRecord& record = renderer->GetDrawRecord();
        if (buffer && buffer->IsHandleValid(record.chunk) && record.cullingMask == cullingMask &&
            record.renderMode == renderer->GetSettings().renderMode && SameMatrixBits(record.worldToClip, worldToClip))
            continue;

        ParticleSystem* system = renderer->GetParticleSystem();
        ParticleArrays* particles = system ? system->GetParticleArrays() : nullptr;
        const uint32_t particleCount = particles ? particles->GetParticleCount() : 0;
        record.particleCount = particleCount;
        record.worldToClip = worldToClip;
        record.cullingMask = cullingMask;
        record.chunk.Reset();
        record.meshBatches = MeshParticleBatchTable();
        record.renderMode = renderer->GetSettings().renderMode;

        const ParticleRendererSettings& settings = renderer->GetSettings();
        const bool meshMode = settings.renderMode == ParticleRendererSettings::kMesh;
        // Only the known shapes have writers: reserved room of another mode would draw stale memory.
        if (particleCount == 0 || settings.renderMode > ParticleRendererSettings::kMesh) {
            record.particleCount = 0;
            continue;
        }
        if (std::find(queuedParticles.begin(), queuedParticles.end(), particles) != queuedParticles.end()) {
            record.particleCount = 0;
            continue;
        }
        // Byte offsets of the quads must stay within the 32-bit range words.
        if (!meshMode && quadBytes + uint64_t(particleCount) * kQuadBytes > std::numeric_limits<uint32_t>::max()) {
            record.particleCount = 0;
            continue;
        }

        ParticleGeometryJob* job = ParticleGeometryJob::Create(particleCount, system->GetUVModule().enabled);
        if (job && !job->HasValues()) {
            // Out of job memory: this renderer skips the frame.
            ParticleGeometryJob::Destroy(job);
            job = nullptr;
        }
        if (job && meshMode) {
            system->EnsureAxisOfRotation();
            if (!renderer->PrepareMeshBatches(*job, *particles)) {
                ParticleGeometryJob::Destroy(job);
                job = nullptr;
            }
        }
        if (!job) {
            record.particleCount = 0;
            continue;
        }
        job->HoldParticles(*particles);
        queuedParticles.push_back(particles);
        renderer->PrepareRenderParams(*system, camera, viewWidth, job->params);
        job->settings = settings;
        job->localSpace = system->GetSettings().moveWithTransform;
        record.nodeMatrix = job->params.simulationToWorld;

        PendingJob pending{BufferFillJob(), &record, job};
        pending.request.output = &job->output;
        if (meshMode) {
            const MeshParticleBatchTable& table = job->meshBatches;
            const MeshParticleBatch& last = table.batches[table.batchCount - 1];
            pending.request.vertexStride = table.vertexStride;
            pending.request.vertexCount = last.vertexEnd;
            pending.request.indexCount = last.indexEnd;
            record.meshBatches = table;
            // The meshes stay the job's.
            for (MeshParticleMesh& mesh : record.meshBatches.meshes)
                mesh = MeshParticleMesh();
            meshes.push_back(pending);
        } else {
            pending.request.vertexStride = kQuadVertexStride;
            pending.request.vertexCount = 4 * particleCount;
            record.firstVertex = static_cast<uint32_t>(quadBytes);
            record.firstIndex = 0;
            quadBytes += uint64_t(particleCount) * kQuadBytes;
            largestCount = std::max(largestCount, particleCount);
            quads.push_back(pending);
        }
    }

    if (quads.empty() && meshes.empty())
        return;

    // Mesh jobs, one chunk per vertex stride: a chunk binds its vertices with one stride. Offsets follow the
    // device's placement: each job starts at a multiple of its stride.
    std::stable_sort(meshes.begin(), meshes.end(), [](const PendingJob& a, const PendingJob& b) {
        return a.request.vertexStride < b.request.vertexStride;
    });
    dynamic_array<PendingJob> group(kMemTempAlloc);
    for (size_t first = 0; first < meshes.size();) {
        const uint32_t stride = meshes[first].request.vertexStride;
        uint64_t vertexBytes = 0, indexBytes = 0;
        group.clear();
        size_t end = first;
        for (; end < meshes.size() && meshes[end].request.vertexStride == stride; ++end) {
            PendingJob& pending = meshes[end];
            const uint64_t start = (vertexBytes + stride - 1) / stride * stride;
            const uint64_t vertexEnd = start + uint64_t(pending.request.vertexCount) * stride;
            const uint64_t indexEnd = indexBytes + uint64_t(pending.request.indexCount) * sizeof(uint16_t);
            // Offsets are 32-bit: a renderer that would pass them draws nothing this time.
            if (vertexEnd > std::numeric_limits<uint32_t>::max() || indexEnd > std::numeric_limits<uint32_t>::max()) {
                ParticleGeometryJob::Destroy(pending.job);
                pending.record->particleCount = 0;
                continue;
            }
            pending.record->firstVertex = static_cast<uint32_t>(start);
            pending.record->firstIndex = static_cast<uint32_t>(indexBytes);
            vertexBytes = vertexEnd;
            indexBytes = indexEnd;
            group.push_back(pending);
        }
        if (!group.empty())
            QueueJobs(*device, group.data(), group.size(), kPrimitiveTriangles);
        first = end;
    }

    if (!quads.empty()) {
        const bool nativeQuads = GetGpuCaps().hasNativeQuad;
        bool queue = true;
        if (!nativeQuads) {
            ParticleGeometryJob* indexJob = ParticleGeometryJob::Create(0, false);
            if (indexJob) {
                PendingJob pending{BufferFillJob(), nullptr, indexJob};
                pending.request.output = &indexJob->output;
                pending.request.indexCount = 6 * std::min(largestCount, kMaxQuadsPerRange);
                quads.push_back(pending);
            } else {
                // Quads without their index list would draw as loose triangles: nothing is drawn this time.
                for (PendingJob& pending : quads) {
                    ParticleGeometryJob::Destroy(pending.job);
                    pending.record->particleCount = 0;
                }
                queue = false;
            }
        }
        if (queue)
            QueueJobs(*device, quads.data(), quads.size(), nativeQuads ? kPrimitiveQuads : kPrimitiveTriangles);
    }
    geometryFence = device->InsertCPUFence();
}

void ParticleSystemManager::PrepareRenderingCallback(void* nodes, int count, void* camera)
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (manager && camera)
        manager->PrepareRendering(static_cast<RenderNodeSource* const*>(nodes), count,
                                  *static_cast<const Camera*>(camera));
}

void ParticleSystemRenderer::Render(int, const ShaderChannelMap* channels, ShaderPassContext&)
{
    // Without a camera a record prepared for another view would face the wrong way.
    Camera* camera = GetCameraRenderList().GetCurrentCamera();
    if (!camera)
        return;
    RenderNodeSource* source = this;
    EngineEventCallbacks::Get().renderNodes[kRendererType].Invoke(static_cast<void*>(&source), 1,
                                                                  static_cast<void*>(camera));
    ParticleSystemRenderer* self = this;
    DrawMeshes(&self, 1, channels);
    DrawBillboards(&self, 1, channels);
}

void ParticleSystemRenderer::RenderBatch(const RenderBatchData& batch, ShaderPassContext&)
{
    dynamic_array<ParticleSystemRenderer*> renderers(kMemTempAlloc);
    renderers.reserve(batch.count);
    for (size_t index = 0; index < batch.count; ++index)
        if (ParticleSystemRenderer* renderer = AsParticleRenderer(batch.instances[index].source))
            renderers.push_back(renderer);
    DrawMeshes(renderers.data(), renderers.size(), batch.channels);
    DrawBillboards(renderers.data(), renderers.size(), batch.channels);
}

void ParticleSystemRenderer::DrawMeshes(ParticleSystemRenderer* const* renderers, size_t count,
                                        const ShaderChannelMap* channels)
{
    GfxDevice* device = GetGfxDevice();
    DynamicGeometryBuffer* buffer = device ? device->GetDynamicGeometryBuffer() : nullptr;
    if (!buffer)
        return;
    dynamic_array<DynamicGeometryChunkRange> ranges(kMemTempAlloc);
    for (size_t index = 0; index < count; ++index) {
        ParticleSystemRenderer& renderer = *renderers[index];
        const ParticleDrawRecord& record = renderer.m_DrawRecord;
        const MeshParticleBatchTable& table = record.meshBatches;
        if (record.renderMode != ParticleRendererSettings::kMesh || record.particleCount == 0 ||
            table.meshCount == 0 || !table.vertexFormat || table.vertexStride == 0 ||
            !buffer->IsHandleValid(record.chunk))
            continue;
        ranges.clear();
        const uint32_t firstVertex = record.firstVertex / table.vertexStride;
        uint32_t vertexStart = 0, indexStart = 0;
        for (uint32_t batch = 0; batch < std::min<uint32_t>(table.batchCount, MeshParticleBatchTable::kMaxBatches);
             ++batch) {
            const MeshParticleBatch& entry = table.batches[batch];
            // A batch left empty by a mesh larger than a batch draws nothing.
            if (entry.indexEnd > indexStart && entry.vertexEnd > vertexStart)
                ranges.push_back({table.vertexStride, firstVertex + vertexStart, entry.vertexEnd - vertexStart,
                                  record.firstIndex + 2 * indexStart, entry.indexEnd - indexStart});
            vertexStart = std::max(vertexStart, entry.vertexEnd);
            indexStart = std::max(indexStart, entry.indexEnd);
        }
        if (ranges.empty())
            continue;
        device->SetWorldMatrixWithFlags(record.nodeMatrix.GetPtr(), 0);
        if (ShaderPropertySheet* block = renderer.GetPropertyBlock())
            device->SetPerDrawPropertiesCopied(*block);
        const ShaderChannelMap passChannels = channels ? *channels : MakeChannelMapForMask(table.channelMask);
        VertexDeclaration* declaration = table.vertexFormat->GetVertexDeclaration(*device, passChannels.sourceMap,
                                                                                   nullptr);
        buffer->DrawChunk(record.chunk, passChannels, table.channelMask, declaration, ranges.data(),
                          static_cast<int>(ranges.size()));
    }
}

void ParticleSystemRenderer::DrawBillboards(ParticleSystemRenderer* const* renderers, size_t count,
                                            const ShaderChannelMap* channels)
{
    GfxDevice* device = GetGfxDevice();
    DynamicGeometryBuffer* buffer = device ? device->GetDynamicGeometryBuffer() : nullptr;
    if (!buffer || count == 0)
        return;
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetWorldMatrixWithFlags(identity.GetPtr(), 0);

    dynamic_array<DynamicGeometryChunkPiece> pieces(kMemTempAlloc);
    for (size_t index = 0; index < count; ++index) {
        ParticleSystemRenderer& renderer = *renderers[index];
        const ParticleDrawRecord& record = renderer.m_DrawRecord;
        if (record.renderMode > ParticleRendererSettings::kVerticalBillboard || record.particleCount == 0 ||
            !buffer->IsHandleValid(record.chunk))
            continue;
        // Applied in node order: the last block is the one the draw sees.
        if (ShaderPropertySheet* block = renderer.GetPropertyBlock())
            device->SetPerDrawPropertiesCopied(*block);
        uint64_t firstByte = record.firstVertex;
        for (uint32_t done = 0; done < record.particleCount;) {
            const uint32_t quads = std::min(record.particleCount - done, kMaxQuadsPerRange);
            // The device takes the first vertex as a vertex number in the chunk's stride.
            DynamicGeometryChunkPiece piece{
                &record.chunk,
                {kQuadVertexStride, static_cast<uint32_t>(firstByte / kQuadVertexStride), 4 * quads, 0, 6 * quads}};
            pieces.push_back(piece);
            firstByte += uint64_t(quads) * kQuadBytes;
            done += quads;
        }
    }
    if (pieces.empty())
        return;

    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefaultVertexFormat(kQuadChannelMask);
    const ShaderChannelMap passChannels = channels ? *channels : MakeChannelMapForMask(kQuadChannelMask);
    VertexDeclaration* declaration = format->GetVertexDeclaration(*device, passChannels.sourceMap, nullptr);

    // A node reused from an earlier preparation has its own chunk: one draw per chunk, in first-seen order.
    DrawChunkPieces(*buffer, pieces.data(), pieces.size(), passChannels, kQuadChannelMask, declaration);
}
