#include "Runtime/Textures/BuiltinTextures.h"

#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Cubemap.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {
// Held by instance ID: a clean-up that deletes every object leaves no dangling pointer here.
PPtr<Texture2D> g_WhiteTexture;
PPtr<Texture2D> g_BlackTexture;
PPtr<Cubemap> g_BlackCubeTexture;
PPtr<Texture2D> g_AttenuationTexture;

constexpr int kFlatTextureSize = 4;

template <typename T> T* MakeTexture(const char* name, int width, int height, int format)
{
    auto* texture = static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!texture)
        return nullptr;
    if (!texture->InitTexture(width, height, format, 0)) {
        DeleteObject(texture);
        return nullptr;
    }
    texture->SetName(name);
    return texture;
}

// Every image of level 0 filled with one byte value, then uploaded.
template <typename T> T* MakeFlatTexture(const char* name, uint8_t value)
{
    T* texture = MakeTexture<T>(name, kFlatTextureSize, kFlatTextureSize, kTexFormatRGBA32);
    if (!texture)
        return nullptr;
    for (int image = 0; image < texture->GetImageCount(); ++image) {
        TextureImageView view;
        if (texture->GetWritableImage(image, 0, view))
            std::memset(view.data, value, view.rowBytes * view.height);
    }
    texture->UpdateImageDataDontTouchMipmap();
    return texture;
}

Texture2D* MakeAttenuationTexture()
{
    const bool wide = GetGpuCaps().SupportsTextureFormat(kTexFormatR16);
    Texture2D* texture = MakeTexture<Texture2D>("OrbelAttenuation", kAttenuationTextureWidth, 1,
                                                wide ? kTexFormatR16 : kTexFormatAlpha8);
    TextureImageView view;
    if (!texture || !texture->GetWritableImage(0, 0, view))
        return texture;
    const float scale = wide ? 65535.0f : 255.0f;
    for (int texel = 0; texel < kAttenuationTextureWidth; ++texel) {
        const float falloff = CalculateLightFalloff(static_cast<float>(texel) / kAttenuationTextureWidth);
        const auto value = static_cast<uint16_t>(std::lround(falloff * scale));
        if (wide)
            std::memcpy(view.data + texel * 2, &value, 2);
        else
            view.data[texel] = static_cast<uint8_t>(value);
    }
    texture->SetWrapMode(kTexWrapClamp);
    texture->UpdateImageDataDontTouchMipmap();
    return texture;
}

void DestroyHeld(int instanceID)
{
    if (Object* object = ResolveNullable(instanceID))
        DeleteObject(object);
}
} // namespace

float CalculateLightFalloff(float x)
{
    const float falloff = 1.0f / (1.0f + 25.0f * x);
    if (x < 0.64f)
        return falloff;
    if (x > 1.0f)
        return 0.0f;
    return falloff * (1.0f - (x - 0.64f) / 0.36f);
}

void CreateBuiltinTextures()
{
    if (g_WhiteTexture.GetInstanceID() != 0)
        return;
    g_WhiteTexture = MakeFlatTexture<Texture2D>("OrbelWhite", 255);
    g_BlackTexture = MakeFlatTexture<Texture2D>("OrbelBlack", 0);
    g_BlackCubeTexture = MakeFlatTexture<Cubemap>("OrbelBlackCube", 0);
    g_AttenuationTexture = MakeAttenuationTexture();
}

void DestroyBuiltinTextures()
{
    for (int instanceID : {g_WhiteTexture.GetInstanceID(), g_BlackTexture.GetInstanceID(),
                           g_BlackCubeTexture.GetInstanceID(), g_AttenuationTexture.GetInstanceID()})
        DestroyHeld(instanceID);
    g_WhiteTexture = PPtr<Texture2D>();
    g_BlackTexture = PPtr<Texture2D>();
    g_BlackCubeTexture = PPtr<Cubemap>();
    g_AttenuationTexture = PPtr<Texture2D>();
}

Texture2D* GetWhiteTexture()
{
    return g_WhiteTexture.Resolve();
}

Texture2D* GetBlackTexture()
{
    return g_BlackTexture.Resolve();
}

Cubemap* GetBlackCubeTexture()
{
    return g_BlackCubeTexture.Resolve();
}

Texture2D* GetAttenuationTexture()
{
    return g_AttenuationTexture.Resolve();
}

ShaderTextureValue GetBuiltinDefaultTexture(int dimension)
{
    ShaderTextureValue value;
    value.dimension = dimension;
    const Texture* texture = nullptr;
    if (dimension == kTexDim2D)
        texture = GetWhiteTexture();
    else if (dimension == kTexDimCube)
        texture = GetBlackCubeTexture();
    if (texture)
        value.texture = texture->GetDeviceTextureId();
    return value;
}
