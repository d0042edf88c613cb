#pragma once

#include "Runtime/Foundation/Math/Vector2f.h"

class Material;
class RenderTexture;
class Texture;
struct RenderSurface;

// Full-screen passes: one texture copied or processed into a render texture (null: the screen) on a quad over the
// target, with a material pass.
namespace Blitter {
// No source: copies the active target into the destination (the rendering camera's pixel rectangle, else the
// destination's whole size). Otherwise every pass of the blit-copy material.
void Blit(Texture* source, RenderTexture* destination);
// Pass -1 draws every pass of the material's active sub-shader; a pass outside them is reported and draws nothing.
void BlitWithMaterial(Texture* source, RenderTexture* destination, Material& material, int pass, bool setTarget,
                      int cubeFace, const Vector2f& scale, const Vector2f& offset);
// Every pass with one texture coordinate set per offset (in texels of the source).
void BlitMultiTap(Texture* source, RenderTexture* destination, Material& material, const Vector2f* offsets,
                  int offsetCount, int cubeFace);
} // namespace Blitter

// The material of the built-in copy shader, made once; null (reported) without the shader.
Material* GetBlitCopyMaterial();
// Forgets the blit-copy material (shut-down).
void ReleaseBlitCopyMaterial();
// The surfaces a blit into the destination draws on; false when the destination cannot be made.
bool GetBlitTargetSurfaces(RenderTexture* destination, RenderSurface*& color, RenderSurface*& depth);
