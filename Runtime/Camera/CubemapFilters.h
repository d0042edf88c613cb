#pragma once

class RenderTexture;
class Texture;

// Cube render textures drawn face by face with the hidden cube shaders: blends for probe results and the mip
// filtering of real-time reflection probes.

// Blends a (weight factor, clamped to 0..1) with b into all six faces of the destination's mip 0; the same texture
// twice with factor 1 copies it. False only when "Hidden/CubeBlend" cannot be found; a missing texture or a
// destination that is no cube render texture draws nothing.
bool BlendCubemap(Texture* a, Texture* b, float factor, Texture* destination);

// Filters mip levels firstMip..lastMip (-1: the last) of the faces in faceMask, each from the level above, through
// the scratch cube of the same description ("Hidden/CubeBlur" into the scratch, "Hidden/CubeCopy" back). flag is 1.
// Each level is copied back as soon as it is filtered, so finish asks for nothing more. -1 when a texture or a
// shader is missing or a texture is no cube, else the number of levels filtered.
int ConvolveReflectionProbeMips(RenderTexture* cube, RenderTexture* scratch, int flag, int faceMask, int firstMip,
                                int lastMip, bool finish);

// Reflection-probe captures under way; a capture raises it for its duration and the light set-up reads it.
int& ReflectionProbeCaptureCount();

// Forgets the materials the filters made (shut-down).
void ReleaseCubemapFilterMaterials();
