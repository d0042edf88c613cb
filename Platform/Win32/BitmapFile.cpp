#include "Platform/Win32/BitmapFile.h"

#include "Runtime/Foundation/Utilities/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
// The largest file an accepted image can come in: a 32-bit 8192 x 8192 image after headers of any length would
// not fit the 32-bit offset anyway.
constexpr uint64_t kMaxBitmapFileSize = 14 + 1024 + uint64_t(kMaxBitmapSide) * kMaxBitmapSide * 4;

uint32_t Read32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
uint16_t Read16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}
} // namespace

bool ReadBitmap(const uint8_t* bytes, size_t size, BitmapImage& image)
{
    image = BitmapImage();
    if (!bytes || size < kFileHeaderSize + kInfoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    const uint64_t pixelOffset = Read32(bytes + 10);
    const uint8_t* info = bytes + kFileHeaderSize;
    const uint32_t infoSize = Read32(info);
    const int32_t width = static_cast<int32_t>(Read32(info + 4));
    const int32_t storedHeight = static_cast<int32_t>(Read32(info + 8));
    const uint16_t planes = Read16(info + 12);
    const uint16_t bitCount = Read16(info + 14);
    const uint32_t compression = Read32(info + 16);
    if (infoSize < kInfoHeaderSize || kFileHeaderSize + uint64_t(infoSize) > size || planes != 1 ||
        (bitCount != 24 && bitCount != 32) || compression != 0)
        return false;
    // INT32_MIN has no positive counterpart: the side check below refuses it as a height of that size.
    const bool topDown = storedHeight < 0;
    const int64_t height = topDown ? -int64_t(storedHeight) : int64_t(storedHeight);
    if (width < 1 || width > kMaxBitmapSide || height < 1 || height > kMaxBitmapSide)
        return false;
    const uint64_t bytesPerPixel = bitCount / 8;
    const uint64_t stride = (uint64_t(width) * bitCount + 31) / 32 * 4;
    if (pixelOffset < kFileHeaderSize + infoSize || pixelOffset > size ||
        stride * uint64_t(height) > size - pixelOffset)
        return false;
    image.width = width;
    image.height = static_cast<int32_t>(height);
    image.pixels.resize(size_t(width) * size_t(height));
    for (int64_t row = 0; row < height; ++row) {
        const uint8_t* source = bytes + pixelOffset + stride * uint64_t(topDown ? row : height - 1 - row);
        uint32_t* target = image.pixels.data() + size_t(row) * size_t(width);
        for (int32_t x = 0; x < width; ++x, source += bytesPerPixel)
            target[x] = uint32_t(source[2]) << 16 | uint32_t(source[1]) << 8 | source[0];
    }
    return true;
}

bool LoadBitmapFile(const char* path, BitmapImage& image)
{
    image = BitmapImage();
    if (!path)
        return false;
    const int descriptor = OpenRegularFile(path, O_RDONLY);
    if (descriptor < 0)
        return false;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || status.st_size <= 0 || uint64_t(status.st_size) > kMaxBitmapFileSize) {
        close(descriptor);
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(status.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = read(descriptor, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    close(descriptor);
    return done == bytes.size() && ReadBitmap(bytes.data(), bytes.size(), image);
}

BitmapImage ScaleBitmapToHeight(const BitmapImage& image, int32_t height)
{
    BitmapImage scaled;
    if (image.width < 1 || image.height < 1 || height < 1)
        return scaled;
    const float width = float(height) / float(image.height) * float(image.width) + 0.5f;
    // A thin banner scaled to a tall control would be huge: the copy stays within the side limit.
    scaled.width = width < 1.0f ? 1 : width > float(kMaxBitmapSide) ? kMaxBitmapSide : int32_t(width);
    scaled.height = height;
    scaled.pixels.resize(size_t(scaled.width) * size_t(scaled.height));
    for (int32_t y = 0; y < scaled.height; ++y) {
        const size_t sourceRow = size_t(int64_t(y) * image.height / scaled.height) * size_t(image.width);
        for (int32_t x = 0; x < scaled.width; ++x)
            scaled.pixels[size_t(y) * size_t(scaled.width) + size_t(x)] =
                image.pixels[sourceRow + size_t(int64_t(x) * image.width / scaled.width)];
    }
    return scaled;
}
