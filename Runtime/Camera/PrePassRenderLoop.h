#pragma once

#include "Runtime/Camera/RenderObjectData.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"

class Material;
class RenderLoop;
class RenderTexture;
struct ActiveLights;

// The light pre-pass lighting material of the graphics settings' record (at least two passes: LDR, HDR), null
// without one.
Material* GetPrePassLightingMaterial();

// The whole opaque part of a light pre-pass camera (the render-path dispatch's loop): normals and specular power
// with stencil ("Deferred NormalsSpec", slot 7), every light into "Light Buffer" (slot 8; a 16 x 16 "Fake Light
// Buffer" of no light when none was drawn), then each object's final pass. Objects whose shader has no pre-pass
// sub-shader go to leftovers for the forward run.
void RenderPrePass(RenderLoop& loop, dynamic_array<RenderObjectData>& opaque,
                   dynamic_array<RenderObjectData>& leftovers, RenderTexture*& normalsSpec,
                   RenderTexture*& depthNormals, const ActiveLights& lights, bool& basePassDepth);

// Forgets the kept lighting material (shut-down).
void ReleasePrePassResources();

// Makes RenderPrePass the dispatch's light pre-pass loop (start-up; tests put it back with null).
void InstallPrePassRenderLoop();
