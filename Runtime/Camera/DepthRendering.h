#pragma once

#include "Runtime/Camera/RenderObjectData.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/Material.h"

#include <cstdint>

class GfxDevice;
class RenderLoop;
class RenderTexture;
struct CullResults;
class Shader;
struct ShaderPassContext;
struct VisibleObject;

// A replacement shader (none: each object's own) and the tag whose values choose its sub-shader (0: no tag).
struct ReplacementData
{
    ResolvedMaterialShader shader;
    int tagID = 0;
};

// The shader with its parsed form, as the depth passes draw with it.
ResolvedMaterialShader ResolveShader(Shader* shader);

// Sort key of a depth or replacement draw: sub-shader, static batch, a depth bucket and the material, from the
// most significant bits down.
uint32_t MakeReplacementSortKey(int subShader, int staticBatchKey, float depth, int materialInstanceID);

// Every object drawn with the sub-shader of the shader that matches its tag value, each pass in turn. The draws
// run as a device callback once the items are sorted; the caller does not wait.
void RenderWithReplacementFromVisible(RenderLoop& loop, dynamic_array<VisibleObject>& visible,
                                      const ResolvedMaterialShader& shader,
                                      const char* tag, ShaderPassContext& context);
void RenderRecordsWithReplacement(RenderLoop& loop, dynamic_array<RenderObjectData>& records,
                                  const ResolvedMaterialShader& shader,
                                  const char* tag, ShaderPassContext& context);
// Every opaque-queue object drawn with its shadow-caster pass (shadows-only renderers are left out of the
// visible-object form); equal consecutive states batch unless noBatching.
void RenderShadowCasterDepthFromVisible(RenderLoop& loop, dynamic_array<VisibleObject>& visible,
                                        const ReplacementData& replacement, bool noBatching,
                                        ShaderPassContext& context);
void RenderShadowCasterDepth(RenderLoop& loop, dynamic_array<RenderObjectData>& records,
                             const ReplacementData& replacement, bool noBatching, ShaderPassContext& context);

// The built-in depth-normals shader, null when missing or unsupported.
Shader* GetDepthNormalsShader();

// The deferred paths' depth textures, in the loop's built-in slots.
// Copies the active depth buffer into "Deferred Depth" where the device can; false (outputs unchanged) otherwise.
bool CopyDepthToTexture(GfxDevice& device, RenderLoop& loop, int depthFormat, RenderTexture*& texture,
                        TextureID& textureID);
// Adds the depth of the objects left to the forward loop (only shadow receivers with a caster pass unless the
// camera wants a depth texture).
void RenderForwardObjectsDepth(RenderLoop& loop, dynamic_array<RenderObjectData>& forwardObjects,
                               RenderSurface* color, RenderSurface* depth, bool wantsDepthTexture);
// "Deferred BasePassDepth" (slot 7's stand-in for the light pre-pass where the device asks for it): the depth of
// the records' pre-pass base passes, drawn in the given order; null when it cannot be made.
RenderTexture* RenderBasePassDepth(RenderLoop& loop, dynamic_array<RenderObjectData>& records,
                                   ShaderPassContext& context);
// "Camera DepthNormals" cleared to (0.5, 0.5, 1, 1) and drawn from the depth with the combine shader; null without
// that shader.
RenderTexture* BuildDepthNormalsTexture(RenderLoop& loop);
// The camera's own depth texture (drawn with the visible objects' shadow-caster passes) when its mode asks for one
// or screen-space sun shadows read it, and its depth-normals texture when its mode asks, each published under
// the global names shaders sample. For the forward paths: the deferred ones make theirs from their buffers. True
// when a target other than the camera's was made active.
bool RenderCameraDepthTextures(RenderLoop& loop, CullResults& results);
// Forgets the materials made for the depth textures (shut-down).
void ReleaseDepthRenderingMaterials();
