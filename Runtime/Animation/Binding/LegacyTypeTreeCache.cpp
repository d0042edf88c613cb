#include "Runtime/Animation/Binding/LegacyTypeTreeCache.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

namespace {
constexpr int32_t kScriptBehaviourClassID = 114;

LegacyTypeTreeCache* g_LegacyTypeTreeCache = nullptr;

void CreateTypeTreeCacheAtStartup(void*)
{
    CreateLegacyTypeTreeCache();
}

void DestroyTypeTreeCacheAtShutdown(void*)
{
    DestroyLegacyTypeTreeCache();
}

StartupRegistrar g_LegacyTypeTreeCacheRegistrar(CreateTypeTreeCacheAtStartup, DestroyTypeTreeCacheAtShutdown, 0);
} // namespace

LegacyTypeTreeCache::~LegacyTypeTreeCache()
{
    for (auto& entry : m_Trees)
        DeleteWithLabel(entry.second, kMemTypeTree);
}

const TypeTree* LegacyTypeTreeCache::GetTypeTree(Object& object)
{
    const int32_t classID = object.GetClassID();
    if (classID == kScriptBehaviourClassID)
        return nullptr;
    auto found = m_Trees.find(classID);
    if (found != m_Trees.end())
        return found->second;
    TypeTree* tree = NewWithLabel<TypeTree>(kMemTypeTree, kMemTypeTree);
    if (!tree)
        return nullptr;
    GenerateTypeTree(object, *tree);
    m_Trees.emplace(classID, tree);
    return tree;
}

LegacyTypeTreeCache* GetLegacyTypeTreeCache()
{
    return g_LegacyTypeTreeCache;
}

void CreateLegacyTypeTreeCache()
{
    if (!g_LegacyTypeTreeCache)
        g_LegacyTypeTreeCache = NewWithLabel<LegacyTypeTreeCache>(kMemTypeTree);
}

void DestroyLegacyTypeTreeCache()
{
    DeleteWithLabel(g_LegacyTypeTreeCache, kMemTypeTree);
    g_LegacyTypeTreeCache = nullptr;
}
