#pragma once

#include <cstddef>
#include <cstdint>

// Texture format codes 1 to 21 as the device layer uploads them: sizes and the plain conversion to 8-bit RGBA.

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
};

// Bytes per texel; 0 for block formats and codes without a table entry.
int GetBytesPerPixel(int format);
bool IsCompressedDXTFormat(int format);
bool IsHalfTextureFormat(int format);
bool IsFloatTextureFormat(int format);
// width x bytes per texel (0 for block formats).
size_t ComputeRowBytes(int width, int format);
// One image: 8 or 16 bytes per 4 x 4 block for DXT, else width x height x bytes per texel.
size_t ComputeImageSize(int width, int height, int format);
// Converts `count` texels of the format into 8-bit RGBA (R, G, B, A bytes); false for formats it cannot read.
// A 16-bit single channel becomes opaque grey from its high byte; formats without colour channels get white.
bool ConvertToRGBA32(const uint8_t* source, int format, uint8_t* rgba, size_t count);
