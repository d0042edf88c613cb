#include "Runtime/GfxDevice/TextureFormats.h"

#include <cstring>
#include <iterator>

namespace {
// Codes 0 to 21; block formats are 0.
constexpr int kBytesPerPixel[] = {0, 1, 2, 3, 4, 4, 16, 2, 3, 2, 0, 0, 0, 2, 4, 2, 4, 8, 4, 8, 16, 2};

uint16_t Read16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] | (bytes[1] << 8));
}

uint8_t Expand4(unsigned value)
{
    return uint8_t((value & 15) * 17);
}

uint8_t Expand5(unsigned value)
{
    value &= 31;
    return uint8_t((value << 3) | (value >> 2));
}

uint8_t Expand6(unsigned value)
{
    value &= 63;
    return uint8_t((value << 2) | (value >> 4));
}
} // namespace

int GetBytesPerPixel(int format)
{
    if (format < 0 || format >= int(std::size(kBytesPerPixel)))
        return 0;
    return kBytesPerPixel[format];
}

bool IsCompressedDXTFormat(int format)
{
    return format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
}

bool IsHalfTextureFormat(int format)
{
    return format >= kTexFormatRHalf && format <= kTexFormatRGBAHalf;
}

bool IsFloatTextureFormat(int format)
{
    return format == kTexFormatARGBFloat || (format >= kTexFormatRFloat && format <= kTexFormatRGBAFloat) ||
           format == 23;
}

size_t ComputeRowBytes(int width, int format)
{
    return width > 0 ? size_t(width) * size_t(GetBytesPerPixel(format)) : 0;
}

size_t ComputeImageSize(int width, int height, int format)
{
    if (width <= 0 || height <= 0)
        return 0;
    if (IsCompressedDXTFormat(format)) {
        const size_t blocks = size_t((width + 3) / 4) * size_t((height + 3) / 4);
        return blocks * (format == kTexFormatDXT1 ? 8 : 16);
    }
    return size_t(width) * size_t(height) * size_t(GetBytesPerPixel(format));
}

bool ConvertToRGBA32(const uint8_t* source, int format, uint8_t* rgba, size_t count)
{
    for (size_t i = 0; i < count; ++i, rgba += 4) {
        switch (format) {
        case kTexFormatAlpha8:
            rgba[0] = rgba[1] = rgba[2] = 255;
            rgba[3] = source[i];
            break;
        case kTexFormatARGB4444: {
            const unsigned v = Read16(source + i * 2);
            rgba[0] = Expand4(v >> 8);
            rgba[1] = Expand4(v >> 4);
            rgba[2] = Expand4(v);
            rgba[3] = Expand4(v >> 12);
            break;
        }
        case kTexFormatRGB24:
            std::memcpy(rgba, source + i * 3, 3);
            rgba[3] = 255;
            break;
        case kTexFormatRGBA32:
            std::memcpy(rgba, source + i * 4, 4);
            break;
        case kTexFormatARGB32:
            rgba[0] = source[i * 4 + 1];
            rgba[1] = source[i * 4 + 2];
            rgba[2] = source[i * 4 + 3];
            rgba[3] = source[i * 4];
            break;
        case kTexFormatRGB565: {
            const unsigned v = Read16(source + i * 2);
            rgba[0] = Expand5(v >> 11);
            rgba[1] = Expand6(v >> 5);
            rgba[2] = Expand5(v);
            rgba[3] = 255;
            break;
        }
        case kTexFormatBGR24:
            rgba[0] = source[i * 3 + 2];
            rgba[1] = source[i * 3 + 1];
            rgba[2] = source[i * 3];
            rgba[3] = 255;
            break;
        case kTexFormatR16:
            rgba[0] = rgba[1] = rgba[2] = source[i * 2 + 1];
            rgba[3] = 255;
            break;
        case kTexFormatRGBA4444: {
            const unsigned v = Read16(source + i * 2);
            rgba[0] = Expand4(v >> 12);
            rgba[1] = Expand4(v >> 8);
            rgba[2] = Expand4(v >> 4);
            rgba[3] = Expand4(v);
            break;
        }
        case kTexFormatBGRA32:
            rgba[0] = source[i * 4 + 2];
            rgba[1] = source[i * 4 + 1];
            rgba[2] = source[i * 4];
            rgba[3] = source[i * 4 + 3];
            break;
        default:
            return false;
        }
    }
    return true;
}
