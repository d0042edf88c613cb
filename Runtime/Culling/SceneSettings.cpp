#include "Runtime/Culling/SceneSettings.h"

#include "Runtime/Culling/OcclusionBridge.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Occlusion/OcclusionData.h"

#include <cstring>
#include <type_traits>

static_assert(sizeof(PPtr<OcclusionPortal>) == sizeof(int32_t) && std::is_standard_layout_v<PPtr<OcclusionPortal>>,
              "a reference is its instance ID");

namespace {
void InvalidateNodeSceneBinding()
{
    if (RendererNodeScene* scene = GetRendererNodeScene())
        scene->InvalidateOcclusionBinding();
}

template <typename T> const int32_t* InstanceIDsOf(const dynamic_array<PPtr<T>>& references, size_t* count)
{
    *count = references.size();
    return references.empty() ? nullptr : reinterpret_cast<const int32_t*>(references.data());
}

// The node scene's view of the active scene's settings, through the bridge.
class SceneOcclusionBinding final : public OcclusionSceneBinding
{
public:
    const void* GetActiveSceneData() override
    {
        const SceneSettings* settings = GetActiveSceneSettings();
        return settings ? settings->GetOcclusionData() : nullptr;
    }
    const int32_t* GetObjectInstanceIDs(size_t* count) override
    {
        *count = 0;
        const SceneSettings* settings = GetActiveSceneSettings();
        return settings ? settings->GetObjectInstanceIDs(count) : nullptr;
    }
    int GetStaticObjectCount(const void* data) override
    {
        OcclusionModuleInterface* bridge = GetOcclusionModuleInterface();
        return bridge ? bridge->GetStaticObjectCount(data) : 0;
    }
    uint32_t GetStaticObjectUserIndex(const void* data, int objectIndex) override
    {
        OcclusionModuleInterface* bridge = GetOcclusionModuleInterface();
        return bridge ? bridge->GetStaticObjectUserIndex(data, objectIndex) : 0xFFFFFFFFu;
    }
    void* CreatePortalStates(const void* /*data*/) override
    {
        OcclusionModuleInterface* bridge = GetOcclusionModuleInterface();
        return bridge ? bridge->CreatePortalStates() : nullptr;
    }
    void FreePortalStates(void* portalStates) override { FreeOcclusionPortalStates(portalStates); }
    void SetPortalOpen(const void* data, void* portalStates, int portalIndex, bool open) override
    {
        if (OcclusionModuleInterface* bridge = GetOcclusionModuleInterface())
            bridge->SetPortalOpen(data, portalStates, portalIndex, open);
    }
};
SceneOcclusionBinding g_SceneOcclusionBinding;
} // namespace

SceneSettings::~SceneSettings()
{
    UnloadData();
}

void SceneSettings::AwakeAfterLoad(int mode)
{
    LevelGameManager::AwakeAfterLoad(mode);
    InvalidateNodeSceneBinding();
}

void SceneSettings::PrepareForDeletion()
{
    UnloadData();
    LevelGameManager::PrepareForDeletion();
}

void SceneSettings::RegisterClass()
{
    RegisterDerivedClass<SceneSettings, LevelGameManager>("SceneSettings", false);
}

void SceneSettings::UnloadData()
{
    if (!m_OcclusionData)
        return;
    // The node scene must not keep reading a block about to go.
    const RendererNodeScene* scene = GetRendererNodeScene();
    if (scene && scene->GetOcclusionData() == m_OcclusionData)
        InvalidateNodeSceneBinding();
    if (OcclusionModuleInterface* bridge = GetOcclusionModuleInterface())
        bridge->UnloadOcclusionData(m_OcclusionData);
    m_OcclusionData = nullptr;
}

void SceneSettings::StoreData(const uint8_t* bytes, size_t size)
{
    LoadData(bytes, size);
    m_StoredBytes.assign(bytes, bytes + size);
}

void SceneSettings::LoadData(const uint8_t* bytes, size_t size)
{
    UnloadData();
    m_StoredBytes.clear_dealloc();
    OcclusionModuleInterface* bridge = GetOcclusionModuleInterface();
    if (bridge && bytes && size > 0)
        m_OcclusionData = bridge->LoadOcclusionData(bytes, size);
}

dynamic_array<uint8_t> SceneSettings::CopyDataBytes() const
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    if (!m_StoredBytes.empty()) {
        bytes.assign(m_StoredBytes.begin(), m_StoredBytes.end());
        return bytes;
    }
    OcclusionModuleInterface* bridge = GetOcclusionModuleInterface();
    const uint32_t size = bridge && m_OcclusionData ? bridge->GetOcclusionDataSize(m_OcclusionData) : 0;
    if (size > 0) {
        bytes.resize_uninitialized(size);
        std::memcpy(bytes.data(), OcclusionBytes(static_cast<const OcclusionData*>(m_OcclusionData)), size);
    }
    return bytes;
}

const int32_t* SceneSettings::GetObjectInstanceIDs(size_t* count) const
{
    return InstanceIDsOf(m_PVSObjectsArray, count);
}

const int32_t* SceneSettings::GetPortalInstanceIDs(size_t* count) const
{
    return InstanceIDsOf(m_PVSPortalsArray, count);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(SceneSettings)

SceneSettings* GetActiveSceneSettings()
{
    Object* slot = ManagerContext::Get().GetManager(ManagerContext::kSceneSettings);
    return slot && IsDerivedFrom(*slot, SceneSettings::kClassID) ? static_cast<SceneSettings*>(slot) : nullptr;
}

void InstallSceneOcclusionBinding(bool install)
{
    if (install)
        SetOcclusionSceneBinding(&g_SceneOcclusionBinding);
    else if (GetOcclusionSceneBinding() == &g_SceneOcclusionBinding)
        SetOcclusionSceneBinding(nullptr);
}
