#include "Runtime/GfxDevice/TextureIdMap.h"

#include "Runtime/Foundation/Containers/IntHashMap.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

namespace {
constexpr int kEmptyKey = -1;
constexpr int kDeletedKey = -2;

using TextureMap = IntHashMap<void*, kMemSTL>;

TextureMap* g_TextureMap = nullptr;

bool IsStorableKey(TextureID id)
{
    return id != kEmptyKey && id != kDeletedKey;
}
} // namespace

void TextureIdMap::Initialize()
{
    if (g_TextureMap)
        return;
    TextureMap* map = NewWithLabel<TextureMap>(kMemRenderer);
    map->set_empty_key(kEmptyKey);
    map->set_deleted_key(kDeletedKey);
    // The table also shrinks once fewer than a fifth of its buckets are in use.
    map->min_load_factor(0.2f);
    map->max_load_factor(0.5f);
    g_TextureMap = map;
}

void TextureIdMap::Uninitialize()
{
    if (!g_TextureMap)
        return;
    DeleteWithLabel(g_TextureMap, kMemRenderer);
    g_TextureMap = nullptr;
}

bool TextureIdMap::IsInitialized()
{
    return g_TextureMap != nullptr;
}

void TextureIdMap::Update(TextureID id, void* texture)
{
    if (!g_TextureMap || !IsStorableKey(id))
        return;
    (*g_TextureMap)[id] = texture;
}

void* TextureIdMap::Find(TextureID id)
{
    if (!g_TextureMap || !IsStorableKey(id))
        return nullptr;
    TextureMap::const_iterator found = g_TextureMap->find(id);
    return found == g_TextureMap->end() ? nullptr : found->second;
}

void TextureIdMap::Remove(TextureID id)
{
    if (!g_TextureMap || !IsStorableKey(id))
        return;
    g_TextureMap->erase(id);
}

size_t TextureIdMap::Count()
{
    return g_TextureMap ? g_TextureMap->size() : 0;
}
