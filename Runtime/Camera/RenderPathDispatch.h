#pragma once

#include "Runtime/Camera/RenderObjectData.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"

class RenderLoop;
class RenderTexture;
class ShadowMapCache;
struct ActiveLights;
struct CullResults;

// Camera events the render loops fire (the camera's own: 14 and 15 around the sky box).
enum CameraEvent
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture = 1,
    kCameraEventBeforeDepthNormalsTexture = 2,
    kCameraEventAfterDepthNormalsTexture = 3,
    kCameraEventBeforeGBuffer = 4,
    kCameraEventAfterGBuffer = 5,
    kCameraEventBeforeLighting = 6,
    kCameraEventAfterLighting = 7,
    kCameraEventBeforeFinalPass = 8,
    kCameraEventAfterFinalPass = 9,
    kCameraEventBeforeForwardOpaque = 10,
    kCameraEventAfterForwardOpaque = 11,
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventBeforeForwardAlpha = 16,
    kCameraEventAfterForwardAlpha = 17,
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
    kCameraEventAfterEverything = 20,
    kCameraEventBeforeReflections = 21,
    kCameraEventAfterReflections = 22,
};

// Render-queue ranges of the two forward runs.
constexpr int kOpaqueQueueRangeEnd = 2501;
constexpr int kTransparentQueueRangeEnd = 5000;

// What the opaque part of a deferred path gives back.
struct DeferredOpaqueOutputs
{
    // The normals-and-specular buffer or base-pass depth (path 2), the path's own texture (path 3).
    RenderTexture* firstOutput = nullptr;
    RenderTexture* depthNormals = nullptr;
    // Path 2: the base-pass depth texture stands in firstOutput; path 3: the depth was copied.
    bool depthFlag = false;
    int renderingPath = 0;
};

// The opaque part of a deferred path: draws what it can of the opaque list and puts the rest in leftovers; gives
// back its first texture, its depth-normals texture and its depth flag. The frame's shadow-map cache is the loop's.
using DeferredOpaqueLoop = void (*)(RenderLoop& loop, dynamic_array<RenderObjectData>& opaque,
                                    dynamic_array<RenderObjectData>& leftovers, RenderTexture*& firstOutput,
                                    RenderTexture*& depthNormals, const ActiveLights& lights, bool& depthFlag);
// Until the light pre-pass and deferred shading loops exist every opaque object is a left-over, which the
// forward run after them draws. Null puts that back.
void SetPrePassRenderLoop(DeferredOpaqueLoop loop);
void SetDeferredShadingRenderLoop(DeferredOpaqueLoop loop);

// The whole render of a culled camera after its set-up: lists, the opaque part of the path (any path other than 2
// and 3 renders forward), sky box, after-opaque image filters, transparent objects, then the depth textures of
// the transparent objects after a deferred path.
void DoRenderLoop(RenderLoop& loop, int renderingPath, CullResults& results, ShadowMapCache* shadowMaps,
                  bool hooksSuppressed);

// One image-filter stage with its events; the camera runs the final one after its loop.
void RenderImageFilters(RenderLoop& loop, RenderTexture* target, bool afterOpaque);

// Copies the camera's image into the texture the filters read when they need it; null when not.
RenderTexture* GrabForImageFilters(RenderLoop& loop, bool intermediate, bool afterOpaque);

// The objects a deferred path left: drawn forward (path 3 with fog off), then into the depth-normals texture.
void RenderDeferredLeftovers(RenderLoop& loop, int renderingPath, CullResults& results,
                             const DeferredOpaqueOutputs& outputs, dynamic_array<RenderObjectData>& leftovers);

// The transparent objects' depth and depth-normals after a deferred path; nothing without its outputs.
void RenderTransparentDepthTextures(RenderLoop& loop, const DeferredOpaqueOutputs& outputs,
                                    dynamic_array<RenderObjectData>& transparent, CullResults& results);
