#include "Runtime/Camera/ShadowRendering.h"

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightCullingDriver.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Culling/ShadowCasterCulling.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/MathConstants.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Lights/LightState.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"

#include <algorithm>
#include <cmath>

namespace {
bool g_UseScreenSpaceShadows = false;

constexpr uint32_t kShadowClearDepth = 2;
constexpr uint32_t kShadowClearColorAndDepth = 3;
// Map sizes by the quality level's shadow resolution (0 low .. 3 very high), for directional lights; the
// others take half.
constexpr int kShadowMapSizes[4] = {512, 1024, 2048, 4096};

// The level's shadows when they can be drawn with a distance above 0; null otherwise.
const QualitySetting* ShadowQualityLevel()
{
    const QualitySetting* level = GetCurrentQualityLevel();
    return level && GetCurrentShadowDistance() > 0.0f ? level : nullptr;
}

bool DeviceSupportsShadows(const GpuCaps& caps)
{
    return caps.hasRenderToTexture &&
           (caps.supportsRenderTextureFormat[kRTFormatShadowMap] || caps.supportsRenderTextureFormat[kRTFormatDepth]);
}

// Soft filtering takes several taps per pixel: shader model 3 and up.
bool DeviceSupportsSoftShadows(const GpuCaps& caps)
{
    return DeviceSupportsShadows(caps) && caps.shaderCaps >= 30;
}

int BuiltinVectorIndex(const char* name)
{
    int index = -1;
    FindBuiltinVectorParam(name, index);
    return index;
}

int BuiltinMatrixIndex(const char* name)
{
    int index = -1;
    FindBuiltinMatrixParam(name, index);
    return index;
}

void SetBuiltinVector(const char* name, const Vector4f& value)
{
    GfxDevice* device = GetGfxDevice();
    const int index = BuiltinVectorIndex(name);
    if (device && index >= 0)
        device->GetBuiltinParamValues().SetVectorParam(index, value);
}

// (bias, normal bias, 0, 0): what casters and receivers of the light's map offset by.
Vector4f LightShadowBias(const ActiveLight& light)
{
    const LightState* state = light.state;
    return Vector4f(state ? state->m_Shadows.m_Bias : 0.0f, state ? state->m_Shadows.m_NormalBias : 0.0f, 0.0f, 0.0f);
}

Vector3f LightForward(const ActiveLight& light)
{
    const Vector3f forward = light.state ? light.state->GetForward() : Vector3f(0.0f, 0.0f, 1.0f);
    return NormalizeSafe(forward, Vector3f(0.0f, 0.0f, 1.0f));
}

// Two unit axes perpendicular to the direction.
void PerpendicularAxes(const Vector3f& direction, Vector3f& x, Vector3f& y)
{
    const Vector3f helper = std::fabs(direction.y) < 0.99f ? Vector3f(0.0f, 1.0f, 0.0f) : Vector3f(1.0f, 0.0f, 0.0f);
    x = Normalize(Cross(helper, direction));
    y = Cross(direction, x);
}

// A view matrix at the position looking along the direction (views look down -z).
Matrix4x4f LookAlong(const Vector3f& position, const Vector3f& direction)
{
    Vector3f x, y;
    PerpendicularAxes(direction, x, y);
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetPositionAndOrthoNormalBasis(position, x, y, -direction);
    Matrix4x4f view;
    InvertAffineMatrix(cameraToWorld, view);
    return view;
}

// The box's interval along a unit axis.
void ProjectBounds(const AABB& box, const Vector3f& axis, float& low, float& high)
{
    const float center = Dot(box.m_Center, axis);
    const float reach =
        std::fabs(axis.x) * box.m_Extent.x + std::fabs(axis.y) * box.m_Extent.y + std::fabs(axis.z) * box.m_Extent.z;
    low = center - reach;
    high = center + reach;
}

// The cascade count the quality level asks for: 1, 2 or 4.
int CascadeCount(const QualitySetting& level)
{
    return level.shadowCascades >= 4 ? 4 : (level.shadowCascades >= 2 ? 2 : 1);
}

// Split distances and bounding spheres of the view slices the cascades cover.
void ComputeCascades(LightShadowRecord& record, const QualitySetting& level, const CameraCullingParameters& camera)
{
    const int count = CascadeCount(level);
    const float distance = level.shadowDistance;
    const float nearDistance = std::max(camera.cameraNear, 0.0f);
    float fractions[5] = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    if (count == 2) {
        fractions[1] = level.shadowCascade2Split;
    } else if (count == 4) {
        fractions[1] = level.shadowCascade4Split.x;
        fractions[2] = level.shadowCascade4Split.y;
        fractions[3] = level.shadowCascade4Split.z;
    }
    record.cascadeCount = count;
    record.cascadeSplitDistances[0] = nearDistance;
    for (int i = 1; i <= 4; ++i)
        record.cascadeSplitDistances[i] = i < count ? std::max(nearDistance, fractions[i] * distance) : distance;

    // Half sizes of the view at depth 1 (perspective) or at every depth (orthographic).
    float halfHeight = 1.0f;
    float aspect = 1.0f;
    bool orthographic = false;
    if (const Camera* cam = camera.camera) {
        aspect = cam->GetAspect() > 0.0f ? cam->GetAspect() : 1.0f;
        orthographic = cam->GetOrthographic();
        halfHeight =
            orthographic ? cam->GetOrthographicSize() : std::tan(cam->GetFieldOfView() * 0.5f * (kPi / 180.0f));
    }
    const Vector3f forward = NormalizeSafe(camera.forward, Vector3f(0.0f, 0.0f, 1.0f));
    for (int i = 0; i < 4; ++i) {
        if (i >= count) {
            record.cascadeSplitSpheres[i] = Vector4f();
            continue;
        }
        const float a = record.cascadeSplitDistances[i];
        const float b = record.cascadeSplitDistances[i + 1];
        const float middle = 0.5f * (a + b);
        auto cornerDistanceSq = [&](float depth) {
            const float h = orthographic ? halfHeight : halfHeight * depth;
            const float w = h * aspect;
            const float dz = depth - middle;
            return w * w + h * h + dz * dz;
        };
        const float radiusSq = std::max(cornerDistanceSq(a), cornerDistanceSq(b));
        const Vector3f center = camera.position + forward * middle;
        record.cascadeSplitSpheres[i] = Vector4f(center.x, center.y, center.z, radiusSq);
    }
}

int ShadowMapSize(const ActiveLight& light, const QualitySetting& level)
{
    const int requested = light.state ? light.state->m_Shadows.m_Resolution : -1;
    const int step = requested >= 0 && requested <= 3 ? requested : std::clamp(level.shadowResolution, 0, 3);
    int size = kShadowMapSizes[step];
    if (light.type != kLightDirectional)
        size /= 2;
    const int limit = GetGpuCaps().maxRenderTextureSize;
    while (size > 16 && limit > 0 && size > limit)
        size /= 2;
    return size;
}

void GatherCasterCandidates(LightShadowRecord& record, const ActiveLight& light, const CullResults& results)
{
    const CameraCullingInput& scene = results.input;
    std::vector<int32_t> survivors[kNodeListCount];
    if (light.type == kLightDirectional &&
        CullDirectionalShadowCastersByOcclusion(scene, results.output, light, LightForward(light), survivors)) {
        for (int list = 0; list < kNodeListCount; ++list)
            for (const int32_t index : survivors[list])
                record.casterCandidates.push_back(
                    ShadowCaster{scene.nodeLists[list].nodes[index].source, scene.nodeLists[list].bounds[index]});
        return;
    }
    std::vector<int32_t> indices;
    for (int list = 0; list < kNodeListCount; ++list) {
        const CullingNodeList& nodes = scene.nodeLists[list];
        if (!nodes.nodes || !nodes.bounds || nodes.count <= 0)
            continue;
        indices.resize(static_cast<size_t>(nodes.count));
        for (int32_t i = 0; i < nodes.count; ++i)
            indices[static_cast<size_t>(i)] = i;
        IndexList survivors(indices.data(), nodes.count, nodes.count);
        if (light.type == kLightDirectional)
            CullDirectionalShadowCasters(scene, nodes, light, false, survivors);
        else if (light.type == kLightPoint)
            CullPointShadowCasters(scene, nodes, light, false, survivors);
        else
            CullSpotShadowCasters(scene, nodes, light, false, survivors);
        for (int32_t i = 0; i < survivors.count; ++i) {
            const int32_t index = survivors.indices[i];
            record.casterCandidates.push_back(ShadowCaster{nodes.nodes[index].source, nodes.bounds[index]});
        }
    }
}

// Directional: the caster overlaps the receivers seen along the light and does not lie wholly past them.
bool CastsOntoDirectional(const AABB& caster, const AABB& receivers, const Vector3f& direction)
{
    Vector3f x, y;
    PerpendicularAxes(direction, x, y);
    const Vector3f axes[2] = {x, y};
    for (const Vector3f& axis : axes) {
        float casterLow, casterHigh, receiverLow, receiverHigh;
        ProjectBounds(caster, axis, casterLow, casterHigh);
        ProjectBounds(receivers, axis, receiverLow, receiverHigh);
        if (casterHigh < receiverLow || casterLow > receiverHigh)
            return false;
    }
    float casterLow, casterHigh, receiverLow, receiverHigh;
    ProjectBounds(caster, direction, casterLow, casterHigh);
    ProjectBounds(receivers, direction, receiverLow, receiverHigh);
    return casterLow <= receiverHigh;
}

// Local lights: every ray from the light to a receiver stays in the box around both.
bool CastsOntoLocal(const AABB& caster, const MinMaxBounds& receivers, const Vector3f& lightPosition)
{
    MinMaxBounds hull = receivers;
    hull.Encapsulate(lightPosition);
    const Vector3f low = caster.GetMin();
    const Vector3f high = caster.GetMax();
    return low.x <= hull.m_Max.x && high.x >= hull.m_Min.x && low.y <= hull.m_Max.y && high.y >= hull.m_Min.y &&
           low.z <= hull.m_Max.z && high.z >= hull.m_Min.z;
}

// Maps clip space of one viewport of the map to its texture coordinates and depth 0..1.
Matrix4x4f ClipToShadowTexture(float x, float y, float width, float height)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = 0.5f * width;
    m.Get(1, 1) = 0.5f * height;
    m.Get(2, 2) = 0.5f;
    m.Get(0, 3) = x + 0.5f * width;
    m.Get(1, 3) = y + 0.5f * height;
    m.Get(2, 3) = 0.5f;
    return m;
}

Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(&a, &b, &out);
    return out;
}

// The active sub-shader's shadow-caster pass (the shader's own fallback pass when it has none), or null.
ShaderPass* FindShadowCasterPass(const ResolvedMaterialShader& shader, int& passIndex)
{
    const int active = shader.parsed->GetActiveSubShaderIndex();
    if (shader.shader)
        return shader.shader->GetShadowCasterPass(active, passIndex);
    const SubShader& subShader = shader.parsed->GetActiveSubShader();
    passIndex = subShader.shadowCasterPass;
    return passIndex >= 0 && passIndex < subShader.GetPassCount() ? subShader.GetPass(passIndex) : nullptr;
}

// The casters' draws, worked out once per map and drawn into each of its cascades or cube faces: each caster's
// visible-object record (alive until the batch flushes) and each material slot's shadow-caster pass. One list is
// reused from map to map: built afresh for every cascade, a thousand casters' records went to the system and back
// four times a frame.
class ShadowCasterDraws
{
public:
    // A slot without a material, a shader or a shadow-caster pass draws nothing.
    void Prepare(const std::vector<ShadowCaster>& casters)
    {
        m_Visibles.clear();
        m_Slots.clear();
        m_Visibles.reserve(casters.size());
        for (const ShadowCaster& caster : casters) {
            RenderNodeSource* source = caster.source;
            if (!source)
                continue;
            VisibleObject& visible = m_Visibles.emplace_back();
            visible.worldMatrix = source->m_WorldMatrix;
            visible.worldAABB = caster.worldBounds;
            visible.localAABB = source->m_LocalAABB;
            visible.transformType = source->m_TransformType;
            visible.source = source;
            for (int slot = 0; slot < source->GetMaterialCount(); ++slot) {
                bool hadMaterial = false;
                Material* material = ResolveSlotMaterial(source->GetMaterialInstanceID(slot), hadMaterial);
                if (!material)
                    continue;
                const ResolvedMaterialShader shader = material->GetShader();
                if (!shader.parsed)
                    continue;
                int passIndex = 0;
                ShaderPass* pass = FindShadowCasterPass(shader, passIndex);
                if (pass)
                    m_Slots.push_back(Slot{m_Visibles.size() - 1, source->GetSubsetIndex(slot), passIndex, material,
                                           pass, shader.shader});
            }
        }
    }

    // Equal consecutive material and pass pairs share one pass set-up and batch.
    void Draw(ShaderPassContext& context) const
    {
        BatchRenderer batcher(context);
        const Material* currentMaterial = nullptr;
        const ShaderPass* currentPass = nullptr;
        const ShaderChannelMap* channels = nullptr;
        for (const Slot& slot : m_Slots) {
            if (slot.material != currentMaterial || slot.pass != currentPass) {
                batcher.Flush();
                channels = slot.material->ApplyPass(*slot.pass, context, slot.shader, slot.passIndex, true);
                currentMaterial = slot.material;
                currentPass = slot.pass;
            }
            const VisibleObject& visible = m_Visibles[slot.visible];
            if (channels)
                batcher.AddSource(*visible.source, visible, slot.subset, channels);
        }
        batcher.Flush();
    }

private:
    struct Slot
    {
        size_t visible;
        int subset;
        int passIndex;
        Material* material;
        ShaderPass* pass;
        Shader* shader;
    };
    std::vector<VisibleObject> m_Visibles;
    std::vector<Slot> m_Slots;
};

void SetViewAndProjection(GfxDevice& device, const Matrix4x4f& view, const Matrix4x4f& projection)
{
    device.SetViewMatrix(view.GetPtr());
    device.SetProjectionMatrix(projection);
}

// One directional cascade: an orthographic view over the slice's sphere, pulled back to take in the casters.
Matrix4x4f RenderDirectionalCascade(GfxDevice& device, const ShadowCasterCullingResult& culling,
                                    const ShadowCasterDraws& draws, int cascade, const RectInt& viewport,
                                    ShaderPassContext& context)
{
    const Vector4f sphere = culling.record->cascadeSplitSpheres[cascade];
    const Vector3f center(sphere.x, sphere.y, sphere.z);
    const float radius = std::sqrt(std::max(sphere.w, 0.0f));
    const Vector3f direction = LightForward(*culling.light);
    // How far against the light the casters reach from the sphere's centre.
    float reach = radius;
    for (const ShadowCaster& caster : culling.casters) {
        float low, high;
        ProjectBounds(caster.worldBounds, direction, low, high);
        reach = std::max(reach, Dot(center, direction) - low);
    }
    const Vector3f eye = center - direction * reach;
    const Matrix4x4f view = LookAlong(eye, direction);
    Matrix4x4f projection;
    projection.SetOrtho(-radius, radius, -radius, radius, 0.0f, reach + radius);

    device.SetViewport(viewport);
    SetViewAndProjection(device, view, projection);
    draws.Draw(context);
    return Multiply(projection, view);
}

Matrix4x4f RenderSpotShadow(GfxDevice& device, const ShadowCasterCullingResult& culling, const ShadowCasterDraws& draws,
                            ShaderPassContext& context)
{
    const ActiveLight& light = *culling.light;
    const LightState* state = light.state;
    const float range = std::max(light.range, 0.01f);
    const float nearPlane = std::clamp(state ? state->m_Shadows.m_NearPlane : 0.2f, range * 0.001f, range * 0.5f);
    const Matrix4x4f view = LookAlong(light.worldPosition, LightForward(light));
    Matrix4x4f projection;
    projection.SetPerspective(std::clamp(light.spotAngle, 1.0f, 179.0f), 1.0f, nearPlane, range);
    SetViewAndProjection(device, view, projection);
    draws.Draw(context);
    return Multiply(projection, view);
}

// Each face with the cube's own face view, so that receivers find a direction's distance where sampling by that
// direction looks; its mirrored winding is turned back for the draws. False when a face could not be made the
// target.
bool RenderPointShadow(RenderTexture& map, const ShadowCasterCullingResult& culling, const ShadowCasterDraws& draws,
                       ShaderPassContext& context)
{
    const ActiveLight& light = *culling.light;
    const float range = std::max(light.range, 0.01f);
    SetBuiltinVector("_LightPositionRange",
                     Vector4f(light.worldPosition.x, light.worldPosition.y, light.worldPosition.z, 1.0f / range));
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, range * 0.01f, range);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return false;
    const bool flipped = device->GetUserBackfaceMode();
    device->SetBackfaceFlip(!flipped);
    bool drawn = true;
    for (int face = 0; face < kCubeFaceCount; ++face) {
        if (!RenderTexture::SetActive(&map, 0, face)) {
            drawn = false;
            break;
        }
        device->Clear(kShadowClearColorAndDepth, white, 1.0f, 0);
        SetViewAndProjection(*device, CubeFaceView(face, light.worldPosition), projection);
        draws.Draw(context);
    }
    device->SetBackfaceFlip(flipped);
    return drawn;
}
} // namespace

bool ShadowsEnabled()
{
    return ShadowQualityLevel() && DeviceSupportsShadows(GetGpuCaps());
}

bool SoftShadowsEnabled()
{
    const QualitySetting* level = ShadowQualityLevel();
    return level && level->shadows == 2 && DeviceSupportsSoftShadows(GetGpuCaps());
}

bool GetUseScreenSpaceShadows()
{
    return g_UseScreenSpaceShadows;
}

void SetUseScreenSpaceShadows(bool use)
{
    g_UseScreenSpaceShadows = use;
}

bool Camera::CanReceiveShadows() const
{
    const Matrix4x4f& projection = GetProjectionMatrix();
    return ShadowsEnabled() && projection.Get(2, 0) == 0.0f && projection.Get(2, 1) == 0.0f;
}

void ClearShadowKeywords(ShaderPassContext& context)
{
    for (int keyword = kFirstShadowKeyword; keyword <= kLastShadowKeyword; ++keyword)
        context.globalKeywords.reset(static_cast<size_t>(keyword));
    context.globalKeywords.set(kKeywordShadowsOff);
}

void SetShadowKeywords(ShaderPassContext& context, int lightType, int shadowType, bool screenSpace, bool soft)
{
    KeywordMask& keywords = context.globalKeywords;
    keywords.reset(kKeywordShadowsOff);
    keywords.reset(kKeywordShadowsNative);
    keywords.set(kKeywordShadowsSoft, shadowType == kShadowsSoft && soft);
    const QualitySetting* level = GetCurrentQualityLevel();
    keywords.set(kKeywordShadowsSplitSpheres,
                 lightType == kLightDirectional && shadowType != kShadowsNone && level && level->shadowProjection == 1);
    keywords.reset(kKeywordShadowsDepth);
    keywords.reset(kKeywordShadowsScreen);
    keywords.reset(kKeywordShadowsCube);
    const bool native = GetGpuCaps().hasNativeShadowMap;
    if (screenSpace) {
        keywords.set(kKeywordShadowsScreen);
        if (native && !GetUseScreenSpaceShadows())
            keywords.set(kKeywordShadowsNative);
    } else if (lightType == kLightPoint) {
        keywords.set(kKeywordShadowsCube);
    } else {
        keywords.set(kKeywordShadowsDepth);
        if (native)
            keywords.set(kKeywordShadowsNative);
    }
}

void SetupLightShadowRecords(CullResults& results)
{
    results.shadowRecords.clear();
    ActiveLights& active = results.activeLights;
    const QualitySetting* level = ShadowQualityLevel();
    const CameraCullingParameters& camera = results.cameraParameters;
    ShadowCullData& cullData = results.shadowCullData;
    cullData.shadowDistance = level ? level->shadowDistance : 0.0f;
    cullData.cameraPosition = camera.position;
    cullData.cameraForward = camera.forward;
    cullData.cameraNear = camera.cameraNear;
    cullData.cameraFar = camera.cameraFar;
    if (camera.camera) {
        cullData.worldToCamera = camera.camera->GetWorldToCameraMatrix();
        cullData.cameraProjection = camera.camera->GetProjectionMatrix();
    } else {
        cullData.worldToCamera.SetIdentity();
        cullData.cameraProjection.SetIdentity();
    }

    for (ActiveLight& light : active.lights) {
        light.shadowData = nullptr;
        const int shadowType = light.state ? light.state->m_Shadows.m_Type : kShadowsNone;
        if (!level || !light.onScreen || !light.insideShadowRange || shadowType == kShadowsNone)
            continue;
        auto record = std::make_unique<LightShadowRecord>();
        record->lightInstanceID = light.state->ownerID;
        record->lightType = light.type;
        record->shadowType = shadowType;
        record->shadowStrength = light.state->m_Shadows.m_Strength;
        record->resolution = ShadowMapSize(light, *level);
        if (light.type == kLightDirectional) {
            ComputeCascades(*record, *level, camera);
        } else {
            record->cascadeCount = 1;
            record->cascadeSplitDistances[1] = level->shadowDistance;
        }
        light.shadowData = record.get();
        results.shadowRecords.push_back(std::move(record));
    }
    // The caster candidates are the last step, and only for a level that draws shadows.
    if (!ShadowsEnabled())
        return;
    for (ActiveLight& light : active.lights) {
        if (light.shadowData)
            GatherCasterCandidates(*light.shadowData, light, results);
    }
}

ShadowCasterCullingResultRef CullShadowCasters(const ActiveLight& light, const MinMaxBounds& receiverBounds,
                                               CullResults& results)
{
    if (!receiverBounds.IsValid() || !light.shadowData)
        return nullptr;
    const LightShadowRecord& record = *light.shadowData;
    const AABB receivers = receiverBounds.ToAABB();
    const Vector3f direction = LightForward(light);
    auto result = std::make_shared<ShadowCasterCullingResult>();
    for (const ShadowCaster& caster : record.casterCandidates) {
        const bool casts = light.type == kLightDirectional
                               ? CastsOntoDirectional(caster.worldBounds, receivers, direction)
                               : CastsOntoLocal(caster.worldBounds, receiverBounds, light.worldPosition);
        if (casts)
            result->casters.push_back(caster);
    }
    // No caster throws anything onto the receivers: there is no map to draw.
    if (result->casters.empty())
        return nullptr;
    result->light = &light;
    result->record = &record;
    result->receiverBounds = receiverBounds;
    result->cullData = results.shadowCullData;
    return result;
}

bool RenderShadowMap(const ShadowCasterCullingResult& culling, ShaderPassContext& context, ShadowMapCacheEntry& out)
{
    GfxDevice* device = GetGfxDevice();
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    if (!device || !pool || !culling.light || !culling.record)
        return false;
    const ActiveLight& light = *culling.light;
    const LightShadowRecord& record = *culling.record;
    const int size = std::max(record.resolution, 16);
    const GpuCaps& caps = GetGpuCaps();
    const bool point = light.type == kLightPoint;
    const int colorFormat =
        point ? kRTFormatARGB32
              : (caps.supportsRenderTextureFormat[kRTFormatShadowMap] ? kRTFormatShadowMap : kRTFormatDepth);
    RenderTexture* map = pool->Get(size, size, kDepthFormat16, colorFormat, point ? kTempTextureCube : 0, 1, 1);
    if (!map) {
        ORBEL_ERROR("Failed to get a shadow map render texture");
        return false;
    }
    map->SetName("Shadowmap");

    ShadowMapCacheEntry entry;
    entry.shadowMap = map;
    entry.cascadeCount = record.cascadeCount;
    std::copy(std::begin(record.cascadeSplitDistances), std::end(record.cascadeSplitDistances),
              entry.cascadeSplitDistances);
    std::copy(std::begin(record.cascadeSplitSpheres), std::end(record.cascadeSplitSpheres), entry.cascadeSplitSpheres);

    SetBuiltinVector("orbel_LightShadowBias", LightShadowBias(light));
    BillboardCameraScope billboards(context);
    billboards.Set(light.worldPosition, Vector3f(0.0f, 1.0f, 0.0f), LightForward(light));
    static ShadowCasterDraws s_Draws;
    s_Draws.Prepare(culling.casters);
    if (point) {
        if (!RenderPointShadow(*map, culling, s_Draws, context)) {
            pool->Release(map);
            return false;
        }
        entry.worldToShadow[0] = light.worldToLight;
    } else {
        if (!RenderTexture::SetActive(map)) {
            pool->Release(map);
            return false;
        }
        const float clearColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        device->Clear(kShadowClearDepth, clearColor, 1.0f, 0);
        if (light.type == kLightDirectional) {
            // Cascades share the map: one for the whole, 2 side by side, 4 in a 2 x 2 grid.
            const int count = std::clamp(record.cascadeCount, 1, 4);
            const int columns = count == 1 ? 1 : 2;
            const int rows = count == 4 ? 2 : 1;
            const int width = size / columns;
            const int height = size / rows;
            for (int cascade = 0; cascade < count; ++cascade) {
                const int column = cascade % columns;
                const int row = cascade / columns;
                const RectInt viewport{column * width, row * height, width, height};
                const Matrix4x4f worldToClip =
                    RenderDirectionalCascade(*device, culling, s_Draws, cascade, viewport, context);
                entry.worldToShadow[cascade] =
                    Multiply(ClipToShadowTexture(float(column) / float(columns), float(row) / float(rows),
                                                 1.0f / float(columns), 1.0f / float(rows)),
                             worldToClip);
            }
        } else {
            device->SetViewport(RectInt{0, 0, size, size});
            entry.worldToShadow[0] = Multiply(ClipToShadowTexture(0.0f, 0.0f, 1.0f, 1.0f),
                                              RenderSpotShadow(*device, culling, s_Draws, context));
        }
    }
    out = entry;
    return true;
}

const ShadowMapCacheEntry* FindShadowMap(ShadowMapCache* cache, const ActiveLight& light)
{
    return cache && light.state ? ShadowMapCache::Find(cache, light.state->ownerID) : nullptr;
}

void StoreShadowMap(ShadowMapCache* cache, const ActiveLight& light, const ShadowMapCacheEntry& entry)
{
    if (cache && light.state)
        ShadowMapCache::Store(cache, entry, light.state->ownerID);
}

void ExecuteLightCommandBuffers(const ActiveLight& light, int event, ShaderPassContext& context)
{
    if (light.state && light.state->commandBuffers.Count() != 0)
        light.state->commandBuffers.Execute(event, context);
}

bool FindOrRenderShadowMap(ShadowMapCache* cache, const ActiveLight& light, const ShadowCasterCullingResult* culling,
                           ShaderPassContext& context, ShadowMapCacheEntry& out, bool& fromCache)
{
    fromCache = false;
    if (const ShadowMapCacheEntry* cached = FindShadowMap(cache, light)) {
        out = *cached;
        fromCache = true;
        return true;
    }
    if (!culling)
        return false;
    ExecuteLightCommandBuffers(light, kLightEventBeforeShadowMap, context);
    const bool rendered = RenderShadowMap(*culling, context, out);
    ExecuteLightCommandBuffers(light, kLightEventAfterShadowMap, context);
    if (!rendered)
        return false;
    StoreShadowMap(cache, light, out);
    return true;
}

RenderTexture* ResolveScreenSpaceShadows(const ActiveLight& light, const ShadowMapCacheEntry& shadowMap,
                                         const Camera& camera, ShaderPassContext& context)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    GfxDevice* device = GetGfxDevice();
    if (!pool || !device || !shadowMap.shadowMap || light.type != kLightDirectional)
        return nullptr;
    // Held by ID: the material goes away with the other objects when the player unloads everything.
    static int s_CollectorID = 0;
    Material* collector = PPtr<Material>(s_CollectorID).Resolve();
    if (!collector) {
        Shader* shader = FindShaderByName("Hidden/ScreenSpaceShadows");
        if (!shader) {
            ORBEL_ERROR("The screen-space shadow shader \"Hidden/ScreenSpaceShadows\" is missing");
            return nullptr;
        }
        collector = Material::CreateMaterial(shader->GetInstanceID(), 61);
        if (!collector)
            return nullptr;
        s_CollectorID = collector->GetInstanceID();
    }
    const ResolvedMaterialShader resolved = collector->GetShader();
    if (!resolved.parsed || resolved.parsed->GetActiveSubShader().GetPassCount() == 0)
        return nullptr;

    const Rectf rect = camera.GetPixelRect();
    const int width = std::max(1, static_cast<int>(rect.width));
    const int height = std::max(1, static_cast<int>(rect.height));
    RenderTexture* target = pool->Get(width, height, 0, kRTFormatARGB32, 0, 1, 1);
    if (!target)
        return nullptr;
    if (!RenderTexture::SetActive(target)) {
        pool->Release(target);
        return nullptr;
    }
    ExecuteLightCommandBuffers(light, kLightEventBeforeScreenspaceMask, context);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    device->Clear(1, white, 1.0f, 0);
    shadowMap.shadowMap->SetGlobalShaderProperty(FastPropertyName("_ShadowMapTexture"), context);
    SetCascadeShadowConstants(shadowMap);
    // The collector biases towards the sun as the receivers do.
    const Vector3f forward = LightForward(light);
    context.globalProperties.SetVector(FastPropertyName("_LightDir"), Vector4f(forward.x, forward.y, forward.z, 0.0f));
    ShaderPass* pass = resolved.parsed->GetActiveSubShader().GetPass(0);
    const ShaderChannelMap* channels = collector->ApplyPass(*pass, context, resolved.shader, 0, false);
    if (channels)
        DrawFullScreenQuad(*device, channels, false, 1.0f, 1.0f);
    ExecuteLightCommandBuffers(light, kLightEventAfterScreenspaceMask, context);
    return target;
}

void SetShadowReceiverValues(const ActiveLight& light, RenderTexture& map, const Matrix4x4f& worldToShadow,
                             const ShadowMapCacheEntry& cascades, ShaderPassContext& context)
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    struct Names
    {
        int world2Shadow = BuiltinMatrixIndex("_World2Shadow");
        int cascades[3] = {BuiltinMatrixIndex("_World2Shadow1"), BuiltinMatrixIndex("_World2Shadow2"),
                           BuiltinMatrixIndex("_World2Shadow3")};
        int lightPositionRange = BuiltinVectorIndex("_LightPositionRange");
        int bias = BuiltinVectorIndex("orbel_LightShadowBias");
        int offsets[4] = {BuiltinVectorIndex("_ShadowOffsets0"), BuiltinVectorIndex("_ShadowOffsets1"),
                          BuiltinVectorIndex("_ShadowOffsets2"), BuiltinVectorIndex("_ShadowOffsets3")};
    };
    static const Names names;
    static const FastPropertyName shadowMapName("_ShadowMapTexture");
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    auto setVector = [&](int index, const Vector4f& value) {
        if (index >= 0)
            values.SetVectorParam(index, value);
    };
    if (names.world2Shadow >= 0)
        values.SetMatrixParam(names.world2Shadow, worldToShadow);
    if (light.type == kLightDirectional) {
        // Cascades share the map: receivers pick theirs by the split values and sample with its matrix.
        for (int cascade = 1; cascade < 4; ++cascade)
            if (names.cascades[cascade - 1] >= 0)
                values.SetMatrixParam(names.cascades[cascade - 1], cascades.worldToShadow[cascade]);
        SetCascadeShadowConstants(cascades);
    }
    map.SetGlobalShaderProperty(shadowMapName, context);
    // This light's own: another light's map may have been drawn since, or none at all for a cached one.
    setVector(names.bias, LightShadowBias(light));
    if (light.type == kLightPoint) {
        const Vector3f& p = light.worldPosition;
        setVector(names.lightPositionRange, Vector4f(p.x, p.y, p.z, light.range > 0.0f ? 1.0f / light.range : 0.0f));
    }
    const float h = 0.5f / static_cast<float>(std::max(map.GetWidth(), 1));
    const float v = 0.5f / static_cast<float>(std::max(map.GetHeight(), 1));
    setVector(names.offsets[0], Vector4f(-h, -v, 0.0f, 0.0f));
    setVector(names.offsets[1], Vector4f(h, -v, 0.0f, 0.0f));
    setVector(names.offsets[2], Vector4f(-h, v, 0.0f, 0.0f));
    setVector(names.offsets[3], Vector4f(h, v, 0.0f, 0.0f));
}

void SetCascadeShadowConstants(const ShadowMapCacheEntry& splitData)
{
    const float* d = splitData.cascadeSplitDistances;
    SetBuiltinVector("_LightSplitsNear", Vector4f(d[0], d[1], d[2], d[3]));
    SetBuiltinVector("_LightSplitsFar", Vector4f(d[1], d[2], d[3], d[4]));
    static const char* const kSphereNames[4] = {"orbel_ShadowSplitSpheres0", "orbel_ShadowSplitSpheres1",
                                                "orbel_ShadowSplitSpheres2", "orbel_ShadowSplitSpheres3"};
    const Vector4f* s = splitData.cascadeSplitSpheres;
    for (int i = 0; i < 4; ++i)
        SetBuiltinVector(kSphereNames[i], s[i]);
    SetBuiltinVector("orbel_ShadowSplitSqRadii", Vector4f(s[0].w, s[1].w, s[2].w, s[3].w));
}

Vector4f GetShadowFadeCenterAndType(const Camera& camera, float& fadeStart, float& fadeEnd)
{
    const QualitySetting* level = ShadowQualityLevel();
    const float distance = level ? level->shadowDistance : 0.0f;
    // Shadows fade out over the last fifth of the shadow distance.
    fadeEnd = distance;
    fadeStart = distance * 0.8f;
    const bool sphericalFade = level && level->shadowProjection == 1;
    const Vector3f position = camera.GetPosition();
    return Vector4f(position.x, position.y, position.z, sphericalFade ? 1.0f : 0.0f);
}

Vector4f GetLightShadowData(const Camera& camera, float shadowStrength)
{
    float fadeStart = 0.0f;
    float fadeEnd = 0.0f;
    GetShadowFadeCenterAndType(camera, fadeStart, fadeEnd);
    const float range = fadeEnd - fadeStart;
    const float scale = range > 0.0f ? 1.0f / range : 0.0f;
    return Vector4f(1.0f - shadowStrength, scale, -fadeStart * scale, 0.0f);
}

namespace {
constexpr const char* kBillboardCameraVectors[3] = {"orbel_BillboardNormal", "orbel_BillboardTangent",
                                                    "orbel_BillboardCameraParams"};

int BillboardKeyword()
{
    static const int keyword = ShaderKeywordMap::GetOrCreate("BILLBOARD_FACE_CAMERA_POS");
    return keyword;
}
} // namespace

BillboardCameraScope::BillboardCameraScope(ShaderPassContext& context) : m_Context(context)
{
    m_Keyword = context.globalKeywords.test(static_cast<size_t>(BillboardKeyword()));
    if (GfxDevice* device = GetGfxDevice()) {
        for (int i = 0; i < 3; ++i) {
            const int index = BuiltinVectorIndex(kBillboardCameraVectors[i]);
            if (index >= 0)
                m_Values[i] = device->GetBuiltinParamValues().GetVectorParam(index);
        }
    }
}

void BillboardCameraScope::Set(const Vector3f& position, const Vector3f& up, const Vector3f& forward)
{
    // Billboards facing the light: normal against its direction, tangent across it, the position for the
    // facing-position variant.
    const Vector3f normal = -forward;
    const Vector3f tangent = NormalizeSafe(Cross(up, normal), Vector3f(1.0f, 0.0f, 0.0f));
    SetBuiltinVector(kBillboardCameraVectors[0], Vector4f(normal.x, normal.y, normal.z, 0.0f));
    SetBuiltinVector(kBillboardCameraVectors[1], Vector4f(tangent.x, tangent.y, tangent.z, 0.0f));
    SetBuiltinVector(kBillboardCameraVectors[2], Vector4f(position.x, position.y, position.z, 0.0f));
    m_Context.globalKeywords.reset(static_cast<size_t>(BillboardKeyword()));
    m_Changed = true;
}

void BillboardCameraScope::Restore()
{
    if (!m_Changed)
        return;
    m_Changed = false;
    m_Context.globalKeywords.set(static_cast<size_t>(BillboardKeyword()), m_Keyword);
    for (int i = 0; i < 3; ++i)
        SetBuiltinVector(kBillboardCameraVectors[i], m_Values[i]);
}
