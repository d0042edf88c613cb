#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIInputs.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Lights/Light.h"

// The kit's lights against the scene's GI lights, by their state hashes.

const Enlighten::LightFalloffTable* EnlightenRuntimeManager::GetGILightFalloffTable()
{
    if (!m_FalloffTable) {
        m_FalloffTable = new Enlighten::LightFalloffTable();
        FillGILightFalloffTable(*m_FalloffTable);
    }
    return m_FalloffTable;
}

void EnlightenRuntimeManager::UpdateGILights()
{
    if (!m_UpdateManager)
        return;
    dynamic_array<Light*> lights(kMemTempAlloc);
    CollectGILights(lights, kGILightmappingMask);
    LightSet wanted(kMemTempAlloc);
    for (Light* light : lights)
        wanted.push_back(GILightEntry{HashLight(*light), light->GetInstanceID()});
    dynamic_array<GILightEntry> added(kMemTempAlloc), removed(kMemTempAlloc);
    if (DiffHashSets(m_GILights, wanted, added, removed) == 0)
        return;
    for (const GILightEntry& entry : removed)
        m_UpdateManager->RemoveLight(KitGuidOf(entry.hash));
    // A light the kit refuses stays in the set: it is not sent again until its state changes.
    for (const GILightEntry& entry : added)
        SendLightToKit(entry.hash, FindLightByID(entry.instanceID), m_UpdateManager, GetGILightFalloffTable());
    // Removing the gone keys and appending the new ones leaves the wanted keys: the set takes them, already sorted
    // and hashed, instead of re-sorting after every removal and hashing again next frame.
    m_GILights.CopyFrom(wanted);
}
