#include "Runtime/Textures/TextureImageData.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/TextureFormats.h"

#include <algorithm>
#include <cstring>
#include <new>

TextureImageData* TextureImageData::Create(int width, int height, int format, int mipCount, int imageCount,
                                           size_t imageSize)
{
    if (width <= 0 || height <= 0 || imageCount < 1 || imageCount > 6 || !IsKnownTextureFormat(format))
        return nullptr;
    mipCount = std::clamp(mipCount, 1, CalculateMipMapCount3D(width, height, 1));
    if (imageSize == 0)
        imageSize = ComputeMipChainSize(width, height, format, mipCount);
    if (imageSize == 0 || imageSize > SIZE_MAX / size_t(imageCount))
        return nullptr;
    void* memory =
        AllocateWithOptions(sizeof(TextureImageData), 16, kMemTexture, kMemoryOptionsReturnNullOnFailure, "", __LINE__);
    if (!memory)
        return nullptr;
    TextureImageData* data = new (memory) TextureImageData();
    data->m_Data = static_cast<uint8_t*>(AllocateWithOptions(imageSize * size_t(imageCount), 16, kMemTexture,
                                                             kMemoryOptionsReturnNullOnFailure, "", __LINE__));
    if (!data->m_Data) {
        data->Release();
        return nullptr;
    }
    std::memset(data->m_Data, 0, imageSize * size_t(imageCount));
    data->m_Width = width;
    data->m_Height = height;
    data->m_Format = format;
    data->m_MipCount = mipCount;
    data->m_ImageCount = imageCount;
    data->m_ImageSize = imageSize;
    return data;
}

TextureImageData* TextureImageData::Clone() const
{
    TextureImageData* copy = Create(m_Width, m_Height, m_Format, m_MipCount, m_ImageCount, m_ImageSize);
    if (copy)
        std::memcpy(copy->m_Data, m_Data, GetDataSize());
    return copy;
}

TextureImageData::~TextureImageData()
{
    if (m_Data)
        FreeWithLabel(m_Data, kMemTexture);
}

void TextureImageData::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        this->~TextureImageData();
        FreeWithLabel(this, kMemTexture);
    }
}

size_t TextureImageData::GetLevelOffset(int mip) const
{
    return ComputeMipChainSize(m_Width, m_Height, m_Format, mip);
}

int TextureImageData::GetLevelWidth(int mip) const
{
    return std::max(m_Width >> mip, 1);
}

int TextureImageData::GetLevelHeight(int mip) const
{
    return std::max(m_Height >> mip, 1);
}
