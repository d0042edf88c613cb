#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include "Platform/GIKit/GIKitRecords.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/ProcessorCount.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GI/Enlighten/EnlightenThreadGroup.h"
#include "Runtime/GI/Enlighten/GIInputs.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Lights/LightProbes.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Objects/BuildSettingsQuery.h"
#include "Runtime/Objects/Scene.h"
#include "Runtime/Objects/SceneManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

#include <cstring>
#include <string_view>

namespace {
EnlightenRuntimeManager* g_RuntimeManager = nullptr;
Geo::AnsiAllocator* g_KitAllocator = nullptr;

const GISettings* ActiveGISettings()
{
    const LightmapSettings* settings = LightmapSettings::Instance();
    return settings ? &settings->GetGISettings() : nullptr;
}

bool RealtimeLightmapsEnabled()
{
    const GISettings* gi = ActiveGISettings();
    return gi && gi->m_EnableRealtimeLightmaps;
}

void GlobalIlluminationUpdate()
{
    if (g_RuntimeManager)
        g_RuntimeManager->Update();
}

void DestroyManagerBeforeCleanup()
{
    EnlightenRuntimeManager::Cleanup();
}

} // namespace

std::string GetSceneGIFolder(const std::string& scenePath)
{
    const EngineString parent = GetParentPathName(scenePath);
    const EngineString name = StripPathNameExtension(GetLastPathNameComponent(scenePath));
    return std::string(AppendPathName(AppendPathName(parent, "GI"), name).c_str());
}

bool ResolveSceneGIFolder(const std::string& scenePath, std::string& folder)
{
    folder = GetSceneGIFolder(scenePath);
    const std::string_view archive = "archive:/";
    const bool inArchive = std::string_view(folder).substr(0, archive.size()) == archive;
    if (!IsPlainRelativePath(inArchive ? std::string_view(folder).substr(archive.size()) : folder)) {
        ORBEL_ERROR(FormatString("The GI folder of scene '%s' is outside the game's data; its real-time GI is not "
                                 "loaded.",
                                 scenePath.c_str())
                        .c_str());
        folder.clear();
        return false;
    }
    if (!inArchive)
        folder = AppendPathName(GetDataFolderPath(), folder).c_str();
    return true;
}

EnlightenRuntimeManager* EnlightenRuntimeManager::Get()
{
    return g_RuntimeManager;
}

void EnlightenRuntimeManager::Initialize()
{
    if (g_RuntimeManager)
        return;
    g_KitAllocator = new Geo::AnsiAllocator(kMemGI);
    Geo::SetGlobalAllocator(g_KitAllocator);
    g_RuntimeManager = new EnlightenRuntimeManager(GetProcessorCount());
    SetGIModuleInterface(g_RuntimeManager);
    EngineEventCallbacks::Get().beforeCleanupObjects.Register(DestroyManagerBeforeCleanup);
    GetPlayerLoopCallbacks().GlobalIlluminationUpdate = &GlobalIlluminationUpdate;
}

void EnlightenRuntimeManager::Cleanup()
{
    if (!g_RuntimeManager)
        return;
    if (GetPlayerLoopCallbacks().GlobalIlluminationUpdate == &GlobalIlluminationUpdate)
        GetPlayerLoopCallbacks().GlobalIlluminationUpdate = nullptr;
    EngineEventCallbacks::Get().beforeCleanupObjects.Unregister(DestroyManagerBeforeCleanup);
    EnlightenRuntimeManager* manager = g_RuntimeManager;
    g_RuntimeManager = nullptr;
    if (GetGIModuleInterface() == manager)
        SetGIModuleInterface(nullptr);
    delete manager;
    Geo::SetGlobalAllocator(nullptr);
    delete g_KitAllocator;
    g_KitAllocator = nullptr;
}

EnlightenRuntimeManager::EnlightenRuntimeManager(int processorCount) : m_ProcessorCount(processorCount)
{
    m_EnvironmentGuid.hashData.u64[1] = uint64_t(m_EnvironmentResolution);
}

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    if (LightmapSettings* settings = LightmapSettings::Instance())
        if (LightProbes* probes = settings->GetLightProbes())
            probes->SetRealtimeCoefficients(nullptr, 0);
    RemoveAll(true);
    if (m_UpdateManager)
        m_UpdateManager->Update();
    m_SystemsAwaitingAlbedo.clear();
    m_EnvironmentHash = Hash128();
    m_GILights.ClearAndFree();
    // The kit's systems give their atlas uses back as the update manager frees them, so the records go after.
    ReleaseUpdateManager();
    ReleaseAllAtlasTextures();
    delete m_FalloffTable; // the kit read it while its commands ran
    m_FalloffTable = nullptr;
}

void EnlightenRuntimeManager::Flush()
{
    if (m_UpdateManager)
        m_UpdateManager->Flush();
}

void EnlightenRuntimeManager::ReleaseUpdateManager()
{
    if (!m_UpdateManager)
        return;
    m_UpdateManager->Flush();
    m_UpdateManager->Stop();
    ReleaseHLRTManager(m_UpdateManager);
    m_UpdateManager = nullptr;
}

// ---- Frames ----

void EnlightenRuntimeManager::Update()
{
    if (!RealtimeLightmapsEnabled() || !m_UpdateManager)
        return;
    if (ComputeEnlightenWorkerCount(m_ProcessorCount, LightmapSettings::Instance()) != m_WorkerThreadCount) {
        RecreateUpdateManager();
        if (!m_UpdateManager)
            return;
    }
    if (m_UpdateManager->IsBusy() && !m_SynchronousMode)
        return;
    m_SystemsAwaitingAlbedo.clear(); // albedo renders come with the albedo step
    UpdateEnvironmentInput();
    UpdateGILights();
    ApplySolverSettings(false);
    Solve();
    if (UploadDirtyAtlasTextures())
        ++m_TextureUploadCount;
    ReleaseUnusedAtlases();
}

void EnlightenRuntimeManager::Solve()
{
    if (!m_SynchronousMode) {
        m_UpdateManager->Update(false);
        ++m_UpdateCount;
        return;
    }
    for (const auto& [guid, system] : m_Systems)
        m_UpdateManager->SetSystemPendingSolves(KitGuidOf(guid), 1);
    do {
        m_UpdateManager->Update(true);
        ++m_UpdateCount;
    } while (m_UpdateManager->HasPendingSolves());
}

void EnlightenRuntimeManager::ApplySolverSettings(bool force)
{
    const GISettings* gi = ActiveGISettings();
    const float bounce = gi ? gi->m_BounceScale : 1.0f;
    const float indirect = gi ? gi->m_IndirectOutputScale : 1.0f;
    const float threshold = gi ? gi->m_TemporalCoherenceThreshold : 1.0f;
    SolverSettingsRecord& record = m_SolverSettings;
    if (!force && record.bounceScale == bounce && record.indirectOutputScale == indirect &&
        record.temporalCoherenceThreshold == threshold && record.lastFlag == 0 && record.solveMode == 2)
        return;
    record.solveMode = 2;
    record.bounceScale = bounce;
    record.indirectOutputScale = indirect;
    record.temporalCoherenceThreshold = threshold;
    record.step = 0.2f;
    record.lastFlag = 0;
    if (!m_UpdateManager)
        return;
    Enlighten::SolverSettings kit;
    kit.bounceScale = record.bounceScale;
    kit.indirectScale = record.indirectOutputScale;
    m_UpdateManager->SetSolverSettings(kit);
    m_UpdateManager->Invalidate(-1);
}

void EnlightenRuntimeManager::InvalidateEnvironment()
{
    for (uint32_t& word : m_EnvironmentHash.hashData.u32)
        word = 0xFFFFFFFFu;
}

void EnlightenRuntimeManager::UpdateEnvironmentInput()
{
    const GISettings* gi = ActiveGISettings();
    Hash128 hash;
    const RenderSettings* render = RenderSettings::Instance();
    if (gi && gi->m_EnableRealtimeLightmaps && (gi->m_EnvironmentLightingMode == 0 || !gi->m_EnableBakedLightmaps) &&
        render)
        hash = HashEnvironment(*render);
    if (hash == m_EnvironmentHash || !m_UpdateManager)
        return;
    bool sent = false;
    if (hash.IsValid()) {
        const size_t floats = size_t(m_EnvironmentResolution) * size_t(m_EnvironmentResolution) * 6 * 4;
        if (m_EnvironmentBuffer.size() != floats)
            m_EnvironmentBuffer.resize_initialized(floats, 0.0f);
        if (RenderEnvironmentInput(m_EnvironmentResolution, m_EnvironmentBuffer.data())) {
            // The kit takes the sky as one colour per face: the mean of the face's texels.
            Enlighten::InputEnvironment environment;
            const size_t perFace = floats / 6 / 4;
            for (size_t face = 0; face < 6; ++face)
                for (size_t texel = 0; texel < perFace; ++texel)
                    for (size_t c = 0; c < 3; ++c)
                        environment.colour[face][c] +=
                            m_EnvironmentBuffer[(face * perFace + texel) * 4 + c] / float(perFace);
            m_UpdateManager->UpdateEnvironment(environment);
            sent = true;
        }
    }
    if (!sent)
        m_UpdateManager->ClearEnvironment();
    m_UpdateManager->Invalidate(-1);
    m_EnvironmentHash = hash;
}

void EnlightenRuntimeManager::RecreateUpdateManager()
{
    RemoveAll(false);
    ReleaseUpdateManager();
    m_EnvironmentHash = Hash128();
    m_GILights.Clear(); // the new update manager gets every light again
    if (m_Stopped)
        return;
    m_WorkerThreadCount = ComputeEnlightenWorkerCount(m_ProcessorCount, LightmapSettings::Instance());
    m_UpdateManager = CreateHLRTManager(CreateEnlightenThreadGroup(m_WorkerThreadCount), this, &m_TextureAllocator);
    if (!m_UpdateManager) {
        // Without an update manager nothing can solve: GI stays off until the player quits.
        m_Stopped = true;
        ORBEL_ERROR("Failed to create the Enlighten update manager: real-time GI is off.");
        return;
    }
    ApplySolverSettings(true);
    SyncSystems(m_DataStore.GetLoadedSystems(), true);
    ProbeSetIndex none;
    SyncProbeSets(m_DataStore.GetLoadedProbeSets(), true, m_ProbeSetIndex.empty() ? none : m_ProbeSetIndex);
}

// ---- Scenes ----

void EnlightenRuntimeManager::SceneLoaded(int sceneHandle)
{
    SceneManager* scenes = GetSceneManager();
    const Scene* scene = scenes ? scenes->GetSceneByHandle(sceneHandle) : nullptr;
    if (!scene)
        return;
    std::string path = scene->GetPath().c_str();
    const BuildSettingsQuery* build = GetBuildSettingsQuery();
    if (build && scene->GetBuildIndex() >= 0 && scene->GetBuildIndex() < build->GetSceneCount())
        path = build->GetScenePath(scene->GetBuildIndex()).c_str();
    std::string folder;
    if (!ResolveSceneGIFolder(path, folder))
        return;
    UpdateScene(folder.c_str());
}

void EnlightenRuntimeManager::ResizeProbeOutput(size_t probeCount, LightProbes* probes)
{
    // Every probe set leaves before the output moves and is added again by the next sync, so none writes freed
    // memory.
    HashSet noProbeSets(kMemTempAlloc);
    SyncProbeSets(noProbeSets, false, ProbeSetIndex());
    Flush();
    if (probes)
        probes->SetRealtimeCoefficients(nullptr, 0);
    m_ProbeOutput.clear();
    m_ProbeOutput.resize_initialized(probeCount, SphericalHarmonicsL2());
}

void EnlightenRuntimeManager::UpdateScene(const char* folderPath)
{
    const char* folder = folderPath ? folderPath : "";
    Flush();
    LightmapSettings* settings = LightmapSettings::Instance();
    HashSet systems(kMemTempAlloc), probeSets(kMemTempAlloc);
    if (settings) {
        dynamic_array<Hash128> hashes(kMemTempAlloc);
        settings->GetEnlightenSceneMapping().GetRadiositySystemHashes(hashes);
        for (const Hash128& hash : hashes)
            systems.push_back(hash);
        hashes.clear();
        settings->GetEnlightenSceneMapping().GetProbesetHashes(hashes);
        for (const Hash128& hash : hashes)
            probeSets.push_back(hash);
    }
    LightProbes* probes = settings ? settings->GetLightProbes() : nullptr;
    if (probes)
        probes->BuildProbeSetLookup();
    if (*folder) {
        LoadMissingSystemData(folder, systems);
        LoadMissingProbeSetData(folder, probeSets);
    }

    const size_t probeCount = probes ? size_t(probes->GetPositionCount()) : 0;
    if (probeCount != m_ProbeOutput.size() ||
        m_DataStore.GetLoadedProbeSets().GetContentHash() != probeSets.GetContentHash())
        ResizeProbeOutput(probeCount, probes);
    m_ProbeSetIndex.clear();
    if (probes)
        for (const Hash128& hash : probeSets.GetSorted())
            if (const int first = probes->FindProbeSetOffset(hash); first >= 0)
                m_ProbeSetIndex[hash] = first;

    if (!m_UpdateManager)
        RecreateUpdateManager();
    SyncSystems(systems, true);
    SyncProbeSets(probeSets, true, m_ProbeSetIndex);
    m_DataStore.CommitLoaded();
    m_DataStore.UnloadSystemsNotIn(systems);
    m_DataStore.UnloadProbeSetsNotIn(probeSets);
    if (!m_UpdateManager)
        RecreateUpdateManager();
    SyncSystems(m_DataStore.GetLoadedSystems(), true);
    SyncProbeSets(m_DataStore.GetLoadedProbeSets(), true, m_ProbeSetIndex);

    if (probes)
        probes->SetRealtimeCoefficients(m_ProbeOutput.data(), int(m_ProbeOutput.size()));
    if (RealtimeLightmapsEnabled())
        InvalidateEnvironment();
    PublishRealtimeLightmaps();
}
