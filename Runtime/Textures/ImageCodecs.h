#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

class ImageBuffer;
class Texture2D;

// Compression kinds of LoadMemoryBufferIntoTexture: a texture whose format is DXT1, DXT3 or DXT5 keeps a DXT
// format only with a non-zero kind (and a device that samples DXT); kind 2 compresses with the slower, better
// block search.
enum ImageCompressionKind
{
    kImageCompressionNone = 0,
    kImageCompressionFast = 1,
    kImageCompressionHighQuality = 2,
};

// Side length and byte count of the picture a failed image load leaves in the texture (8 x 8, RGB24).
constexpr int kImagePlaceholderSize = 8;
constexpr size_t kImagePlaceholderBytes = 192;
const uint8_t* GetImagePlaceholderPixels();

// Decodes PNG (first byte 137) or JPEG (first byte 255) bytes into the texture, sides capped at the device's
// maximum texture size before anything is allocated; the texture keeps its own uncompressed format (DXT formats
// as the kind says) and its mip flag. Anything else, or a failed decode, leaves the 8 x 8 placeholder and
// returns false. The texture is uploaded either way; with nonReadable it then drops its pixels and becomes
// unreloadable.
bool LoadMemoryBufferIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, int compressionKind,
                                 bool nonReadable);
// The same where the data may be missing (a failed download): no data loads the placeholder.
bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, int loadingFlags, bool nonReadable);

// A new texture holding the decoded PNG or JPEG image (uploaded, non-readable when asked); null, with nothing left
// behind, when the bytes are no image. Main thread.
Texture2D* CreateTextureFromImageBytes(const uint8_t* data, size_t size, bool nonReadable);

// PNG of the image: RGB for RGB24, RGBA otherwise, the image's last row first (images are stored bottom-up).
bool EncodeImageToPNG(const ImageBuffer& image, dynamic_array<uint8_t>& encoded);
// JPEG (quality clamped to 0-100) of the image, last row first.
bool EncodeImageToJPG(const ImageBuffer& image, int quality, dynamic_array<uint8_t>& encoded);
// Encodes the image as PNG and writes it to the path.
bool SaveImageToPNGFile(const ImageBuffer& image, std::string_view path);
