#pragma once

#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Textures/Texture.h"

#include <cstddef>
#include <cstdint>

// A texture the device backs tile by tile (class 171): created at a size and format, then tiles of each mip
// level are uploaded or unloaded on demand.
class SparseTexture : public Texture
{
public:
    static constexpr int kClassID = 171;

    SparseTexture(int label, ObjectCreationMode mode);
    ~SparseTexture() override;

    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer) { Texture::Transfer(transfer); }
    static void RegisterClass();

    int GetDimension() const override { return kTexDim2D; }
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    bool HasMipLevels() const override { return m_MipCount > 1; }

    // False with "Invalid texture format for SparseTexture", "Sparse textures are not supported", "SparseTexture
    // format is not supported on this platform" or "SparseTexture has out of range width / height".
    bool Create(int width, int height, int format, int mipCount, bool linear);
    // Uploads one tile from colours (converted to the texture's format), or unloads it without data.
    void UpdateTile(int tileX, int tileY, int mip, const PackedColor32* colors, size_t count);
    // Uploads one tile of bytes in the texture's format, or unloads it without bytes.
    void UpdateTileRaw(int tileX, int tileY, int mip, const uint8_t* bytes, size_t count);

    int GetTileWidth() const { return m_TileWidth; }
    int GetTileHeight() const { return m_TileHeight; }
    bool IsCreated() const { return m_IsCreated; }
    int GetFormat() const { return m_Format; }

private:
    bool CheckTile(int tileX, int tileY, int mip) const;

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Format = 0;
    int32_t m_MipCount = 1;
    int32_t m_TileWidth = 0;
    int32_t m_TileHeight = 0;
    bool m_IsCreated = false;
};
