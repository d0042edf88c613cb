#include "Runtime/Textures/TextureDecompression.h"

#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/GfxDeviceD3D11/TexturesD3D11.h"

#include <algorithm>

bool DecompressTextureLevelToRGBA(const uint8_t* source, size_t sourceSize, int format, int width, int height,
                                  uint8_t* rgba)
{
    const int stagedWidth = std::max(width, 4), stagedHeight = std::max(height, 4);
    ImageBuffer destination(stagedWidth, stagedHeight, stagedWidth * 4, kTexFormatRGBA32, rgba);
    return DecompressDXT(format, width, height, source, sourceSize, destination);
}

void InstallTextureDecompressors()
{
    SetTextureDecompressor(&DecompressTextureLevelToRGBA);
}
