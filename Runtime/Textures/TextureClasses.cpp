#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Textures/Texture.h"

void RegisterTextureClassCallbacks()
{
    RegisterClassCallbacks(Texture::kClassID, &Texture::RegisterClass, nullptr, nullptr, nullptr);
}
