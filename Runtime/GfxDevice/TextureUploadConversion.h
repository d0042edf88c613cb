#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class ImageBuffer;

// How a texture in an engine format reaches a device that may lack block compression or RGBM decoding.
struct TextureUploadPath
{
    bool uploadCompressed = false;
    bool decompress = false;
};

constexpr int kTextureUsageRGBM = 2;
constexpr float kRGBMRange = 5.0f;

// The usage mode becomes 0 unless it is RGBM and the device cannot decode RGBM itself; DXT data is decompressed
// without S3TC, for RGBM, and for colour space 2; the mobile block formats always are.
TextureUploadPath ChooseTextureUploadPath(int format, int& usageMode, int colorSpace, bool hasS3TC,
                                          bool canDecodeRGBM);

// One DXT level (10 to 12) decoded into the RGBA32 destination (at least width x height): blocks are decoded at
// the size rounded up to whole blocks into scratch, then the level's rows are copied. False, with nothing
// written, when the source holds less than the level or the destination is too small.
bool DecompressDXTLevel(int format, int width, int height, const uint8_t* source, size_t sourceSize,
                        ImageBuffer& destination, dynamic_array<uint8_t>& scratch);

// RGBM texels (RGBA32) become their colour: RGB x A x range, clamped, alpha opaque.
void DecodeRGBM(ImageBuffer& rgba32, float range);

// Converts a level for a device upload. False (the caller blits) for usage 0 without colour space 2; RGBA32 and
// ARGB32 destinations are blitted into and RGBM-decoded in place; any other goes through an RGBA32 scratch image.
bool ConvertTextureLevel(const ImageBuffer& source, ImageBuffer& destination, int blitMode, int usageMode,
                         int colorSpace, dynamic_array<uint8_t>& scratch);
