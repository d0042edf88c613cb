#include "Platform/GIKit/GIKitRecords.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/PrecomputedGIFiles.h"

#include <cstring>

// The kit's systems and probe sets against what the scenes list.
namespace {
std::string HashDigits(const Hash128& hash)
{
    return std::string(Hash128ToString(hash).c_str());
}
} // namespace

bool EnlightenRuntimeManager::LoadMissingSystemData(const char* folder, HashSet& hashes)
{
    bool result = true;
    for (const Hash128& hash : hashes.GetSorted()) {
        if (m_DataStore.FindSystemData(hash))
            continue;
        // All four even when one fails.
        const bool workspace = m_DataStore.LoadSystemInputWorkspace(folder, hash);
        const bool visibility = m_DataStore.LoadSystemVisibility(folder, hash);
        const bool core = m_DataStore.LoadSystemCore(folder, hash);
        const bool material = m_DataStore.LoadSystemMaterialData(folder, hash);
        if (!(workspace && visibility && core && material)) {
            ORBEL_ERROR(
                FormatString("Failed loading Enlighten system data for hash: 0x%s", HashDigits(hash).c_str()).c_str());
            result = false;
        }
    }
    return result;
}

bool EnlightenRuntimeManager::LoadMissingProbeSetData(const char* folder, HashSet& hashes)
{
    bool result = true;
    for (const Hash128& hash : hashes.GetSorted())
        if (!m_DataStore.FindProbeSetData(hash) && !m_DataStore.LoadProbeSetData(folder, hash))
            result = false;
    return result;
}

int EnlightenRuntimeManager::DiffActiveSet(EntrySet& active, HashSet& wanted, GIChangeList& changes)
{
    EntrySet next(kMemTempAlloc);
    for (const Hash128& hash : wanted.GetSorted())
        next.push_back(GIDataEntry{hash, Hash128()});
    dynamic_array<GIDataEntry> added(kMemTempAlloc);
    const size_t count = DiffHashSets(active, next, added, changes.removed);
    for (const GIDataEntry& entry : added)
        changes.added.push_back(entry.radiosityHash);
    return int(count);
}

void EnlightenRuntimeManager::SyncSystems(HashSet& hashes, bool unload)
{
    GIChangeList changes;
    if (DiffActiveSet(m_ActiveSystems, hashes, changes) == 0)
        return;
    ApplySystemChanges(changes);
    if (unload)
        ForgetSystems(changes.removed);
}

void EnlightenRuntimeManager::SyncProbeSets(HashSet& hashes, bool unload, const ProbeSetIndex& index)
{
    GIChangeList changes;
    if (DiffActiveSet(m_ActiveProbeSets, hashes, changes) == 0)
        return;
    ApplyProbeSetChanges(changes, index);
    if (unload)
        ForgetProbeSets(changes.removed);
}

void EnlightenRuntimeManager::RemoveAll(bool unload)
{
    HashSet none(kMemTempAlloc);
    SyncSystems(none, unload);
    SyncProbeSets(none, unload, ProbeSetIndex());
}

void EnlightenRuntimeManager::ForgetSystems(const dynamic_array<GIDataEntry>& removed)
{
    for (const GIDataEntry& entry : removed) {
        Flush();
        m_DataStore.RemoveSystemData(entry.radiosityHash);
    }
}

void EnlightenRuntimeManager::ForgetProbeSets(const dynamic_array<GIDataEntry>& removed)
{
    for (const GIDataEntry& entry : removed) {
        Flush();
        m_DataStore.RemoveProbeSetData(entry.radiosityHash);
    }
}

void EnlightenRuntimeManager::ApplySystemChanges(GIChangeList& changes)
{
    for (const GIDataEntry& entry : changes.removed) {
        if (m_UpdateManager)
            m_UpdateManager->RemoveSystem(KitGuidOf(entry.guid));
        m_GuidToHash.erase(entry.guid);
        m_Systems.erase(entry.guid);
        m_ActiveSystems.Remove(entry.radiosityHash);
    }
    for (const Hash128& hash : changes.added) {
        RadiosityData* data = m_DataStore.FindSystemData(hash);
        if (!data || !data->m_RadiosityCore) {
            ORBEL_WARNING(FormatString("Error adding Enlighten system data: %s. RadiosityData is missing.",
                                       HashDigits(hash).c_str())
                              .c_str());
            continue;
        }
        const Enlighten::RadSystemCore& core = *data->m_RadiosityCore;
        const Hash128 guid = HashOfKitGuid(Enlighten::ReadHeader<Enlighten::RadSystemCoreHeader>(core).guid);
        if (!m_UpdateManager || !data->m_InputWorkspace || !data->m_AlbedoMaterialData || !data->m_Visibility) {
            ORBEL_ERROR(
                FormatString("Error adding Enlighten system %s: Failed to allocate system.", HashDigits(hash).c_str())
                    .c_str());
            continue;
        }
        // The system's output goes to its window of the atlas, which the kit asks for while it adds the system.
        const Enlighten::SystemDesc desc{data->m_RadiosityCore,      data->m_InputWorkspace,
                                         data->m_Visibility->data,   data->m_Visibility->length,
                                         data->m_AlbedoMaterialData, nullptr};
        if (!m_UpdateManager->AddSystem(desc)) {
            // The kit keeps nothing it refused; asking it to remove the GUID would take out a system already added
            // under the same GUID.
            ORBEL_ERROR(FormatString("Error adding Enlighten system %s: Failed to add system to manager.",
                                     HashDigits(hash).c_str())
                            .c_str());
            continue;
        }
        m_UpdateManager->QueueSetEnvironment(KitGuidOf(guid), KitGuidOf(m_EnvironmentGuid));
        m_ActiveSystems.push_back(GIDataEntry{hash, guid});
        m_Systems[guid] = static_cast<AtlasedSystem*>(m_UpdateManager->GetCpuSystem(KitGuidOf(guid)));
        m_GuidToHash[guid] = hash;
        m_SystemsAwaitingAlbedo.push_back(guid);
    }
    if ((!changes.removed.empty() || !changes.added.empty()) && m_UpdateManager)
        m_UpdateManager->Invalidate(-1);
}

void EnlightenRuntimeManager::ApplyProbeSetChanges(GIChangeList& changes, const ProbeSetIndex& index)
{
    for (const GIDataEntry& entry : changes.removed) {
        if (m_UpdateManager)
            m_UpdateManager->RemoveProbeSet(KitGuidOf(entry.guid));
        m_GuidToHash.erase(entry.guid);
        m_ProbeSets.erase(entry.guid);
        m_ActiveProbeSets.Remove(entry.radiosityHash);
    }
    for (const Hash128& hash : changes.added) {
        ProbeSetData* data = m_DataStore.FindProbeSetData(hash);
        if (!data || !data->m_ProbeSetCore) {
            ORBEL_WARNING(
                FormatString("Error adding Enlighten probeset %s: Data not available.", HashDigits(hash).c_str())
                    .c_str());
            continue;
        }
        const Hash128 guid =
            HashOfKitGuid(Enlighten::ReadHeader<Enlighten::RadProbeSetCoreHeader>(*data->m_ProbeSetCore).guid);
        if (AddProbeSet(hash, *data, index))
            m_ActiveProbeSets.push_back(GIDataEntry{hash, guid});
    }
    if ((!changes.removed.empty() || !changes.added.empty()) && m_UpdateManager)
        m_UpdateManager->Invalidate(-1);
}

bool EnlightenRuntimeManager::AddProbeSet(const Hash128& hash, ProbeSetData& data, const ProbeSetIndex& index)
{
    const auto found = index.find(hash);
    if (found == index.end())
        return false;
    const int first = found->second;
    const Enlighten::RadProbeSetCoreHeader header =
        Enlighten::ReadHeader<Enlighten::RadProbeSetCoreHeader>(*data.m_ProbeSetCore);
    // The set's run of probes must lie inside the output, else it would write past it.
    const bool fits = first >= 0 && header.probeCount >= 0 &&
                      int64_t(first) + int64_t(header.probeCount) <= int64_t(m_ProbeOutput.size());
    if (!m_UpdateManager || !fits) {
        ORBEL_ERROR(
            FormatString("Error adding Enlighten probe set: Failed to allocate probe set %s.", HashDigits(hash).c_str())
                .c_str());
        return false;
    }
    float* output = m_ProbeOutput.empty() ? nullptr : reinterpret_cast<float*>(&m_ProbeOutput[size_t(first)]);
    if (header.probeCount == 0 && !output)
        output = reinterpret_cast<float*>(m_ProbeOutput.data());
    const Enlighten::ProbeSetDesc desc{data.m_ProbeSetCore, Geo::GeoGuid{}, output};
    if (!m_UpdateManager->AddProbeSet(desc)) {
        ORBEL_ERROR(FormatString("Error adding Enlighten probe set: Failed to add probe set %s to update manager.",
                                 HashDigits(hash).c_str())
                        .c_str());
        return false;
    }
    const Hash128 guid = HashOfKitGuid(header.guid);
    m_UpdateManager->QueueSetEnvironment(header.guid, KitGuidOf(m_EnvironmentGuid));
    m_ProbeSets[guid] = first;
    m_GuidToHash[guid] = hash;
    return true;
}

AtlasedSystem* EnlightenRuntimeManager::FindKitSystem(const Hash128& guid) const
{
    const auto found = m_Systems.find(guid);
    return found == m_Systems.end() ? nullptr : found->second;
}

int EnlightenRuntimeManager::FindProbeSetFirstProbe(const Hash128& guid) const
{
    const auto found = m_ProbeSets.find(guid);
    return found == m_ProbeSets.end() ? -1 : found->second;
}
