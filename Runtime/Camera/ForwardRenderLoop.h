#pragma once

#include "Runtime/Camera/RenderObjectData.h"
#include "Runtime/Camera/ShadowRendering.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"

#include <cstdint>
#include <vector>

class RenderLoop;
class RenderTexture;
class ShaderPass;
struct ActiveLight;
struct ActiveLights;
struct ForwardLightsBlock;

// One (record, drawn pass) of the forward loop.
struct ForwardPassEntry
{
    ShaderPass* pass;
    int32_t recordIndex;
    // Bits 0-7 pass index in its sub-shader, 8-15 pass kind (light mode), then the two flags below.
    uint32_t flags;
};

enum ForwardPassEntryFlags : uint32_t
{
    kForwardPassIndexMask = 0xFFu,
    kForwardPassKindShift = 8,
    kForwardPassKindMask = 0xFF00u,
    // The first drawn pass of its record.
    kForwardPassFirst = 1u << 24,
    // Every entry of a record that draws two or more passes: such entries never batch with each other.
    kForwardPassMultiple = 1u << 25,
};

inline int GetForwardPassKind(const ForwardPassEntry& entry)
{
    return static_cast<int>((entry.flags & kForwardPassKindMask) >> kForwardPassKindShift);
}
inline int GetForwardPassIndex(const ForwardPassEntry& entry)
{
    return static_cast<int>(entry.flags & kForwardPassIndexMask);
}

// A light whose shadow map the visible receivers need, with the box of those receivers.
struct ShadowedLightRecord
{
    const ActiveLight* light = nullptr;
    // Null until rendered (or found in the camera's cache).
    RenderTexture* shadowTexture = nullptr;
    Matrix4x4f worldToShadow;
    // The map's cascade matrices and split data, which directional receivers choose their cascade from.
    ShadowMapCacheEntry mapData;
    MinMaxBounds receiverBounds;
    const ShadowMapCacheEntry* cacheEntry = nullptr;
    ShadowCasterCullingResultRef casterCulling;
    // Stereo renders give screen-space shadow textures back to the pool after the loop.
    bool releaseAfterUse = false;
};

// The two entry orders; entries compare through their records. Opaque: state first (all first passes of a
// queue before the other passes), then near to far. Transparent: far to near first.
bool LessForwardOpaque(const RenderObjectData* records, const ForwardPassEntry& a, const ForwardPassEntry& b,
                       bool coarseDistance);
bool LessForwardTransparent(const RenderObjectData* records, const ForwardPassEntry& a, const ForwardPassEntry& b,
                            bool coarseDistance);

// Both exist and light alike: main light, light counts and pointers equal, fades within 1e-6.
bool ForwardLightsBlocksEqual(const ForwardLightsBlock* a, const ForwardLightsBlock* b);

// Grows the light's receiver box, or adds a record for it; a local light whose sphere lies wholly beyond the
// shadow distance (view depth from worldToCamera) gets none.
void AddShadowReceiver(std::vector<ShadowedLightRecord>& records, const ActiveLight& light, const AABB& bounds,
                       const Matrix4x4f& worldToCamera, float shadowDistance);

// Same sign class, then equal in steps of 1/16 for positive fades and within 1e-6 for negative ones.
bool LODFadesEqual(float a, float b);

// Lightmapped vertex-lit objects take the RGBM-encoded pass: shader model 3 and the caps' RGBM flag.
bool UsesRGBMLightmaps();

// Draws the list with the forward and vertex-lit passes of its shaders. opaque selects shadows, the coarse
// distance sort and the opaque order; afterDeferred marks the records a deferred path left over; clearTarget
// clears the camera's target first; cameraSetupFlags go to the camera set-up after the shadow maps. The loop's
// cull results give the lights and the per-object light lists; the sub-shader chosen per record is written back.
void RenderForwardList(RenderLoop& loop, dynamic_array<RenderObjectData>& list, bool opaque, bool afterDeferred,
                       const ActiveLights& lights, bool clearTarget, int cameraSetupFlags);
