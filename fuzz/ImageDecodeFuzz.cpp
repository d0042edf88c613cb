// Loads arbitrary bytes as a PNG or JPEG image into 2D textures of an uncompressed and a DXT format, then encodes
// what was loaded again. Whatever the bytes, the texture ends up holding either the decoded image or the
// placeholder, and nothing is read or written outside the pixels.
#include "fuzz/FuzzSupport.h"

#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "Runtime/Textures/Texture2D.h"

namespace {
void LoadInto(int format, int compressionKind, const uint8_t* data, size_t size)
{
    Texture2D* texture =
        static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!texture)
        return;
    texture->InitTexture(4, 4, format, Texture2D::kMipmapMask);
    LoadMemoryBufferIntoTexture(*texture, data, size, compressionKind, false);
    const TextureImageData* pixels = texture->GetImageData();
    if (!pixels || pixels->GetWidth() != texture->GetWidth() || pixels->GetHeight() != texture->GetHeight())
        __builtin_trap();
    dynamic_array<uint8_t> encoded(kMemTempAlloc);
    texture->EncodeToPNG(encoded);
    DeleteObject(texture);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterTextureClassCallbacks);
    // No device: the capabilities' maximum texture size (256) caps the decoded sides.
    GetGpuCaps().hasS3TCCompression = true;
    LoadInto(kTexFormatRGBA32, 0, data, size);
    LoadInto(kTexFormatDXT5, 2, data, size);
    return 0;
}
