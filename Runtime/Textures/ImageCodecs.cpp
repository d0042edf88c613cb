#include "Runtime/Textures/ImageCodecs.h"

#include "Runtime/Files/FileUtility.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace {
constexpr uint8_t kPNGFirstByte = 137;
constexpr uint8_t kJPEGFirstByte = 255;

// The placeholder picture: a dark frame around a magenta and white checker, so a missing image is easy to spot.
constexpr std::array<uint8_t, kImagePlaceholderBytes> MakePlaceholder()
{
    constexpr const char* rows[kImagePlaceholderSize] = {
        "########", "#MMwwMM#", "#MMwwMM#", "#wwMMww#", "#wwMMww#", "#MMwwMM#", "#MMwwMM#", "########",
    };
    std::array<uint8_t, kImagePlaceholderBytes> pixels{};
    size_t at = 0;
    for (const char* row : rows) {
        for (int x = 0; x < kImagePlaceholderSize; ++x) {
            const char c = row[x];
            pixels[at++] = c == '#' ? 40 : 255;
            pixels[at++] = c == 'w' ? 255 : 40;
            pixels[at++] = c == '#' ? 40 : 255;
        }
    }
    return pixels;
}
constexpr std::array<uint8_t, kImagePlaceholderBytes> kPlaceholder = MakePlaceholder();

// Decoded pixels: RGB24 or RGBA32 rows, the bottom row first (the texture's row order).
struct DecodedImage
{
    int width = 0;
    int height = 0;
    int format = kTexFormatRGBA32;
    dynamic_array<uint8_t> pixels{kMemTexture};
    EngineString error;
};

bool SizeAllowed(unsigned width, unsigned height, int maximumSize)
{
    return width > 0 && height > 0 && width <= unsigned(maximumSize) && height <= unsigned(maximumSize);
}

bool RefuseSize(unsigned width, unsigned height, int maximumSize, DecodedImage& decoded)
{
    if (SizeAllowed(width, height, maximumSize))
        return false;
    decoded.error =
        FormatString("image of %u x %u texels is refused (the largest side allowed is %d)", width, height, maximumSize);
    return true;
}

bool DecodePNG(const uint8_t* data, size_t size, int maximumSize, DecodedImage& decoded)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        decoded.error = FormatString("PNG header could not be read: %s", image.message);
        png_image_free(&image);
        return false;
    }
    // The size is checked before any row is decoded or any pixel memory exists.
    if (RefuseSize(image.width, image.height, maximumSize, decoded)) {
        png_image_free(&image);
        return false;
    }
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    decoded.width = int(image.width);
    decoded.height = int(image.height);
    decoded.format = alpha ? kTexFormatRGBA32 : kTexFormatRGB24;
    const png_int_32 stride = png_int_32(PNG_IMAGE_ROW_STRIDE(image));
    decoded.pixels.resize_uninitialized(PNG_IMAGE_SIZE(image));
    // A negative stride stores the first (top) row last.
    if (!png_image_finish_read(&image, nullptr, decoded.pixels.data(), -stride, nullptr)) {
        decoded.error = FormatString("PNG data could not be decoded: %s", image.message);
        png_image_free(&image);
        return false;
    }
    return true;
}

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back to the call that set
// the jump buffer, which then destroys the codec state.
struct JPEGErrorManager
{
    jpeg_error_mgr base;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void JPEGErrorExit(j_common_ptr info)
{
    JPEGErrorManager* manager = reinterpret_cast<JPEGErrorManager*>(info->err);
    manager->base.format_message(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Warnings (truncated or slightly damaged data) stay quiet: the decoder substitutes data and carries on.
void JPEGSilentMessage(j_common_ptr)
{
}

void InstallJPEGErrors(JPEGErrorManager& manager, jpeg_error_mgr*& err)
{
    err = jpeg_std_error(&manager.base);
    manager.base.error_exit = JPEGErrorExit;
    manager.base.output_message = JPEGSilentMessage;
    manager.message[0] = 0;
}

enum class JPEGDecodeResult
{
    kDecoded,
    kTooLarge,
    kFailed,
};

// Kept out of line: the decoding frame below then holds plain data only.
[[gnu::noinline]] uint8_t* SizeRows(dynamic_array<uint8_t>& pixels, size_t bytes)
{
    pixels.resize_uninitialized(bytes);
    return pixels.size() == bytes ? pixels.data() : nullptr;
}

// Only plain data lives in this frame, and nothing is made or formatted in it: a jump back from the codec skips
// no destructor and finds no value it left in a register. The caller writes the report.
JPEGDecodeResult DecodeJPEGRows(const uint8_t* data, size_t size, int maximumSize, JPEGErrorManager& errors,
                                unsigned& width, unsigned& height, dynamic_array<uint8_t>& pixels)
{
    // Zeroed: a failure inside jpeg_create_decompress leaves the clean-up looking at these fields.
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof(info));
    InstallJPEGErrors(errors, info.err);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return JPEGDecodeResult::kFailed;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    width = info.image_width;
    height = info.image_height;
    if (!SizeAllowed(width, height, maximumSize)) {
        jpeg_destroy_decompress(&info);
        return JPEGDecodeResult::kTooLarge;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    width = info.output_width;
    height = info.output_height;
    const size_t rowBytes = size_t(width) * 3;
    uint8_t* rows = SizeRows(pixels, rowBytes * size_t(height));
    if (!rows) {
        jpeg_destroy_decompress(&info);
        return JPEGDecodeResult::kFailed;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rows + rowBytes * size_t(info.output_height - 1 - info.output_scanline);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return JPEGDecodeResult::kDecoded;
}

bool DecodeJPEG(const uint8_t* data, size_t size, int maximumSize, DecodedImage& decoded)
{
    JPEGErrorManager errors;
    unsigned width = 0;
    unsigned height = 0;
    switch (DecodeJPEGRows(data, size, maximumSize, errors, width, height, decoded.pixels)) {
    case JPEGDecodeResult::kDecoded:
        decoded.width = int(width);
        decoded.height = int(height);
        decoded.format = kTexFormatRGB24;
        return true;
    case JPEGDecodeResult::kTooLarge:
        RefuseSize(width, height, maximumSize, decoded);
        return false;
    case JPEGDecodeResult::kFailed:
        break;
    }
    decoded.error = FormatString("JPEG data could not be decoded: %s",
                                 errors.message[0] ? errors.message : "no memory for its rows");
    return false;
}

bool DecodeImage(const uint8_t* data, size_t size, DecodedImage& decoded)
{
    const int maximumSize = std::min(GetGpuCaps().maxTextureSize, Texture2D::kMaxTextureSize);
    if (size > 0 && data[0] == kJPEGFirstByte)
        return DecodeJPEG(data, size, maximumSize, decoded);
    if (size > 0 && data[0] == kPNGFirstByte)
        return DecodePNG(data, size, maximumSize, decoded);
    decoded.error = "the data is neither PNG nor JPEG";
    return false;
}

// The format the texture holds the decoded pixels in: its own uncompressed one, DXT only with a compression
// kind (through an uncompressed stage), RGBA32 for anything else.
int StageFormat(int textureFormat, const DecodedImage& decoded)
{
    if (textureFormat >= kTexFormatDXT1 && textureFormat <= kTexFormatDXT5)
        return textureFormat == kTexFormatDXT1 ? kTexFormatRGB24 : kTexFormatRGBA32;
    if (!IsCompressedTextureFormat(textureFormat) && CanReadWriteTexels(textureFormat))
        return textureFormat;
    return decoded.format == kTexFormatRGB24 ? kTexFormatRGB24 : kTexFormatRGBA32;
}

bool FillTexture(Texture2D& texture, const DecodedImage& decoded, int compressionKind, int mipFlags)
{
    const int textureFormat = texture.GetTextureFormat();
    const int stage = StageFormat(textureFormat, decoded);
    if (!texture.InitTexture(decoded.width, decoded.height, stage, mipFlags))
        return false;
    TextureImageView level;
    if (!texture.GetWritableImage(0, 0, level))
        return false;
    const size_t sourceRowBytes = size_t(decoded.width) * size_t(GetBytesPerPixel(decoded.format));
    for (int y = 0; y < decoded.height; ++y)
        ConvertPixelRow(decoded.pixels.data() + sourceRowBytes * size_t(y), decoded.format,
                        level.data + level.rowBytes * size_t(y), stage, size_t(decoded.width));
    if (compressionKind != kImageCompressionNone && textureFormat >= kTexFormatDXT1 &&
        textureFormat <= kTexFormatDXT5) {
        texture.RebuildMipMap();
        texture.Compress(compressionKind == kImageCompressionHighQuality);
    }
    return true;
}

void FillPlaceholder(Texture2D& texture, int mipFlags)
{
    TextureImageView level;
    if (texture.InitTexture(kImagePlaceholderSize, kImagePlaceholderSize, kTexFormatRGB24, mipFlags) &&
        texture.GetWritableImage(0, 0, level))
        std::memcpy(level.data, kPlaceholder.data(), kPlaceholder.size());
}

// The pixels of one view in the format the encoders take (RGB24 or RGBA32), rows in the view's order.
bool EncoderPixels(const ImageBuffer& image, int encodedFormat, dynamic_array<uint8_t>& pixels)
{
    if (!image.IsValid() || !CanReadWriteTexels(image.GetFormat()) || IsCompressedTextureFormat(image.GetFormat()))
        return false;
    const size_t rowBytes = size_t(image.GetWidth()) * size_t(GetBytesPerPixel(encodedFormat));
    pixels.resize_uninitialized(rowBytes * size_t(image.GetHeight()));
    for (int y = 0; y < image.GetHeight(); ++y)
        if (!ConvertPixelRow(image.GetRowPtr(y), image.GetFormat(), pixels.data() + rowBytes * size_t(y), encodedFormat,
                             size_t(image.GetWidth())))
            return false;
    return true;
}

bool CompressJPEG(const uint8_t* pixels, int width, int height, int quality, dynamic_array<uint8_t>& encoded)
{
    jpeg_compress_struct info;
    std::memset(&info, 0, sizeof(info));
    JPEGErrorManager errors;
    unsigned char* memory = nullptr;
    unsigned long memorySize = 0;
    InstallJPEGErrors(errors, info.err);
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(memory);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &memory, &memorySize);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(quality, 0, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t rowBytes = size_t(width) * 3;
    while (info.next_scanline < info.image_height) {
        // The last row of the image is the top of the picture.
        JSAMPROW row = const_cast<uint8_t*>(pixels) + rowBytes * size_t(info.image_height - 1 - info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    encoded.assign(memory, memory + memorySize);
    std::free(memory);
    return true;
}
} // namespace

const uint8_t* GetImagePlaceholderPixels()
{
    return kPlaceholder.data();
}

bool LoadMemoryBufferIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, int compressionKind,
                                 bool nonReadable)
{
    if (!GetGpuCaps().hasS3TCCompression)
        compressionKind = kImageCompressionNone;
    const int mipFlags = texture.HasMipLevels() ? Texture2D::kMipmapMask : 0;
    DecodedImage decoded;
    bool loaded = data != nullptr && DecodeImage(data, size, decoded);
    if (loaded)
        loaded = FillTexture(texture, decoded, compressionKind, mipFlags);
    else if (data != nullptr)
        ReportMessage(FormatString("Could not load image (%zu bytes): %s", size, decoded.error.c_str()).c_str(), 0, "",
                      __LINE__, kReportError, texture.GetInstanceID());
    if (!loaded)
        FillPlaceholder(texture, mipFlags);
    if (nonReadable) {
        texture.SetIsReadable(false);
        texture.SetIsUnreloadable(true);
    }
    const int format = texture.GetTextureFormat();
    if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5)
        texture.UpdateImageDataDontTouchMipmap();
    else
        texture.UpdateImageData();
    return loaded;
}

bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, int loadingFlags, bool nonReadable)
{
    return LoadMemoryBufferIntoTexture(texture, size > 0 ? data : nullptr, size, loadingFlags, nonReadable);
}

bool EncodeImageToPNG(const ImageBuffer& image, dynamic_array<uint8_t>& encoded)
{
    const int format = image.GetFormat() == kTexFormatRGB24 ? kTexFormatRGB24 : kTexFormatRGBA32;
    dynamic_array<uint8_t> pixels(kMemTempAlloc);
    if (!EncoderPixels(image, format, pixels))
        return false;
    png_image info;
    std::memset(&info, 0, sizeof(info));
    info.version = PNG_IMAGE_VERSION;
    info.width = png_uint_32(image.GetWidth());
    info.height = png_uint_32(image.GetHeight());
    info.format = format == kTexFormatRGB24 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    // A negative stride writes the last row first.
    const png_int_32 stride = -png_int_32(PNG_IMAGE_ROW_STRIDE(info));
    // One pass into a buffer of the format's worst-case size: asking libpng for the exact size first encodes twice.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(info);
    encoded.resize_uninitialized(size);
    const bool written = png_image_write_to_memory(&info, encoded.data(), &size, 0, pixels.data(), stride, nullptr);
    png_image_free(&info);
    if (!written)
        return false;
    encoded.resize_uninitialized(size);
    return true;
}

bool EncodeImageToJPG(const ImageBuffer& image, int quality, dynamic_array<uint8_t>& encoded)
{
    dynamic_array<uint8_t> pixels(kMemTempAlloc);
    return EncoderPixels(image, kTexFormatRGB24, pixels) &&
           CompressJPEG(pixels.data(), image.GetWidth(), image.GetHeight(), quality, encoded);
}

bool SaveImageToPNGFile(const ImageBuffer& image, std::string_view path)
{
    dynamic_array<uint8_t> encoded(kMemTempAlloc);
    return EncodeImageToPNG(image, encoded) && WriteBytesToFile(encoded.data(), encoded.size(), path);
}

namespace {
ImageBuffer LevelZero(const Texture2D& texture)
{
    const TextureImageData* data = texture.GetImageData();
    if (!data)
        return ImageBuffer();
    return ImageBuffer(data->GetWidth(), data->GetHeight(), int(ComputeRowBytes(data->GetWidth(), data->GetFormat())),
                       data->GetFormat(), const_cast<uint8_t*>(data->GetLevelData(0, 0)));
}
} // namespace

bool Texture2D::EncodeToPNG(dynamic_array<uint8_t>& buffer) const
{
    return EncodeImageToPNG(LevelZero(*this), buffer);
}

bool Texture2D::EncodeToJPG(dynamic_array<uint8_t>& buffer, int quality) const
{
    return EncodeImageToJPG(LevelZero(*this), quality, buffer);
}

Texture2D* CreateTextureFromImageBytes(const uint8_t* data, size_t size, bool nonReadable)
{
    if (!data || size == 0)
        return nullptr;
    auto* texture =
        static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!texture)
        return nullptr;
    if (!texture->InitTexture(2, 2, kTexFormatRGBA32, 0) ||
        !LoadMemoryBufferIntoTexture(*texture, data, size, kImageCompressionNone, nonReadable)) {
        DeleteObject(texture);
        return nullptr;
    }
    return texture;
}
