#include "Runtime/Renderers/Flares/FlareManager.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/RaycastInterface.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/ColoredTexturedVertex.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>

namespace {
FlareManager* g_FlareManager = nullptr;

constexpr int kFlareHideFlags = 61;
// Quads of one draw: its indices are 16-bit.
constexpr uint32_t kMaxQuadsPerFlareDraw = 65536 / 4;

// Stored colours may be no number: those give 0.
uint8_t FlareColorByte(float value)
{
    const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

struct FlareVisibilityItem
{
    const FlareEntry* entry;
    float* fade;
    Vector3f viewportPoint;
};

struct FlareVisibilityBatch
{
    FlareVisibilityItem items[FlareManager::kSourcesPerVisibilityJob];
    int count = 0;
    float farClip = 0.0f;
    Vector3f cameraPosition;
    float deltaTime = 0.0f;
    RaycastInterface* raycast = nullptr;
};

float FlareVisibilityTarget(const FlareVisibilityBatch& batch, const FlareVisibilityItem& item)
{
    const FlareEntry& entry = *item.entry;
    if (!IsFlareOnScreen(item.viewportPoint, entry.directional, batch.farClip))
        return 0.0f;
    if (!batch.raycast)
        return 1.0f;
    Vector3f direction;
    float distance;
    if (entry.directional) {
        direction = -entry.position;
        distance = 10000.0f;
    } else {
        const Vector3f toSource = entry.position - batch.cameraPosition;
        distance = Magnitude(toSource);
        direction = distance > 0.0f ? toSource / distance : Vector3f(0.0f, 0.0f, 1.0f);
    }
    const float length = Magnitude(direction);
    if (!(length > 0.0f))
        return 1.0f;
    RaycastHit hit;
    return batch.raycast->Raycast(batch.cameraPosition, direction / length, distance, ~entry.ignoreLayers, 0, hit)
               ? 0.0f
               : 1.0f;
}

void RunFlareVisibilityJob(void* user)
{
    const auto* batch = static_cast<const FlareVisibilityBatch*>(user);
    for (int index = 0; index < batch->count; ++index) {
        const FlareVisibilityItem& item = batch->items[index];
        const float step = item.entry->fadeSpeed * batch->deltaTime;
        *item.fade = FadeFlare(*item.fade, FlareVisibilityTarget(*batch, item), step);
    }
}

struct FlareVertexJob
{
    BufferFillJobOutput output;
    const FlareQuad* quads = nullptr;
    uint32_t count = 0;
    bool linear = false;
    bool bgra = false;
};

void RunFlareVertexJob(void* user)
{
    const auto* job = static_cast<const FlareVertexJob*>(user);
    auto* vertices = static_cast<FlareVertex*>(job->output.vertexData);
    auto* indices = static_cast<uint16_t*>(job->output.indexData);
    if (!vertices || !indices)
        return;
    for (uint32_t index = 0; index < job->count; ++index)
        WriteFlareQuad(job->quads[index], job->linear, job->bgra, vertices + 4 * index, indices + 6 * index);
}

// The quads drawn with one texture after one pass set-up (or a piece of them that fits 16-bit indices).
struct FlareDrawRange
{
    Texture* texture;
    uint32_t firstQuad;
    uint32_t quadCount;
};

struct FlareQuadSpan
{
    uint32_t first;
    uint32_t end;
};

Material* CreateFlareMaterial()
{
    Shader* shader = FindShaderByName("Hidden/Internal-Flare");
    if (!shader)
        shader = Shader::FindBuiltin("Internal-Flare.shader");
    return shader ? Material::CreateMaterial(shader->GetInstanceID(), kFlareHideFlags) : nullptr;
}

int ActiveSubShaderOf(Material& material)
{
    return material.GetShader().parsed ? material.GetShader().parsed->GetActiveSubShaderIndex() : 0;
}

void DrawFlareRanges(GfxDevice& device, Material& material, const DynamicGeometryChunkHandle& chunk,
                     const dynamic_array<FlareDrawRange>& ranges)
{
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    ShaderPassContext* context = GetShaderPassContext();
    if (!buffer || !context || !buffer->IsHandleValid(chunk))
        return;
    static const FastPropertyName flareTexture("_FlareTexture");
    const Texture* current = nullptr;
    const ShaderChannelMap* channels = nullptr;
    for (const FlareDrawRange& range : ranges) {
        if (range.texture != current || !channels) {
            current = range.texture;
            context->globalProperties.SetTextureWithDimension(flareTexture, range.texture->GetDeviceTextureId(),
                                                              range.texture->GetDimension());
            channels = material.SetPass(0, *context, ActiveSubShaderOf(material), true);
        }
        if (!channels)
            continue;
        const DynamicGeometryChunkRange piece = {0, range.firstQuad * 4, range.quadCount * 4,
                                                 range.firstQuad * 6 * uint32_t(sizeof(uint16_t)), range.quadCount * 6};
        buffer->DrawChunk(chunk, *channels, ColoredTexturedChannelMask(),
                          ColoredTexturedVertexFormat().GetVertexDeclaration(device, channels->sourceMap, nullptr),
                          &piece, 1);
    }
}
} // namespace

bool IsFlareOnScreen(const Vector3f& viewportPoint, bool directional, float farClip)
{
    const bool inside =
        viewportPoint.x > 0.0f && viewportPoint.x < 1.0f && viewportPoint.y > 0.0f && viewportPoint.y < 1.0f;
    return inside && (directional || viewportPoint.z < farClip);
}

float FadeFlare(float value, float target, float step)
{
    // Steps summed in floats leave rounding residues: a value that close to its end is at its end, so that a fade
    // takes the frames its speed says.
    constexpr float kResidue = 1e-5f;
    if (target > value)
        return value + step >= 1.0f - kResidue ? 1.0f : value + step;
    if (target < value)
        return value - step * 0.5f <= kResidue ? 0.0f : value - step * 0.5f;
    return value;
}

void WriteFlareQuad(const FlareQuad& quad, bool linear, bool bgra, FlareVertex* vertices, uint16_t* indices)
{
    const float x = quad.viewPosition.x, y = quad.viewPosition.y, z = quad.viewPosition.z;
    const float b = quad.brightness;
    const FlareElement& element = quad.element;
    const float r = std::sqrt(x * x + y * y);
    const float dirX = r > 1e-5f ? x / r : 1.0f;
    const float dirY = r > 1e-5f ? y / r : 0.0f;
    FlareImageRect rect = GetFlareImageRect(element.m_ImageIndex, quad.halfTexelU, quad.halfTexelV, quad.layout);
    rect.vmin = 1.0f - rect.vmin;
    rect.vmax = 1.0f - rect.vmax;
    float h = element.m_Size * z * 0.01f;
    if (element.m_Zoom)
        h *= b;
    const float i = element.m_Rotate ? dirX * 1.4f * h : h;
    const float l = element.m_Rotate ? dirY * 1.4f * h : h;
    const float p = element.m_Position;
    const float cx = x * (1.0f - p), cy = y * (1.0f - p);

    const float g = LinearToGammaSpace(b);
    ColorRGBAf c;
    if (element.m_UseLightColor) {
        const ColorRGBAf& e = quad.entryColor;
        const ColorRGBAf& k = element.m_Color;
        c = ColorRGBAf(e.r * k.r, e.g * k.g, e.b * k.b, e.a * k.a);
        if (element.m_Fade)
            c = ColorRGBAf(c.r * g, c.g * g, c.b * g, c.a * g);
    } else {
        const ColorRGBAf& k = element.m_Color;
        c = ColorRGBAf(k.r * g, k.g * g, k.b * g, k.a * g);
    }
    uint8_t bytes[4] = {FlareColorByte(c.r), FlareColorByte(c.g), FlareColorByte(c.b), FlareColorByte(c.a)};
    if (linear)
        for (int channel = 0; channel < 3; ++channel)
            bytes[channel] = FlareColorByte(GammaToLinearSpace(bytes[channel] / 255.0f));
    if (bgra)
        std::swap(bytes[0], bytes[2]);
    const uint32_t color =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    vertices[0] = FlareVertex{cx - i, cy - l, z, color, rect.umax, rect.vmin};
    vertices[1] = FlareVertex{cx + l, cy - i, z, color, rect.umin, rect.vmin};
    vertices[2] = FlareVertex{cx + i, cy + l, z, color, rect.umin, rect.vmax};
    vertices[3] = FlareVertex{cx - l, cy + i, z, color, rect.umax, rect.vmax};
    if (indices) {
        const uint32_t k = quad.indexBase;
        const uint32_t pattern[6] = {0, 1, 2, 0, 2, 3};
        for (int n = 0; n < 6; ++n)
            indices[n] = static_cast<uint16_t>(k + pattern[n]);
    }
}

FlareManager::FlareManager() : m_Entries(kMemRenderer)
{
    m_Material = CreateFlareMaterial();
}

FlareManager& FlareManager::Get()
{
    if (!g_FlareManager)
        g_FlareManager = new FlareManager();
    return *g_FlareManager;
}

FlareManager* FlareManager::GetIfExists()
{
    return g_FlareManager;
}

void FlareManager::Destroy()
{
    delete g_FlareManager;
    g_FlareManager = nullptr;
}

int FlareManager::AddFlare()
{
    for (size_t index = 0; index < m_Entries.size(); ++index) {
        if (m_Entries[index].used)
            continue;
        m_Entries[index].used = true;
        for (auto& [camera, fades] : m_CameraFades)
            fades[index] = 0.0f;
        return static_cast<int>(index);
    }
    m_Entries.push_back(FlareEntry());
    for (auto& [camera, fades] : m_CameraFades)
        fades.push_back(0.0f);
    return static_cast<int>(m_Entries.size() - 1);
}

void FlareManager::UpdateFlare(int index, Flare* flare, const Vector3f& position, bool directional, float brightness,
                               const ColorRGBAf& color, float fadeSpeed, uint32_t ignoreLayers)
{
    if (index < 0 || size_t(index) >= m_Entries.size())
        return;
    FlareEntry& entry = m_Entries[size_t(index)];
    entry.position = position;
    entry.flare = flare;
    entry.directional = directional;
    entry.brightness = brightness;
    entry.color = color;
    entry.fadeSpeed = fadeSpeed;
    entry.ignoreLayers = ignoreLayers;
}

void FlareManager::DeleteFlare(int index)
{
    if (index >= 0 && size_t(index) < m_Entries.size())
        m_Entries[size_t(index)].used = false;
}

void FlareManager::AddCamera(Camera& camera)
{
    dynamic_array<float>& fades = m_CameraFades.try_emplace(camera.GetInstanceID(), kMemRenderer).first->second;
    fades.clear();
    fades.resize_initialized(m_Entries.size(), 0.0f);
}

void FlareManager::RemoveCamera(Camera& camera)
{
    m_CameraFades.erase(camera.GetInstanceID());
}

const dynamic_array<float>* FlareManager::GetFades(const Camera& camera) const
{
    const auto found = m_CameraFades.find(camera.GetInstanceID());
    return found == m_CameraFades.end() ? nullptr : &found->second;
}

void FlareManager::UpdateVisibility(Camera& camera)
{
    const auto found = m_CameraFades.find(camera.GetInstanceID());
    if (found == m_CameraFades.end())
        return;
    dynamic_array<float>& fades = found->second;
    const TimeManager* time = GetTimeManagerObject();
    FlareVisibilityBatch prototype;
    prototype.farClip = camera.GetFar();
    prototype.cameraPosition = camera.GetPosition();
    prototype.deltaTime = time ? time->GetDeltaTime() : 0.0f;
    prototype.raycast = GetRaycastInterface();
    dynamic_array<FlareVisibilityBatch> batches(kMemTempJobAlloc);
    batches.reserve(m_Entries.size() / kSourcesPerVisibilityJob + 1);
    for (size_t index = 0; index < m_Entries.size() && index < fades.size(); ++index) {
        const FlareEntry& entry = m_Entries[index];
        if (!entry.used)
            continue;
        if (batches.empty() || batches.back().count == kSourcesPerVisibilityJob)
            batches.push_back(prototype);
        // A directional source lies against its direction, the side its ray and its quads use (the point mirrored
        // through the camera projects to the same viewport x and y).
        const Vector3f world = entry.directional ? prototype.cameraPosition - entry.position : entry.position;
        FlareVisibilityBatch& batch = batches.back();
        batch.items[batch.count++] = FlareVisibilityItem{&entry, &fades[index], camera.WorldToViewportPoint(world)};
    }
    if (batches.empty())
        return;
    dynamic_array<JobListEntry> jobs(kMemTempAlloc);
    jobs.reserve(batches.size());
    for (FlareVisibilityBatch& batch : batches)
        jobs.push_back(JobListEntry{&RunFlareVisibilityJob, &batch});
    JobTicket ticket;
    SubmitJobList(ticket, jobs.data(), static_cast<unsigned int>(jobs.size()));
    WaitForJobTicket(ticket);
}

void FlareManager::RenderFlares()
{
    if (!m_Material || !m_Material->GetShader().parsed)
        return;
    Camera* camera = GetCameraRenderList().GetCurrentCamera();
    GfxDevice* device = GetGfxDevice();
    if (!camera || !device)
        return;
    UpdateVisibility(*camera);
    const dynamic_array<float>* fades = GetFades(*camera);
    if (!fades)
        return;
    const Matrix4x4f worldToCamera = camera->GetWorldToCameraMatrix();
    const float nearTwice = 2.0f * camera->GetNear();
    const RenderSettings* settings = RenderSettings::Instance();

    dynamic_array<FlareQuad> quads(kMemTempJobAlloc);
    dynamic_array<FlareDrawRange> ranges(kMemTempAlloc);
    // Vertex batches: [first quad, end) each, never splitting a flare.
    dynamic_array<FlareQuadSpan> batches(kMemTempAlloc);
    for (size_t index = 0; index < m_Entries.size() && index < fades->size(); ++index) {
        const FlareEntry& entry = m_Entries[index];
        const float fade = (*fades)[index];
        if (!entry.used || !(fade > 0.0f))
            continue;
        const Flare* flare = entry.flare;
        Texture* texture = flare ? flare->GetTexture() : nullptr;
        if (!texture)
            continue;
        Vector3f view;
        if (entry.directional) {
            const Vector3f towards = -entry.position * nearTwice;
            view = worldToCamera.MultiplyVector3(towards);
        } else {
            view = worldToCamera.MultiplyPoint3(entry.position);
        }
        float brightness = entry.brightness * fade;
        if (flare->m_UseFog && settings)
            brightness *= 1.0f - settings->CalculateExp2FogFactor(view.z);
        size_t count = flare->m_Elements.size();
        if (count > size_t(kMaxElementsPerBatch)) {
            if (!m_WarnedTooManyElements)
                ORBEL_WARNING("A flare has more than 64 elements: only its first 64 are drawn");
            m_WarnedTooManyElements = true;
            count = kMaxElementsPerBatch;
        }
        const uint32_t first = static_cast<uint32_t>(quads.size());
        if (ranges.empty() || ranges.back().texture != texture ||
            ranges.back().quadCount + count > kMaxQuadsPerFlareDraw)
            ranges.push_back(FlareDrawRange{texture, first, 0});
        FlareDrawRange& range = ranges.back();
        if (batches.empty() || batches.back().end - batches.back().first + count > size_t(kMaxElementsPerBatch))
            batches.push_back(FlareQuadSpan{first, first});
        for (size_t n = 0; n < count; ++n) {
            FlareQuad quad{flare->m_Elements[n],
                           brightness,
                           entry.color,
                           flare->m_TextureLayout,
                           view,
                           0.5f * texture->GetTexelSizeX(),
                           0.5f * texture->GetTexelSizeY(),
                           (range.quadCount + uint32_t(n)) * 4};
            quads.push_back(quad);
        }
        range.quadCount += static_cast<uint32_t>(count);
        batches.back().end += static_cast<uint32_t>(count);
    }
    if (quads.empty())
        return;

    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    const bool bgra = GetGpuCaps().needsBGRAVertexColors;
    dynamic_array<FlareVertexJob> jobs(kMemTempJobAlloc);
    dynamic_array<BufferFillJob> requests(kMemTempJobAlloc);
    jobs.resize_initialized(batches.size(), FlareVertexJob());
    const uint32_t handle = device->GetBufferFillJobHandles().Allocate();
    for (size_t n = 0; n < batches.size(); ++n) {
        const uint32_t count = batches[n].end - batches[n].first;
        jobs[n].quads = quads.data() + batches[n].first;
        jobs[n].count = count;
        jobs[n].linear = linear;
        jobs[n].bgra = bgra;
        BufferFillJob request;
        request.handle = handle;
        request.output = &jobs[n].output;
        request.vertexStride = sizeof(FlareVertex);
        request.vertexCount = 4 * count;
        request.indexCount = 6 * count;
        requests.push_back(request);
    }
    DynamicGeometryChunkHandle chunk;
    device->QueueDynamicBufferFillJobs(&RunFlareVertexJob, requests.data(), static_cast<int>(requests.size()),
                                       kPrimitiveTriangles, chunk);
    device->FinishBufferFillJob(handle);
    if (!chunk.vertexData)
        return;

    // The vertices are in view space: identity view and world, the camera's projection.
    DeviceMatrixScope matrices(*device);
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetViewMatrix(identity.GetPtr());
    DrawFlareRanges(*device, *m_Material, chunk, ranges);
}
