#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureTransfer.h"

#include <type_traits>

// The stored form of a 2D texture or cube map (after the name): m_Width, m_Height, m_CompleteImageSize (bytes of
// all images and levels), m_TextureFormat, m_MipCount, m_IsReadable, m_ImageCount, m_TextureSettings,
// m_LightmapFormat, m_ColorSpace, then the image bytes ("image data", an int32 size and the bytes; texels with
// 16- or 32-bit channels or packed words in the file's byte order, see GetTexelByteOrderUnit). Read data is
// outside input: size, format and counts must agree with the byte count before anything is allocated, or the
// texture is refused with one error and stays empty.

template <typename TransferFunction> void Texture2D::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, ReferenceRemapTransfer>)
        return;
    else {
        transfer.SetVersion(kLayoutVersion);
        int32_t width = m_Width;
        int32_t height = m_Height;
        int32_t completeImageSize = m_TexData ? int32_t(m_TexData->GetDataSize()) : 0;
        int32_t format = GetTextureFormat();
        int32_t mipCount = m_MipCount;
        int32_t imageCount = m_ImageCount;
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(completeImageSize, "m_CompleteImageSize");
        transfer.Transfer(format, "m_TextureFormat");
        transfer.Transfer(mipCount, "m_MipCount");
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Align();
        transfer.Transfer(imageCount, "m_ImageCount");
        TransferTextureSampling(transfer, m_TextureSettings, m_LightmapFormat, m_ColorSpace);
        uint32_t dataSize = m_TexData ? uint32_t(m_TexData->GetDataSize()) : 0;
        transfer.TransferTypelessDataSize("image data", dataSize);
        if constexpr (TransferFunction::kIsReading) {
            uint8_t* destination = nullptr;
            if (AcceptStoredLayout(width, height, format, mipCount, imageCount, completeImageSize, dataSize))
                destination = m_TexData->GetData();
            transfer.TransferTypelessData(dataSize, destination);
            if (destination && transfer.HasFlag(kSwapByteOrder))
                SwapTexelByteOrder(destination, dataSize, format);
        } else {
            const uint8_t* texels = m_TexData ? m_TexData->GetData() : nullptr;
            // The pixels may be shared with other textures: the other byte order is written from a copy.
            dynamic_array<uint8_t> swapped(kMemTempAlloc);
            if (texels && transfer.HasFlag(kSwapByteOrder) && GetTexelByteOrderUnit(format) > 1) {
                swapped.assign(texels, texels + dataSize);
                SwapTexelByteOrder(swapped.data(), swapped.size(), format);
                texels = swapped.data();
            }
            transfer.TransferTypelessData(dataSize, texels);
        }
    }
}
