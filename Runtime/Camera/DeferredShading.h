#pragma once

#include "Runtime/Camera/RenderObjectData.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Shaders/ParsedShader.h"

#include <cstdint>

class GfxDevice;
class Material;
class RenderLoop;
struct RenderSurface;
class RenderTexture;
struct ActiveLight;
struct ActiveLights;

// Stencil bits of the G-buffer: every deferred object, objects neither lightmapped nor probe-lit, objects beyond
// the shadow distance; bit 4 marks light volumes and is never written by the G-buffer; bits 0-3 the first four
// layers some light leaves out.
enum DeferredStencilBits : int
{
    kStencilDeferredObject = 128,
    kStencilNotLightmapped = 64,
    kStencilBeyondShadowDistance = 32,
    kStencilLightVolume = 16,
    kStencilGBufferWriteMask = 0xEF,
};

// A built-in vector of the device by name (nothing for an unknown name).
void SetDeferredBuiltinVector(const char* name, const Vector4f& value);
// orbel_Ambient: the render settings' sky ambient times its intensity, in the active colour space.
void SetDeferredAmbient();
// The object lies within the shadow distance unless both its depth and its nearest reach lie beyond it.
bool WithinShadowDistance(const RenderLoop& loop, const RenderObjectData& record, float shadowDistance);
// The stencil value a deferred object draws with (layerBit -1: none).
int DeferredObjectStencilReference(bool lightmappedOrProbeLit, bool withinShadowDistance, int layerBit);

// The layers that some registered light leaves out, and the stencil bit each of the first four owns.
struct LightLayerStencilTable
{
    uint32_t excludedLayers = 0;
    // -1: no bit (not excluded, or beyond the first four).
    int32_t layerBit[32];
    int32_t excludedCount = 0;
};

// The complement of the AND of the culling masks of every registered light whose mask is not 0.
uint32_t GetLayersExcludedByLights();
// Walking the layers upwards, the first four excluded ones get bits 3, 2, 1 and 0.
LightLayerStencilTable BuildLightLayerStencilTable(uint32_t excludedLayers);
// The bits of the layers outside the light's culling mask that own one; 0 for a light of every layer.
int LightLayerStencilBits(uint32_t cullingMask, const LightLayerStencilTable& table);

// The stencil state objects of the deferred paths draw with: always replace with the reference, every bit but 4.
void SetDeferredObjectStencil(GfxDevice& device, int reference);

// What differs between the G-buffer and the light pre-pass base pass in their walk over the sorted records.
struct DeferredObjectPass
{
    int shaderPath = kShaderPathDeferred;
    int lightMode = kLightModeDeferred;
    // Lightmap keywords and textures per object (the G-buffer's).
    bool objectLightmaps = true;
    // Drawn objects that receive shadows grow the receiver bounds too (the pre-pass's).
    bool growForDrawn = false;
    bool deferredReflections = false;
    // Grows by every record that receives shadows, drawn or not (casters are culled for them).
    MinMaxBounds* allReceivers = nullptr;
};
// Draws the passes of the path's sub-shader of every record with its stencil reference, into the bound targets;
// records without that sub-shader go to forwardObjects (in order), growing the receiver bounds and setting the
// flag when they receive shadows.
void DrawDeferredObjects(RenderLoop& loop, dynamic_array<RenderObjectData>& records,
                         const LightLayerStencilTable& stencilTable, const DeferredObjectPass& pass,
                         dynamic_array<RenderObjectData>& forwardObjects, bool& forwardShadowReceiver,
                         MinMaxBounds& receiverBounds);

// The G-buffer targets; target 3 is the camera's own target for a high-dynamic-range camera.
struct GBufferTargets
{
    RenderTexture* targets[4] = {};
    RenderSurface* depth = nullptr;
    bool hdr = false;
};

// Draws the deferred passes of the sorted records into the bound G-buffer with their stencil references; records
// without a deferred sub-shader go to forwardObjects (in order), growing the receiver bounds and setting the flag
// when they receive shadows; allReceivers (when given) grows by every record that receives shadows. With deferred
// reflections objects get no probes of their own. Returns the number of targets (4).
int RenderGBuffer(RenderLoop& loop, dynamic_array<RenderObjectData>& records, const GBufferTargets& targets,
                  const LightLayerStencilTable& stencilTable, dynamic_array<RenderObjectData>& forwardObjects,
                  bool& forwardShadowReceiver, MinMaxBounds& receiverBounds, bool deferredReflections = false,
                  MinMaxBounds* allReceivers = nullptr);

// The deferred shading material of the graphics settings' record (at least two passes), null without one.
Material* GetDeferredShadingMaterial();

// The whole path for a deferred-shading camera (the render-path dispatch's loop): G-buffer, lights into target 3,
// the final pass for low dynamic range. Without the deferred material every opaque record is left to the forward
// run, which draws it instead.
void RenderDeferredShading(RenderLoop& loop, dynamic_array<RenderObjectData>& opaque,
                           dynamic_array<RenderObjectData>& leftovers, RenderTexture*& firstOutput,
                           RenderTexture*& depthNormals, const ActiveLights& lights, bool& depthCopied);

// Resolves the light buffer into the target with pass 1 of the deferred material, between camera events 8 and 9.
void RenderDeferredFinalPass(RenderLoop& loop, Material& material, RenderTexture* target, RenderTexture* lightBuffer);

// Forgets the deferred material and the light meshes (shut-down; the kept references name nothing afterwards).
void ReleaseDeferredShadingResources();

// Makes RenderDeferredShading the dispatch's deferred loop (start-up; tests put it back with null).
void InstallDeferredShadingLoop();
