#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureImageData.h"

#include <cstddef>
#include <cstdint>

// One level of one image, writable (see Texture2D::GetWritableImage).
struct TextureImageView
{
    int width = 0;
    int height = 0;
    int format = 0;
    size_t rowBytes = 0;
    uint8_t* data = nullptr;
};

// A 2D texture (class 28): CPU pixels (absent when the texture keeps none), the readable flag (whether the
// pixels stay in memory after upload) and the unreloadable flag (the device copy is neither unloaded, unless
// forced, nor reloaded).
class Texture2D : public Texture
{
public:
    static constexpr int kClassID = 28;
    // Bit of InitTexture's flags.
    static constexpr int kMipmapMask = 1;
    // Largest side InitTexture accepts.
    static constexpr int kMaxTextureSize = 16384;
    // Version of the stored layout.
    static constexpr int kLayoutVersion = 1;

    Texture2D(int label, ObjectCreationMode mode);
    ~Texture2D() override;

    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
    static void RegisterClass();
    // Uploads the pixels (and drops them unless readable).
    void AwakeAfterLoad(int mode) override;
    int64_t GetRuntimeMemorySize() const override;

    int GetDimension() const override { return kTexDim2D; }
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    bool CanUseAtOwnSize() const override;
    // Padded to powers of two while the device holds the pixels padded (see IsHeldPadded).
    int GetStoredWidth() const override;
    int GetStoredHeight() const override;
    bool HasMipLevels() const override { return m_MipCount > 1; }
    void UnloadFromGfxDevice(bool forced) override;
    void UploadToGfxDevice() override;

    // Allocates zeroed pixels for the size, format and image count (mipCount -1: the full chain when the mip
    // flag is set, else 1); false with a report for invalid parameters. A native texture is registered under the
    // texture's ID.
    virtual bool InitTexture(int width, int height, int format, int flags = kMipmapMask, int imageCount = 1,
                             int mipCount = -1, intptr_t nativeTexture = 0);

    // The format of the pixels, else the stored one (-1 reading as 5).
    int GetTextureFormat() const;
    // Whether uploads send the pixels padded to powers of two: the device cannot use the texture at its own size
    // and the format's levels have a row layout (not crunched, not PVRTC).
    bool IsHeldPadded() const;
    int GetImageCount() const { return m_ImageCount; }
    int GetMipmapCount() const { return m_MipCount; }
    int CountMipmaps() const;
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool IsUnreloadable() const { return m_IsUnreloadable; }
    void SetIsUnreloadable(bool unreloadable) { m_IsUnreloadable = unreloadable; }
    bool IsUploaded() const { return m_IsUploaded; }
    TextureImageData* GetImageData() { return m_TexData; }
    const TextureImageData* GetImageData() const { return m_TexData; }
    // Gives the texture pixels of its own when they are shared.
    void UnshareTextureData();
    // The level of one image after unsharing; false without pixels or for an image or level outside them.
    bool GetWritableImage(int image, int mip, TextureImageView& view);

    // Uploads (rebuilding mip levels of uncompressed formats when asked); with the second flag the texture
    // stops being readable and becomes unreloadable.
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    // Rebuild the mip chain from level 0 and upload; upload the pixels unchanged.
    void UpdateImageData();
    void UpdateImageDataDontTouchMipmap();
    // Box-filters every level from the one above; nothing without mip levels; an error for compressed formats.
    virtual void RebuildMipMap();

    // Level-0 texel access on one image; coordinates wrap or clamp as the wrap mode says.
    ColorRGBAf GetPixel(int image, int x, int y) const;
    void SetPixel(int image, int x, int y, const ColorRGBAf& color);
    ColorRGBAf GetPixelBilinear(int image, float u, float v) const;
    // Blocks of one level of one image.
    bool SetPixels(int x, int y, int width, int height, int count, const ColorRGBAf* colors, int mip, int image);
    bool GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* colors, int image) const;
    bool GetPixels32(int mip, PackedColor32* colors, int count) const;
    bool GetPixels32Block(int x, int y, int width, int height, int mip, PackedColor32* colors) const;
    bool SetPixels32(int mip, const PackedColor32* colors, int count);
    bool SetPixels32Block(int x, int y, int width, int height, int mip, const PackedColor32* colors);

    bool Resize(int width, int height, int format, bool mipmaps);
    // Copies the rectangle (x, y, width, height) of the active render target into level 0 of the image with its
    // first texel at (destX, destY), clipped to the texture; the copied rows are flipped when asked and the mip
    // levels rebuilt and uploaded when asked. Refusals are reported and leave the pixels unchanged.
    void ReadPixels(int image, int x, int y, int width, int height, int destX, int destY, bool flip,
                    bool computeMipMap);
    // PNG, or JPEG with a quality of 0-100, of level 0 (ImageCodecs.cpp); false without pixels or for formats
    // without a texel layout.
    bool EncodeToPNG(dynamic_array<uint8_t>& buffer) const;
    bool EncodeToJPG(dynamic_array<uint8_t>& buffer, int quality) const;
    bool LoadRawTextureData(const uint8_t* bytes, size_t count);
    // Compresses every level to DXT1 (no alpha) or DXT5 where the device supports it.
    void Compress(bool highQuality);

    // Reading: takes the stored figures when they agree with the byte count (allocating the pixels), else
    // reports and leaves the texture empty.
    bool AcceptStoredLayout(int width, int height, int format, int mipCount, int imageCount, int completeImageSize,
                            uint32_t dataSize);

protected:
    // Sends the pixels to the device, skipping the master texture limit's top levels inside the mip count.
    void UploadTexture();
    void DropImageData();
    bool CheckLevel(int mip) const;
    bool CheckBlock(const char* operation, int x, int y, int width, int height, int mip, int image) const;
    ColorRGBAf ReadTexel(int image, int mip, int x, int y) const;

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_TextureFormat = -1;
    int32_t m_MipCount = 1;
    int32_t m_ImageCount = 1;
    bool m_IsReadable = true;
    bool m_IsUnreloadable = false;
    bool m_IsUploaded = false;
    TextureImageData* m_TexData = nullptr;
};

// The last step of atlas packing: rebuilds mip levels for uncompressed formats, optionally drops the readable
// copy (marking the texture unreloadable, so the device copy survives reloads) and uploads.
void ApplyPackedTexture(Texture2D& texture, bool makeNoLongerReadable);

// Packs each distinct non-null texture once into the atlas (its size clamped to the device maximum), writes one
// normalised rectangle per input (all zero for a null input) and applies the atlas when asked; false on failure
// without writing rectangles.
bool PackTextures(Texture2D& atlas, int maximumSize, int count, Texture2D* const* textures, Rectf* rectangles, int gap,
                  bool upload, bool makeNoLongerReadable);
