#include "Runtime/Textures/Texture.h"

#include "Runtime/Foundation/Containers/IntHashMap.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferSlots.h"

namespace {
// The engine's map from device texture ID to texture (the device layer keeps its own records by ID apart).
// Textures are also made and destroyed on the loading thread.
using TextureObjectMap = IntHashMap<Texture*, kMemTexture>;
TextureObjectMap* g_TexturesByID = nullptr;
Mutex g_TexturesByIDLock;

int g_MasterTextureLimit = 0;
void (*g_TextureLimitChanged)() = nullptr;

void RegisterTextureID(TextureID id, Texture* texture)
{
    MutexLock lock(g_TexturesByIDLock);
    if (!g_TexturesByID) {
        g_TexturesByID = NewWithLabel<TextureObjectMap>(kMemTexture);
        g_TexturesByID->set_empty_key(-1);
        g_TexturesByID->set_deleted_key(-2);
    }
    (*g_TexturesByID)[id] = texture;
}

void UnregisterTextureID(TextureID id)
{
    MutexLock lock(g_TexturesByIDLock);
    if (!g_TexturesByID)
        return;
    g_TexturesByID->erase(id);
    if (g_TexturesByID->empty()) {
        DeleteWithLabel(g_TexturesByID, kMemTexture);
        g_TexturesByID = nullptr;
    }
}

template <typename Visit> void ForEachTexture(Visit visit)
{
    ObjectPtrArray textures;
    FindObjectsOfClass(Texture::kClassID, textures, false);
    for (Object* object : textures)
        visit(static_cast<Texture&>(*object));
}

template <typename T> bool StoreIfChanged(T& field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

Texture::Texture(int label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    m_TexID = HasGfxDevice() ? GetGfxDevice()->CreateTextureID() : AllocateTextureID();
    RegisterTextureID(m_TexID, this);
}

Texture::~Texture()
{
    UnregisterTextureID(m_TexID);
    if (HasGfxDevice())
        GetGfxDevice()->FreeTextureID(m_TexID);
}

void Texture::RegisterClass()
{
    if (!FindClassInfo(NamedObject::kClassID))
        NamedObject::RegisterClass();
    RegisterObjectClass(kClassID, NamedObject::kClassID, "Texture", static_cast<int>(sizeof(Texture)), &ProduceNothing,
                        true, false);
}

void Texture::ReportTextureError(const EngineString& message) const
{
    ReportMessage(message.c_str(), 0, "", __LINE__, kReportError, GetInstanceID());
}

void Texture::ApplySamplingSettings()
{
    m_TextureSettings.Apply(GetDeviceTextureId(), GetDimension(), HasMipLevels(), GetActiveTextureColorSpace(),
                            GetShadowSamplingMode(), !CanUseAtOwnSize());
}

void Texture::SetFilterMode(int mode)
{
    if (StoreIfChanged(m_TextureSettings.m_FilterMode, mode))
        ApplySamplingSettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (StoreIfChanged(m_TextureSettings.m_Aniso, level))
        ApplySamplingSettings();
}

void Texture::SetWrapMode(int mode)
{
    if (StoreIfChanged(m_TextureSettings.m_WrapMode, mode))
        ApplySamplingSettings();
}

void Texture::SetMipMapBias(float bias)
{
    if (StoreIfChanged(m_TextureSettings.m_MipBias, bias))
        ApplySamplingSettings();
}

void Texture::SetStoredColorSpace(int colorSpace)
{
    if (StoreIfChanged(m_ColorSpace, colorSpace))
        ApplySamplingSettings();
}

void Texture::SetUsageMode(int usage)
{
    if (StoreIfChanged(m_LightmapFormat, usage))
        ApplySamplingSettings();
}

int Texture::GetActiveTextureColorSpace() const
{
    return GetCachedActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : 0;
}

void* Texture::GetNativeTexturePtr() const
{
    return HasGfxDevice() ? GetGfxDevice()->GetNativeTexturePointer(GetDeviceTextureId()) : nullptr;
}

int Texture::GetAnisotropicFilteringMode()
{
    return ::GetAnisotropicFilteringMode();
}

void Texture::SetAnisotropicFilteringMode(int mode)
{
    if (mode == ::GetAnisotropicFilteringMode())
        return;
    SetAnisotropicFilteringModeValue(mode);
    ReapplyAllSamplingSettings();
}

void Texture::SetGlobalAnisotropicFilteringLimits(int minimum, int maximum)
{
    SetAnisoLimits(minimum, maximum);
}

int Texture::GetMasterTextureLimit()
{
    return g_MasterTextureLimit;
}

void Texture::SetMasterTextureLimit(int limit, bool reload)
{
    if (limit == g_MasterTextureLimit)
        return;
    g_MasterTextureLimit = limit;
    if (!reload)
        return;
    ReloadAllTextures(true, true);
    if (g_TextureLimitChanged)
        g_TextureLimitChanged();
}

Texture* Texture::FindTextureWithID(TextureID id)
{
    MutexLock lock(g_TexturesByIDLock);
    if (!g_TexturesByID || id == -1 || id == -2)
        return nullptr;
    TextureObjectMap::const_iterator found = g_TexturesByID->find(id);
    return found == g_TexturesByID->end() ? nullptr : found->second;
}

void Texture::ReapplyAllSamplingSettings()
{
    ForEachTexture([](Texture& texture) { texture.ApplySamplingSettings(); });
}

void ReloadAllTextures(bool unload, bool upload)
{
    ForEachTexture([unload, upload](Texture& texture) {
        if (unload)
            texture.UnloadFromGfxDevice(false);
        if (upload)
            texture.UploadToGfxDevice();
    });
}

void InstallTextureDeviceExternals()
{
    GfxDeviceExternals externals = GetGfxDeviceExternals();
    externals.reloadAllTextures = &ReloadAllTextures;
    SetGfxDeviceExternals(externals);
}

void RemoveTextureDeviceExternals()
{
    GfxDeviceExternals externals = GetGfxDeviceExternals();
    externals.reloadAllTextures = nullptr;
    SetGfxDeviceExternals(externals);
}

void SetTextureLimitChangedCallback(void (*callback)())
{
    g_TextureLimitChanged = callback;
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Texture)
