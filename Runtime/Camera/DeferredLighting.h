#pragma once

#include "Runtime/Camera/ShadowRendering.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <vector>

class GfxDevice;
class Material;
class Mesh;
class RenderLoop;
class RenderTexture;
struct RenderSurface;
struct ShaderChannelMap;
class ShaderPass;
struct ActiveLight;
struct ActiveLights;
class LightState;
struct LightLayerStencilTable;
struct ShaderPassContext;

// The shapes lights are drawn as; shared by the deferred lights, the light pre-pass and the reflections.
enum LightVolumeMesh
{
    kLightVolumeCoarseSphere = 0, // "icosahedron.fbx"
    kLightVolumeFineSphere = 1,   // "icosphere.fbx"
    kLightVolumePyramid = 2,      // "pyramid.fbx"
    kLightVolumeMeshCount = 3,
};

// Loads the built-in light meshes whose kept reference no longer resolves (a missing one stays empty).
void LoadLightVolumeMeshes();
Mesh* GetLightVolumeMesh(int which);
void ForgetLightVolumeMeshes();

// The light's cookie, else the render settings' spot cookie, whatever the light's type, as "_LightTexture0".
void SetDeferredLightCookie(const LightState& state, Material& material);
// What every deferred light pass reads of its light: keywords, _LightMatrix0, cookie, _LightAsQuad, _LightPos,
// _LightDir, _LightColor and the attenuation texture. Returns whether the light is drawn as a quad.
bool SetDeferredLightProperties(const ActiveLight& light, Material& material, ShaderPassContext& context);

// _LightMatrix0 of a spot light: the cone mapped to 0..1 with its axis at (0.5, 0.5); of a point light the
// world-to-light matrix; of a directional light the cookie's tiling.
Matrix4x4f DeferredLightMatrix(const ActiveLight& light);

// A quad over [x0, x1] x [y0, y1] of the viewport at the depth, drawn with the pass that is set; each corner's
// normal is its camera-space point (rays for the lighting shaders). Nothing without the pass's channels.
void DrawViewportQuad(RenderLoop& loop, const ShaderChannelMap* channels, float x0, float x1, float y0, float y1,
                      float depth);
// The light's quad, sphere or pyramid, drawn with the pass that is set (whose channels are given).
void DrawLightShape(RenderLoop& loop, const ShaderChannelMap* channels, const ActiveLight& light, bool asQuad);
// The states of the draw that marks a closed volume in stencil bit 4 (colour writes off, both faces, depth fail
// inverts); sets the default material's pass for the vertex program and returns its channels.
const ShaderChannelMap* SetupLightVolumeMarking(ShaderPassContext& context, int exclusionBits, int referenceBase);

// One light of a lighting pass: the shadow map the camera's rendering already made for it, else the casters to
// make one from (none when it takes no shadows).
struct DeferredLightEntry
{
    const ActiveLight* light = nullptr;
    const ShadowMapCacheEntry* cachedShadow = nullptr;
    ShadowCasterCullingResultRef shadowCulling;
};

// Every light with a state in active-light order but the main one, which is kept apart (its light null when none).
struct DeferredLightList
{
    std::vector<DeferredLightEntry> lights;
    DeferredLightEntry mainLight;
};

// The same lights without shadows.
DeferredLightList BuildDeferredLightList(const ActiveLights& lights);
// The camera's lights with their cached shadow maps; a light without one has its casters culled for the receiver
// box when the quality level draws shadows. The culling results go with the list.
DeferredLightList BuildDeferredLightList(RenderLoop& loop, const ActiveLights& lights, const MinMaxBounds& receivers);

// What a lighting pass draws into and with.
struct DeferredLightPass
{
    Material* material = nullptr;
    const LightLayerStencilTable* stencilTable = nullptr;
    // The camera's shadow fade vector.
    Vector4f shadowFade;
    bool hdr = false;
    // Target 3 and the camera target's depth, bound again after a light's shadow map drew elsewhere.
    RenderTexture* lightTarget = nullptr;
    RenderSurface* depth = nullptr;
    // G-buffer target 2, the normals the lighting shaders read (none for a pass without one).
    RenderTexture* normals = nullptr;
    // An object left for the forward run receives shadows: the maps made here go to the camera's cache.
    bool keepShadowMaps = false;
};

// The light's shadow for the lighting shaders (map, matrices, offsets, keywords with the quality level's shadow
// setting 0 none, 1 hard only, 2 all), or shadows off. Returns a map to give back to the temporary pool once
// the light is drawn (null when the cache keeps it or there is none). The device's target may have changed.
RenderTexture* SetupDeferredLightShadows(RenderLoop& loop, const DeferredLightEntry& entry, ShaderPassContext& context,
                                         int qualityShadows, bool keepShadowMaps);

// The camera's view, projection and viewport, saved once for the lights and set again (with the world clip planes
// that follow) after a light's shadow map drew with its own.
struct SavedLightingCameraState
{
    Matrix4x4f view;
    Matrix4x4f projection;
    RectInt viewport;
};
SavedLightingCameraState SaveLightingCameraState(GfxDevice& device);
// SetupDeferredLightShadows for the light about to be drawn, then the camera's state again; shadows off for a light
// without a map or casters. The caller binds its target again and gives the returned map back once it has drawn.
RenderTexture* SetupLightShadowsForDraw(RenderLoop& loop, const DeferredLightEntry& entry, ShaderPassContext& context,
                                        int qualityShadows, bool keepShadowMaps, const SavedLightingCameraState& saved);
void ReleaseLightShadowMap(RenderTexture* map);

// Every light into target 3 with pass 0 of the deferred material, limited by the G-buffer's stencil; the main
// light last.
void RenderDeferredLights(RenderLoop& loop, const DeferredLightList& lights, const DeferredLightPass& pass);
