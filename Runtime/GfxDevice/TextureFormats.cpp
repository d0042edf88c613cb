#include "Runtime/GfxDevice/TextureFormats.h"

#include "Runtime/Foundation/Math/HalfFloatTables.h"
#include "Runtime/GfxDevice/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Per code: bytes per texel (0 for block formats and unknown codes), and for block formats the bytes of one
// block and its width and height in texels. PVRTC has its own size rule (see ComputeImageSize).
struct TextureFormatInfo
{
    uint8_t bytesPerPixel;
    uint8_t blockBytes;
    uint8_t blockWidth;
    uint8_t blockHeight;
};

constexpr TextureFormatInfo Texel(int bytes)
{
    return {uint8_t(bytes), 0, 0, 0};
}
constexpr TextureFormatInfo Block(int bytes, int width, int height)
{
    return {0, uint8_t(bytes), uint8_t(width), uint8_t(height)};
}
constexpr TextureFormatInfo kUnknown = {0, 0, 0, 0};

constexpr TextureFormatInfo kFormatTable[kTexFormatCodeCount] = {
    kUnknown,        Texel(1),        Texel(2),        Texel(3),        Texel(4),          Texel(4),
    Texel(16),       Texel(2),        Texel(3),        Texel(2),        Block(8, 4, 4),    Block(16, 4, 4),
    Block(16, 4, 4), Texel(2),        Texel(4),        Texel(2),        Texel(4),          Texel(8),
    Texel(4),        Texel(8),        Texel(16),       Texel(2),        kUnknown,          Texel(4),
    kUnknown,        kUnknown,        kUnknown,        kUnknown,        Block(8, 4, 4),    Block(16, 4, 4),
    Block(8, 8, 4),  Block(8, 8, 4),  Block(8, 4, 4),  Block(8, 4, 4),  Block(8, 4, 4),    Block(8, 4, 4),
    Block(16, 4, 4), kUnknown,        kUnknown,        kUnknown,        kUnknown,          Block(8, 4, 4),
    Block(8, 4, 4),  Block(16, 4, 4), Block(16, 4, 4), Block(8, 4, 4),  Block(8, 4, 4),    Block(16, 4, 4),
    Block(16, 4, 4), Block(16, 5, 5), Block(16, 6, 6), Block(16, 8, 8), Block(16, 10, 10), Block(16, 12, 12),
    Block(16, 4, 4), Block(16, 5, 5), Block(16, 6, 6), Block(16, 8, 8), Block(16, 10, 10), Block(16, 12, 12),
    kUnknown,        kUnknown,
};

const TextureFormatInfo& FormatInfo(int format)
{
    return format > 0 && format < kTexFormatCodeCount ? kFormatTable[format] : kFormatTable[0];
}

bool IsPVRTCFormat(int format)
{
    return format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4;
}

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
    return FormatInfo(format).bytesPerPixel;
}

bool IsDepthRenderTextureFormat(int renderTextureFormat)
{
    return renderTextureFormat == kRTFormatDepth || renderTextureFormat == kRTFormatShadowMap;
}

bool IsCompressedTextureFormat(int format)
{
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) ||
           (format >= kTexFormatDXT1Crunched && format <= kTexFormatATC_RGBA8) ||
           (format >= kTexFormatEAC_R && format <= kTexFormatASTC_RGBA_12x12);
}

bool IsCrunchTextureFormat(int format)
{
    return format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched;
}

bool IsATCTextureFormat(int format)
{
    return format == kTexFormatATC_RGB4 || format == kTexFormatATC_RGBA8;
}

bool IsAlphaTextureFormat(int format)
{
    switch (format) {
    case kTexFormatAlpha8:
    case kTexFormatARGB4444:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatARGBFloat:
    case kTexFormatR16:
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatRGBA4444:
    case kTexFormatBGRA32:
    case kTexFormatRGBAHalf:
    case kTexFormatRGBAFloat:
    case kTexFormatDXT5Crunched:
    case kTexFormatPVRTC_RGBA2:
    case kTexFormatPVRTC_RGBA4:
    case kTexFormatATC_RGBA8:
    case kTexFormatETC2_RGBA1:
    case kTexFormatETC2_RGBA8:
        return true;
    default:
        return format >= kTexFormatASTC_RGBA_4x4 && format <= kTexFormatASTC_RGBA_12x12;
    }
}

int GetFormatBlockAlignment(int format)
{
    if (format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2)
        return 16;
    if (format == kTexFormatPVRTC_RGB4 || format == kTexFormatPVRTC_RGBA4)
        return 8;
    const TextureFormatInfo& info = FormatInfo(format);
    return info.blockWidth == 4 && info.blockHeight == 4 ? 4 : 1;
}

bool IsKnownTextureFormat(int format)
{
    const TextureFormatInfo& info = FormatInfo(format);
    return info.bytesPerPixel != 0 || info.blockBytes != 0;
}

int CalculateMipMapCount3D(int width, int height, int depth)
{
    int largest = std::max(width, std::max(height, depth));
    int count = 1;
    while (largest > 1) {
        largest >>= 1;
        ++count;
    }
    return count;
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
    if (width <= 0)
        return 0;
    const TextureFormatInfo& info = FormatInfo(format);
    if (info.blockBytes != 0)
        return size_t((width + info.blockWidth - 1) / info.blockWidth) * info.blockBytes;
    return size_t(width) * info.bytesPerPixel;
}

size_t ComputeImageSize(int width, int height, int format)
{
    if (width <= 0 || height <= 0)
        return 0;
    if (IsPVRTCFormat(format)) {
        // 2 or 4 bits per texel over at least 16 x 8 (2-bit) or 8 x 8 (4-bit) texels.
        const bool twoBit = format <= kTexFormatPVRTC_RGBA2;
        const size_t w = size_t(std::max(width, twoBit ? 16 : 8));
        const size_t h = size_t(std::max(height, 8));
        return w * h * (twoBit ? 2 : 4) / 8;
    }
    const TextureFormatInfo& info = FormatInfo(format);
    if (info.blockBytes != 0)
        return ComputeRowBytes(width, format) * size_t((height + info.blockHeight - 1) / info.blockHeight);
    return size_t(width) * size_t(height) * info.bytesPerPixel;
}

size_t AdvanceMipLevel(int format, int& width, int& height)
{
    const size_t size = ComputeImageSize(width, height, format);
    width = std::max(width / 2, 1);
    height = std::max(height / 2, 1);
    return size;
}

size_t ComputeMipChainSize(int width, int height, int format, int mipCount)
{
    size_t total = 0;
    for (int level = 0; level < mipCount; ++level)
        total += AdvanceMipLevel(format, width, height);
    return total;
}

int GetTexelByteOrderUnit(int format)
{
    switch (format) {
    case kTexFormatARGB4444:
    case kTexFormatRGB565:
    case kTexFormatR16:
    case kTexFormatRGBA4444:
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf:
        return 2;
    case kTexFormatARGBFloat:
    case kTexFormatRFloat:
    case kTexFormatRGFloat:
    case kTexFormatRGBAFloat:
    case kTexFormatRGB9e5Float:
        return 4;
    default:
        return 1;
    }
}

void SwapTexelByteOrder(uint8_t* texels, size_t size, int format)
{
    const size_t unit = size_t(GetTexelByteOrderUnit(format));
    for (size_t offset = 0; unit > 1 && offset + unit <= size; offset += unit)
        std::reverse(texels + offset, texels + offset + unit);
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

namespace {
constexpr float kInv255 = 1.0f / 255.0f;
constexpr float kInv15 = 1.0f / 15.0f;

float ReadFloat(const uint8_t* bytes)
{
    float value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

void WriteFloat(uint8_t* bytes, float value)
{
    std::memcpy(bytes, &value, sizeof(value));
}

float ReadHalf(const uint8_t* bytes)
{
    return HalfToFloat(Read16(bytes));
}

void WriteHalf(uint8_t* bytes, float value)
{
    const uint16_t half = FloatToHalf(value);
    std::memcpy(bytes, &half, sizeof(half));
}

uint8_t ToByte(float value)
{
    return uint8_t(ClampToUnit(value) * 255.0f + 0.5f);
}

unsigned ToBits(float value, unsigned maximum)
{
    return unsigned(ClampToUnit(value) * float(maximum) + 0.5f);
}

void Write16(uint8_t* bytes, unsigned value)
{
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
}

// Shared-exponent RGB: 9-bit mantissas of red (bits 0-8), green, blue, a 5-bit exponent (bits 27-31), bias 15.
ColorRGBAf DecodeRGB9e5(uint32_t bits)
{
    const float scale = std::ldexp(1.0f, int(bits >> 27) - 15 - 9);
    return ColorRGBAf(float(bits & 511) * scale, float((bits >> 9) & 511) * scale, float((bits >> 18) & 511) * scale,
                      1.0f);
}

uint32_t EncodeRGB9e5(const ColorRGBAf& color)
{
    static constexpr float kMax = 511.0f / 512.0f * 65536.0f;
    // NaN reads as 0, as in the fixed-point formats.
    auto channel = [](float value) { return value > 0.0f ? std::min(value, kMax) : 0.0f; };
    const float r = channel(color.r);
    const float g = channel(color.g);
    const float b = channel(color.b);
    const float largest = std::max(r, std::max(g, b));
    int exponent = largest > 0.0f ? std::max(-16, int(std::floor(std::log2(largest)))) + 16 : 0;
    float scale = std::ldexp(1.0f, 15 + 9 - exponent);
    if (unsigned(largest * scale + 0.5f) == 512) {
        ++exponent;
        scale *= 0.5f;
    }
    exponent = std::clamp(exponent, 0, 31);
    auto mantissa = [scale](float value) { return std::min(511u, unsigned(value * scale + 0.5f)); };
    return mantissa(r) | (mantissa(g) << 9) | (mantissa(b) << 18) | (uint32_t(exponent) << 27);
}

bool ReadTexel(const uint8_t* p, int format, ColorRGBAf& c)
{
    switch (format) {
    case kTexFormatAlpha8:
        c = ColorRGBAf(1, 1, 1, p[0] * kInv255);
        return true;
    case kTexFormatARGB4444: {
        const unsigned v = Read16(p);
        c = ColorRGBAf(((v >> 8) & 15) * kInv15, ((v >> 4) & 15) * kInv15, (v & 15) * kInv15, (v >> 12) * kInv15);
        return true;
    }
    case kTexFormatRGB24:
        c = ColorRGBAf(p[0] * kInv255, p[1] * kInv255, p[2] * kInv255, 1);
        return true;
    case kTexFormatRGBA32:
        c = ColorRGBAf(p[0] * kInv255, p[1] * kInv255, p[2] * kInv255, p[3] * kInv255);
        return true;
    case kTexFormatARGB32:
        c = ColorRGBAf(p[1] * kInv255, p[2] * kInv255, p[3] * kInv255, p[0] * kInv255);
        return true;
    case kTexFormatARGBFloat:
        c = ColorRGBAf(ReadFloat(p + 4), ReadFloat(p + 8), ReadFloat(p + 12), ReadFloat(p));
        return true;
    case kTexFormatRGB565: {
        const unsigned v = Read16(p);
        c = ColorRGBAf((v >> 11) / 31.0f, ((v >> 5) & 63) / 63.0f, (v & 31) / 31.0f, 1);
        return true;
    }
    case kTexFormatBGR24:
        c = ColorRGBAf(p[2] * kInv255, p[1] * kInv255, p[0] * kInv255, 1);
        return true;
    case kTexFormatR16: {
        const float v = Read16(p) / 65535.0f;
        c = ColorRGBAf(v, v, v, 1);
        return true;
    }
    case kTexFormatRGBA4444: {
        const unsigned v = Read16(p);
        c = ColorRGBAf((v >> 12) * kInv15, ((v >> 8) & 15) * kInv15, ((v >> 4) & 15) * kInv15, (v & 15) * kInv15);
        return true;
    }
    case kTexFormatBGRA32:
        c = ColorRGBAf(p[2] * kInv255, p[1] * kInv255, p[0] * kInv255, p[3] * kInv255);
        return true;
    case kTexFormatRHalf:
        c = ColorRGBAf(ReadHalf(p), 0, 0, 1);
        return true;
    case kTexFormatRGHalf:
        c = ColorRGBAf(ReadHalf(p), ReadHalf(p + 2), 0, 1);
        return true;
    case kTexFormatRGBAHalf:
        c = ColorRGBAf(ReadHalf(p), ReadHalf(p + 2), ReadHalf(p + 4), ReadHalf(p + 6));
        return true;
    case kTexFormatRFloat:
        c = ColorRGBAf(ReadFloat(p), 0, 0, 1);
        return true;
    case kTexFormatRGFloat:
        c = ColorRGBAf(ReadFloat(p), ReadFloat(p + 4), 0, 1);
        return true;
    case kTexFormatRGBAFloat:
        c = ColorRGBAf(ReadFloat(p), ReadFloat(p + 4), ReadFloat(p + 8), ReadFloat(p + 12));
        return true;
    case kTexFormatRGB9e5Float: {
        uint32_t bits;
        std::memcpy(&bits, p, sizeof(bits));
        c = DecodeRGB9e5(bits);
        return true;
    }
    default:
        return false;
    }
}

bool WriteTexel(const ColorRGBAf& c, int format, uint8_t* p)
{
    switch (format) {
    case kTexFormatAlpha8:
        p[0] = ToByte(c.a);
        return true;
    case kTexFormatARGB4444:
        Write16(p, (ToBits(c.a, 15) << 12) | (ToBits(c.r, 15) << 8) | (ToBits(c.g, 15) << 4) | ToBits(c.b, 15));
        return true;
    case kTexFormatRGB24:
        p[0] = ToByte(c.r), p[1] = ToByte(c.g), p[2] = ToByte(c.b);
        return true;
    case kTexFormatRGBA32:
        p[0] = ToByte(c.r), p[1] = ToByte(c.g), p[2] = ToByte(c.b), p[3] = ToByte(c.a);
        return true;
    case kTexFormatARGB32:
        p[0] = ToByte(c.a), p[1] = ToByte(c.r), p[2] = ToByte(c.g), p[3] = ToByte(c.b);
        return true;
    case kTexFormatARGBFloat:
        WriteFloat(p, c.a), WriteFloat(p + 4, c.r), WriteFloat(p + 8, c.g), WriteFloat(p + 12, c.b);
        return true;
    case kTexFormatRGB565:
        Write16(p, (ToBits(c.r, 31) << 11) | (ToBits(c.g, 63) << 5) | ToBits(c.b, 31));
        return true;
    case kTexFormatBGR24:
        p[0] = ToByte(c.b), p[1] = ToByte(c.g), p[2] = ToByte(c.r);
        return true;
    case kTexFormatR16:
        Write16(p, ToBits(c.r, 65535));
        return true;
    case kTexFormatRGBA4444:
        Write16(p, (ToBits(c.r, 15) << 12) | (ToBits(c.g, 15) << 8) | (ToBits(c.b, 15) << 4) | ToBits(c.a, 15));
        return true;
    case kTexFormatBGRA32:
        p[0] = ToByte(c.b), p[1] = ToByte(c.g), p[2] = ToByte(c.r), p[3] = ToByte(c.a);
        return true;
    case kTexFormatRHalf:
        WriteHalf(p, c.r);
        return true;
    case kTexFormatRGHalf:
        WriteHalf(p, c.r), WriteHalf(p + 2, c.g);
        return true;
    case kTexFormatRGBAHalf:
        WriteHalf(p, c.r), WriteHalf(p + 2, c.g), WriteHalf(p + 4, c.b), WriteHalf(p + 6, c.a);
        return true;
    case kTexFormatRFloat:
        WriteFloat(p, c.r);
        return true;
    case kTexFormatRGFloat:
        WriteFloat(p, c.r), WriteFloat(p + 4, c.g);
        return true;
    case kTexFormatRGBAFloat:
        WriteFloat(p, c.r), WriteFloat(p + 4, c.g), WriteFloat(p + 8, c.b), WriteFloat(p + 12, c.a);
        return true;
    case kTexFormatRGB9e5Float: {
        const uint32_t bits = EncodeRGB9e5(c);
        std::memcpy(p, &bits, sizeof(bits));
        return true;
    }
    default:
        return false;
    }
}

// The common case of decoded images: three bytes to four, alpha opaque.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the wide copy puts alpha in the high byte");
void ConvertRGB24ToRGBA32(const uint8_t* source, uint8_t* destination, size_t count)
{
    size_t i = 0;
    // Four texels at a time: reading four bytes per texel is safe while one more texel follows.
    for (; i + 1 < count; ++i) {
        uint32_t texel;
        std::memcpy(&texel, source + i * 3, 4);
        texel |= 0xFF000000u;
        std::memcpy(destination + i * 4, &texel, 4);
    }
    for (; i < count; ++i) {
        destination[i * 4] = source[i * 3];
        destination[i * 4 + 1] = source[i * 3 + 1];
        destination[i * 4 + 2] = source[i * 3 + 2];
        destination[i * 4 + 3] = 255;
    }
}
} // namespace

bool CanReadWriteTexels(int format)
{
    ColorRGBAf color;
    const uint8_t zeros[16] = {};
    return ReadTexel(zeros, format, color);
}

bool ReadTexelsAsFloat(const uint8_t* source, int format, ColorRGBAf* colors, size_t count)
{
    if (!CanReadWriteTexels(format))
        return false;
    const size_t stride = size_t(GetBytesPerPixel(format));
    for (size_t i = 0; i < count; ++i)
        ReadTexel(source + i * stride, format, colors[i]);
    return true;
}

bool WriteTexelsFromFloat(const ColorRGBAf* colors, int format, uint8_t* destination, size_t count)
{
    if (!CanReadWriteTexels(format))
        return false;
    const size_t stride = size_t(GetBytesPerPixel(format));
    for (size_t i = 0; i < count; ++i)
        WriteTexel(colors[i], format, destination + i * stride);
    return true;
}

bool ConvertPixelRow(const void* source, int sourceFormat, void* destination, int destinationFormat, size_t count)
{
    if (!CanReadWriteTexels(sourceFormat) || !CanReadWriteTexels(destinationFormat))
        return false;
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(destination);
    if (sourceFormat == destinationFormat) {
        std::memmove(out, in, count * size_t(GetBytesPerPixel(sourceFormat)));
        return true;
    }
    if (sourceFormat == kTexFormatRGB24 && destinationFormat == kTexFormatRGBA32) {
        ConvertRGB24ToRGBA32(in, out, count);
        return true;
    }
    if (destinationFormat == kTexFormatRGBA32 && ConvertToRGBA32(in, sourceFormat, out, count))
        return true;
    const size_t inStride = size_t(GetBytesPerPixel(sourceFormat));
    const size_t outStride = size_t(GetBytesPerPixel(destinationFormat));
    for (size_t i = 0; i < count; ++i) {
        ColorRGBAf color;
        ReadTexel(in + i * inStride, sourceFormat, color);
        WriteTexel(color, destinationFormat, out + i * outStride);
    }
    return true;
}

namespace {
uint16_t ReadLE16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] | (bytes[1] << 8));
}

void ExpandRGB565(uint16_t packed, uint8_t* rgba)
{
    const int r = (packed >> 11) & 31, g = (packed >> 5) & 63, b = packed & 31;
    rgba[0] = uint8_t((r << 3) | (r >> 2));
    rgba[1] = uint8_t((g << 2) | (g >> 4));
    rgba[2] = uint8_t((b << 3) | (b >> 2));
    rgba[3] = 255;
}

// The 16 texels of a colour block, row by row. DXT1 blocks whose first colour is not above the second use three
// colours and transparent black; the colour blocks of DXT3 and DXT5 always use four colours.
void DecodeColorBlock(const uint8_t* block, bool allowTransparent, uint8_t texels[16][4])
{
    const uint16_t c0 = ReadLE16(block), c1 = ReadLE16(block + 2);
    uint8_t palette[4][4];
    ExpandRGB565(c0, palette[0]);
    ExpandRGB565(c1, palette[1]);
    const bool fourColors = c0 > c1 || !allowTransparent;
    for (int channel = 0; channel < 3; ++channel) {
        const int a = palette[0][channel], b = palette[1][channel];
        if (fourColors) {
            palette[2][channel] = uint8_t((2 * a + b) / 3);
            palette[3][channel] = uint8_t((a + 2 * b) / 3);
        } else {
            palette[2][channel] = uint8_t((a + b) / 2);
            palette[3][channel] = 0;
        }
    }
    palette[2][3] = 255;
    palette[3][3] = fourColors ? 255 : 0;
    const uint32_t indices = uint32_t(block[4]) | (uint32_t(block[5]) << 8) | (uint32_t(block[6]) << 16) |
                             (uint32_t(block[7]) << 24);
    for (int texel = 0; texel < 16; ++texel)
        std::memcpy(texels[texel], palette[(indices >> (2 * texel)) & 3], 4);
}

void DecodeExplicitAlpha(const uint8_t* block, uint8_t texels[16][4])
{
    for (int texel = 0; texel < 16; ++texel) {
        const int nibble = (block[texel / 2] >> (4 * (texel & 1))) & 15;
        texels[texel][3] = uint8_t(nibble * 17);
    }
}

void DecodeInterpolatedAlpha(const uint8_t* block, uint8_t texels[16][4])
{
    const int a0 = block[0], a1 = block[1];
    int palette[8] = {a0, a1};
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i)
            palette[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i < 5; ++i)
            palette[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
    uint64_t indices = 0;
    for (int i = 0; i < 6; ++i)
        indices |= uint64_t(block[2 + i]) << (8 * i);
    for (int texel = 0; texel < 16; ++texel)
        texels[texel][3] = uint8_t(palette[(indices >> (3 * texel)) & 7]);
}
} // namespace

bool DecompressDXT(int format, int width, int height, const uint8_t* source, size_t sourceSize,
                   ImageBuffer& destination)
{
    if (!IsCompressedDXTFormat(format) || width <= 0 || height <= 0 || source == nullptr)
        return false;
    if (sourceSize < ComputeImageSize(width, height, format))
        return false;
    if (!destination.IsValid() || destination.GetFormat() != kTexFormatRGBA32 || destination.GetWidth() < width ||
        destination.GetHeight() < height || size_t(destination.GetRowBytes()) < size_t(width) * 4)
        return false;
    const size_t blockBytes = format == kTexFormatDXT1 ? 8 : 16;
    const int blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    const uint8_t* block = source;
    for (int by = 0; by < blocksHigh; ++by) {
        for (int bx = 0; bx < blocksWide; ++bx, block += blockBytes) {
            uint8_t texels[16][4];
            if (format == kTexFormatDXT1) {
                DecodeColorBlock(block, true, texels);
            } else {
                DecodeColorBlock(block + 8, false, texels);
                if (format == kTexFormatDXT3)
                    DecodeExplicitAlpha(block, texels);
                else
                    DecodeInterpolatedAlpha(block, texels);
            }
            const int columns = std::min(4, width - bx * 4), rows = std::min(4, height - by * 4);
            for (int row = 0; row < rows; ++row)
                std::memcpy(destination.GetRowPtr(by * 4 + row) + size_t(bx) * 16, texels[row * 4],
                            size_t(columns) * 4);
        }
    }
    return true;
}
