#include "Runtime/Camera/DeferredReflections.h"

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeferredLighting.h"
#include "Runtime/Camera/DeferredShading.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderPathDispatch.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Lights/ReflectionProbe.h"
#include "Runtime/Lights/ReflectionProbeRegistry.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
PPtr<Material> g_ReflectionsMaterial;

// Quads sit just beyond the near plane; boxes are tested against planes pulled in by the same share.
constexpr float kNearFactor = 1.001f;
constexpr float kFarFactor = 0.999f;
// Bounds of a probe's blend region below this read as no blending at all.
constexpr float kMinimumBlendDistance = 0.001f;
constexpr int kReflectionsPropertyCount = 6;

struct ProbeOrderKey
{
    int importance = 1;
    float extentSquared = 0.0f;
};

ProbeOrderKey OrderKeyOf(int instanceID)
{
    ProbeOrderKey key;
    if (const ReflectionProbe* probe = PPtr<ReflectionProbe>(instanceID).Resolve()) {
        key.importance = probe->m_Importance;
        const Vector3f e = probe->GetExtents();
        key.extentSquared = e.x * e.x + e.y * e.y + e.z * e.z;
    }
    return key;
}

int ActivePasses(const Material& material)
{
    const ParsedShader* parsed = material.GetShader().parsed;
    return parsed && parsed->GetSubShaderCount() > 0 ? parsed->GetActiveSubShader().GetPassCount() : 0;
}

const ShaderChannelMap* SetReflectionsPass(Material& material, int pass, ShaderPassContext& context)
{
    const ParsedShader* parsed = material.GetShader().parsed;
    return material.SetPass(pass, context, parsed ? parsed->GetActiveSubShaderIndex() : 0, false);
}

void SetDepthCompare(GfxDevice& device, int func)
{
    DepthStateDesc depth;
    depth.depthWrite = 0;
    depth.depthFunc = static_cast<uint8_t>(func);
    device.SetDepthState(device.CreateDepthState(depth));
}

void SetCull(GfxDevice& device, int cull)
{
    RasterStateDesc raster;
    raster.cullMode = cull;
    device.SetRasterState(device.CreateRasterState(raster));
}

int ReflectionsFormat(bool hdr)
{
    const GpuCaps& caps = GetGpuCaps();
    if (hdr && caps.SupportsRenderTextureFormat(kRTFormatARGBHalf))
        return kRTFormatARGBHalf;
    return caps.SupportsRenderTextureFormat(kRTFormatARGB2101010) ? kRTFormatARGB2101010 : kRTFormatARGB32;
}

ReflectionProbeBlendData DefaultReflection()
{
    const ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
    ReflectionProbeBlendData data;
    ReflectionProbeShaderData& entry = data.probes[0];
    const Texture* texture = registry ? registry->GetDefaultReflectionTexture() : nullptr;
    if (!texture)
        texture = GetBlackCubeTexture();
    entry.textureID = texture ? static_cast<uint32_t>(texture->GetDeviceTextureId()) : 0u;
    entry.hdrDecodeValues =
        registry ? registry->GetDefaultReflectionHDRDecodeValues() : GetTextureHDRDecodeValues(nullptr, 1.0f);
    entry.boxExtent = Vector3f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::infinity());
    data.probes[1].boxProjection = 1.0f;
    data.probe0Weight = 1.0f;
    return data;
}

ReflectionProbeBlendData ProbeReflection(const ReflectionProbe& probe, const AABB& bounds)
{
    ReflectionProbeBlendData data;
    ReflectionProbeShaderData& entry = data.probes[0];
    const Texture* texture = probe.GetTexture();
    entry.textureID = texture ? static_cast<uint32_t>(texture->GetDeviceTextureId()) : 0u;
    entry.hdrDecodeValues = probe.GetHDRDecodeValues();
    entry.boxCenter = bounds.m_Center;
    entry.boxExtent = bounds.m_Extent;
    entry.probePosition = probe.GetPosition();
    entry.boxProjection = probe.m_BoxProjection ? 1.0f : 0.0f;
    // The second entry's position w carries the blend distance.
    data.probes[1].boxProjection = std::max(probe.m_BlendDistance, kMinimumBlendDistance);
    data.probe0Weight = 1.0f;
    return data;
}

// One probe's box: the viewport quad when it holds both planes, else the cube limited to deferred pixels, marked
// first when it crosses neither plane.
void DrawProbeBox(RenderLoop& loop, Material& material, const ReflectionProbe& probe, Mesh* cube,
                  BatchRenderer& batcher, const Vector3f& forward, float nearPlane, float farPlane,
                  ShaderPassContext& context, GfxDevice& device)
{
    Camera& camera = loop.GetCamera();
    const AABB bounds = probe.GetWorldBounds();
    const float blend = probe.m_BlendDistance;
    const Vector3f grown = bounds.m_Extent + Vector3f(blend, blend, blend);
    Matrix4x4f world;
    world.SetTranslate(bounds.m_Center);
    Matrix4x4f scale;
    scale.SetScale(grown * 2.0f);
    Matrix4x4f box;
    MultiplyMatrices4x4(&world, &scale, &box);

    SetReflectionProbeConstants(batcher, ProbeReflection(probe, bounds));

    const float radius = Magnitude(grown);
    const float depth = Dot(forward, bounds.m_Center - camera.GetPosition());
    const bool crossesNear = nearPlane >= depth - radius;
    const bool crossesFar = depth + radius >= farPlane;
    const bool asQuad = crossesNear && crossesFar;
    context.globalProperties.SetFloat(FastPropertyName("_LightAsQuad"), asQuad ? 1.0f : 0.0f);
    const bool marking = !crossesNear && !crossesFar;
    if (marking) {
        const ShaderChannelMap* markChannels = SetupLightVolumeMarking(context, 0, kStencilDeferredObject);
        if (cube && markChannels)
            DrawMeshNow(*markChannels, *cube, box, 0, -1);
        BlendStateDesc writeAll;
        device.SetBlendState(device.CreateBlendState(writeAll));
    }
    const ShaderChannelMap* channels = SetReflectionsPass(material, 0, context);
    if (asQuad) {
        DrawViewportQuad(loop, channels, 0.0f, 1.0f, 0.0f, 1.0f, nearPlane);
        return;
    }
    if (crossesNear) {
        SetCull(device, kCullFront);
        SetDepthCompare(device, kFuncGreater);
    }
    StencilStateDesc stencil;
    stencil.stencilEnable = 1;
    stencil.stencilFuncFront = stencil.stencilFuncBack = kFuncEqual;
    int reference = kStencilDeferredObject;
    stencil.readMask = kStencilDeferredObject;
    stencil.writeMask = 0xFF;
    if (marking) {
        reference |= kStencilLightVolume;
        stencil.readMask = static_cast<uint8_t>(reference);
        stencil.writeMask = kStencilLightVolume;
        stencil.stencilPassOpFront = stencil.stencilFailOpFront = stencil.stencilZFailOpFront = kStencilOpZero;
        stencil.stencilPassOpBack = stencil.stencilFailOpBack = stencil.stencilZFailOpBack = kStencilOpZero;
    }
    device.SetStencilState(device.CreateStencilState(stencil), reference);
    if (cube && channels)
        DrawMeshNow(*channels, *cube, box, 0, -1);
}
} // namespace

Material* GetDeferredReflectionsMaterial()
{
    const GraphicsSettings* settings = GetGraphicsSettings();
    if (!settings)
        return nullptr;
    const BuiltinShaderSettings& setting = settings->GetBuiltinShaderSetting(kBuiltinShaderDeferredReflections);
    return setting.m_Mode == 0 ? nullptr : setting.CreateMaterial(g_ReflectionsMaterial, 1);
}

bool ReflectionProbeDrawOrder(int probeA, int probeB)
{
    const ProbeOrderKey a = OrderKeyOf(probeA);
    const ProbeOrderKey b = OrderKeyOf(probeB);
    if (a.importance != b.importance)
        return a.importance < b.importance;
    return a.extentSquared > b.extentSquared;
}

ReflectionProbeBlendData DeferredReflectionsObjectProbes()
{
    ReflectionProbeBlendData data;
    const Texture* black = GetBlackCubeTexture();
    for (ReflectionProbeShaderData& entry : data.probes) {
        entry.textureID = black ? static_cast<uint32_t>(black->GetDeviceTextureId()) : 0u;
        entry.hdrDecodeValues = GetTextureHDRDecodeValues(nullptr, 1.0f);
    }
    return data;
}

void RenderDeferredReflections(RenderLoop& loop, Material& material, RenderTexture* cameraTarget,
                               RenderTexture*& reflections)
{
    reflections = nullptr;
    GfxDevice* devicePointer = GetGfxDevice();
    ShaderPassContext* global = GetShaderPassContext();
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    if (!devicePointer || !global || !pool)
        return;
    GfxDevice& device = *devicePointer;
    Camera& camera = loop.GetCamera();
    const int format = ReflectionsFormat(camera.GetHDR());
    const Rectf pixels = camera.GetPixelRect();
    RenderTexture* buffer = pool->Get(std::max(1, static_cast<int>(pixels.width)),
                                      std::max(1, static_cast<int>(pixels.height)), 0, format, 0, 0, 1);
    if (!buffer) {
        ReportMessage(FormatString("Failed to create RenderTexture with format %d", format).c_str(), 0, "", 0,
                      kReportWarning);
        return;
    }
    buffer->SetName("Deferred Reflections");
    buffer->SetFilterMode(0);
    if (!buffer->Create()) {
        pool->Release(buffer);
        ReportMessage(FormatString("Failed to create RenderTexture with format %d", format).c_str(), 0, "", 0,
                      kReportWarning);
        return;
    }
    loop.SetBuiltinTexture(kBuiltinTextureReflections, buffer);
    RenderSurface* color = buffer->GetColorSurface();
    RenderSurface* depth = cameraTarget ? cameraTarget->GetDepthSurface() : device.GetBackBufferDepthSurface();
    RenderTexture::SetActiveSurfaces(1, &color, depth, 0, -1, 0);
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GraphicsHelper::Clear(kClearColor, clear, 1.0f, 0, nullptr);
    SetOddNegativeScaleSign(device, false);
    camera.FireEvent(kCameraEventBeforeReflections);

    const float nearPlane = camera.GetNear() * kNearFactor;
    const float farPlane = camera.GetFar() * kFarFactor;
    Vector3f forward = camera.GetCameraToWorldMatrix().MultiplyVector3(Vector3f(0.0f, 0.0f, -1.0f));
    const float length = Magnitude(forward);
    forward = length > 1e-5f ? forward / length : Vector3f(0.0f, 0.0f, 0.0f);

    SetCull(device, kCullFront);
    StencilStateDesc inactive;
    device.SetStencilState(device.CreateStencilState(inactive), 0);

    Mesh* cube = static_cast<Mesh*>(GetBuiltinResourceManager().GetResource(Mesh::kClassID, "Cube.fbx"));
    ShaderPassContext context;
    context.CopyFrom(*global);
    BatchRenderer batcher(context, &loop);
    batcher.GetProperties().Reserve(kReflectionsPropertyCount);

    SetReflectionProbeConstants(batcher, DefaultReflection());
    global->globalProperties.SetFloat(FastPropertyName("_LightAsQuad"), 1.0f);
    material.SetFloat(FastPropertyName("_SrcBlend"), ::kBlendOne);
    material.SetFloat(FastPropertyName("_DstBlend"), ::kBlendZero);
    const ShaderChannelMap* channels = SetReflectionsPass(material, 0, *global);
    SetDepthCompare(device, kFuncAlways);
    DrawViewportQuad(loop, channels, 0.0f, 1.0f, 0.0f, 1.0f, nearPlane);

    dynamic_array<int> probes(kMemTempAlloc);
    if (const ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
        for (const ReflectionProbe* probe : registry->GetProbes())
            probes.push_back(probe->GetInstanceID());
    std::stable_sort(probes.begin(), probes.end(), &ReflectionProbeDrawOrder);
    material.SetFloat(FastPropertyName("_SrcBlend"), ::kBlendSrcAlpha);
    material.SetFloat(FastPropertyName("_DstBlend"), ::kBlendOneMinusSrcAlpha);
    for (int id : probes) {
        // Gone since the copy: it sorted as importance 1 with no extent and draws nothing.
        const ReflectionProbe* probe = PPtr<ReflectionProbe>(id).Resolve();
        if (!probe)
            continue;
        DrawProbeBox(loop, material, *probe, cube, batcher, forward, nearPlane, farPlane, *global, device);
    }
    device.SetStencilState(device.CreateStencilState(inactive), 0);
    camera.FireEvent(kCameraEventAfterReflections);
    reflections = buffer;
}

void CompositeDeferredReflections(RenderLoop& loop, Material& material, RenderTexture* reflections, bool hdr)
{
    ShaderPassContext* global = GetShaderPassContext();
    if (!reflections || !global || ActivePasses(material) < 2)
        return;
    material.SetFloat(FastPropertyName("_SrcBlend"), hdr ? ::kBlendOne : ::kBlendDstColor);
    material.SetFloat(FastPropertyName("_DstBlend"), hdr ? ::kBlendOne : ::kBlendZero);
    reflections->SetGlobalShaderProperty(FastPropertyName("_CameraReflectionsTexture"), *global);
    global->globalProperties.SetFloat(FastPropertyName("_LightAsQuad"), 1.0f);
    const ShaderChannelMap* channels = SetReflectionsPass(material, 1, *global);
    DrawViewportQuad(loop, channels, 0.0f, 1.0f, 0.0f, 1.0f, loop.GetCamera().GetNear() * kNearFactor);
}

void ReleaseDeferredReflectionsResources()
{
    g_ReflectionsMaterial = PPtr<Material>();
}
