// Reads a 2D texture's and a cube map's stored form from arbitrary bytes in both byte orders, then exercises what
// was read: pixel reads over every image and level, a mip rebuild and an upload to the null device's stand-in (no
// device: only the CPU side). Nothing may read outside the pixels the figures describe. The same bytes are read
// as a render texture, whose description must be one a render texture can have or its defaults.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"

#include <vector>

namespace {
void Exercise(Texture2D& texture)
{
    const TextureImageData* data = texture.GetImageData();
    if (!data)
        return;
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
