// DXT levels from game data: format, size and blocks come from the first bytes, the rest is the level. The source
// is copied to a buffer of exactly its size so that any read past it shows; the destination is exactly the level.
// The same bytes then go through the upload path's padded decoder, which must agree with the plain one.
#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/GfxDevice/TextureUploadConversion.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int format = kTexFormatDXT1 + data[0] % 4; // 13 stands for a foreign format
    // Sides 1 to 64 keep each run small; small levels (below a block) come often.
    const int width = 1 + data[1] % 64, height = 1 + data[2] % 64;
    const std::vector<uint8_t> source(data + 3, data + size);
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    ImageBuffer destination(width, height, width * 4, kTexFormatRGBA32, rgba.data());
    const bool decoded = DecompressDXT(format, width, height, source.data(), source.size(), destination);
    if (decoded != (format != kTexFormatRGBA4444 && source.size() >= ComputeImageSize(width, height, format)))
        __builtin_trap();

    std::vector<uint8_t> padded(rgba.size(), 0xAB);
    ImageBuffer level(width, height, width * 4, kTexFormatRGBA32, padded.data());
    dynamic_array<uint8_t> scratch;
    const bool levelDecoded =
        DecompressDXTLevel(format, width, height, source.data(), source.size(), level, scratch);
    if (levelDecoded != decoded || (decoded && padded != rgba))
        __builtin_trap();
    return 0;
}
