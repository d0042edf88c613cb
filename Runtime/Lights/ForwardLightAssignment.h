#pragma once

#include "Runtime/Culling/ActiveLights.h"
#include "Runtime/Culling/PerObjectLights.h"
#include "Runtime/Culling/VisibleObject.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"

#include <cstddef>
#include <cstdint>

class LightState;

// How one object is drawn, as far as its lights are concerned.
enum ForwardLightsFlags : uint32_t
{
    kForwardLightsLightmapped = 1u << 0,
    // The shader has no forward base pass and is drawn with its vertex-lit passes.
    kForwardLightsVertexLit = 1u << 1,
    kForwardLightsNoAddPass = 1u << 2,
    // Objects set to blend light probes may use them.
    kForwardLightsUseLightProbes = 1u << 3,
    // Objects set to use probe proxy volumes may use them.
    kForwardLightsUseProbeVolumes = 1u << 4,
};

struct ForwardLightsSettings
{
    uint32_t flags = 0;
    // The quality level's pixel light count; 0 when the camera does no per-pixel lighting.
    int32_t pixelLightLimit = 0;
    SphericalHarmonicsL2 ambient;
};

// Most vertex lights of a forward base pass, and of a vertex-lit pass.
constexpr int kMaxForwardVertexLights = 4;
constexpr int kMaxVertexLitLights = 8;
// Importance gap between an important and an automatic light: no fade crosses it.
constexpr float kImportantLightBias = 1000.0f;

// Which lights light one object and how: one main directional light for the base pass, the add-pass lights,
// the vertex lights and everything else folded into the spherical harmonics. The light pointers follow the block
// in the buffer: first the add-pass lights, then the vertex lights, in importance order.
struct ForwardLightsBlock
{
    SphericalHarmonicsL2 ambient;
    const ActiveLight* mainLight = nullptr;
    int32_t pixelLightCount = 0;
    int32_t vertexLightCount = 0;
    float lastPixelLightFade = 1.0f;
    float lastVertexLightFade = 1.0f;

    const ActiveLight* const* GetLights() const { return reinterpret_cast<const ActiveLight* const*>(this + 1); }
    const ActiveLight** GetLights() { return reinterpret_cast<const ActiveLight**>(this + 1); }
    const ActiveLight* const* GetVertexLights() const { return GetLights() + pixelLightCount; }
};
static_assert(sizeof(ForwardLightsBlock) % alignof(const ActiveLight*) == 0, "light pointers follow the block");

// The blocks of all objects of a camera, one after another; an object keeps its block's byte offset because
// appending may move the buffer.
using ForwardLightsBuffer = dynamic_array<uint8_t>;

inline ForwardLightsBlock& GetForwardLightsBlock(ForwardLightsBuffer& buffer, size_t offset)
{
    return *reinterpret_cast<ForwardLightsBlock*>(buffer.data() + offset);
}
inline const ForwardLightsBlock& GetForwardLightsBlock(const ForwardLightsBuffer& buffer, size_t offset)
{
    return *reinterpret_cast<const ForwardLightsBlock*>(buffer.data() + offset);
}

// Appends the block of one object from its light list (most important first) and returns its offset.
size_t BuildForwardLightsBlock(ForwardLightsBuffer& buffer, const LightImportancePair* lights, int lightCount,
                               const ActiveLights& activeLights, const VisibleObject& object,
                               const ForwardLightsSettings& settings);

// The fades that keep the cut between per-pixel and cheaper lighting from popping. quotaPosition is the list
// position of the automatic light that filled the pixel-light quota, or -1. The faded light may be repeated as
// the first vertex light: the buffer must hold room for one more light pointer after the block's.
void CalculateForwardLightFades(int quotaPosition, ForwardLightsBuffer& buffer, size_t blockOffset,
                                const LightImportancePair* lights, int lightCount, const ActiveLights& activeLights,
                                bool lightmapped, const VisibleObject& object);

// Folds one light, weighted, into the block's spherical harmonics.
void AddLightToSphericalHarmonics(const VisibleObject& object, const LightState& light, ForwardLightsBlock& block,
                                  float weight);

// The light's linear colour as the object sees it: attenuated by the distance to the bounds centre (at least the
// bounds' size) and dimmed further when the object is larger than the light's range.
ColorRGBAf EvaluateLightColorForObject(const LightState& light, const AABB& localBounds, const Vector3f& position);
