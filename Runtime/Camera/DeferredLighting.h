#pragma once

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/Vector4f.h"

#include <vector>

class Material;
class Mesh;
class RenderLoop;
class RenderTexture;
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

// The lights of a deferred path: every active light with a state but the main one, in order, and the main light
// (drawn last) apart.
struct DeferredLightList
{
    std::vector<const ActiveLight*> lights;
    const ActiveLight* mainLight = nullptr;
};
DeferredLightList BuildDeferredLightList(const ActiveLights& lights);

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

// Every light into the bound target 3 with pass 0 of the deferred material, limited by the G-buffer's stencil;
// the main light (when given) last.
void RenderDeferredLights(RenderLoop& loop, Material& material, const std::vector<const ActiveLight*>& lights,
                          const ActiveLight* mainLight, const LightLayerStencilTable& stencilTable,
                          const Vector4f& shadowFade, bool hdr);
