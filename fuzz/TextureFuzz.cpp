// Reads a 2D texture's and a cube map's stored form from arbitrary bytes in both byte orders, then exercises what
// was read: pixel reads over every image and level, a mip rebuild and an upload to the null device's stand-in (no
// device: only the CPU side). Nothing may read outside the pixels the figures describe. The same bytes are read
// as a render texture, whose description must be one a render texture can have or its defaults. Every level of
// what was read goes through the GL device's upload check, whole and as a region: an accepted upload must lie in
// its level and within the bytes the level has.
#include "fuzz/FuzzSupport.h"

#include "Runtime/GfxDevice/GLES/GLTextureUploadCheck.h"
#include "Runtime/GfxDevice/TextureFormats.h"

#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"

#include <vector>

namespace {
void CheckUpload(const TextureUploadDesc& upload, size_t available)
{
    if (CheckTextureUpload(upload) != kTextureUploadAccepted)
        return;
    int width = 0, height = 0, depth = 0;
    GetTextureLevelSize(upload, width, height, depth);
    if (upload.x + upload.regionWidth > width || upload.y + upload.regionHeight > height ||
        ComputeImageSize(upload.regionWidth, upload.regionHeight, upload.textureFormat) > available)
        __builtin_trap();
}

void CheckUploads(const TextureImageData& data)
{
    for (int mip = 0; mip < data.GetMipCount(); ++mip) {
        const size_t offset = data.GetLevelOffset(mip);
        const size_t available = offset <= data.GetImageSize() ? data.GetImageSize() - offset : 0;
        TextureUploadDesc upload = MakeWholeLevelUpload(data.GetFormat(), data.GetWidth(), data.GetHeight(), 1,
                                                        data.GetMipCount(), mip, available);
        CheckUpload(upload, available);
        upload.x = upload.regionWidth / 2;
        upload.regionWidth -= upload.x;
        upload.y = upload.regionHeight / 3;
        upload.regionHeight = upload.regionHeight / 2 + 1;
        CheckUpload(upload, available);
    }
}

void Exercise(Texture2D& texture)
{
    const TextureImageData* data = texture.GetImageData();
    if (!data)
        return;
    CheckUploads(*data);
    for (int image = 0; image < data->GetImageCount(); ++image) {
        texture.GetPixel(image, 0, 0);
        texture.GetPixel(image, data->GetWidth() - 1, data->GetHeight() - 1);
        texture.GetPixelBilinear(image, 0.7f, 0.3f);
    }
    // Whole levels only while they stay small.
    if (size_t(data->GetWidth()) * size_t(data->GetHeight()) <= 4096) {
        std::vector<PackedColor32> colors(size_t(data->GetWidth()) * size_t(data->GetHeight()));
        for (int mip = 0; mip < data->GetMipCount(); ++mip)
            texture.GetPixels32(mip, colors.data(), int(colors.size()));
        texture.RebuildMipMap();
    }
    texture.Apply(false, false);
}

// Whatever was read, the description left must be one the reader itself accepts.
void CheckDescription(RenderTexture& texture)
{
    if (!texture.AcceptStoredDescription(texture.GetWidth(), texture.GetHeight(), texture.GetAntiAliasing(),
                                         texture.GetDepthFormat(), texture.GetColorFormat(), texture.GetMipMap(),
                                         texture.GetGenerateMips(), texture.GetSRGBReadWrite()))
        __builtin_trap();
    texture.GetRuntimeMemorySize();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterTextureClassCallbacks);
    ReadObjectInBothByteOrders<Texture2D>(Texture2D::kClassID, data, size, Exercise);
    ReadObjectInBothByteOrders<Texture2D>(Cubemap::kClassID, data, size, Exercise);
    ReadObjectInBothByteOrders<RenderTexture>(RenderTexture::kClassID, data, size, CheckDescription);
    return 0;
}
