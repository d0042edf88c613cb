// The real-time lightmap atlases: their textures made on the kit's first output request, the systems' windows
// into them, upload, publication and release.

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GI/Enlighten/AtlasTextures.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GITextures.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstring>
#include <vector>

namespace {
constexpr int kTexelBytes = 4;

struct SlotTexture
{
    int kind;
    const char* name;
};
// Slots 0 and 1 share their name, as the textures have always been named.
constexpr SlotTexture kSlotTextures[AtlasTextures::kSlotCount] = {
    {3, "Orbel GI SystemTex RGBM"}, {3, "Orbel GI SystemTex RGBM"}, {4, "Orbel GI SystemTex Directionality"}};

Texture2D* ResolveTexture(int instanceID)
{
    return instanceID == 0 ? nullptr : dynamic_cast<Texture2D*>(ResolveNullable(instanceID));
}

// Whether a width x height block at (x, y) lies inside a side x side square (64-bit sums: offsets are stored data).
bool BlockFits(int64_t x, int64_t y, int64_t width, int64_t height, int64_t side)
{
    return side > 0 && x >= 0 && y >= 0 && width >= 0 && height >= 0 && x + width <= side && y + height <= side;
}

// The slot's texture, made when its ID does not resolve (and the slot marked dirty).
Texture2D* TakeSlotTexture(AtlasTextures& record, int slot, int atlasSize)
{
    if (Texture2D* texture = ResolveTexture(record.textureIDs[slot]))
        return texture;
    Texture2D* texture = CreateGITexture(atlasSize, atlasSize, kSlotTextures[slot].kind, kSlotTextures[slot].name);
    record.textureIDs[slot] = texture ? texture->GetInstanceID() : 0;
    record.dirty[slot].store(true);
    return texture;
}

// The texture's own level-0 pixels when they are the atlas's square of 32-bit texels.
bool AtlasImage(Texture2D* texture, int atlasSize, TextureImageView& view)
{
    return texture && texture->GetWritableImage(0, 0, view) && view.width == atlasSize && view.height == atlasSize &&
           view.rowBytes == size_t(atlasSize) * kTexelBytes;
}

// The system's RGBX texels into the normal slot at its offset; false when they do not fit.
bool CopyRGBXTexels(const Geo::GeoRGBXTexture* rgbx, Texture2D* normal, const EnlightenSystemInformation& system,
                    int atlasSize)
{
    TextureImageView view;
    if (!AtlasImage(normal, atlasSize, view))
        return false;
    if (!rgbx)
        return true;
    const int32_t width = rgbx->GetWidth();
    const int32_t height = rgbx->GetHeight();
    if (!BlockFits(system.atlasOffsetX, system.atlasOffsetY, width, height, atlasSize))
        return false;
    const size_t rowBytes = size_t(width) * kTexelBytes;
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(view.data + (size_t(system.atlasOffsetY) + size_t(row)) * view.rowBytes +
                        size_t(system.atlasOffsetX) * kTexelBytes,
                    rgbx->GetTexels() + size_t(row) * size_t(width), rowBytes);
    return true;
}
} // namespace

const EnlightenSceneMapping* GetActiveSceneMapping()
{
    const LightmapSettings* settings = LightmapSettings::Instance();
    return settings ? &settings->GetEnlightenSceneMapping() : nullptr;
}

int EnlightenRuntimeManager::GetAtlasRowPitch(const Hash128& guid, int) const
{
    const EnlightenSceneMapping* mapping = GetActiveSceneMapping();
    const EnlightenSystemAtlasInformation* atlas = mapping ? mapping->FindSystemAtlas(guid) : nullptr;
    if (!atlas || atlas->atlasSize <= 0 || atlas->atlasSize > Texture2D::kMaxTextureSize)
        return 0;
    return atlas->atlasSize * kTexelBytes;
}

void* EnlightenRuntimeManager::AcquireSystemOutput(const Hash128& guid, AtlasTextures*& record, int kind, int width,
                                                   int height)
{
    const int slot = kind == AtlasTextures::kDirectionalitySlot ? kind : AtlasTextures::kLightmapSlot;
    record = nullptr;
    const EnlightenSceneMapping* mapping = GetActiveSceneMapping();
    const EnlightenSystemInformation* system = mapping ? mapping->FindSystem(guid) : nullptr;
    const EnlightenSystemAtlasInformation* atlas = mapping ? mapping->GetSystemAtlas(system) : nullptr;
    if (!atlas)
        return nullptr;
    const int atlasSize = atlas->atlasSize;
    if (!BlockFits(system->atlasOffsetX, system->atlasOffsetY, width, height, atlasSize)) {
        ORBEL_ERROR(FormatString("GI output for inputsystem: %s lies outside its %d x %d atlas; it is not written.",
                                 Hash128ToString(guid).c_str(), atlasSize, atlasSize)
                        .c_str());
        return nullptr;
    }
    AtlasTextures*& found = m_AtlasTextures[atlas->atlasHash];
    if (!found) {
        found = new AtlasTextures();
        found->writerCount.store(1, std::memory_order_release);
        for (int i = 0; i < AtlasTextures::kSlotCount; ++i) {
            found->textureIDs[i] = 0;
            found->dirty[i].store(false);
        }
        found->writerCount.fetch_sub(1);
    } else {
        found->useCount.fetch_add(1);
    }
    record = found;

    Texture2D* texture = TakeSlotTexture(*found, slot, atlasSize);
    if (slot == AtlasTextures::kDirectionalitySlot) {
        Texture2D* normal = TakeSlotTexture(*found, AtlasTextures::kNormalSlot, atlasSize);
        const RadiosityData* data = m_DataStore.FindSystemData(system->radiositySystemHash);
        if (!CopyRGBXTexels(data ? data->m_RGBXTexture : nullptr, normal, *system, atlasSize))
            return nullptr;
        found->dirty[AtlasTextures::kNormalSlot].store(true);
    }
    TextureImageView view;
    if (!AtlasImage(texture, atlasSize, view))
        return nullptr;
    return view.data + size_t(system->atlasOffsetY) * view.rowBytes + size_t(system->atlasOffsetX) * kTexelBytes;
}

Texture2D* EnlightenRuntimeManager::GetSystemOutputTexture(const Hash128& radiosityHash, int slot)
{
    if (slot < 0 || slot >= AtlasTextures::kSlotCount)
        return nullptr;
    const GIDataEntry* entry = m_ActiveSystems.Find(radiosityHash);
    const AtlasedSystem* system = entry ? FindKitSystem(entry->guid) : nullptr;
    const AtlasTextures* record = system ? system->GetAtlasTextures() : nullptr;
    return record ? ResolveTexture(record->textureIDs[slot]) : nullptr;
}

void EnlightenRuntimeManager::PublishRealtimeLightmaps()
{
    LightmapSettings* settings = LightmapSettings::Instance();
    if (!settings)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const Texture2D* black = GetBlackTexture();
    const int blackID = black ? int(black->GetDeviceTextureId()) : 0;
    std::vector<RealtimeLightmapTextures> entries;
    for (const EnlightenSystemAtlasInformation& atlas : mapping.GetSystemAtlases()) {
        const int first = atlas.firstSystemId;
        const bool inside = first >= 0 && first < mapping.GetSystemCount();
        const EnlightenSystemInformation* system = inside ? &mapping.GetSystems()[size_t(first)] : nullptr;
        Texture2D* textures[AtlasTextures::kSlotCount] = {};
        for (int slot = 0; system && slot < AtlasTextures::kSlotCount; ++slot)
            textures[slot] = GetSystemOutputTexture(system->radiositySystemHash, slot);
        if (!textures[0])
            ORBEL_WARNING(FormatString("GI output for inputsystem: %s (%s) is missing.",
                                       system ? Hash128ToString(system->inputSystemHash).c_str() : "",
                                       system ? Hash128ToString(system->radiositySystemHash).c_str() : "")
                              .c_str());
        int ids[AtlasTextures::kSlotCount];
        for (int slot = 0; slot < AtlasTextures::kSlotCount; ++slot)
            ids[slot] = textures[slot] ? int(textures[slot]->GetDeviceTextureId()) : blackID;
        entries.push_back(RealtimeLightmapTextures{ids[0], ids[1], ids[2]});
    }
    settings->SetRealtimeLightmapTextureIDs(entries.data(), int(entries.size()));
}

bool EnlightenRuntimeManager::UploadDirtyAtlasTextures()
{
    bool any = false;
    for (const auto& [hash, record] : m_AtlasTextures) {
        for (int slot = 0; slot < AtlasTextures::kSlotCount; ++slot) {
            if (!record->dirty[slot].exchange(false))
                continue;
            any = true;
            if (Texture2D* texture = ResolveTexture(record->textureIDs[slot]))
                texture->UpdateImageDataDontTouchMipmap();
        }
    }
    return any;
}

void EnlightenRuntimeManager::ReleaseUnusedAtlases()
{
    std::vector<Hash128> unused;
    for (const auto& [hash, record] : m_AtlasTextures)
        if (record->useCount.load() == 0 && record->writerCount.load() == 0)
            unused.push_back(hash);
    for (const Hash128& hash : unused) {
        AtlasTextures* record = m_AtlasTextures[hash];
        ReleaseAtlasTextures(*record);
        delete record;
        m_AtlasTextures.erase(hash);
    }
}

void EnlightenRuntimeManager::ReleaseAtlasTextures(AtlasTextures& record)
{
    if (record.useCount.load() > 0) {
        ORBEL_ERROR("Attempting to release atlas texture that is in use. Cannot release texture.");
        return;
    }
    for (int32_t& id : record.textureIDs) {
        if (Object* texture = id == 0 ? nullptr : ResolveNullable(id))
            DeleteObject(texture);
        id = 0;
    }
}

void EnlightenRuntimeManager::ReleaseAllAtlasTextures()
{
    for (const auto& [hash, record] : m_AtlasTextures) {
        ReleaseAtlasTextures(*record);
        delete record;
    }
    m_AtlasTextures.clear();
}
