#include "Runtime/Camera/DeferredLighting.h"

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraConstants.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeferredShading.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderPathDispatch.h"
#include "Runtime/Camera/ShadowRendering.h"
#include "Runtime/Culling/ActiveLights.h"
#include "Runtime/Foundation/Math/FrustumGeometry.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Lights/LightShaderParams.h"
#include "Runtime/Lights/LightState.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"

#include <cmath>

namespace {
constexpr const char* kLightVolumeNames[kLightVolumeMeshCount] = {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"};
PPtr<Mesh> g_LightVolumes[kLightVolumeMeshCount];
PPtr<Material> g_MarkingMaterial;

Material* GetMarkingMaterial()
{
    if (Material* material = g_MarkingMaterial.Resolve())
        return material;
    Shader* shader = Shader::GetErrorShader();
    if (!shader)
        return nullptr;
    Material* material = Material::CreateMaterial(shader->GetInstanceID(), kBuiltinMaterialHideFlags);
    g_MarkingMaterial = material;
    return material;
}
// Above this share of the viewport's height a point light's sphere is drawn fine.
constexpr float kFineSphereScreenHeight = 0.25f;
// Quads sit just beyond the near plane.
constexpr float kQuadDepthFactor = 1.001f;
constexpr int kBlendOne = 1, kBlendZero = 0, kBlendDstColor = 2;

Matrix4x4f MultiplyLightMatrices(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(&a, &b, &out);
    return out;
}

Matrix4x4f LightTranslation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

Matrix4x4f LightScale(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(x, y, z));
    return m;
}

void SetLightStencil(GfxDevice& device, const StencilStateDesc& desc, int reference)
{
    device.SetStencilState(device.CreateStencilState(desc), reference);
}

void SetRasterAndDepth(GfxDevice& device, int cull, int depthFunc)
{
    RasterStateDesc raster;
    raster.cullMode = cull;
    device.SetRasterState(device.CreateRasterState(raster));
    DepthStateDesc depth;
    depth.depthWrite = 0;
    depth.depthFunc = static_cast<uint8_t>(depthFunc);
    device.SetDepthState(device.CreateDepthState(depth));
}

void SetLightBuiltinMatrix(GfxDevice& device, const char* name, const Matrix4x4f& value)
{
    int index = -1;
    if (FindBuiltinMatrixParam(name, index))
        device.GetBuiltinParamValues().SetMatrixParam(index, value);
}

void SetLightBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    int index = -1;
    if (FindBuiltinVectorParam(name, index))
        device.GetBuiltinParamValues().SetVectorParam(index, value);
}

void RestoreCameraState(GfxDevice& device, const SavedLightingCameraState& saved)
{
    device.SetViewMatrix(saved.view.GetPtr());
    device.SetProjectionMatrix(saved.projection);
    device.SetViewport(saved.viewport);
    UpdateDeviceFrustumPlanes(device);
}

// Target 3 and the camera's depth, unless they are bound already.
void BindLightTarget(GfxDevice& device, const DeferredLightPass& pass)
{
    RenderSurface* color = pass.lightTarget ? pass.lightTarget->GetColorSurface() : nullptr;
    if (!color ||
        (device.GetActiveRenderColorSurface(0) == color && device.GetActiveRenderDepthSurface() == pass.depth))
        return;
    RenderTexture::SetActiveSurfaces(1, &color, pass.depth, 0, -1, 0);
}

ShadowMapCache* LoopShadowMapCache(const RenderLoop& loop)
{
    return loop.m_ShadowMapCache ? static_cast<ShadowMapCache*>(loop.m_ShadowMapCache)
                                 : loop.GetCamera().GetShadowMapCache();
}

void RenderDeferredLight(RenderLoop& loop, const DeferredLightEntry& entry, const DeferredLightPass& pass,
                         int qualityShadows, const SavedLightingCameraState& saved, ShaderPassContext& context,
                         GfxDevice& device)
{
    const ActiveLight& light = *entry.light;
    Material& material = *pass.material;
    const Vector4f& fade = pass.shadowFade;
    const LightState& state = *light.state;
    const bool mixed = light.bakeKind == kLightBakeMixed;
    const bool local = light.type == kLightSpot || light.type == kLightPoint;
    const bool asQuad = SetDeferredLightProperties(light, material, context);

    RenderTexture* const releaseAfterDraw =
        SetupLightShadowsForDraw(loop, entry, context, qualityShadows, pass.keepShadowMaps, saved);
    BindLightTarget(device, pass);

    int reference = mixed ? kStencilDeferredObject | kStencilNotLightmapped : kStencilDeferredObject;
    const int exclusion = LightLayerStencilBits(light.cullingMask, *pass.stencilTable);
    int readMask = reference | exclusion;
    const bool marking = local && !mixed && !light.crossesNearPlane && !light.crossesFarPlane;
    if (marking) {
        DrawLightShape(loop,
                       SetupLightVolumeMarking(context, exclusion, kStencilDeferredObject | kStencilNotLightmapped),
                       light, false);
        BlendStateDesc blend;
        device.SetBlendState(device.CreateBlendState(blend));
        reference |= kStencilLightVolume;
        readMask |= kStencilLightVolume;
    }

    SetLightBuiltinVector(device, "orbel_LightmapFade", Vector4f(fade.x, fade.y, 0.0f, 0.0f));
    SetLightBuiltinVector(device, "_LightShadowData",
                          Vector4f(1.0f - state.m_Shadows.m_Strength, fade.y, fade.z, fade.w));
    material.SetFloat(FastPropertyName("_SrcBlend"), pass.hdr ? kBlendOne : kBlendDstColor);
    material.SetFloat(FastPropertyName("_DstBlend"), pass.hdr ? kBlendOne : kBlendZero);
    const ParsedShader* parsed = material.GetShader().parsed;
    const ShaderChannelMap* channels =
        material.SetPass(0, context, parsed ? parsed->GetActiveSubShaderIndex() : 0, false);

    StencilStateDesc stencil;
    stencil.stencilEnable = 1;
    stencil.readMask = static_cast<uint8_t>(readMask);
    stencil.writeMask = marking ? kStencilLightVolume : 0xFF;
    stencil.stencilFuncFront = stencil.stencilFuncBack = kFuncEqual;
    if (marking) {
        stencil.stencilPassOpFront = stencil.stencilFailOpFront = stencil.stencilZFailOpFront = kStencilOpZero;
        stencil.stencilPassOpBack = stencil.stencilFailOpBack = stencil.stencilZFailOpBack = kStencilOpZero;
    }
    SetLightStencil(device, stencil, reference);
    const bool inside = local && light.crossesNearPlane && !light.crossesFarPlane;
    SetRasterAndDepth(device, inside ? kCullFront : kCullBack, inside ? kFuncGreater : kFuncLEqual);
    DrawLightShape(loop, channels, light, asQuad);
    ReleaseLightShadowMap(releaseAfterDraw);
}
} // namespace

SavedLightingCameraState SaveLightingCameraState(GfxDevice& device)
{
    SavedLightingCameraState saved;
    saved.view = device.GetViewMatrix();
    saved.projection = device.GetProjectionMatrix();
    device.GetViewport(&saved.viewport);
    return saved;
}

RenderTexture* SetupLightShadowsForDraw(RenderLoop& loop, const DeferredLightEntry& entry, ShaderPassContext& context,
                                        int qualityShadows, bool keepShadowMaps, const SavedLightingCameraState& saved)
{
    GfxDevice* device = GetGfxDevice();
    if (!device || qualityShadows == 0 || (!entry.cachedShadow && !entry.shadowCulling)) {
        ClearShadowKeywords(context);
        return nullptr;
    }
    RenderTexture* map = SetupDeferredLightShadows(loop, entry, context, qualityShadows, keepShadowMaps);
    RestoreCameraState(*device, saved);
    SetOddNegativeScaleSign(*device, false);
    return map;
}

void ReleaseLightShadowMap(RenderTexture* map)
{
    if (map)
        if (TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool())
            pool->Release(map);
}

void LoadLightVolumeMeshes()
{
    for (int i = 0; i < kLightVolumeMeshCount; ++i)
        if (!g_LightVolumes[i].Resolve())
            g_LightVolumes[i] =
                static_cast<Mesh*>(GetBuiltinResourceManager().GetResource(Mesh::kClassID, kLightVolumeNames[i]));
}

Mesh* GetLightVolumeMesh(int which)
{
    return which >= 0 && which < kLightVolumeMeshCount ? g_LightVolumes[which].Resolve() : nullptr;
}

void ForgetLightVolumeMeshes()
{
    for (PPtr<Mesh>& mesh : g_LightVolumes)
        mesh = PPtr<Mesh>();
    g_MarkingMaterial = PPtr<Material>();
}

void SetDeferredLightCookie(const LightState& state, Material& material)
{
    Texture* cookie = state.m_Cookie.Resolve();
    if (!cookie)
        if (const RenderSettings* settings = RenderSettings::Instance())
            cookie = settings->GetSpotCookie();
    material.SetTexture(FastPropertyName("_LightTexture0"), cookie ? cookie->GetInstanceID() : 0);
}

bool SetDeferredLightProperties(const ActiveLight& light, Material& material, ShaderPassContext& context)
{
    GfxDevice* device = GetGfxDevice();
    const LightState& state = *light.state;
    SetLightKeywords(state, context);
    if (device && light.type != kLightArea)
        SetLightBuiltinMatrix(*device, "_LightMatrix0", DeferredLightMatrix(light));
    SetDeferredLightCookie(state, material);

    const bool local = light.type == kLightSpot || light.type == kLightPoint;
    const bool asQuad = !local || (light.crossesNearPlane && light.crossesFarPlane);
    ShaderPropertySheet& properties = context.globalProperties;
    properties.SetFloat(FastPropertyName("_LightAsQuad"), asQuad ? 1.0f : 0.0f);
    const float range = state.m_Range;
    properties.SetVector(FastPropertyName("_LightPos"),
                         Vector4f(light.worldPosition.x, light.worldPosition.y, light.worldPosition.z,
                                  range > 0.0f ? 1.0f / (range * range) : 0.0f));
    const Vector3f forward = state.localToWorld.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
    properties.SetVector(FastPropertyName("_LightDir"), Vector4f(forward.x, forward.y, forward.z, 0.0f));
    const float* color = state.shaderData.color;
    properties.SetVector(FastPropertyName("_LightColor"), Vector4f(color[0], color[1], color[2], color[3]));
    Texture2D* attenuation = GetAttenuationTexture();
    material.SetTexture(FastPropertyName("_LightTextureB0"), attenuation ? attenuation->GetInstanceID() : 0);
    return asQuad;
}

DeferredLightList BuildDeferredLightList(const ActiveLights& lights)
{
    DeferredLightList list;
    const ActiveLight* mainLight = lights.hasMainLight && !lights.lights.empty() ? &lights.lights[0] : nullptr;
    for (const ActiveLight& light : lights.lights)
        if (&light != mainLight && light.state) {
            DeferredLightEntry entry;
            entry.light = &light;
            list.lights.push_back(entry);
        }
    if (mainLight && mainLight->state)
        list.mainLight.light = mainLight;
    return list;
}

Matrix4x4f DeferredLightMatrix(const ActiveLight& light)
{
    const LightState& state = *light.state;
    const Matrix4x4f& worldToLight = state.worldToLocal;
    if (light.type == kLightSpot) {
        Matrix4x4f projection;
        projection.SetIdentity();
        projection.Get(0, 0) = state.spotCotangent;
        projection.Get(1, 1) = state.spotCotangent;
        // w is the depth along the spot's axis: the lighting shaders read w > 0 as in front of the light.
        projection.Get(3, 2) = 1.0f;
        projection.Get(3, 3) = 0.0f;
        return MultiplyLightMatrices(MultiplyLightMatrices(LightTranslation(0.5f, 0.5f, 0.0f), projection),
                                     MultiplyLightMatrices(LightScale(0.5f, 0.5f, 1.0f), worldToLight));
    }
    if (light.type == kLightDirectional) {
        const float size = state.m_CookieSize > 0.0f ? 1.0f / state.m_CookieSize : 0.0f;
        return MultiplyLightMatrices(
            MultiplyLightMatrices(LightTranslation(0.5f, 0.5f, 0.0f), LightScale(size, size, 0.0f)), worldToLight);
    }
    return worldToLight;
}

void DrawViewportQuad(RenderLoop& loop, const ShaderChannelMap* channels, float x0, float x1, float y0, float y1,
                      float depth)
{
    GfxDevice* device = GetGfxDevice();
    if (!device || !channels)
        return;
    Camera& camera = loop.GetCamera();
    DeviceMatrixScope matrices(*device);
    const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    Vector3f rays[4];
    for (int i = 0; i < 4; ++i)
        rays[i] = camera.ViewportToCameraPoint(Vector3f(corners[i][0], corners[i][1], depth));
    LoadOrthoMatrix(camera.GetNear(), camera.GetFar(), 0, *device);
    device->ImmediateBegin(kPrimitiveQuads, channels);
    for (int i = 0; i < 4; ++i) {
        device->ImmediateNormal(rays[i].x, rays[i].y, rays[i].z);
        device->ImmediateVertex(corners[i][0], corners[i][1], -depth);
    }
    device->ImmediateEnd();
}

void DrawLightShape(RenderLoop& loop, const ShaderChannelMap* channels, const ActiveLight& light, bool asQuad)
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    const LightState& state = *light.state;
    const Rectf& rect = light.screenRect;
    if (asQuad || (light.type != kLightSpot && light.type != kLightPoint)) {
        DrawViewportQuad(loop, channels, rect.x, rect.x + rect.width, rect.y, rect.y + rect.height,
                         loop.GetCamera().GetNear() * kQuadDepthFactor);
        return;
    }
    Mesh* mesh = nullptr;
    Matrix4x4f world;
    if (light.type == kLightSpot) {
        mesh = GetLightVolumeMesh(kLightVolumePyramid);
        const float spread = state.spotCotangent > 0.0f ? state.m_Range / state.spotCotangent : 0.0f;
        world = MultiplyLightMatrices(state.localToWorld, LightScale(spread, spread, state.m_Range));
    } else {
        mesh = GetLightVolumeMesh(rect.height > kFineSphereScreenHeight ? kLightVolumeFineSphere
                                                                        : kLightVolumeCoarseSphere);
        world =
            MultiplyLightMatrices(LightTranslation(light.worldPosition.x, light.worldPosition.y, light.worldPosition.z),
                                  LightScale(light.range, light.range, light.range));
    }
    // A missing built-in mesh draws nothing.
    if (mesh && channels)
        DrawMeshNow(*channels, *mesh, world, 0, -1);
}

const ShaderChannelMap* SetupLightVolumeMarking(ShaderPassContext& context, int exclusionBits, int referenceBase)
{
    GfxDevice* device = GetGfxDevice();
    Material* material = Material::GetDefaultMaterial();
    if (!device)
        return nullptr;
    const ShaderChannelMap* channels = material ? material->SetPass(0, context, 0, false) : nullptr;
    // The default material has no shader of its own and may give no program; without one nothing would be marked
    // and the light would light nothing, so the error shader's vertex program stands in.
    if (!channels)
        if (Material* fallback = GetMarkingMaterial())
            channels = fallback->SetPass(0, context, 0, false);
    BlendStateDesc blend;
    blend.renderTargetWriteMask = 0;
    device->SetBlendState(device->CreateBlendState(blend));
    RasterStateDesc raster;
    raster.cullMode = kCullOff;
    device->SetRasterState(device->CreateRasterState(raster));
    DepthStateDesc depth;
    depth.depthWrite = 0;
    depth.depthFunc = kFuncLEqual;
    device->SetDepthState(device->CreateDepthState(depth));
    StencilStateDesc stencil;
    stencil.stencilEnable = 1;
    stencil.readMask = 0xFF;
    stencil.writeMask = kStencilLightVolume;
    stencil.stencilFuncFront = stencil.stencilFuncBack = exclusionBits == 0 ? kFuncAlways : kFuncNotEqual;
    stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = kStencilOpInvert;
    SetLightStencil(*device, stencil, exclusionBits | referenceBase);
    return channels;
}

DeferredLightList BuildDeferredLightList(RenderLoop& loop, const ActiveLights& lights, const MinMaxBounds& receivers)
{
    DeferredLightList list = BuildDeferredLightList(lights);
    ShadowMapCache* cache = LoopShadowMapCache(loop);
    CullResults* results = loop.GetCullResults();
    const bool shadows = ShadowsEnabled();
    // A margin, as the forward loop keeps, so that receivers on the box's faces keep their casters.
    MinMaxBounds box = receivers;
    if (box.IsValid()) {
        const Vector3f margin(0.01f, 0.01f, 0.01f);
        box.m_Min = box.m_Min - margin;
        box.m_Max = box.m_Max + margin;
    }
    auto addShadow = [&](DeferredLightEntry& entry) {
        const ActiveLight& light = *entry.light;
        entry.cachedShadow = FindShadowMap(cache, light);
        if (!entry.cachedShadow && shadows && results && light.shadowData)
            entry.shadowCulling = CullShadowCasters(light, box, *results);
    };
    for (DeferredLightEntry& entry : list.lights)
        addShadow(entry);
    if (list.mainLight.light)
        addShadow(list.mainLight);
    return list;
}

RenderTexture* SetupDeferredLightShadows(RenderLoop& loop, const DeferredLightEntry& entry, ShaderPassContext& context,
                                         int qualityShadows, bool keepShadowMaps)
{
    GfxDevice* device = GetGfxDevice();
    const ActiveLight& light = *entry.light;
    if (!device || !light.state || qualityShadows == 0 || (!entry.cachedShadow && !entry.shadowCulling)) {
        ClearShadowKeywords(context);
        return nullptr;
    }
    Camera& camera = loop.GetCamera();
    const LightState& state = *light.state;
    // The quality level's hard-only setting turns soft shadows hard.
    int shadowType = state.m_Shadows.m_Type;
    if (qualityShadows == 1 && shadowType != kShadowsNone)
        shadowType = kShadowsHard;
    const bool soft = SoftShadowsEnabled();
    const bool directional = light.type == kLightDirectional;
    const bool stereo = camera.GetStereoEnabled();
    SetShadowKeywords(context, light.type, shadowType, directional, soft);
    device->SetViewMatrix(loop.GetWorldToCamera().GetPtr());
    SetLightStencil(*device, StencilStateDesc(), 0);

    const bool cached = entry.cachedShadow != nullptr;
    ShadowMapCacheEntry data;
    if (cached) {
        data = *entry.cachedShadow;
    } else {
        ExecuteLightCommandBuffers(light, kLightEventBeforeShadowMap, context);
        const bool rendered = RenderShadowMap(*entry.shadowCulling, context, data);
        ExecuteLightCommandBuffers(light, kLightEventAfterShadowMap, context);
        if (!rendered)
            data = ShadowMapCacheEntry();
    }
    if (!data.shadowMap) {
        ClearShadowKeywords(context);
        return nullptr;
    }

    // With the shadow distance fade: a collector bakes it into the screen-space texture.
    SetLightBuiltinVector(*device, "_LightShadowData", GetLightShadowData(camera, state.m_Shadows.m_Strength));
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    bool screenSpace = directional && cached;
    if (directional && (stereo || !cached)) {
        // Collected with the camera's matrices over its depth; the map itself is read no more. The keywords say
        // screen space already, which tells the collector the G-buffer's normals are there for its bias.
        SetShadowReceiverValues(light, *data.shadowMap, data.worldToShadow[0], data, context);
        device->SetProjectionMatrix(camera.GetProjectionMatrix());
        device->SetViewMatrix(loop.GetWorldToCamera().GetPtr());
        const Rectf& viewport = loop.GetPixelViewport();
        device->SetViewport(RectInt{static_cast<int32_t>(viewport.x), static_cast<int32_t>(viewport.y),
                                    static_cast<int32_t>(viewport.width), static_cast<int32_t>(viewport.height)});
        if (RenderTexture* screen = ResolveScreenSpaceShadows(light, data, camera, context)) {
            if (pool && !cached)
                pool->Release(data.shadowMap);
            data.shadowMap = screen;
            screenSpace = true;
        }
    }
    SetShadowKeywords(context, light.type, shadowType, screenSpace, soft);
    SetShadowReceiverValues(light, *data.shadowMap, data.worldToShadow[0], data, context);
    if (cached && !(screenSpace && data.shadowMap != entry.cachedShadow->shadowMap))
        return nullptr;
    // Kept for the forward run's receivers (directional ones only as screen-space shadows), else given back once
    // the light is drawn.
    const bool keep = stereo || (keepShadowMaps && !(directional && !GetUseScreenSpaceShadows()));
    if (keep && !cached) {
        StoreShadowMap(LoopShadowMapCache(loop), light, data);
        return nullptr;
    }
    return data.shadowMap;
}

void RenderDeferredLights(RenderLoop& loop, const DeferredLightList& lights, const DeferredLightPass& pass)
{
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* global = GetShaderPassContext();
    if (!device || !global || !pass.material || !pass.stencilTable)
        return;
    Camera& camera = loop.GetCamera();
    const QualitySetting* level = GetCurrentQualityLevel();
    const int qualityShadows = level ? level->shadows : 0;
    LoadLightVolumeMeshes();
    if (pass.normals) {
        pass.normals->SetGlobalShaderProperty(FastPropertyName("_CameraNormalsTexture"), *global);
        pass.normals->SetGlobalShaderProperty(FastPropertyName("_LastCameraNormalsTexture"), *global);
    }
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    SetOddNegativeScaleSign(*device, false);
    StencilStateDesc inactive;
    {
        DeviceMatrixScope matrices(*device);
        const SavedLightingCameraState saved = SaveLightingCameraState(*device);
        Matrix4x4f identity;
        identity.SetIdentity();
        device->SetWorldMatrix(identity.GetPtr());
        camera.FireEvent(kCameraEventBeforeLighting);
        for (const DeferredLightEntry& entry : lights.lights)
            RenderDeferredLight(loop, entry, pass, qualityShadows, saved, *global, *device);
        if (lights.mainLight.light)
            RenderDeferredLight(loop, lights.mainLight, pass, qualityShadows, saved, *global, *device);
        ClearShadowKeywords(*global);
        SetLightStencil(*device, inactive, 0);
        camera.FireEvent(kCameraEventAfterLighting);
    }
    device->SetWireframe(wireframe);
}
