#include "Runtime/GfxDevice/Image.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/TextureFormats.h"

#include <algorithm>
#include <cstring>
#include <utility>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

bool IsImageBufferFormat(int format)
{
    return (format >= 1 && format <= 8) || (format >= 13 && format <= 21) || format == 23 ||
           format == ImageBuffer::kFormatOpaqueBytes;
}

ImageBuffer::ImageBuffer(int width, int height, int rowBytes, int format, void* data)
    : m_Width(width), m_Height(height), m_RowBytes(rowBytes), m_Format(format)
{
    if (width > 0 && height > 0 && IsImageBufferFormat(format))
        m_Image = static_cast<uint8_t*>(data);
}

namespace {
// count texels of one row; the opaque-bytes code copies as many bytes as both rows hold.
void BlitRow(const ImageBuffer& source, const uint8_t* from, const ImageBuffer& destination, uint8_t* to, size_t count)
{
    if (source.GetFormat() == ImageBuffer::kFormatOpaqueBytes ||
        destination.GetFormat() == ImageBuffer::kFormatOpaqueBytes) {
        if (source.GetFormat() == destination.GetFormat())
            std::memcpy(to, from, size_t(std::min(source.GetRowBytes(), destination.GetRowBytes())));
        return;
    }
    ConvertPixelRow(from, source.GetFormat(), to, destination.GetFormat(), count);
}
} // namespace

void ImageBuffer::BlitImage(ImageBuffer& destination, const ImageBuffer& source, int mode)
{
    if ((mode != 0 && mode != kBlitScaled) || !destination.IsValid() || !source.IsValid())
        return;
    const bool sameSize = source.m_Width == destination.m_Width && source.m_Height == destination.m_Height;
    if (mode == 0 || sameSize || source.m_Format == kFormatOpaqueBytes || destination.m_Format == kFormatOpaqueBytes) {
        destination.BlitImage(0, 0, source);
        return;
    }
    // Scaled through RGBA32: the filter works on 8-bit channels.
    Image from(source.m_Width, source.m_Height, kTexFormatRGBA32);
    from.BlitImage(0, 0, source);
    Image to(destination.m_Width, destination.m_Height, kTexFormatRGBA32);
    if (!from.IsValid() || !to.IsValid())
        return;
    stbir_resize_uint8(from.GetImageData(), from.m_Width, from.m_Height, from.m_RowBytes, to.GetImageData(), to.m_Width,
                       to.m_Height, to.m_RowBytes, 4);
    destination.BlitImage(0, 0, to);
}

void ImageBuffer::BlitImage(int x, int y, const ImageBuffer& source)
{
    if (!IsValid() || !source.IsValid() || x >= m_Width || y >= m_Height)
        return;
    // Clip the source rectangle to the part that lands inside this view.
    const int sourceX = std::max(0, -x);
    const int sourceY = std::max(0, -y);
    const int width = std::min(source.m_Width - sourceX, m_Width - std::max(x, 0));
    const int height = std::min(source.m_Height - sourceY, m_Height - std::max(y, 0));
    if (width <= 0 || height <= 0)
        return;
    const size_t sourceOffset = size_t(sourceX) * size_t(GetBytesPerPixel(source.m_Format));
    const size_t destinationOffset = size_t(std::max(x, 0)) * size_t(GetBytesPerPixel(m_Format));
    for (int row = 0; row < height; ++row)
        BlitRow(source, source.GetRowPtr(sourceY + row) + sourceOffset, *this,
                GetRowPtr(std::max(y, 0) + row) + destinationOffset, size_t(width));
}

void ImageBuffer::ClearImage(const PackedColor32& color)
{
    const int bytesPerPixel = GetBytesPerPixel(m_Format);
    if (!IsValid() || bytesPerPixel <= 0)
        return;
    uint8_t texel[16] = {};
    const uint8_t rgba[4] = {color.r, color.g, color.b, color.a};
    if (!ConvertPixelRow(rgba, kTexFormatRGBA32, texel, m_Format, 1))
        return;
    for (int y = 0; y < m_Height; ++y) {
        uint8_t* row = GetRowPtr(y);
        for (int x = 0; x < m_Width; ++x)
            std::memcpy(row + size_t(x) * size_t(bytesPerPixel), texel, size_t(bytesPerPixel));
    }
}

void ImageBuffer::FlipImageY()
{
    if (!IsValid())
        return;
    for (int top = 0, bottom = m_Height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(GetRowPtr(top), GetRowPtr(top) + m_RowBytes, GetRowPtr(bottom));
}

bool ImageBuffer::CopyImage(const ImageBuffer& source)
{
    if (!IsValid() || !source.IsValid() || source.m_Width != m_Width || source.m_Height != m_Height ||
        source.m_Format != m_Format)
        return false;
    const size_t rowBytes = size_t(std::min(m_RowBytes, source.m_RowBytes));
    for (int y = 0; y < m_Height; ++y)
        std::memmove(GetRowPtr(y), source.GetRowPtr(y), rowBytes);
    return true;
}

Image::Image(int width, int height, int format)
{
    Reformat(width, height, format);
}

Image::~Image()
{
    if (m_Image)
        ORBEL_FREE(kMemNewDelete, m_Image);
}

void Image::SwapWith(Image& other)
{
    std::swap(m_Width, other.m_Width);
    std::swap(m_Height, other.m_Height);
    std::swap(m_RowBytes, other.m_RowBytes);
    std::swap(m_Format, other.m_Format);
    std::swap(m_Image, other.m_Image);
}

void Image::Reformat(int width, int height, int format)
{
    if (width == m_Width && height == m_Height && format == m_Format && (m_Image || !IsImageBufferFormat(format)))
        return;
    Image converted;
    const ImageBuffer shape(width, height, 0, format, nullptr);
    converted.SetImage(shape, true);
    if (converted.IsValid()) {
        std::memset(converted.m_Image, 0, size_t(converted.m_Height) * size_t(converted.m_RowBytes));
        BlitImage(converted, *this, 0);
    }
    SwapWith(converted);
}

void Image::SetImage(const ImageBuffer& source, bool exactSize)
{
    if (&source == this)
        return;
    const size_t oldSize = size_t(std::max(m_Height, 0)) * size_t(std::max(m_RowBytes, 0));
    m_Width = source.GetWidth();
    m_Height = source.GetHeight();
    m_Format = source.GetFormat();
    m_RowBytes = m_Width * GetBytesPerPixel(m_Format);
    const size_t newSize = size_t(std::max(m_Height, 0)) * size_t(std::max(m_RowBytes, 0));
    const bool keep = exactSize ? newSize == oldSize : newSize <= oldSize;
    if (!keep) {
        if (m_Image)
            ORBEL_FREE(kMemNewDelete, m_Image);
        m_Image = nullptr;
        if (m_Width > 0 && m_Height > 0 && IsImageBufferFormat(m_Format))
            m_Image = static_cast<uint8_t*>(ORBEL_MALLOC_ALIGNED(kMemNewDelete, newSize + 16, 16));
    }
    if (m_Image && source.IsValid())
        BlitImage(*this, source, 0);
}
