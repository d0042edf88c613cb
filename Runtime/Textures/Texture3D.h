#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Textures/Texture.h"

// A volume texture (class 117): width x height x depth texels of one uncompressed format, with mip levels
// halving all three sides. Its pixels stay in memory.
class Texture3D : public Texture
{
public:
    static constexpr int kClassID = 117;
    // Largest side, and the largest pixel block, InitTexture accepts.
    static constexpr int kMaxSize = 2048;
    static constexpr size_t kMaxDataSize = size_t(1) << 31;

    Texture3D(int label, ObjectCreationMode mode);
    ~Texture3D() override;

    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer) { Texture::Transfer(transfer); }
    static void RegisterClass();

    // A new volume texture, or null with the refusal reported (no object and no registered texture left).
    static Texture3D* Create(int width, int height, int depth, int format, bool mipmaps);

    int GetDimension() const override { return kTexDim3D; }
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    bool HasMipLevels() const override { return m_MipCount > 1; }
    void UnloadFromGfxDevice(bool forced) override;
    void UploadToGfxDevice() override;

    // False with "Texture3D is too large", "Texture3D has out of range width / height / depth", "Invalid texture
    // format for Texture3D" or "Texture3D has non-power of two size".
    bool InitTexture(int width, int height, int depth, int format, bool mipmaps);
    int GetDepth() const { return m_Depth; }
    int GetFormat() const { return m_Format; }
    int GetMipCount() const { return m_MipCount; }

    // One whole level; the colours must hold the level's texels.
    bool GetPixels(ColorRGBAf* colors, size_t count, int mip) const;
    bool GetPixels32(PackedColor32* colors, size_t count, int mip) const;
    bool SetPixels(size_t count, const ColorRGBAf* colors, int mip);
    bool SetPixels32(size_t count, const PackedColor32* colors, int mip);
    // Rebuilds the mip levels when asked, then uploads.
    void Apply(bool updateMipmaps);

private:
    size_t LevelOffset(int mip) const;
    size_t LevelTexels(int mip) const;
    bool CheckLevel(const void* colors, size_t count, int mip) const;
    void RebuildMipMaps();

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0;
    int32_t m_Format = 0;
    int32_t m_MipCount = 1;
    bool m_IsUploaded = false;
    dynamic_array<uint8_t> m_Data;
};
