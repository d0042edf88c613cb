#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

class Material;
class RenderLoop;
class RenderTexture;
struct ReflectionProbeBlendData;

// The deferred reflections material of the graphics settings' record (at least one pass), null when the record is
// disabled or its shader cannot serve.
Material* GetDeferredReflectionsMaterial();

// Probe draw order by instance ID: importance ascending, then the larger box first, so lesser boxes blend over
// larger ones. A probe that no longer resolves counts as importance 1 with no extent.
bool ReflectionProbeDrawOrder(int probeA, int probeB);

// The per-object probe block of the G-buffer when reflections come from the buffer: both entries the black cube
// with the decode values of no texture.
ReflectionProbeBlendData DeferredReflectionsObjectProbes();

// Draws the default reflection and then every registered probe box into "Deferred Reflections" (built-in slot 14),
// between camera events 21 and 22. Null in reflections when the pool refuses the buffer (warned).
void RenderDeferredReflections(RenderLoop& loop, Material& material, RenderTexture* cameraTarget,
                               RenderTexture*& reflections);

// Adds (high dynamic range) or multiplies the buffer into the bound target with pass 1; nothing for a one-pass
// shader.
void CompositeDeferredReflections(RenderLoop& loop, Material& material, RenderTexture* reflections, bool hdr);

// Forgets the kept reflections material (shut-down).
void ReleaseDeferredReflectionsResources();
