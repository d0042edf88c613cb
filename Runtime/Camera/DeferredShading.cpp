#include "Runtime/Camera/DeferredShading.h"

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Blitter.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraConstants.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeferredLighting.h"
#include "Runtime/Camera/DeferredReflections.h"
#include "Runtime/Camera/DepthRendering.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderPathDispatch.h"
#include "Runtime/Camera/ShadowRendering.h"
#include "Runtime/Camera/SortInJobs.h"
#include "Runtime/Culling/ActiveLights.h"
#include "Runtime/Culling/ProbeSampling.h"
#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Lights/LightState.h"
#include "Runtime/Lights/LightmapBindings.h"
#include "Runtime/Lights/ReflectionProbeRegistry.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr int kGBufferTargetCount = 4;
constexpr int kDepthBufferWithStencil = 2;
// Pixels of the background keep stencil 0; the final pass resolves only deferred pixels.
constexpr float kStencilNonBackground = 128.0f;

PPtr<Material> g_DeferredMaterial;

ColorRGBAf ToActiveColorSpace(ColorRGBAf color)
{
    if (GetActiveColorSpace() == kLinearColorSpace) {
        color.r = GammaToLinearSpace(color.r);
        color.g = GammaToLinearSpace(color.g);
        color.b = GammaToLinearSpace(color.b);
    }
    return color;
}

void MakeActive(const GBufferTargets& targets, int count)
{
    RenderSurface* colors[kGBufferTargetCount] = {};
    for (int i = 0; i < count; ++i)
        colors[i] = targets.targets[i] ? targets.targets[i]->GetColorSurface() : nullptr;
    RenderTexture::SetActiveSurfaces(count, colors, targets.depth, 0, -1, 0);
}

// Four temporaries of the camera's size (three for a high-dynamic-range camera, whose own target is target 3).
bool GetGBufferTargets(RenderLoop& loop, GBufferTargets& out)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    Camera& camera = loop.GetCamera();
    if (!pool)
        return false;
    const GpuCaps& caps = GetGpuCaps();
    const int wide = caps.SupportsRenderTextureFormat(kRTFormatARGB2101010) ? kRTFormatARGB2101010 : kRTFormatARGB32;
    const int formats[kGBufferTargetCount] = {kRTFormatARGB32, kRTFormatARGB32, wide, wide};
    const int readWrite[kGBufferTargetCount] = {0, 0, 1, 1};
    const int count = out.hdr ? 3 : 4;
    const Rectf pixels = camera.GetPixelRect();
    const int width = std::max(1, static_cast<int>(pixels.width));
    const int height = std::max(1, static_cast<int>(pixels.height));
    for (int i = 0; i < count; ++i) {
        RenderTexture* texture = pool->Get(width, height, 0, formats[i], 0, readWrite[i], 1);
        if (!texture || !texture->Create()) {
            if (texture)
                pool->Release(texture);
            return false;
        }
        texture->SetName("Deferred GBuffer");
        texture->SetFilterMode(0);
        loop.SetBuiltinTexture(kBuiltinTextureGBuffer0 + i, texture);
        out.targets[i] = texture;
    }
    RenderTexture* cameraTarget = camera.GetCurrentTargetTexture();
    if (out.hdr)
        out.targets[3] = cameraTarget;
    GfxDevice* device = GetGfxDevice();
    out.depth = cameraTarget ? cameraTarget->GetDepthSurface() : device ? device->GetBackBufferDepthSurface() : nullptr;
    return true;
}
// The objects left to the forward run join the depth when the sun's shadows or the camera need them; then the
// depth is copied for the lights to read while the camera target's own depth stays bound for their tests.
RenderTexture* CopyDeferredDepth(RenderLoop& loop, dynamic_array<RenderObjectData>& leftovers,
                                 const GBufferTargets& targets, const ActiveLight* mainLight, ShaderPassContext& global)
{
    GfxDevice* device = GetGfxDevice();
    Camera& camera = loop.GetCamera();
    const bool wantsDepth = (camera.GetDepthTextureMode() & kDepthTextureModeDepth) != 0;
    const bool sunShadows =
        mainLight && mainLight->type == kLightDirectional && mainLight->state->m_Shadows.m_Type != 0;
    if (!device || !targets.targets[0])
        return nullptr;
    if (sunShadows || wantsDepth)
        RenderForwardObjectsDepth(loop, leftovers, targets.targets[0]->GetColorSurface(), targets.depth, wantsDepth);
    const RenderTexture* cameraTarget = camera.GetCurrentTargetTexture();
    RenderTexture* copy = nullptr;
    TextureID id;
    if (!CopyDepthToTexture(*device, loop, cameraTarget ? cameraTarget->GetDepthFormat() : kDepthBufferWithStencil,
                            copy, id) ||
        !copy)
        return nullptr;
    copy->SetGlobalShaderProperty(FastPropertyName("_CameraDepthTexture"), global);
    copy->SetGlobalShaderProperty(FastPropertyName("_LastCameraDepthTexture"), global);
    return copy;
}
} // namespace

void SetDeferredObjectStencil(GfxDevice& device, int reference)
{
    StencilStateDesc desc;
    desc.stencilEnable = 1;
    desc.readMask = 0xFF;
    desc.writeMask = kStencilGBufferWriteMask;
    desc.stencilFuncFront = desc.stencilFuncBack = kFuncAlways;
    desc.stencilPassOpFront = desc.stencilPassOpBack = kStencilOpReplace;
    device.SetStencilState(device.CreateStencilState(desc), reference);
}

void SetDeferredBuiltinVector(const char* name, const Vector4f& value)
{
    GfxDevice* device = GetGfxDevice();
    int index = -1;
    if (device && FindBuiltinVectorParam(name, index))
        device->GetBuiltinParamValues().SetVectorParam(index, value);
}

void SetDeferredAmbient()
{
    const RenderSettings* settings = RenderSettings::Instance();
    if (!settings)
        return;
    ColorRGBAf ambient = settings->GetAmbientSkyColor();
    const float intensity = settings->GetAmbientIntensity();
    ambient =
        ToActiveColorSpace(ColorRGBAf(ambient.r * intensity, ambient.g * intensity, ambient.b * intensity, ambient.a));
    SetDeferredBuiltinVector("orbel_Ambient", Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
}

bool WithinShadowDistance(const RenderLoop& loop, const RenderObjectData& record, float shadowDistance)
{
    const Matrix4x4f& view = loop.GetWorldToCamera();
    const Vector3f& e = record.visibleNode->worldAABB.m_Extent;
    const float depth = record.distanceAlongView;
    const float reach =
        std::fabs(view.m_Data[2]) * e.x + std::fabs(view.m_Data[6]) * e.y + std::fabs(view.m_Data[10]) * e.z;
    return !(depth > shadowDistance && shadowDistance < depth - reach);
}

int DeferredObjectStencilReference(bool lightmappedOrProbeLit, bool withinShadowDistance, int layerBit)
{
    return (lightmappedOrProbeLit ? kStencilDeferredObject : kStencilDeferredObject | kStencilNotLightmapped) |
           (withinShadowDistance ? 0 : kStencilBeyondShadowDistance) | (layerBit >= 0 ? 1 << layerBit : 0);
}

uint32_t GetLayersExcludedByLights()
{
    uint32_t all = 0xFFFFFFFFu;
    if (LightRegistry* registry = GetLightRegistry())
        registry->ForEach([&](Light& light) {
            const uint32_t mask = light.GetState().m_CullingMask;
            if (mask != 0)
                all &= mask;
        });
    return ~all;
}

LightLayerStencilTable BuildLightLayerStencilTable(uint32_t excludedLayers)
{
    LightLayerStencilTable table;
    table.excludedLayers = excludedLayers;
    for (int layer = 0; layer < 32; ++layer) {
        table.layerBit[layer] = -1;
        if (!(excludedLayers & (1u << layer)))
            continue;
        if (table.excludedCount < 4)
            table.layerBit[layer] = 3 - table.excludedCount;
        ++table.excludedCount;
    }
    return table;
}

int LightLayerStencilBits(uint32_t cullingMask, const LightLayerStencilTable& table)
{
    if (cullingMask == 0xFFFFFFFFu)
        return 0;
    int bits = 0;
    for (int layer = 0; layer < 32; ++layer)
        if (!(cullingMask & (1u << layer)) && table.layerBit[layer] >= 0)
            bits |= 1 << table.layerBit[layer];
    return bits;
}

void DrawDeferredObjects(RenderLoop& loop, dynamic_array<RenderObjectData>& records,
                         const LightLayerStencilTable& stencilTable, const DeferredObjectPass& pass,
                         dynamic_array<RenderObjectData>& forwardObjects, bool& forwardShadowReceiver,
                         MinMaxBounds& receiverBounds)
{
    GfxDevice& device = *GetGfxDevice();
    Camera& camera = loop.GetCamera();
    const QualitySetting* level = GetCurrentQualityLevel();
    const float shadowDistance = level ? level->shadowDistance : 0.0f;
    const bool canReceive = camera.CanReceiveShadows();
    SphericalHarmonicsL2 ambient;
    if (const RenderSettings* settings = RenderSettings::Instance())
        ambient = settings->GetAmbientProbe();

    ShaderPassContext context;
    context.CopyFrom(*GetShaderPassContext());
    BatchRenderer batcher(context, &loop);
    SHConstantCache shCache(batcher, &loop);
    LightmapScaleOffsetCache lightmapCache(batcher, &loop);
    ReflectionProbeCache probeCache(batcher, &loop);
    // With deferred reflections the probes come from the reflections buffer instead.
    ReflectionProbeBlendData probes =
        pass.deferredReflections ? DeferredReflectionsObjectProbes() : ReflectionProbeBlendData{};
    const ReflectionProbeRegistry* probeRegistry = pass.deferredReflections ? nullptr : GetReflectionProbeRegistry();
    const ReflectionProbeBlendData defaultProbes =
        probeRegistry ? probeRegistry->GetDefaultBlendData() : ReflectionProbeBlendData{};

    const Material* lastMaterial = nullptr;
    int lastPassIndex = -1;
    int lastReference = -1;
    uint32_t lastLightmap = 0xFFFFFFFFu;
    uint32_t lastBlockHash = 0;
    const ShaderChannelMap* channels = nullptr;
    for (RenderObjectData& record : records) {
        const VisibleObject& visible = *record.visibleNode;
        RenderNodeSource& source = *visible.source;
        const bool within = WithinShadowDistance(loop, record, shadowDistance);
        const bool receives = canReceive && within && source.m_ReceiveShadows;
        const ParsedShader* shader = record.material ? record.material->GetShader().parsed : nullptr;
        const int subShaderIndex = shader ? shader->GetPathSubShader(pass.shaderPath) : -1;
        if (receives && pass.allReceivers) {
            const MinMaxBounds box(visible.worldAABB);
            pass.allReceivers->Encapsulate(box.m_Min);
            pass.allReceivers->Encapsulate(box.m_Max);
        }
        if (subShaderIndex < 0) {
            if (receives) {
                const MinMaxBounds box(visible.worldAABB);
                receiverBounds.Encapsulate(box.m_Min);
                receiverBounds.Encapsulate(box.m_Max);
                forwardShadowReceiver = true;
            }
            forwardObjects.push_back(record);
            continue;
        }
        record.subShaderIndex =
            static_cast<uint16_t>((record.subShaderIndex & kSubShaderOddNegativeScale) | subShaderIndex);
        const bool lightmapped = (record.lightmapIndex & 0xFFFFu) < kLightmapIndexNotBound;
        LightProbeSample sample;
        const bool usesProbes = !lightmapped && source.m_UseLightProbes != 0 &&
                                SampleLightProbesForRenderer(source, visible.worldAABB.m_Center, sample);
        const uint32_t blockHash = GetPropertyBlockHash(source);
        if (record.material != lastMaterial || record.lightmapIndex != lastLightmap || blockHash != lastBlockHash) {
            batcher.Flush();
            lastMaterial = record.material;
            lastLightmap = record.lightmapIndex;
            lastBlockHash = blockHash;
            lastPassIndex = -1;
            SetLODFadeState(device, context, visible.lodFade);
            SetOddNegativeScaleSign(device, (record.subShaderIndex & kSubShaderOddNegativeScale) != 0);
        }
        // Also where nothing reads them: the light pre-pass's final pass breaks its batches at their changes, and
        // both passes must batch alike to give the same depth.
        lightmapCache.Set(source, record.staticBatchIndex != 0);
        shCache.SetIfChanged(usesProbes ? sample.values : &ambient[0]);
        if (!pass.deferredReflections)
            GetRendererReflectionProbeData(source, visible.worldAABB, defaultProbes, probes);
        probeCache.SetIfChanged(probes);

        const int layer = source.GetLayer();
        const int layerBit = layer >= 0 && layer < 32 ? stencilTable.layerBit[layer] : -1;
        const int reference = DeferredObjectStencilReference(lightmapped || usesProbes, within, layerBit);
        const SubShader& subShader = shader->GetSubShader(subShaderIndex);
        for (int p = 0; p < subShader.GetPassCount(); ++p) {
            ShaderPass* shaderPass = subShader.GetPass(p);
            if (shaderPass->lightMode != pass.lightMode)
                continue;
            if (p != lastPassIndex || reference != lastReference) {
                batcher.Flush();
                if (pass.objectLightmaps) {
                    const uint16_t baked = static_cast<uint16_t>(record.lightmapIndex & 0xFFFFu);
                    SetupObjectLightmaps(baked, static_cast<uint16_t>(record.lightmapIndex >> 16), context);
                }
                channels = record.material->ApplyPass(*shaderPass, context, record.shader, p, true);
                SetDeferredObjectStencil(device, reference | device.GetStencilRef());
                lastPassIndex = p;
                lastReference = reference;
            }
            if (receives && pass.growForDrawn) {
                const MinMaxBounds box(visible.worldAABB);
                receiverBounds.Encapsulate(box.m_Min);
                receiverBounds.Encapsulate(box.m_Max);
            }
            if (channels)
                batcher.AddSource(source, visible, record.subsetIndex, channels);
        }
    }
    batcher.Flush();
}

int RenderGBuffer(RenderLoop& loop, dynamic_array<RenderObjectData>& records, const GBufferTargets& targets,
                  const LightLayerStencilTable& stencilTable, dynamic_array<RenderObjectData>& forwardObjects,
                  bool& forwardShadowReceiver, MinMaxBounds& receiverBounds, bool deferredReflections,
                  MinMaxBounds* allReceivers)
{
    GfxDevice* devicePointer = GetGfxDevice();
    ShaderPassContext* globalContext = GetShaderPassContext();
    if (!devicePointer || !globalContext)
        return kGBufferTargetCount;
    GfxDevice& device = *devicePointer;
    Camera& camera = loop.GetCamera();
    SetOddNegativeScaleSign(device, false);
    SetDeferredObjectStencil(device, kStencilDeferredObject);

    forwardShadowReceiver = false;
    const int clearFlags = camera.GetClearFlags();
    if (targets.hdr && clearFlags != 3 && clearFlags != 4) {
        RenderTexture::SetActive(camera.GetCurrentTargetTexture());
        const ColorRGBAf background = ToActiveColorSpace(camera.GetBackgroundColor());
        const float color[4] = {background.r, background.g, background.b, background.a};
        GraphicsHelper::Clear(kClearColor, color, 1.0f, 0, nullptr);
    }
    MakeActive(targets, targets.hdr ? 3 : 4);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GraphicsHelper::Clear(clearFlags == 4 ? kClearColor : kClearColor | kClearDepth | kClearStencil, black, 1.0f, 0,
                          nullptr);
    if (targets.hdr)
        MakeActive(targets, 4);

    device.SetViewMatrix(loop.GetWorldToCamera().GetPtr());
    camera.FireEvent(kCameraEventBeforeGBuffer);

    DeferredObjectPass pass;
    pass.deferredReflections = deferredReflections;
    pass.allReceivers = allReceivers;
    DrawDeferredObjects(loop, records, stencilTable, pass, forwardObjects, forwardShadowReceiver, receiverBounds);
    camera.FireEvent(kCameraEventAfterGBuffer);
    return kGBufferTargetCount;
}

Material* GetDeferredShadingMaterial()
{
    const GraphicsSettings* settings = GetGraphicsSettings();
    static const BuiltinShaderSettings kNone;
    return (settings ? settings->GetBuiltinShaderSetting(kBuiltinShaderDeferredShading) : kNone)
        .CreateMaterial(g_DeferredMaterial, 2);
}

void RenderDeferredFinalPass(RenderLoop& loop, Material& material, RenderTexture* target, RenderTexture* lightBuffer)
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    Camera& camera = loop.GetCamera();
    SetOddNegativeScaleSign(*device, false);
    // A cube capture resolves into the face it renders.
    const int face = camera.GetCurrentTargetCubeFace();
    RenderTexture::SetActive(target, 0, face);
    // The pass resolves the deferred objects' pixels only; the background takes the camera's clear colour, which
    // nothing else gives a low-dynamic-range target on this path.
    camera.ClearTarget(true);
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    material.SetFloat(FastPropertyName("_StencilNonBackground"), kStencilNonBackground);
    material.SetTexture(FastPropertyName("_LightBuffer"), lightBuffer ? lightBuffer->GetInstanceID() : 0);
    camera.FireEvent(kCameraEventBeforeFinalPass);
    Blitter::BlitWithMaterial(nullptr, target, material, 1, true, face, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    camera.FireEvent(kCameraEventAfterFinalPass);
    device->SetWireframe(wireframe);
}

void RenderDeferredShading(RenderLoop& loop, dynamic_array<RenderObjectData>& opaque,
                           dynamic_array<RenderObjectData>& leftovers, RenderTexture*& firstOutput,
                           RenderTexture*& depthNormals, const ActiveLights& lights, bool& depthCopied)
{
    firstOutput = nullptr;
    depthNormals = nullptr;
    depthCopied = false;
    Material* material = GetDeferredShadingMaterial();
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* global = GetShaderPassContext();
    if (!material || !device || !global) {
        // Reported once by the material's making; drawn forward rather than not at all.
        leftovers.assign(opaque.begin(), opaque.end());
        return;
    }
    Camera& camera = loop.GetCamera();
    JobTicket sort;
    SortInJobs(sort, opaque.data(), opaque.data() + opaque.size(),
               GBufferOrderLess{UseCoarseDistanceSort(camera.GetOpaqueSortMode())});

    float fadeStart = 0.0f, fadeEnd = 0.0f;
    SetDeferredBuiltinVector("orbel_ShadowFadeCenterAndType", GetShadowFadeCenterAndType(camera, fadeStart, fadeEnd));
    const Vector4f fade = GetLightShadowData(camera, 1.0f);
    SetDeferredAmbient();
    if (RenderTexture* target = camera.GetCurrentTargetTexture())
        target->Create();
    const LightLayerStencilTable stencilTable = BuildLightLayerStencilTable(GetLayersExcludedByLights());

    Material* reflections = GetDeferredReflectionsMaterial();
    SetDeferredBuiltinVector("orbel_LightmapFade", Vector4f(fade.x, fade.y, 1.0f, 1.0f));
    GBufferTargets targets;
    targets.hdr = camera.GetHDR();
    WaitForJobTicket(sort);
    if (!GetGBufferTargets(loop, targets)) {
        leftovers.assign(opaque.begin(), opaque.end());
        return;
    }
    bool forwardReceiver = false;
    MinMaxBounds receiverBounds;
    MinMaxBounds allReceivers;
    RenderGBuffer(loop, opaque, targets, stencilTable, leftovers, forwardReceiver, receiverBounds,
                  reflections != nullptr, &allReceivers);
    firstOutput = targets.targets[0];

    static const char* const kGBufferNames[kGBufferTargetCount] = {"_CameraGBufferTexture0", "_CameraGBufferTexture1",
                                                                   "_CameraGBufferTexture2", "_CameraGBufferTexture3"};
    for (int i = 0; i < kGBufferTargetCount; ++i)
        if (targets.targets[i])
            targets.targets[i]->SetGlobalShaderProperty(FastPropertyName(kGBufferNames[i]), *global);

    // Casters are culled for every receiver in view, whichever pass draws it.
    const DeferredLightList lightList = BuildDeferredLightList(loop, lights, allReceivers);

    if (GetGpuCaps().hasNativeDepthTexture)
        if (RenderTexture* depth = CopyDeferredDepth(loop, leftovers, targets, lightList.mainLight.light, *global)) {
            firstOutput = depth;
            depthCopied = true;
        }

    RenderTexture* reflectionsBuffer = nullptr;
    if (reflections)
        RenderDeferredReflections(loop, *reflections, camera.GetCurrentTargetTexture(), reflectionsBuffer);
    SetDeferredBuiltinVector("orbel_LightmapFade", fade);
    MakeActive(GBufferTargets{{targets.targets[3]}, targets.depth, false}, 1);
    if (reflections)
        CompositeDeferredReflections(loop, *reflections, reflectionsBuffer, targets.hdr);
    DeferredLightPass pass;
    pass.material = material;
    pass.stencilTable = &stencilTable;
    pass.shadowFade = fade;
    pass.hdr = targets.hdr;
    pass.lightTarget = targets.targets[3];
    pass.depth = targets.depth;
    pass.normals = targets.targets[2];
    pass.keepShadowMaps = forwardReceiver;
    RenderDeferredLights(loop, lightList, pass);
    if (targets.hdr) {
        camera.FireEvent(kCameraEventBeforeFinalPass);
        camera.FireEvent(kCameraEventAfterFinalPass);
    } else {
        RenderDeferredFinalPass(loop, *material, camera.GetCurrentTargetTexture(), targets.targets[3]);
    }

    RenderTexture::SetActive(camera.GetCurrentTargetTexture(), 0, camera.GetCurrentTargetCubeFace());
    if (camera.GetClearStencilAfterLightingPass()) {
        const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        GraphicsHelper::Clear(kClearStencil, none, 1.0f, 0, nullptr);
    }
    device->SetViewMatrix(loop.GetWorldToCamera().GetPtr());
    SetOddNegativeScaleSign(*device, false);
}

namespace {
void DeferredShadingLoop(RenderLoop& loop, dynamic_array<RenderObjectData>& opaque,
                         dynamic_array<RenderObjectData>& leftovers, RenderTexture*& firstOutput,
                         RenderTexture*& depthNormals, const ActiveLights& lights, bool& depthCopied)
{
    RenderDeferredShading(loop, opaque, leftovers, firstOutput, depthNormals, lights, depthCopied);
}
} // namespace

void ReleaseDeferredShadingResources()
{
    g_DeferredMaterial = PPtr<Material>();
    ReleaseDeferredReflectionsResources();
    ForgetLightVolumeMeshes();
}

void InstallDeferredShadingLoop()
{
    SetDeferredShadingRenderLoop(&DeferredShadingLoop);
}
