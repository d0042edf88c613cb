#pragma once

#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Culling/ActiveLights.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"

#include <cstdint>
#include <memory>
#include <vector>

class Camera;
class RenderNodeSource;
class RenderTexture;
struct CullResults;
struct ShaderPassContext;

// The shadow keywords are the built-in keywords kKeywordShadowsOff to kKeywordShadowsSingleCascade; clearing
// them all clears this range.
constexpr int kFirstShadowKeyword = kKeywordShadowsOff;
constexpr int kLastShadowKeyword = kKeywordShadowsSingleCascade;

// Light shadow types.
enum LightShadowType
{
    kShadowsNone = 0,
    kShadowsHard = 1,
    kShadowsSoft = 2,
};

// One caster to draw into a light's map.
struct ShadowCaster
{
    RenderNodeSource* source = nullptr;
    AABB worldBounds;
};

// Per-light shadow values made by the camera's light culling, for the lights that are on screen, inside the
// shadow range and cast shadows. The culling results own them; an active light points at its own.
struct LightShadowRecord
{
    // The light's instance ID: the key of the camera's shadow map cache.
    int32_t lightInstanceID = 0;
    int32_t lightType = 0;
    int32_t shadowType = kShadowsNone;
    float shadowStrength = 1.0f;
    // Square map size in texels.
    int32_t resolution = 0;
    // Cascades of a directional light (1 for the others) and their split data, as the receivers get them.
    int32_t cascadeCount = 1;
    float cascadeSplitDistances[5] = {};
    Vector4f cascadeSplitSpheres[4] = {};
    // Shadow casters the light may see: sources that cast shadows and pass the light's caster tests.
    std::vector<ShadowCaster> casterCandidates;
};

// The camera values shadows are culled and faded with.
struct ShadowCullData
{
    float shadowDistance = 0.0f;
    Vector3f cameraPosition;
    Vector3f cameraForward = Vector3f(0.0f, 0.0f, 1.0f);
    float cameraNear = 0.3f;
    float cameraFar = 1000.0f;
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraProjection;
};

// A light's shadow casters for one set of receivers; shared by whoever renders the light's map.
struct ShadowCasterCullingResult
{
    const ActiveLight* light = nullptr;
    const LightShadowRecord* record = nullptr;
    // The receivers' box the casters were chosen for.
    MinMaxBounds receiverBounds;
    std::vector<ShadowCaster> casters;
    ShadowCullData cullData;
};
using ShadowCasterCullingResultRef = std::shared_ptr<ShadowCasterCullingResult>;

// Shadows can be drawn at all: device support and the quality level's shadows with a shadow distance above 0.
bool ShadowsEnabled();
// Soft shadows: device support and the quality level's shadows 2 (all) with a shadow distance above 0.
bool SoftShadowsEnabled();
// Until the graphics settings store it: whether directional shadows are collected into screen space.
bool GetUseScreenSpaceShadows();
void SetUseScreenSpaceShadows(bool use);

// Sets "SHADOWS_OFF" and clears the other shadow keywords.
void ClearShadowKeywords(ShaderPassContext& context);
// Selects the receiver variant of one shadowed light: "SHADOWS_SOFT" and "SHADOWS_SPLIT_SPHERES" as the light
// and quality level allow, then exactly one of "SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE".
void SetShadowKeywords(ShaderPassContext& context, int lightType, int shadowType, bool screenSpace, bool soft);

// The light's casters that can throw shadow onto the receiver box; null for an empty box or a light without a
// shadow record.
ShadowCasterCullingResultRef CullShadowCasters(const ActiveLight& light, const MinMaxBounds& receiverBounds,
                                               CullResults& results);

// Renders the light's map ("Shadowmap", lent by the temporary pool) with each caster's shadow-caster pass and
// fills out with it, the world-to-shadow matrix of each cascade and the split data. False (out unchanged) when
// no map could be made.
bool RenderShadowMap(const ShadowCasterCullingResult& culling, ShaderPassContext& context, ShadowMapCacheEntry& out);

// The camera's cache is keyed by the light's instance ID.
const ShadowMapCacheEntry* FindShadowMap(ShadowMapCache* cache, const ActiveLight& light);
void StoreShadowMap(ShadowMapCache* cache, const ActiveLight& light, const ShadowMapCacheEntry& entry);
// The light's map from the cache, else rendered from the culling result (when there is one) and stored, so that
// one rendering of a camera draws each light's map once (without a cache the caller gives the map back to the
// pool). False when there is neither.
// Light command-buffer events as the shadow path runs them.
enum LightCommandBufferEvent
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap = 1,
    kLightEventBeforeScreenspaceMask = 2,
    kLightEventAfterScreenspaceMask = 3,
};
// Runs the light's buffers of one event against the context.
void ExecuteLightCommandBuffers(const ActiveLight& light, int event, ShaderPassContext& context);

bool FindOrRenderShadowMap(ShadowMapCache* cache, const ActiveLight& light, const ShadowCasterCullingResult* culling,
                           ShaderPassContext& context, ShadowMapCacheEntry& out, bool& fromCache);

// Collects a directional light's map into a screen-sized texture lent by the temporary pool; null when that
// cannot be made.
RenderTexture* ResolveScreenSpaceShadows(const ActiveLight& light, const ShadowMapCacheEntry& shadowMap,
                                         const Camera& camera, ShaderPassContext& context);

// What a receiver samples a light's map with: the map as "_ShadowMapTexture", "_World2Shadow" (and, for a
// directional light, its cascades' matrices and split values), the light's bias as "orbel_LightShadowBias", a point
// light's "_LightPositionRange" and the half-texel "_ShadowOffsets0" to "_ShadowOffsets3".
void SetShadowReceiverValues(const ActiveLight& light, RenderTexture& map, const Matrix4x4f& worldToShadow,
                             const ShadowMapCacheEntry& cascades, ShaderPassContext& context);

// The cascade split values the receivers read, as the current device's built-in values.
void SetCascadeShadowConstants(const ShadowMapCacheEntry& splitData);

// (1 - strength, fade scale, fade bias, 0): receivers fade by saturate(distance * scale + bias).
Vector4f GetLightShadowData(const Camera& camera, float shadowStrength);
// (camera position, fade type: 1 by distance from the camera, 0 by view depth); also the fade's start and end.
Vector4f GetShadowFadeCenterAndType(const Camera& camera, float& fadeStart, float& fadeEnd);

// Light culling's shadow step: a record for every active light that is on screen, inside the shadow range and
// casts shadows, null for the others; then, with shadows enabled, each record's caster candidates.
void SetupLightShadowRecords(CullResults& results);

// Saves the billboard camera keyword and vectors of a pass context and puts them back when a new set was
// applied: shadow maps draw the casters' billboards facing the light inside one.
class BillboardCameraScope
{
public:
    explicit BillboardCameraScope(ShaderPassContext& context);
    ~BillboardCameraScope() { Restore(); }
    BillboardCameraScope(const BillboardCameraScope&) = delete;
    BillboardCameraScope& operator=(const BillboardCameraScope&) = delete;

    void Set(const Vector3f& position, const Vector3f& up, const Vector3f& forward);
    void Restore();

private:
    ShaderPassContext& m_Context;
    bool m_Keyword = false;
    Vector4f m_Values[3];
    bool m_Changed = false;
};
