// The configuration dialog's banner file: fuzzed bytes read as a bitmap, and an accepted image scaled to the
// banner's height as the dialog does.
#include "Platform/Win32/BitmapFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BitmapImage image;
    if (!ReadBitmap(data, size, image))
        return 0;
    if (image.pixels.size() != size_t(image.width) * size_t(image.height) || image.width > kMaxBitmapSide ||
        image.height > kMaxBitmapSide)
        std::abort();
    const BitmapImage scaled = ScaleBitmapToHeight(image, 163);
    if (scaled.pixels.size() != size_t(scaled.width) * 163u || scaled.width > kMaxBitmapSide)
        std::abort();
    return 0;
}
