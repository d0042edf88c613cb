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

bool SameChunk(const DynamicGeometryChunkHandle& a, const DynamicGeometryChunkHandle& b)
{
    return a.chunkID == b.chunkID && a.frameTag == b.frameTag && a.vertexData == b.vertexData;
}
} // namespace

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

    // One spare entry for the shared index job.
    dynamic_array<BufferFillJob> requests(kMemTempAlloc);
    dynamic_array<ParticleDrawRecord*> records(kMemTempAlloc);
    requests.reserve(size_t(count) + 1);
    records.reserve(size_t(count));
    uint64_t quadBytes = 0;
    uint32_t largestCount = 0;
    // Two jobs must not sort one system's particles at once: a renderer listed twice, or a second renderer of the
    // same particles, draws nothing from this preparation.
    dynamic_array<const ParticleArrays*> queuedParticles(kMemTempAlloc);
    dynamic_array<ParticleGeometryJob*> jobs(kMemTempAlloc);

    for (int index = 0; index < count; ++index) {
        ParticleSystemRenderer* renderer = AsParticleRenderer(nodes[index]);
        if (!renderer)
            continue;
        ParticleDrawRecord& record = renderer->GetDrawRecord();
        if (buffer && buffer->IsHandleValid(record.chunk) && record.cullingMask == cullingMask &&
            SameMatrixBits(record.worldToClip, worldToClip))
            continue;

        ParticleSystem* system = renderer->GetParticleSystem();
        ParticleArrays* particles = system ? system->GetParticleArrays() : nullptr;
        const uint32_t particleCount = particles ? particles->GetParticleCount() : 0;
        record.particleCount = particleCount;
        record.worldToClip = worldToClip;
        record.cullingMask = cullingMask;
        record.chunk.Reset();

        const ParticleRendererSettings& settings = renderer->GetSettings();
        if (settings.renderMode == ParticleRendererSettings::kMesh) {
            // Mesh particles are not drawn yet.
            record.meshCount = 0;
            continue;
        }
        // Only the known quad shapes have writers: reserved quads of another mode would draw stale memory.
        if (particleCount == 0 || settings.renderMode > ParticleRendererSettings::kVerticalBillboard) {
            record.particleCount = 0;
            continue;
        }
        if (std::find(queuedParticles.begin(), queuedParticles.end(), particles) != queuedParticles.end()) {
            record.particleCount = 0;
            continue;
        }
        // Byte offsets of the quads must stay within the 32-bit range words.
        if (quadBytes + uint64_t(particleCount) * kQuadBytes > std::numeric_limits<uint32_t>::max()) {
            record.particleCount = 0;
            continue;
        }

        ParticleGeometryJob* job = ParticleGeometryJob::Create(particleCount, system->GetUVModule().enabled);
        if (job && !job->HasValues()) {
            // Out of job memory: this renderer skips the frame.
            ParticleGeometryJob::Destroy(job);
            job = nullptr;
        }
        if (!job) {
            record.particleCount = 0;
            continue;
        }
        job->HoldParticles(*particles);
        queuedParticles.push_back(particles);
        renderer->PrepareRenderParams(*system, camera, viewWidth, job->params);
        job->settings = settings;
        job->meshBatches.meshCount = 0;
        job->localSpace = system->GetSettings().moveWithTransform;

        BufferFillJob request;
        request.output = &job->output;
        request.vertexStride = kQuadVertexStride;
        request.vertexCount = 4 * particleCount;
        request.indexCount = 0;
        requests.push_back(request);
        records.push_back(&record);
        jobs.push_back(job);

        record.firstVertex = static_cast<uint32_t>(quadBytes);
        record.firstIndex = 0;
        record.nodeMatrix = job->params.simulationToWorld;
        record.meshCount = 0;
        quadBytes += uint64_t(particleCount) * kQuadBytes;
        largestCount = std::max(largestCount, particleCount);
    }

    if (requests.empty())
        return;

    const bool nativeQuads = GetGpuCaps().hasNativeQuad;
    if (!nativeQuads) {
        ParticleGeometryJob* indexJob = ParticleGeometryJob::Create(0, false);
        if (!indexJob) {
            // Quads without their index list would draw as loose triangles: nothing is drawn this time.
            for (ParticleGeometryJob* job : jobs)
                ParticleGeometryJob::Destroy(job);
            for (ParticleDrawRecord* record : records)
                record->particleCount = 0;
            return;
        }
        BufferFillJob request;
        request.output = &indexJob->output;
        request.indexCount = 6 * std::min(largestCount, kMaxQuadsPerRange);
        requests.push_back(request);
    }

    const uint32_t handle = device->GetBufferFillJobHandles().Allocate();
    for (BufferFillJob& request : requests)
        request.handle = handle;
    DynamicGeometryChunkHandle chunk;
    device->QueueDynamicBufferFillJobs(&RunParticleGeometryJob, requests.data(), static_cast<int>(requests.size()),
                                       nativeQuads ? kPrimitiveQuads : kPrimitiveTriangles, chunk);
    // A refused chunk leaves the records without one, so a later preparation of the view tries again.
    for (ParticleDrawRecord* record : records)
        record->chunk = chunk.vertexData ? chunk : DynamicGeometryChunkHandle();
    device->FinishBufferFillJob(handle);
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
    DrawBillboards(&self, 1, channels);
}

void ParticleSystemRenderer::RenderBatch(const RenderBatchData& batch, ShaderPassContext&)
{
    dynamic_array<ParticleSystemRenderer*> renderers(kMemTempAlloc);
    renderers.reserve(batch.count);
    for (size_t index = 0; index < batch.count; ++index)
        if (ParticleSystemRenderer* renderer = AsParticleRenderer(batch.instances[index].source))
            renderers.push_back(renderer);
    DrawBillboards(renderers.data(), renderers.size(), batch.channels);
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

    struct Piece
    {
        const DynamicGeometryChunkHandle* chunk;
        DynamicGeometryChunkRange range;
    };
    dynamic_array<Piece> pieces(kMemTempAlloc);
    for (size_t index = 0; index < count; ++index) {
        ParticleSystemRenderer& renderer = *renderers[index];
        const ParticleDrawRecord& record = renderer.m_DrawRecord;
        if (renderer.m_Settings.renderMode == ParticleRendererSettings::kMesh || record.particleCount == 0 ||
            !buffer->IsHandleValid(record.chunk))
            continue;
        // Applied in node order: the last block is the one the draw sees.
        if (ShaderPropertySheet* block = renderer.GetPropertyBlock())
            device->SetPerDrawPropertiesCopied(*block);
        uint64_t firstByte = record.firstVertex;
        for (uint32_t done = 0; done < record.particleCount;) {
            const uint32_t quads = std::min(record.particleCount - done, kMaxQuadsPerRange);
            // The device takes the first vertex as a vertex number in the chunk's stride.
            Piece piece{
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
    dynamic_array<DynamicGeometryChunkRange> ranges(kMemTempAlloc);
    dynamic_array<bool> drawn(kMemTempAlloc);
    drawn.resize_initialized(pieces.size(), false);
    for (size_t first = 0; first < pieces.size(); ++first) {
        if (drawn[first])
            continue;
        ranges.clear();
        for (size_t other = first; other < pieces.size(); ++other) {
            if (!drawn[other] && SameChunk(*pieces[other].chunk, *pieces[first].chunk)) {
                ranges.push_back(pieces[other].range);
                drawn[other] = true;
            }
        }
        buffer->DrawChunk(*pieces[first].chunk, passChannels, kQuadChannelMask, declaration, ranges.data(),
                          static_cast<int>(ranges.size()));
    }
}
