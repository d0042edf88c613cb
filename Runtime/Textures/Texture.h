#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Textures/TextureSettings.h"

#include <cstdint>

// The base of every texture (class 27, abstract): the sampling settings, the texel size, the device texture ID
// (registered in the texture ID map while the texture lives), the usage kind and the colour-space value.
class Texture : public NamedObject
{
public:
    static constexpr int kClassID = 27;

    Texture(int label, ObjectCreationMode mode);
    ~Texture() override;

    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer) { NamedObject::Transfer(transfer); }
    static void RegisterClass();

    // The operations every texture kind answers, in this order.
    virtual int GetDimension() const = 0;
    // Render textures answer their own mode; 2 means none.
    virtual int GetShadowSamplingMode() const { return 2; }
    virtual TextureID GetDeviceTextureId() const { return m_TexID; }
    // The size used for texture coordinates.
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // False when the device lacks the non-power-of-two support this texture needs at its own size.
    virtual bool CanUseAtOwnSize() const { return true; }
    // The size the device holds (padded to powers of two when the texture cannot be used at its own size).
    virtual int GetStoredWidth() const { return GetWidth(); }
    virtual int GetStoredHeight() const { return GetHeight(); }
    virtual bool HasMipLevels() const = 0;
    virtual void ApplySamplingSettings();
    // The image size in pixels.
    virtual int GetDataWidth() const { return GetWidth(); }
    virtual int GetDataHeight() const { return GetHeight(); }
    // Device copy: drop it (a texture that cannot be reloaded keeps it unless forced) and send it again.
    virtual void UnloadFromGfxDevice(bool forced) { (void)forced; }
    virtual void UploadToGfxDevice() {}

    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettings() { return m_TextureSettings; }
    int GetFilterMode() const { return m_TextureSettings.m_FilterMode; }
    int GetAnisoLevel() const { return m_TextureSettings.m_Aniso; }
    int GetWrapMode() const { return m_TextureSettings.m_WrapMode; }
    float GetMipMapBias() const { return m_TextureSettings.m_MipBias; }
    // Each stores the value and reapplies the sampling settings only when it changed.
    void SetFilterMode(int mode);
    void SetAnisoLevel(int level);
    void SetWrapMode(int mode);
    void SetMipMapBias(float bias);
    void SetStoredColorSpace(int colorSpace);
    void SetUsageMode(int usage);

    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }
    int GetUsageMode() const { return m_LightmapFormat; }
    int GetStoredColorSpace() const { return m_ColorSpace; }
    // The colour-space value when the active colour space is linear, else 0.
    int GetActiveTextureColorSpace() const;
    // The graphics API object of the device texture (null without a device).
    void* GetNativeTexturePtr() const;

    // The global anisotropic mode (0 off, 1 per texture, 2 forced); a change reapplies every texture's settings.
    static int GetAnisotropicFilteringMode();
    static void SetAnisotropicFilteringMode(int mode);
    static void SetGlobalAnisotropicFilteringLimits(int minimum, int maximum);
    // The global number of top mip levels skipped on upload; with reload every texture is sent again.
    static int GetMasterTextureLimit();
    static void SetMasterTextureLimit(int limit, bool reload);
    // The texture that owns a device texture ID, or null.
    static Texture* FindTextureWithID(TextureID id);
    static void ReapplyAllSamplingSettings();

protected:
    // An error about this texture (with its instance ID).
    void ReportTextureError(const EngineString& message) const;

    GLTextureSettings m_TextureSettings;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    TextureID m_TexID = 0;
    int32_t m_LightmapFormat = 0;
    int32_t m_ColorSpace = 1;
};

// Every texture object: unload its device copy and/or upload it again.
void ReloadAllTextures(bool unload, bool upload);

// Fills the device layer's texture entries (the reload of every texture), keeping its other entries.
void InstallTextureDeviceExternals();
void RemoveTextureDeviceExternals();

// Called after textures were sent again with a different master texture limit (sprites regenerate their UVs).
void SetTextureLimitChangedCallback(void (*callback)());

// Registers the texture classes (call before RegisterAllClasses).
void RegisterTextureClassCallbacks();
