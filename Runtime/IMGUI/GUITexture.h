#pragma once

#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

// Screen-space drawing of the legacy GUI, in its least form: a whole-screen pixel projection and a texture over
// a rectangle.

// An orthographic projection of the current target in pixels (0 to width, 0 to height, y up) and an identity
// view; shifted by half a pixel on devices that sample at texel corners.
void LoadScreenPixelMatrix(GfxDevice& device);

// The device texture's source rectangle (in texture coordinates) over the screen rectangle (pixels; a negative height
// runs downward from y, so the image's top row lands at y) in the colour, with the default GUI material. Borders
// are not sliced here: the whole rectangle is one quad.
void DrawGUITexture(GfxDevice& device, const Rectf& screenRect, TextureID texture, const Rectf& sourceRect,
                    const PackedColor32& color);
