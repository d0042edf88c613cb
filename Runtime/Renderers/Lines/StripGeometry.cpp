#include "Runtime/Renderers/Lines/StripGeometry.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshVertexFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {
uint32_t ChannelToByte(float value)
{
    value = std::min(std::max(value, 0.0f), 1.0f);
    return static_cast<uint32_t>(value * 255.0f + 0.5f);
}

// The affine product written out: the out-of-line one returns its vector through memory, and reading it back
// across the two stores it was written with stalled the build loop (the profile's hottest instruction).
struct AffineTransform
{
    float m[12];
    explicit AffineTransform(const Matrix4x4f& matrix)
    {
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 3; ++row)
                m[column * 3 + row] = matrix.Get(row, column);
    }
    Vector3f operator()(float x, float y, float z) const
    {
        return Vector3f(m[0] * x + m[3] * y + m[6] * z + m[9], m[1] * x + m[4] * y + m[7] * z + m[10],
                        m[2] * x + m[5] * y + m[8] * z + m[11]);
    }
    Vector3f operator()(const Vector3f& p) const { return (*this)(p.x, p.y, p.z); }
};

bool SameMatrixBits(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(float) * 16) == 0;
}

StripRenderer* AsStripRenderer(RenderNodeSource* source, uint8_t rendererType)
{
    if (!source || source->m_RendererType != rendererType ||
        (rendererType != kRendererLine && rendererType != kRendererTrail))
        return nullptr;
    return static_cast<StripRenderer*>(static_cast<Renderer*>(source));
}

// A renderer whose ribbon was prepared in this frame.
bool HasDrawableStrip(const StripRenderer& renderer, const DynamicGeometryBuffer& buffer)
{
    const StripCache& cache = renderer.GetStripCache();
    return renderer.GetStripPointCount() >= 2 && cache.vertexCount > 0 && buffer.IsHandleValid(cache.chunk);
}
} // namespace

uint32_t StripGradientColor(const uint32_t gradient[5], float t)
{
    const uint32_t q = static_cast<uint32_t>(t * 262143.0f);
    const uint32_t key = std::min<uint32_t>(q >> 16, 3u);
    const uint32_t f = (q >> 8) & 255u;
    return LerpPackedWords(gradient[key], gradient[key + 1], f);
}

uint32_t StripLerpColor(uint32_t start, uint32_t end, float t)
{
    uint32_t color = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const float from = float((start >> shift) & 255u) / 255.0f;
        const float to = float((end >> shift) & 255u) / 255.0f;
        color |= ChannelToByte(from * (1.0f - t) + to * t) << shift;
    }
    return color;
}

void BuildStripGeometry(const StripBuildParams& shared, const Vector3f* points, size_t n)
{
    if (n < 2 || !shared.output)
        return;
    // A copy of its own: the vertex stores cannot alias it, so the matrices stay in registers.
    const StripBuildParams params = shared;
    StripVertex* out = params.output;
    // Grown here and merged once: through the pointer every vertex store would make it reload.
    MinMaxBounds bounds = params.bounds ? *params.bounds : MinMaxBounds();
    const AffineTransform toView(params.worldToCamera), toWorld(params.cameraToWorld);
    const float last = float(n - 1);
    Vector3f view = toView(points[0]);
    Vector3f direction(0.0f, 0.0f, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        const float t = float(i) / last;
        // The last point keeps the direction of the segment before it.
        const Vector3f next = i + 1 < n ? toView(points[i + 1]) : view;
        if (i + 1 < n)
            direction = view - next;
        const float halfWidth = (params.endWidth * t + params.startWidth * (1.0f - t)) * 0.5f;
        const Vector3f across = Cross(view, direction);
        float sideX = across.x, sideY = across.y;
        const float length = std::sqrt(sideX * sideX + sideY * sideY);
        if (length > 0.0f) {
            sideX /= length;
            sideY /= length;
        }
        const float offsetX = sideX * halfWidth, offsetY = sideY * halfWidth;
        uint32_t color = params.useGradient ? StripGradientColor(params.gradient, t)
                                            : StripLerpColor(params.startColor, params.endColor, t);
        if (params.swapRedBlue)
            color = SwapRedBlue(color);
        out[2 * i].position = toWorld(view.x - offsetX, view.y - offsetY, view.z);
        out[2 * i].color = color;
        out[2 * i].uv = Vector2f(t, 1.0f);
        out[2 * i + 1].position = toWorld(view.x + offsetX, view.y + offsetY, view.z);
        out[2 * i + 1].color = color;
        out[2 * i + 1].uv = Vector2f(t, 0.0f);
        bounds.Encapsulate(points[i]);
        view = next;
    }
    if (params.bounds)
        *params.bounds = bounds;
}

StripJob* StripJob::Create(uint32_t pointCount)
{
    const size_t bytes = sizeof(StripJob) + size_t(pointCount) * sizeof(Vector3f);
    void* block = AllocateWithOptions(bytes, 16, kMemTempJobAlloc, kMemoryOptionsReturnNullOnFailure, "", __LINE__);
    if (!block)
        return nullptr;
    StripJob* job = new (block) StripJob();
    job->pointCount = pointCount;
    return job;
}

void StripJob::Destroy(StripJob* job)
{
    if (!job)
        return;
    job->~StripJob();
    FreeWithLabel(job, kMemTempJobAlloc);
}

void BuildStripGeometryJob(void* jobData)
{
    StripJob* job = static_cast<StripJob*>(jobData);
    if (!job)
        return;
    // A refused chunk leaves no output: the job still owns its data.
    if (job->output.vertexData && job->output.vertexSize >= 2 * job->pointCount) {
        Vector3f* points = job->Points();
        if (job->localPoints)
            for (uint32_t i = 0; i < job->pointCount; ++i)
                points[i] = job->localToWorld.MultiplyPoint3(points[i]);
        MinMaxBounds bounds;
        StripBuildParams params = job->params;
        params.output = static_cast<StripVertex*>(job->output.vertexData);
        params.bounds = &bounds;
        BuildStripGeometry(params, points, job->pointCount);
    }
    StripJob::Destroy(job);
}

// ---- Preparation ----

void StripRenderer::PrepareForCamera(RenderNodeSource* const* sources, int count, const Camera& camera,
                                     uint8_t rendererType)
{
    GfxDevice* device = GetGfxDevice();
    if (!device || !sources || count <= 0)
        return;
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    const Matrix4x4f worldToCamera = camera.GetWorldToCameraMatrix();
    const Matrix4x4f worldToClip = camera.GetWorldToClipMatrix();
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    const uint32_t cullingMask = camera.GetCullingMask();
    const bool swapRedBlue = GetGpuCaps().needsBGRAVertexColors;

    dynamic_array<BufferFillJob> requests(kMemTempAlloc);
    dynamic_array<StripRenderer*> built(kMemTempAlloc);
    uint64_t vertexBytes = 0;
    for (int index = 0; index < count; ++index) {
        StripRenderer* renderer = AsStripRenderer(sources[index], rendererType);
        if (!renderer)
            continue;
        StripCache& cache = renderer->m_StripCache;
        if (buffer && buffer->IsHandleValid(cache.chunk) && cache.cullingMask == cullingMask &&
            SameMatrixBits(cache.worldToClip, worldToClip))
            continue;
        cache.chunk.Reset();
        cache.vertexCount = 0;
        const uint32_t points = renderer->GetStripPointCount();
        if (points < 2)
            continue;
        const uint64_t bytes = uint64_t(points) * 2 * kStripVertexStride;
        // Every ribbon of the call shares one chunk: one that would not fit waits for a later preparation.
        if (vertexBytes + bytes > kMaxDynamicGeometryChunkBytes)
            continue;
        StripJob* job = StripJob::Create(points);
        if (!job)
            continue;
        renderer->FillStripJob(*job);
        job->params.worldToCamera = worldToCamera;
        job->params.cameraToWorld = cameraToWorld;
        job->params.swapRedBlue = swapRedBlue;

        BufferFillJob request;
        request.output = &job->output;
        request.vertexStride = kStripVertexStride;
        request.vertexCount = 2 * points;
        requests.push_back(request);
        built.push_back(renderer);
        cache.vertexOffset = static_cast<uint32_t>(vertexBytes);
        cache.vertexCount = 2 * points;
        cache.worldToClip = worldToClip;
        cache.cullingMask = cullingMask;
        vertexBytes += bytes;
    }
    if (requests.empty())
        return;

    const uint32_t handle = device->GetBufferFillJobHandles().Allocate();
    for (BufferFillJob& request : requests)
        request.handle = handle;
    DynamicGeometryChunkHandle chunk;
    device->QueueDynamicBufferFillJobs(&BuildStripGeometryJob, requests.data(), static_cast<int>(requests.size()),
                                       kPrimitiveTriangleStrip, chunk);
    for (StripRenderer* renderer : built) {
        StripCache& cache = renderer->m_StripCache;
        if (chunk.vertexData)
            cache.chunk = chunk;
        else
            cache.vertexCount = 0;
    }
    device->FinishBufferFillJob(handle);
}

// ---- Drawing ----

void StripRenderer::DrawStrips(StripRenderer* const* renderers, size_t count, const ShaderChannelMap* channels)
{
    GfxDevice* device = GetGfxDevice();
    DynamicGeometryBuffer* buffer = device ? device->GetDynamicGeometryBuffer() : nullptr;
    if (!buffer || count == 0)
        return;
    dynamic_array<DynamicGeometryChunkPiece> pieces(kMemTempAlloc);
    for (size_t index = 0; index < count; ++index) {
        StripRenderer& renderer = *renderers[index];
        if (!HasDrawableStrip(renderer, *buffer))
            continue;
        // Applied in node order: the last block is the one the draw sees.
        if (ShaderPropertySheet* block = renderer.GetPropertyBlock())
            device->SetPerDrawPropertiesCopied(*block);
        const StripCache& cache = renderer.m_StripCache;
        pieces.push_back(
            {&cache.chunk, {kStripVertexStride, cache.vertexOffset / kStripVertexStride, cache.vertexCount, 0, 0}});
    }
    if (pieces.empty())
        return;
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetWorldMatrixWithFlags(identity.GetPtr(), 0);
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefaultVertexFormat(kStripChannelMask);
    const ShaderChannelMap passChannels = channels ? *channels : MakeChannelMapForMask(kStripChannelMask);
    VertexDeclaration* declaration = format->GetVertexDeclaration(*device, passChannels.sourceMap, nullptr);

    // A ribbon kept from an earlier preparation lies in a chunk of its own: one draw per chunk.
    DrawChunkPieces(*buffer, pieces.data(), pieces.size(), passChannels, kStripChannelMask, declaration);
}

void StripRenderer::Render(int, const ShaderChannelMap* channels, ShaderPassContext&)
{
    if (GetStripPointCount() < 2)
        return;
    // Without a camera a ribbon prepared for another view would face the wrong way.
    Camera* camera = GetCameraRenderList().GetCurrentCamera();
    if (!camera)
        return;
    RenderNodeSource* source = this;
    EngineEventCallbacks::Get().renderNodes[m_RendererType].Invoke(static_cast<void*>(&source), 1,
                                                                   static_cast<void*>(camera));
    StripRenderer* self = this;
    DrawStrips(&self, 1, channels);
}

void StripRenderer::RenderBatch(const RenderBatchData& batch, ShaderPassContext&)
{
    dynamic_array<StripRenderer*> renderers(kMemTempAlloc);
    renderers.reserve(batch.count);
    for (size_t index = 0; index < batch.count; ++index)
        if (StripRenderer* renderer = AsStripRenderer(batch.instances[index].source, m_RendererType))
            renderers.push_back(renderer);
    DrawStrips(renderers.data(), renderers.size(), batch.channels);
}
