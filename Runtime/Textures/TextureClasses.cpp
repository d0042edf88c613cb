#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Textures/Texture2D.h"

void RegisterTextureClassCallbacks()
{
    RegisterClassCallbacks(Texture::kClassID, &Texture::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Texture2D::kClassID, &Texture2D::RegisterClass, nullptr, nullptr, nullptr);
}
