#include "Runtime/GfxDevice/TextureUploadConversion.h"

#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/TextureFormats.h"

#include <algorithm>
#include <cstring>

namespace {
bool IsMobileBlockFormat(int format)
{
    return (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatATC_RGBA8) ||
           (format >= kTexFormatETC2_RGB && format <= kTexFormatASTC_RGBA_12x12);
}
} // namespace

TextureUploadPath ChooseTextureUploadPath(int format, int& usageMode, int colorSpace, bool hasS3TC,
                                          bool canDecodeRGBM)
{
    TextureUploadPath path;
    const bool compressed = IsCompressedDXTFormat(format);
    if (!(usageMode == kTextureUsageRGBM && !canDecodeRGBM))
        usageMode = 0;
    if (compressed)
        path.decompress = !(hasS3TC && usageMode == 0) || colorSpace == 2;
    else
        path.decompress = IsMobileBlockFormat(format);
    path.uploadCompressed = compressed && !path.decompress;
    return path;
}

bool DecompressDXTLevel(int format, int width, int height, const uint8_t* source, size_t sourceSize,
                        ImageBuffer& destination, dynamic_array<uint8_t>& scratch)
{
    if (!IsCompressedDXTFormat(format) || width <= 0 || height <= 0 || destination.GetFormat() != kTexFormatRGBA32 ||
        destination.GetWidth() < width || destination.GetHeight() < height)
        return false;
    const int paddedWidth = std::max(4, (width + 3) & ~3), paddedHeight = std::max(4, (height + 3) & ~3);
    if (paddedWidth < width || paddedHeight < height)
        return false; // the rounding overflowed
    scratch.resize_uninitialized(size_t(paddedWidth) * size_t(paddedHeight) * 4);
    ImageBuffer padded(paddedWidth, paddedHeight, paddedWidth * 4, kTexFormatRGBA32, scratch.data());
    // A padded level has the same blocks as the level itself.
    if (!DecompressDXT(format, paddedWidth, paddedHeight, source, sourceSize, padded))
        return false;
    for (int y = 0; y < height; ++y)
        std::memcpy(destination.GetRowPtr(y), padded.GetRowPtr(y), size_t(width) * 4);
    return true;
}

void DecodeRGBM(ImageBuffer& rgba32, float range)
{
    if (!rgba32.IsValid() || rgba32.GetFormat() != kTexFormatRGBA32)
        return;
    for (int y = 0; y < rgba32.GetHeight(); ++y) {
        uint8_t* texel = rgba32.GetRowPtr(y);
        for (int x = 0; x < rgba32.GetWidth(); ++x, texel += 4) {
            const float scale = float(texel[3]) / 255.0f * range;
            for (int c = 0; c < 3; ++c)
                texel[c] = uint8_t(std::min(255.0f, float(texel[c]) * scale + 0.5f));
            texel[3] = 255;
        }
    }
}

bool ConvertTextureLevel(const ImageBuffer& source, ImageBuffer& destination, int blitMode, int usageMode,
                         int colorSpace, dynamic_array<uint8_t>& scratch)
{
    if (usageMode == 0 && colorSpace != 2)
        return false;
    const int format = destination.GetFormat();
    if (format == kTexFormatRGBA32 || format == kTexFormatARGB32) {
        ImageBuffer::BlitImage(destination, source, blitMode);
        if (usageMode == kTextureUsageRGBM) {
            if (format == kTexFormatRGBA32) {
                DecodeRGBM(destination, kRGBMRange);
            } else {
                // ARGB32 keeps alpha first: decode a reordered copy and write it back.
                scratch.resize_uninitialized(size_t(destination.GetWidth()) * size_t(destination.GetHeight()) * 4);
                ImageBuffer rgba(destination.GetWidth(), destination.GetHeight(), destination.GetWidth() * 4,
                                 kTexFormatRGBA32, scratch.data());
                ImageBuffer::BlitImage(rgba, destination);
                DecodeRGBM(rgba, kRGBMRange);
                ImageBuffer::BlitImage(destination, rgba);
            }
        }
        return true;
    }
    const int width = destination.GetWidth(), height = destination.GetHeight();
    scratch.resize_uninitialized(size_t(width) * size_t(height) * 4);
    ImageBuffer rgba(width, height, width * 4, kTexFormatRGBA32, scratch.data());
    ImageBuffer::BlitImage(rgba, source, blitMode);
    if (usageMode == kTextureUsageRGBM)
        DecodeRGBM(rgba, kRGBMRange);
    ImageBuffer::BlitImage(destination, rgba);
    return true;
}
