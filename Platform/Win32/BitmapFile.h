#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Bitmap files ("BM", an info header of 40 bytes or more) as the dialogs show them: uncompressed 24- and 32-bit
// images of 1 to 8192 pixels a side, bottom-up or top-down. The file is outside input: every size and offset is
// checked; anything else reads as no image.

constexpr int32_t kMaxBitmapSide = 8192;

struct BitmapImage
{
    int32_t width = 0;
    int32_t height = 0;
    // 0xRRGGBB, row by row from the top.
    std::vector<uint32_t> pixels;
};

bool ReadBitmap(const uint8_t* bytes, size_t size, BitmapImage& image);
// False for a missing, unreadable or unusable file.
bool LoadBitmapFile(const char* path, BitmapImage& image);
// A copy of the height given (at least 1), the width in proportion rounded to nearest (single precision, at most
// the side limit), nearest-pixel sampling.
BitmapImage ScaleBitmapToHeight(const BitmapImage& image, int32_t height);
