#pragma once

#include "Runtime/Foundation/Math/ColorRGBAf.h"

#include <cstddef>
#include <cstdint>

class ImageBuffer;

// Texture format codes (0 to 61) with their sizes, families and the plain conversions between pixel formats.
// Render textures number their formats separately (RenderTextureFormat): code 9 there is the device's default
// HDR format, here a 16-bit single channel.

enum TextureFormatCode
{
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatR16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatYUY2 = 21,
    kTexFormatRGB9e5Float = 23,
    kTexFormatDXT1Crunched = 28,
    kTexFormatDXT5Crunched = 29,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatATC_RGB4 = 35,
    kTexFormatATC_RGBA8 = 36,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_SIGNED = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_SIGNED = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA1 = 46,
    kTexFormatETC2_RGBA8 = 47,
    kTexFormatASTC_RGB_4x4 = 48,
    kTexFormatASTC_RGB_12x12 = 53,
    kTexFormatASTC_RGBA_4x4 = 54,
    kTexFormatASTC_RGBA_12x12 = 59,
    kTexFormatETC_RGB4_3DS = 60,
    kTexFormatETC_RGBA8_3DS = 61,
    kTexFormatCodeCount = 62,
};

// Render-texture format codes: a numbering of their own (see above).
enum RenderTextureFormat
{
    kRTFormatARGB32 = 0,
    kRTFormatDepth = 1,
    kRTFormatARGBHalf = 2,
    kRTFormatShadowMap = 3,
    kRTFormatRGB565 = 4,
    kRTFormatARGB4444 = 5,
    kRTFormatARGB1555 = 6,
    kRTFormatDefault = 7,
    kRTFormatARGB2101010 = 8,
    kRTFormatDefaultHDR = 9,
};

// True for the depth render-texture formats (depth and shadow map).
bool IsDepthRenderTextureFormat(int renderTextureFormat);

// Bytes per texel; 0 for block formats and codes without a table entry.
int GetBytesPerPixel(int format);
bool IsCompressedDXTFormat(int format);
// Block-compressed codes: 10-12, 28-36, 41-59.
bool IsCompressedTextureFormat(int format);
// The two crunched codes 28, 29 and the two ATC codes 35, 36.
bool IsCrunchTextureFormat(int format);
bool IsATCTextureFormat(int format);
// Formats that carry an alpha channel.
bool IsAlphaTextureFormat(int format);
// The texel multiple that sizes of the format respect: 16 for 2-bit PVRTC, 8 for 4-bit PVRTC, 4 for the 4 x 4
// block codes, else 1.
int GetFormatBlockAlignment(int format);
// Whether ComputeImageSize knows the format (a texture of any other code cannot hold pixels).
bool IsKnownTextureFormat(int format);
// floor(log2(largest side)) + 1; 1 for empty sizes.
int CalculateMipMapCount3D(int width, int height, int depth);
bool IsHalfTextureFormat(int format);
bool IsFloatTextureFormat(int format);
// Bytes of one row: width x bytes per texel; for block formats the bytes of one row of blocks.
size_t ComputeRowBytes(int width, int format);
// One image: 8 or 16 bytes per block for the block formats, 2 or 4 bits per texel with minimum sizes for PVRTC,
// else width x height x bytes per texel; 0 for unknown formats and empty sizes.
size_t ComputeImageSize(int width, int height, int format);
// The byte size of the current level; then halves width and height, not below 1.
size_t AdvanceMipLevel(int format, int& width, int& height);
// Bytes of all levels of one image from (width, height) down mipCount levels.
size_t ComputeMipChainSize(int width, int height, int format, int mipCount);
// Stored in the other byte order, texels are reversed in units of their channels or packed words: 2 bytes for
// 16-bit channels and packed 16-bit texels (2, 7, 9, 13, 15-17), 4 for float channels and the packed
// shared-exponent word (6, 18-20, 23); 1 (nothing to reverse) for byte channels, compressed blocks and unknown
// codes.
int GetTexelByteOrderUnit(int format);
// Reverses the bytes of every such unit in `size` bytes of texels of the format; a trailing part unit is left.
void SwapTexelByteOrder(uint8_t* texels, size_t size, int format);
// Converts `count` texels of the format into 8-bit RGBA (R, G, B, A bytes); false for formats it cannot read.
// A 16-bit single channel becomes opaque grey from its high byte; formats without colour channels get white.
bool ConvertToRGBA32(const uint8_t* source, int format, uint8_t* rgba, size_t count);

// Whether texels of the format can be read and written one by one (the uncompressed image formats).
bool CanReadWriteTexels(int format);
// count texels of the format into colours (single-channel formats: red; Alpha8 white with alpha; R16 grey) and
// back (8-bit channels rounded to nearest and clamped to 0..1); false for formats without a texel layout.
bool ReadTexelsAsFloat(const uint8_t* source, int format, ColorRGBAf* colors, size_t count);
bool WriteTexelsFromFloat(const ColorRGBAf* colors, int format, uint8_t* destination, size_t count);
// Converts one row of count pixels between two image formats (a copy when they are equal); nothing (false) when
// either format has no texel layout.
bool ConvertPixelRow(const void* source, int sourceFormat, void* destination, int destinationFormat, size_t count);
// Decodes one DXT1, DXT3 or DXT5 level (codes 10 to 12) of width x height texels into the top-left of an RGBA32
// destination at least that large; texels of edge blocks beyond the level are not written. The blocks come from
// game data: false, before anything is read, for another format, an empty size, fewer source bytes than the
// level's image size or a destination that cannot take the level.
bool DecompressDXT(int format, int width, int height, const uint8_t* source, size_t sourceSize,
                   ImageBuffer& destination);

// A colour channel brought into 0..1 for storing in fixed point; NaN (texel data or script values) reads as 0.
inline float ClampToUnit(float value)
{
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}
