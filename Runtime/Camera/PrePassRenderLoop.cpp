#include "Runtime/Camera/PrePassRenderLoop.h"

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraConstants.h"
#include "Runtime/Camera/DeferredLighting.h"
#include "Runtime/Camera/DeferredShading.h"
#include "Runtime/Camera/DepthRendering.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderPathDispatch.h"
#include "Runtime/Camera/ShadowRendering.h"
#include "Runtime/Camera/SortInJobs.h"
#include "Runtime/Culling/ActiveLights.h"
#include "Runtime/Culling/ProbeSampling.h"
#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Lights/LightState.h"
#include "Runtime/Lights/LightmapBindings.h"
#include "Runtime/Lights/ReflectionProbeRegistry.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/TexturePropertyInfo.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>

namespace {
PPtr<Material> g_PrePassLightingMaterial;

constexpr int kFakeLightBufferSize = 16;
constexpr float kReceiverBoundsMargin = 0.01f;
// The hint the light buffer's surfaces get once the final pass has read them.
constexpr int kLightBufferSurfaceHint = -4;

// What the light steps share: the surfaces they draw over and the light buffer once made.
struct PrePassLightTargets
{
    RenderSurface* depth = nullptr;
    RenderTexture* lightBuffer = nullptr;
    bool hdr = false;
};

void SetGlobalTexture(ShaderPassContext& context, const char* name, const Texture* texture)
{
    if (!texture)
        return;
    const ShaderTextureInfo info = GetShaderTextureInfo(*texture);
    context.globalProperties.SetTextureWithScaleOffset(FastPropertyName(name), &info, Vector2f(1.0f, 1.0f),
                                                       Vector2f(0.0f, 0.0f));
}

RenderTexture* GetCameraSizedTemporary(Camera& camera, int width, int height, int format, const char* name)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    if (!pool)
        return nullptr;
    if (width <= 0 || height <= 0) {
        const Rectf pixels = camera.GetPixelRect();
        width = std::max(1, static_cast<int>(pixels.width));
        height = std::max(1, static_cast<int>(pixels.height));
    }
    RenderTexture* texture = pool->Get(width, height, 0, format, 0, 0, 1);
    if (!texture)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(0);
    if (!texture->Create()) {
        pool->Release(texture);
        return nullptr;
    }
    return texture;
}

// The low-dynamic-range buffer holds exp2(-light): 10 bits a channel where the device has them keep one step of it
// within one 8-bit step of light (8 bits would lose up to three).
int LightBufferFormat(bool hdr)
{
    if (hdr)
        return kRTFormatDefaultHDR;
    return GetGpuCaps().SupportsRenderTextureFormat(kRTFormatARGB2101010) ? kRTFormatARGB2101010 : kRTFormatDefault;
}

void MakeActiveWithDepth(RenderTexture& color, RenderSurface* depth)
{
    RenderSurface* surface = color.GetColorSurface();
    RenderTexture::SetActiveSurfaces(1, &surface, depth, 0, -1, 0);
}

int PrePassSubShader(const RenderObjectData& record)
{
    const ParsedShader* shader = record.material ? record.material->GetShader().parsed : nullptr;
    return shader ? shader->GetPathSubShader(kShaderPathPrePass) : -1;
}

RenderTexture* RenderBase(RenderLoop& loop, dynamic_array<RenderObjectData>& records,
                          dynamic_array<RenderObjectData>& leftovers, const LightLayerStencilTable& stencilTable,
                          RenderSurface* depth, MinMaxBounds& receiverBounds, MinMaxBounds& allReceivers,
                          bool& forwardShadowReceiver)
{
    GfxDevice& device = *GetGfxDevice();
    Camera& camera = loop.GetCamera();
    SetOddNegativeScaleSign(device, false);
    SetDeferredObjectStencil(device, kStencilDeferredObject);

    RenderTexture* normals = GetCameraSizedTemporary(camera, 0, 0, kRTFormatDefault, "Deferred NormalsSpec");
    if (!normals)
        return nullptr;
    MakeActiveWithDepth(*normals, depth);
    loop.SetBuiltinTexture(kBuiltinTexturePrePassNormals, normals);
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GraphicsHelper::Clear(camera.GetClearFlags() == 4 ? kClearColor : kClearColor | kClearDepth | kClearStencil, none,
                          1.0f, 0, nullptr);
    device.SetViewMatrix(loop.GetWorldToCamera().GetPtr());
    camera.FireEvent(kCameraEventBeforeGBuffer);

    leftovers.reserve(leftovers.size() + records.size() / 16);
    DeferredObjectPass pass;
    pass.shaderPath = kShaderPathPrePass;
    pass.lightMode = kLightModePrePassBase;
    pass.objectLightmaps = false;
    pass.growForDrawn = true;
    pass.allReceivers = &allReceivers;
    DrawDeferredObjects(loop, records, stencilTable, pass, leftovers, forwardShadowReceiver, receiverBounds);
    camera.FireEvent(kCameraEventAfterGBuffer);
    return normals;
}

void SetPrePassStencil(GfxDevice& device, int readMask, int writeMask, int reference, bool clearMark)
{
    StencilStateDesc stencil;
    stencil.stencilEnable = 1;
    stencil.readMask = static_cast<uint8_t>(readMask);
    stencil.writeMask = static_cast<uint8_t>(writeMask);
    stencil.stencilFuncFront = stencil.stencilFuncBack = kFuncEqual;
    if (clearMark) {
        stencil.stencilPassOpFront = stencil.stencilFailOpFront = stencil.stencilZFailOpFront = kStencilOpZero;
        stencil.stencilPassOpBack = stencil.stencilFailOpBack = stencil.stencilZFailOpBack = kStencilOpZero;
    }
    device.SetStencilState(device.CreateStencilState(stencil), reference);
}

void SetLightRasterAndDepth(GfxDevice& device, bool inside)
{
    RasterStateDesc raster;
    raster.cullMode = inside ? kCullFront : kCullBack;
    device.SetRasterState(device.CreateRasterState(raster));
    DepthStateDesc depth;
    depth.depthWrite = 0;
    depth.depthFunc = static_cast<uint8_t>(inside ? kFuncGreater : kFuncLEqual);
    device.SetDepthState(device.CreateDepthState(depth));
}

// What every light of the lighting step shares.
struct PrePassLighting
{
    Material& material;
    const LightLayerStencilTable& stencilTable;
    PrePassLightTargets& targets;
    Vector4f fade;
    int qualityShadows;
    bool keepShadowMaps;
    SavedLightingCameraState saved;
};

void RenderLight(RenderLoop& loop, const DeferredLightEntry& entry, PrePassLighting& lighting,
                 ShaderPassContext& context, GfxDevice& device)
{
    Camera& camera = loop.GetCamera();
    const ActiveLight& light = *entry.light;
    Material& material = lighting.material;
    const LightLayerStencilTable& stencilTable = lighting.stencilTable;
    PrePassLightTargets& targets = lighting.targets;
    const Vector4f& fade = lighting.fade;
    const LightState& state = *light.state;
    const int mode = light.bakeKind;
    if (!targets.lightBuffer) {
        targets.lightBuffer = GetCameraSizedTemporary(camera, 0, 0, LightBufferFormat(targets.hdr), "Light Buffer");
        if (!targets.lightBuffer)
            return;
        MakeActiveWithDepth(*targets.lightBuffer, targets.depth);
        // Low dynamic range multiplies into ones: the buffer holds exp2(-light).
        const float value = targets.hdr ? 0.0f : 1.0f;
        const float clear[4] = {value, value, value, value};
        GraphicsHelper::Clear(kClearColor, clear, 1.0f, 0, nullptr);
    }
    const bool asQuad = SetDeferredLightProperties(light, material, context);
    RenderTexture* const releaseAfterDraw = SetupLightShadowsForDraw(loop, entry, context, lighting.qualityShadows,
                                                                     lighting.keepShadowMaps, lighting.saved);
    if (device.GetActiveRenderColorSurface(0) != targets.lightBuffer->GetColorSurface() ||
        device.GetActiveRenderDepthSurface() != targets.depth)
        MakeActiveWithDepth(*targets.lightBuffer, targets.depth);

    const bool local = light.type == kLightSpot || light.type == kLightPoint;
    const int exclusion = LightLayerStencilBits(light.cullingMask, stencilTable);
    const bool marking = local && mode == kLightBakeRealtime && !light.crossesNearPlane && !light.crossesFarPlane;
    if (marking) {
        DrawLightShape(loop,
                       SetupLightVolumeMarking(context, exclusion, kStencilDeferredObject | kStencilNotLightmapped),
                       light, false);
        BlendStateDesc writeAll;
        device.SetBlendState(device.CreateBlendState(writeAll));
    }

    // Real-time lights reach every pre-pass pixel; mixed ones only objects neither lightmapped nor probe-lit; baked
    // ones those fully and the others again with the lightmap fade.
    const int references[2] = {mode == kLightBakeRealtime ? kStencilDeferredObject
                                                          : kStencilDeferredObject | kStencilNotLightmapped,
                               kStencilDeferredObject};
    const int passCount = mode == kLightBakeBaked ? 2 : 1;
    const float strength = 1.0f - state.m_Shadows.m_Strength;
    const bool inside = local && light.crossesNearPlane && !light.crossesFarPlane;
    for (int i = 0; i < passCount; ++i) {
        const bool fadePass = passCount == 2 && i == 1;
        SetDeferredBuiltinVector("orbel_LightmapFade", fadePass ? fade : Vector4f(fade.x, fade.y, 0.0f, 0.0f));
        SetDeferredBuiltinVector("_LightShadowData", fadePass ? Vector4f(strength, fade.y, 0.0f, 0.0f)
                                                              : Vector4f(strength, fade.y, fade.z, fade.w));
        const ParsedShader* parsed = material.GetShader().parsed;
        const ShaderChannelMap* channels =
            material.SetPass(targets.hdr ? 1 : 0, context, parsed ? parsed->GetActiveSubShaderIndex() : 0, false);
        // Both passes of a baked light read bit 6 as well: the first reaches the dynamic objects, the second the
        // lightmapped ones, each once.
        int readMask =
            (mode == kLightBakeRealtime ? kStencilDeferredObject : kStencilDeferredObject | kStencilNotLightmapped) |
            exclusion;
        int reference = references[i];
        if (marking) {
            readMask |= kStencilLightVolume;
            reference |= kStencilLightVolume;
        }
        SetPrePassStencil(device, readMask, marking ? kStencilLightVolume : 0xFF, reference, marking);
        SetLightRasterAndDepth(device, inside);
        DrawLightShape(loop, channels, light, asQuad);
    }
    ReleaseLightShadowMap(releaseAfterDraw);
}

RenderTexture* RenderLighting(RenderLoop& loop, RenderTexture* normals, RenderTexture* depthTexture,
                              const DeferredLightList& list, const LightLayerStencilTable& stencilTable,
                              RenderSurface* depth, bool keepShadowMaps)
{
    GfxDevice& device = *GetGfxDevice();
    ShaderPassContext& global = *GetShaderPassContext();
    Camera& camera = loop.GetCamera();
    PrePassLightTargets targets;
    targets.depth = depth;
    targets.hdr = camera.GetHDR();
    Material* material = GetPrePassLightingMaterial();
    const Vector4f fade = GetLightShadowData(camera, 1.0f);
    if (material) {
        if (depthTexture && GetGpuCaps().hasNativeDepthTexture) {
            depthTexture->SetGlobalShaderProperty(FastPropertyName("_CameraDepthTexture"), global);
            depthTexture->SetGlobalShaderProperty(FastPropertyName("_LastCameraDepthTexture"), global);
        }
        if (normals) {
            normals->SetGlobalShaderProperty(FastPropertyName("_CameraNormalsTexture"), global);
            normals->SetGlobalShaderProperty(FastPropertyName("_LastCameraNormalsTexture"), global);
        }
        LoadLightVolumeMeshes();
        const bool wireframe = device.GetWireframe();
        device.SetWireframe(false);
        SetOddNegativeScaleSign(device, false);
        {
            DeviceMatrixScope matrices(device);
            Matrix4x4f identity;
            identity.SetIdentity();
            device.SetWorldMatrix(identity.GetPtr());
            const QualitySetting* level = GetCurrentQualityLevel();
            PrePassLighting lighting{*material,
                                     stencilTable,
                                     targets,
                                     fade,
                                     level ? level->shadows : 0,
                                     keepShadowMaps,
                                     SaveLightingCameraState(device)};
            camera.FireEvent(kCameraEventBeforeLighting);
            for (const DeferredLightEntry& entry : list.lights)
                RenderLight(loop, entry, lighting, global, device);
            if (list.mainLight.light)
                RenderLight(loop, list.mainLight, lighting, global, device);
        }
        device.SetWireframe(wireframe);
    } else {
        camera.FireEvent(kCameraEventBeforeLighting);
    }
    ClearShadowKeywords(global);
    SetDeferredBuiltinVector("orbel_LightmapFade", Vector4f(fade.x, fade.y, 1.0f, 0.0f));
    StencilStateDesc inactive;
    device.SetStencilState(device.CreateStencilState(inactive), 0);

    RenderTexture* buffer = targets.lightBuffer;
    if (!buffer) {
        // No light drawn: a small buffer of no light (ones for the multiplied form, zeros for the added one).
        buffer = GetCameraSizedTemporary(camera, kFakeLightBufferSize, kFakeLightBufferSize, kRTFormatDefault,
                                         "Fake Light Buffer");
        if (buffer) {
            RenderTexture::SetActive(buffer);
            const float value = targets.hdr ? 0.0f : 1.0f;
            const float clear[4] = {value, value, value, value};
            GraphicsHelper::Clear(kClearColor, clear, 1.0f, 0, nullptr);
            device.ClearSurfaceMark(depth);
        }
    }
    if (buffer)
        loop.SetBuiltinTexture(kBuiltinTexturePrePassLight, buffer);
    camera.FireEvent(kCameraEventAfterLighting);
    return buffer;
}

void RenderFinal(RenderLoop& loop, dynamic_array<RenderObjectData>& records, RenderTexture* target,
                 RenderTexture* lightBuffer, bool hdr, const LightLayerStencilTable& stencilTable)
{
    GfxDevice& device = *GetGfxDevice();
    ShaderPassContext& global = *GetShaderPassContext();
    Camera& camera = loop.GetCamera();
    SetOddNegativeScaleSign(device, false);
    RenderTexture::SetActive(target);
    camera.ClearTarget(true);
    if (lightBuffer)
        lightBuffer->SetGlobalShaderProperty(FastPropertyName("_LightBuffer"), global);
    else
        SetGlobalTexture(global, "_LightBuffer", hdr ? GetBlackTexture() : GetWhiteTexture());
    camera.FireEvent(kCameraEventBeforeFinalPass);
    SetLightmapShaderGlobals(global);

    ShaderPassContext context;
    context.CopyFrom(global);
    BatchRenderer batcher(context, &loop);
    SHConstantCache shCache(batcher, &loop);
    LightmapScaleOffsetCache lightmapCache(batcher, &loop);
    SphericalHarmonicsL2 ambient;
    if (const RenderSettings* settings = RenderSettings::Instance())
        ambient = settings->GetAmbientProbe();
    // The base pass's batch breaks (probe blocks, stencil references) break these batches too: vertices batched
    // differently land at a slightly different depth and fail the depth test against the base pass's.
    ReflectionProbeCache probeCache(batcher, &loop);
    const ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
    const ReflectionProbeBlendData defaultProbes =
        registry ? registry->GetDefaultBlendData() : ReflectionProbeBlendData{};
    ReflectionProbeBlendData probes;
    const QualitySetting* level = GetCurrentQualityLevel();
    const float shadowDistance = level ? level->shadowDistance : 0.0f;
    int lastReference = -1;

    const Material* lastMaterial = nullptr;
    uint32_t lastLightmap = 0xFFFFFFFFu;
    uint32_t lastBlockHash = 0;
    int lastPassIndex = -1;
    const ShaderChannelMap* channels = nullptr;
    for (RenderObjectData& record : records) {
        const int subShaderIndex = PrePassSubShader(record);
        if (subShaderIndex < 0)
            continue;
        const VisibleObject& visible = *record.visibleNode;
        RenderNodeSource& source = *visible.source;
        bool changed = false;
        const uint32_t blockHash = GetPropertyBlockHash(source);
        if (record.material != lastMaterial || record.lightmapIndex != lastLightmap || blockHash != lastBlockHash) {
            batcher.Flush();
            lastMaterial = record.material;
            lastLightmap = record.lightmapIndex;
            lastBlockHash = blockHash;
            changed = true;
            SetLODFadeState(device, context, visible.lodFade);
            SetOddNegativeScaleSign(device, (record.subShaderIndex & kSubShaderOddNegativeScale) != 0);
        }
        lightmapCache.Set(source, record.staticBatchIndex != 0);
        LightProbeSample sample;
        const bool lightmapped = (record.lightmapIndex & 0xFFFFu) < kLightmapIndexNotBound;
        const bool usesProbes = !lightmapped && source.m_UseLightProbes != 0 &&
                                SampleLightProbesForRenderer(source, visible.worldAABB.m_Center, sample);
        shCache.SetIfChanged(usesProbes ? sample.values : &ambient[0]);
        GetRendererReflectionProbeData(source, visible.worldAABB, defaultProbes, probes);
        probeCache.SetIfChanged(probes);
        const int layer = source.GetLayer();
        const int reference = DeferredObjectStencilReference(
            lightmapped || usesProbes, WithinShadowDistance(loop, record, shadowDistance),
            layer >= 0 && layer < 32 ? stencilTable.layerBit[layer] : -1);
        changed = changed || reference != lastReference;
        lastReference = reference;
        const SubShader& subShader = record.material->GetShader().parsed->GetSubShader(subShaderIndex);
        for (int p = 0; p < subShader.GetPassCount(); ++p) {
            ShaderPass* pass = subShader.GetPass(p);
            if (pass->lightMode != kLightModePrePassFinal)
                continue;
            if (p != lastPassIndex || changed) {
                batcher.Flush();
                SetupObjectLightmaps(static_cast<uint16_t>(record.lightmapIndex & 0xFFFFu),
                                     static_cast<uint16_t>(record.lightmapIndex >> 16), context);
                channels = record.material->ApplyPass(*pass, context, record.shader, p, true);
                lastPassIndex = p;
                changed = false;
            }
            if (channels)
                batcher.AddSource(source, visible, record.subsetIndex, channels);
        }
    }
    batcher.Flush();
    camera.FireEvent(kCameraEventAfterFinalPass);
}

bool WantsBasePassDepth(const GfxDevice& device)
{
    const GfxRendererKind kind = device.GetRenderer();
    return kind == kGfxRendererOpenGLES20 || (kind == kGfxRendererOpenGL && GetGpuCaps().needsBasePassDepthTexture);
}

void PrePassLoop(RenderLoop& loop, dynamic_array<RenderObjectData>& opaque, dynamic_array<RenderObjectData>& leftovers,
                 RenderTexture*& normalsSpec, RenderTexture*& depthNormals, const ActiveLights& lights,
                 bool& basePassDepth)
{
    RenderPrePass(loop, opaque, leftovers, normalsSpec, depthNormals, lights, basePassDepth);
}
} // namespace

Material* GetPrePassLightingMaterial()
{
    const GraphicsSettings* settings = GetGraphicsSettings();
    static const BuiltinShaderSettings kNone;
    return (settings ? settings->GetBuiltinShaderSetting(kBuiltinShaderLegacyDeferredLighting) : kNone)
        .CreateMaterial(g_PrePassLightingMaterial, 2);
}

void RenderPrePass(RenderLoop& loop, dynamic_array<RenderObjectData>& opaque,
                   dynamic_array<RenderObjectData>& leftovers, RenderTexture*& normalsSpec,
                   RenderTexture*& depthNormals, const ActiveLights& lights, bool& basePassDepth)
{
    normalsSpec = nullptr;
    depthNormals = nullptr;
    basePassDepth = false;
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* global = GetShaderPassContext();
    if (!device || !global) {
        leftovers.assign(opaque.begin(), opaque.end());
        return;
    }
    Camera& camera = loop.GetCamera();
    JobTicket sort;
    SortInJobs(sort, opaque.data(), opaque.data() + opaque.size(),
               PrePassOrderLess{UseCoarseDistanceSort(camera.GetOpaqueSortMode())});

    SetDeferredBuiltinVector("orbel_LightmapFade", GetLightShadowData(camera, 1.0f));
    float fadeStart = 0.0f, fadeEnd = 0.0f;
    SetDeferredBuiltinVector("orbel_ShadowFadeCenterAndType", GetShadowFadeCenterAndType(camera, fadeStart, fadeEnd));
    SetDeferredAmbient();
    RenderTexture* target = camera.GetCurrentTargetTexture();
    if (target)
        target->Create();
    const LightLayerStencilTable stencilTable = BuildLightLayerStencilTable(GetLayersExcludedByLights());
    WaitForJobTicket(sort);

    RenderSurface* depth = target ? target->GetDepthSurface() : device->GetBackBufferDepthSurface();
    MinMaxBounds receiverBounds;
    MinMaxBounds allReceivers;
    bool forwardShadowReceiver = false;
    RenderTexture* normals =
        RenderBase(loop, opaque, leftovers, stencilTable, depth, receiverBounds, allReceivers, forwardShadowReceiver);
    if (!normals) {
        // Nothing drawn: the forward run takes every object.
        leftovers.assign(opaque.begin(), opaque.end());
        return;
    }
    normalsSpec = normals;
    if (receiverBounds.IsValid()) {
        receiverBounds.m_Min -= Vector3f(kReceiverBoundsMargin, kReceiverBoundsMargin, kReceiverBoundsMargin);
        receiverBounds.m_Max += Vector3f(kReceiverBoundsMargin, kReceiverBoundsMargin, kReceiverBoundsMargin);
    }
    // Casters are culled for every receiver in view, whichever pass draws it.
    const DeferredLightList list = BuildDeferredLightList(loop, lights, allReceivers);

    RenderSurface* color = normals->GetColorSurface();
    if (WantsBasePassDepth(*device)) {
        if (RenderTexture* baseDepth = RenderBasePassDepth(loop, opaque, *global)) {
            basePassDepth = true;
            normalsSpec = baseDepth;
            color = baseDepth->GetColorSurface();
            depth = baseDepth->GetDepthSurface();
        }
    }
    const GpuCaps& caps = GetGpuCaps();
    const bool mainShadows =
        list.mainLight.light && list.mainLight.light->type == kLightDirectional && list.mainLight.light->castsShadows;
    if (caps.hasNativeDepthTexture && (mainShadows || (camera.GetDepthTextureMode() & kDepthTextureModeDepth)))
        RenderForwardObjectsDepth(loop, leftovers, color, depth,
                                  (camera.GetDepthTextureMode() & kDepthTextureModeDepth) != 0);
    RenderTexture* depthTexture = nullptr;
    if (!basePassDepth) {
        TextureID depthID;
        CopyDepthToTexture(*device, loop, target ? target->GetDepthFormat() : kDepthFormat24Stencil, depthTexture,
                           depthID);
    }

    RenderTexture* lightBuffer =
        RenderLighting(loop, normals, depthTexture, list, stencilTable, depth, forwardShadowReceiver);
    if (camera.GetClearStencilAfterLightingPass()) {
        const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        GraphicsHelper::Clear(kClearStencil, none, 1.0f, 0, nullptr);
    }
    RenderFinal(loop, opaque, target, lightBuffer, camera.GetHDR(), stencilTable);
    if (lightBuffer) {
        device->SetRenderSurfaceHints(lightBuffer->GetColorSurface(), kLightBufferSurfaceHint, 0);
        device->SetRenderSurfaceHints(lightBuffer->GetDepthSurface(), kLightBufferSurfaceHint, 0);
    }
    if (camera.GetDepthTextureMode() & kDepthTextureModeDepthNormals) {
        depthNormals = BuildDepthNormalsTexture(loop);
        RenderTexture::SetActive(target);
    }
    device->SetViewMatrix(loop.GetWorldToCamera().GetPtr());
    SetOddNegativeScaleSign(*device, false);
}

void ReleasePrePassResources()
{
    g_PrePassLightingMaterial = PPtr<Material>();
}

void InstallPrePassRenderLoop()
{
    SetPrePassRenderLoop(&PrePassLoop);
}
