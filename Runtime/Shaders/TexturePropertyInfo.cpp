#include "Runtime/Shaders/TexturePropertyInfo.h"

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Texture.h"

ShaderTextureInfo GetShaderTextureInfo(const Texture& texture)
{
    ShaderTextureInfo info;
    info.textureId = texture.GetDeviceTextureId();
    info.deviceTextureId = texture.GetDeviceTextureId();
    info.dimension = texture.GetDimension();
    info.storedWidth = texture.GetStoredWidth();
    info.storedHeight = texture.GetStoredHeight();
    info.width = texture.GetDataWidth();
    info.height = texture.GetDataHeight();
    info.texelWidth = texture.GetTexelSizeX();
    info.texelHeight = texture.GetTexelSizeY();
    info.usageKind = texture.GetUsageMode();
    info.sRGB = texture.GetStoredColorSpace() != 0;
    return info;
}

bool GetShaderTextureInfo(int textureInstanceID, ShaderTextureInfo& info)
{
    const Texture* texture = PPtr<Texture>(textureInstanceID).Resolve();
    if (!texture)
        return false;
    info = GetShaderTextureInfo(*texture);
    return true;
}
