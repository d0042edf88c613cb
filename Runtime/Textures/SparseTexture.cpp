#include "Runtime/Textures/SparseTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/TransferSlots.h"

#include <algorithm>
#include <vector>

SparseTexture::SparseTexture(int label, ObjectCreationMode mode) : Texture(label, mode)
{
}

SparseTexture::~SparseTexture()
{
    if (m_IsCreated && HasGfxDevice())
        GetGfxDevice()->DeleteTexture(m_TexID);
}

void SparseTexture::RegisterClass()
{
    RegisterDerivedClass<SparseTexture, Texture>("SparseTexture", false);
}

bool SparseTexture::Create(int width, int height, int format, int mipCount, bool linear)
{
    const GpuCaps& caps = GetGpuCaps();
    if (!IsKnownTextureFormat(format)) {
        ReportTextureError("Invalid texture format for SparseTexture");
        return false;
    }
    if (caps.hasSparseTextures == 0 || !HasGfxDevice()) {
        ReportTextureError("Sparse textures are not supported");
        return false;
    }
    if (!caps.SupportsTextureFormat(format)) {
        ReportTextureError("SparseTexture format is not supported on this platform");
        return false;
    }
    if (width <= 0 || height <= 0 || width > caps.maxTextureSize || height > caps.maxTextureSize) {
        ReportTextureError("SparseTexture has out of range width / height");
        return false;
    }
    const int fullChain = CalculateMipMapCount3D(width, height, 1);
    m_MipCount = mipCount < 0 ? fullChain : std::clamp(mipCount, 1, fullChain);
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_ColorSpace = linear ? 0 : 1;
    int tileWidth = 0;
    int tileHeight = 0;
    GetGfxDevice()->CreateSparseTexture(m_TexID, width, height, format, m_MipCount, GetActiveTextureColorSpace(),
                                        tileWidth, tileHeight);
    m_TileWidth = std::max(tileWidth, 1);
    m_TileHeight = std::max(tileHeight, 1);
    m_IsCreated = true;
    SetTexelSize(1.0f / float(width), 1.0f / float(height));
    ApplySamplingSettings();
    return true;
}

bool SparseTexture::CheckTile(int tileX, int tileY, int mip) const
{
    // Tiles and levels come from scripts: the device only sees ones inside the texture.
    if (!m_IsCreated || mip < 0 || mip >= m_MipCount || tileX < 0 || tileY < 0)
        return false;
    const int levelWidth = std::max(m_Width >> mip, 1);
    const int levelHeight = std::max(m_Height >> mip, 1);
    return int64_t(tileX) * m_TileWidth < levelWidth && int64_t(tileY) * m_TileHeight < levelHeight;
}

void SparseTexture::UpdateTile(int tileX, int tileY, int mip, const PackedColor32* colors, size_t count)
{
    if (IsCompressedTextureFormat(m_Format)) {
        ReportTextureError("Can't upload color data into a compressed sparse texture");
        return;
    }
    const size_t texels = size_t(m_TileWidth) * size_t(m_TileHeight);
    if (colors && count < texels) {
        ReportTextureError("Not enough data passed for sparse texture tile upload");
        return;
    }
    if (!CheckTile(tileX, tileY, mip))
        return;
    if (!colors) {
        GetGfxDevice()->UploadSparseTextureTile(m_TexID, tileX, tileY, mip, nullptr, 0, 0);
        return;
    }
    std::vector<uint8_t> converted(ComputeImageSize(m_TileWidth, m_TileHeight, m_Format));
    if (!ConvertPixelRow(colors, kTexFormatRGBA32, converted.data(), m_Format, texels))
        return;
    GetGfxDevice()->UploadSparseTextureTile(m_TexID, tileX, tileY, mip, converted.data(), converted.size(),
                                            int(ComputeRowBytes(m_TileWidth, m_Format)));
}

void SparseTexture::UpdateTileRaw(int tileX, int tileY, int mip, const uint8_t* bytes, size_t count)
{
    const size_t tileBytes = ComputeImageSize(m_TileWidth, m_TileHeight, m_Format);
    if (bytes && count < tileBytes) {
        ReportTextureError("Not enough data passed for sparse texture tile upload");
        return;
    }
    if (!CheckTile(tileX, tileY, mip))
        return;
    GetGfxDevice()->UploadSparseTextureTile(m_TexID, tileX, tileY, mip, bytes, bytes ? tileBytes : 0,
                                            bytes ? int(ComputeRowBytes(m_TileWidth, m_Format)) : 0);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(SparseTexture)
