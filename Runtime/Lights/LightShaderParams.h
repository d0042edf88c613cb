#pragma once

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Lights/LightState.h"

struct ActiveLight;
struct ForwardLightsBlock;
struct ShaderPassContext;
class GfxDevice;
class Light;
class Texture;

// Light values for one draw. Built-in vectors and matrices go straight into the current device's built-in values
// (nothing is written while no device exists); keywords and _LightTexture0 go into the pass context.

// The light matrix of spot lights, point lights and directional lights with a cookie; out is left as it is for a
// directional light without a cookie and for area lights, so a pass sees the previous light's matrix.
void CalculateLightMatrix(const LightState& light, Matrix4x4f& out);
// Clears the five light-type keywords and sets the light's one.
void SetLightKeywords(const LightState& light, ShaderPassContext& context);
// _LightColor0 = colour x fade, and the cookie (or the spot or attenuation fallback) as _LightTexture0; returns
// the texture bound, or null.
Texture* SetLightColorAndCookie(const LightState& light, float fade, ShaderPassContext& context);
// Everything one forward add pass needs for one light.
void SetupForwardAddLight(const LightState& light, float fade, ShaderPassContext& context);
// The main light and the four vertex lights of a forward base pass.
void SetupForwardBaseLights(const ForwardLightsBlock& block, ShaderPassContext& context);
// The eight-light arrays of vertex-lit shading; count is clamped to 0..8.
void WriteVertexLightParams(int count, const LightShaderData* lights, ShaderPassContext& context);
// The same from active lights (at most the first eight), each coloured by its fade.
void SetupVertexLightsForPass(int count, const ActiveLight* const* lights, ShaderPassContext& context);

namespace Graphics {
// Native side of the script call that sets up vertex lights from an array of lights: the ambient and the arrays
// of the first eight lights that exist, on the global pass context.
void SetupVertexLights(const Light* const* lights, int count);
} // namespace Graphics

// Limits a forward add draw to the light's rectangle (viewport units) inside the viewport (pixels), offset by the
// viewport origin unless the rectangle is target-relative.
void SetLightScissorRect(const Rectf& lightRect, const Rectf& viewport, bool targetRelative, GfxDevice& device);
// Puts back the scissor of before the light.
void RestoreLightScissorRect(bool scissorWasOn, const RectInt& saved, GfxDevice& device);
