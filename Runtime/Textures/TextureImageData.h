#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The CPU pixels of a texture: imageCount images (one for 2D, six faces for a cube map), each a chain of
// mipCount levels from the full size down, in one block. Shared between copies until one of them writes
// (reference counted; Texture2D unshares before it changes pixels).
class TextureImageData
{
public:
    // Null for empty sizes, unknown formats, counts outside 1..6 images or a failed allocation. The pixels are
    // zero. A given image size replaces the computed one (crunched data has no size rule).
    static TextureImageData* Create(int width, int height, int format, int mipCount, int imageCount,
                                    size_t imageSize = 0);
    TextureImageData* Clone() const;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetFormat() const { return m_Format; }
    int GetMipCount() const { return m_MipCount; }
    int GetImageCount() const { return m_ImageCount; }
    // Bytes of one image with all its levels, and of all images.
    size_t GetImageSize() const { return m_ImageSize; }
    size_t GetDataSize() const { return m_ImageSize * size_t(m_ImageCount); }
    uint8_t* GetData() { return m_Data; }
    const uint8_t* GetData() const { return m_Data; }
    uint8_t* GetImageData(int image) { return m_Data + m_ImageSize * size_t(image); }
    const uint8_t* GetImageData(int image) const { return m_Data + m_ImageSize * size_t(image); }
    // Offset of a level inside one image, and the level's size in texels.
    size_t GetLevelOffset(int mip) const;
    int GetLevelWidth(int mip) const;
    int GetLevelHeight(int mip) const;
    uint8_t* GetLevelData(int image, int mip) { return GetImageData(image) + GetLevelOffset(mip); }
    const uint8_t* GetLevelData(int image, int mip) const { return GetImageData(image) + GetLevelOffset(mip); }

private:
    TextureImageData() = default;
    ~TextureImageData();

    std::atomic<int> m_RefCount{1};
    int m_Width = 0;
    int m_Height = 0;
    int m_Format = 0;
    int m_MipCount = 0;
    int m_ImageCount = 0;
    size_t m_ImageSize = 0;
    uint8_t* m_Data = nullptr;
};
