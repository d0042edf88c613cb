#pragma once

#include "Runtime/Foundation/Math/PackedColor32.h"

#include <cstddef>
#include <cstdint>

// A view on pixels it does not own: size, row bytes, texture format code and the data. The data pointer is kept
// only for positive sizes and the formats an image can hold (IsImageBufferFormat); otherwise the view is empty.
class ImageBuffer
{
public:
    // Special format code of views whose bytes are only ever copied, never converted.
    static constexpr int kFormatOpaqueBytes = 1000;

    ImageBuffer() = default;
    ImageBuffer(int width, int height, int rowBytes, int format, void* data);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    int GetFormat() const { return m_Format; }
    uint8_t* GetImageData() const { return m_Image; }
    uint8_t* GetRowPtr(int y) const { return m_Image + size_t(m_RowBytes) * size_t(y); }
    bool IsValid() const { return m_Image != nullptr; }

    // Copies and converts the source into the destination. Mode 0 covers the rows and columns both have; mode 2
    // (kBlitScaled) scales the whole source onto the whole destination. Nothing when either view has no data.
    static constexpr int kBlitScaled = 2;
    static void BlitImage(ImageBuffer& destination, const ImageBuffer& source, int mode = 0);
    // The same with the source's top-left texel landing at (x, y) of this view, clipped to both.
    void BlitImage(int x, int y, const ImageBuffer& source);
    // Every texel becomes the colour (converted to the format).
    void ClearImage(const PackedColor32& color);
    void FlipImageY();
    // Plain copy from a view of the same size and format; false otherwise.
    bool CopyImage(const ImageBuffer& source);

protected:
    int m_Width = 0;
    int m_Height = 0;
    int m_RowBytes = 0;
    int m_Format = 0;
    uint8_t* m_Image = nullptr;
};

// Formats an ImageBuffer keeps data for: 1-8, 13-21, 23 and the opaque-bytes code.
bool IsImageBufferFormat(int format);

// An ImageBuffer owning its pixels (label NewDelete); rows are width x bytes per pixel.
class Image : public ImageBuffer
{
public:
    Image() = default;
    Image(int width, int height, int format);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Converts in place (the texels both sizes share keep their colour) when any of the three differ.
    void Reformat(int width, int height, int format);
    // Takes the source's size and format, keeping the pixel memory when the byte size allows (equal with exact
    // size, not larger without), and copies the pixels in. Nothing when the source is this image.
    void SetImage(const ImageBuffer& source, bool exactSize);

private:
    void SwapWith(Image& other);
};
