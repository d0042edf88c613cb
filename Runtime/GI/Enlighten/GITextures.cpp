#include "Runtime/GI/Enlighten/GITextures.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"

namespace {
constexpr int kGIAwakeMode = 4;
constexpr int kGIHideFlags = 61;
constexpr int kFilterPoint = 0;
constexpr int kFilterTrilinear = 2;

template <typename T> T* CreateTextureObject(int awakeMode, int label)
{
    auto* texture = static_cast<T*>(ProduceInstance<T>(label, ObjectCreationMode::Default));
    Object::IssueInstanceID(texture);
    texture->Reset();
    texture->AwakeAfterLoad(awakeMode);
    return texture;
}

// Sizes the pixels (zero-filled) or deletes the object; the caller's settings follow, then the upload.
template <typename T> T* InitGITexture(int width, int height, bool mipmaps, const char* name)
{
    T* texture = CreateTextureObject<T>(kGIAwakeMode, kMemBaseObject);
    texture->SetHideFlags(kGIHideFlags);
    if (!texture->InitTexture(width, height, kTexFormatRGBA32, mipmaps ? Texture2D::kMipmapMask : 0)) {
        DeleteObject(texture);
        return nullptr;
    }
    texture->SetName(name);
    return texture;
}
} // namespace

Texture2D* CreateTexture2DObject(int awakeMode, int label)
{
    return CreateTextureObject<Texture2D>(awakeMode, label);
}

Texture2D* CreateGITexture(int width, int height, int kind, const char* name)
{
    Texture2D* texture = InitGITexture<Texture2D>(width, height, false, name);
    if (!texture)
        return nullptr;
    const bool directional = kind == 2 || kind == 3;
    texture->SetUsageMode(directional ? 2 : 0);
    texture->SetStoredColorSpace(directional ? 0 : 1);
    if (kind == 0 || kind == 1 || kind == 2 || kind == 7)
        texture->SetFilterMode(kFilterPoint);
    texture->UpdateImageDataDontTouchMipmap();
    return texture;
}

Cubemap* CreateGICubemap(int size, bool mipmaps)
{
    Cubemap* cubemap = InitGITexture<Cubemap>(size, size, mipmaps, "Orbel GI cubemap");
    if (!cubemap)
        return nullptr;
    cubemap->SetFilterMode(kFilterTrilinear);
    cubemap->SetUsageMode(2);
    cubemap->SetStoredColorSpace(0);
    cubemap->UpdateImageDataDontTouchMipmap();
    return cubemap;
}
