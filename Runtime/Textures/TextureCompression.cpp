#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cstring>
#include <vector>

#define STB_DXT_IMPLEMENTATION
#define STB_DXT_STATIC
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Weverything"
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#endif
#include <stb/stb_dxt.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#else
#pragma GCC diagnostic pop
#endif

namespace {
// One level as DXT blocks: each 4 x 4 block of RGBA texels (edges repeat the last texel).
void CompressLevel(const uint8_t* rgba, int width, int height, bool alpha, bool highQuality, uint8_t* blocks)
{
    const int blockBytes = alpha ? 16 : 8;
    for (int by = 0; by < (height + 3) / 4; ++by) {
        for (int bx = 0; bx < (width + 3) / 4; ++bx) {
            uint8_t block[64];
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    const int sx = std::min(bx * 4 + x, width - 1);
                    const int sy = std::min(by * 4 + y, height - 1);
                    std::memcpy(block + (y * 4 + x) * 4, rgba + (size_t(sy) * size_t(width) + size_t(sx)) * 4, 4);
                }
            }
            stb_compress_dxt_block(blocks, block, alpha ? 1 : 0, highQuality ? STB_DXT_HIGHQUAL : STB_DXT_NORMAL);
            blocks += blockBytes;
        }
    }
}
} // namespace

void Texture2D::Compress(bool highQuality)
{
    if (!m_IsReadable) {
        ReportTextureError(FormatString("Texture '%s' is not readable, Compress will not work. You can make the "
                                        "texture readable in the Texture Import Settings.",
                                        GetName()));
        return;
    }
    if (!m_TexData || !GetGpuCaps().hasS3TCCompression)
        return;
    const int source = m_TexData->GetFormat();
    if (IsCompressedTextureFormat(source) || !CanReadWriteTexels(source))
        return;
    const bool alpha = IsAlphaTextureFormat(source);
    const int target = alpha ? kTexFormatDXT5 : kTexFormatDXT1;
    TextureImageData* compressed = TextureImageData::Create(m_TexData->GetWidth(), m_TexData->GetHeight(), target,
                                                            m_TexData->GetMipCount(), m_TexData->GetImageCount());
    if (!compressed)
        return;
    std::vector<uint8_t> rgba;
    for (int image = 0; image < m_TexData->GetImageCount(); ++image) {
        for (int mip = 0; mip < m_TexData->GetMipCount(); ++mip) {
            const int width = m_TexData->GetLevelWidth(mip);
            const int height = m_TexData->GetLevelHeight(mip);
            rgba.resize(size_t(width) * size_t(height) * 4);
            ConvertPixelRow(m_TexData->GetLevelData(image, mip), source, rgba.data(), kTexFormatRGBA32,
                            size_t(width) * size_t(height));
            CompressLevel(rgba.data(), width, height, alpha, highQuality, compressed->GetLevelData(image, mip));
        }
    }
    DropImageData();
    m_TexData = compressed;
    m_TextureFormat = target;
}
