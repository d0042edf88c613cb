#include "Runtime/Player/EngineInitialization.h"

#include "Platform/Win32/FatalError.h"
#include "Runtime/Archives/ArchiveFileSystemHandler.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/ChainFileSystemHandler.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/EngineVersion.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Loading/LevelLoadHooks.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/SceneManager.h"
#include "Runtime/Player/Cursors.h"
#include "Runtime/Player/EngineServices.h"
#include "Runtime/Player/Input/PlatformInput.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/PlayerMain.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"
#include "Runtime/SerializedFile/AssetFileManager.h"
#include "Runtime/SerializedFile/PreloadData.h"

#include <set>

namespace {
bool g_GraphicsInitialized = false;

constexpr const char* kGlobalManagersFile = "globalgamemanagers";
constexpr const char* kGameManagerAssetsFile = "globalgamemanagers.assets";
constexpr const char* kFirstLevelFile = "level0";
constexpr const char* kFirstSharedAssetsFile = "sharedassets0.assets";

bool IsKept(const Object& object)
{
    return (object.GetHideFlags() & kHideFlagKeptOnLoad) != 0;
}

// A component leaves its game object first, so that no game object keeps a freed component.
void DestroyObjectImmediately(Object& object)
{
    if (IsDerivedFrom(object, GameObject::kClassID)) {
        DestroyGameObjectHierarchy(static_cast<GameObject&>(object));
        return;
    }
    if (IsDerivedFrom(object, Component::kClassID)) {
        auto& component = static_cast<Component&>(object);
        if (GameObject* gameObject = component.GetGameObjectPtr()) {
            const int index = gameObject->GetComponentIndex(&component);
            if (index >= 0)
                gameObject->RemoveComponentAtIndex(static_cast<size_t>(index));
        }
    }
    DeleteObject(&object);
}

// One destruction pass over the objects of the class that exist when it starts; the filter says which go.
template <typename Filter, typename Destroy> void DestroyPass(int classID, Filter keep, Destroy destroy)
{
    InstanceIDArray instanceIDs;
    FindObjectIDsOfClass(classID, instanceIDs, true);
    for (int instanceID : instanceIDs) {
        Object* object = FindObjectInInstanceIDMap(instanceID);
        if (object && !keep(*object))
            destroy(*object);
    }
}

void DestroyWithChecks(Object& object)
{
    DestroyObjectWithChecks(&object);
}

bool IsGameManager(const Object& object)
{
    return IsDerivedFrom(object, GameManager::kClassID);
}

void DidLoadLevel()
{
    if (TimeManager* time = GetTimeManagerObject())
        time->DidLoadLevel();
}

// Input held across a scene load does not drive the new scene.
const LevelLoadHooks g_LevelLoadHooks = {&ResetInputAxes, &CompleteLevelLoad, &DidLoadLevel};

void PlayerCompanyProductNames(EngineString& companyName, EngineString& productName)
{
    if (const PlayerSettings* settings = GetPlayerSettings()) {
        companyName = settings->companyName;
        productName = settings->productName;
    }
}

// The seams of the areas below that the managers answer: the company and product names of the application folders
// (installed once the early managers are loaded) and the object model's time, which delayed calls read (installed
// when the first scene's load starts the game's time). Both end with the engine's cleanup; the time manager also
// takes itself out if it goes first.
void RemoveManagerSeams()
{
    SetTimeManagerView(nullptr);
    SetCompanyProductNamesQuery(nullptr);
}

void RegisterEngineClassCallbacks()
{
    RegisterAllClassCallbacks();
    RegisterPlayerClassCallbacks();
    RegisterSerializedFileClassCallbacks();
    RegisterLoadingClassCallbacks();
    if (const auto more = GetPlayerEngineHooks().registerClassCallbacks)
        more();
}
} // namespace

void MountPlayerDataArchive(const EngineString& dataFolder, const EngineString& archivePath)
{
    FileSystem* fileSystem = GetFileSystem();
    FileEntry archive(archivePath.c_str());
    if (!fileSystem || !archive.Exists())
        return;
    if (fileSystem->GetPlayerDataArchiveHandler()) {
        PrintToLog("Player data archive is already mounted!\n");
        return;
    }
    // Node paths are keys as they stand: no mount prefix.
    auto* handler = NewWithLabel<ArchiveFileSystemHandler>(kMemFile, dataFolder.c_str());
    if (!handler->MountArchiveFile(archivePath.c_str(), nullptr)) {
        PrintToLog("Failed to install Player data archive: %s!\n", archivePath.c_str());
        DeleteWithLabel(handler, kMemFile);
        return;
    }
    auto* chain = NewWithLabel<ChainFileSystemHandler>(kMemFile);
    chain->AddHandler(fileSystem->GetLocalHandler());
    chain->AddHandler(handler);
    fileSystem->SetDefaultHandler(chain, true);
    fileSystem->SetPlayerDataArchiveHandler(handler);
}

void RegisterBuiltinResourcePaths(const EngineString& dataFolder)
{
    AssetFileManager* manager = GetAssetFileManager();
    if (!manager)
        return;
    manager->SetPathRedirect(EngineString("library/orbel default resources"),
                             AppendPathName(dataFolder, "Resources/orbel default resources"));
    const EngineString extra("Resources/orbel_builtin_extra");
    manager->SetPathRedirect(ToLowerAsciiCopy(extra), extra);
}

bool InitializeEngineNoGraphics()
{
    StartBatchDeleteWorker();
    RegisterEngineClassCallbacks();
    RegisterAllClasses();
    CreateAsyncReadManager();
    CreateMessageHandler();
    CreateScreenManager();
    ManagerContext::Get().InitializeClassIDs();
    ModuleCallbacks::RunInitialize();
    ModuleCallbacks::Fire(ModuleCallbacks::Get().initialize);
    InitializeAllClasses();
    return true;
}

bool PlayerInitEngineNoGraphics(const EngineString& dataFolder, const EngineString&)
{
    GiveChanceToAttachDebugger();
    CreateAssetFileManager();
    InstallQueueSceneLoader();
    SetLevelLoadHooks(&g_LevelLoadHooks);
    RegisterBuiltinResourcePaths(dataFolder);
    if (!InitializeEngineNoGraphics()) {
        PrintToLog("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    // Relative data paths ("level0", "sharedassets0.assets") resolve in the data folder.
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->SetCurrentDirectory(dataFolder.c_str());
    MountPlayerDataArchive(dataFolder, AppendPathName(dataFolder, "data.orbel3d"));
    if (!IsFileCreated(AppendPathName(dataFolder, kGlobalManagersFile))) {
        PrintToLog("No GlobalGameManagers file was found, quitting player!\n");
        return false;
    }
    const EngineString error = LoadEarlyGlobalManagers(EngineString(kGlobalManagersFile));
    if (!error.empty()) {
        AddErrorDetails("%s", error.c_str());
        PrintToLog("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    SetCompanyProductNamesQuery(&PlayerCompanyProductNames);
    EngineEventCallbacks::Get().globalGameManagersLoaded.Invoke();
    return true;
}

bool IsEngineGraphicsInitialized()
{
    return g_GraphicsInitialized;
}

bool InitializeEngineGraphics()
{
    if (g_GraphicsInitialized)
        return true;
    PrintToLog("Initialize engine version: %s\n", kEngineVersionText);
    if (PlayerGraphicsDevice* device = GetPlayerGraphicsDevice()) {
        if (!device->Create(GetPlayerShellState().batchMode))
            return false;
    }
    if (!IsJobSystemCreated())
        CreateJobSystem();
    PostInitializeAllClasses();
    FinishMessageRegistration();
    GetBuiltinResourceManager().InitializeBuiltinResources();
    g_GraphicsInitialized = true;
    EngineEventCallbacks::Get().graphicsInitialized.Invoke();
    return true;
}

bool PlayerInitEngineGraphics(bool)
{
    if (!InitializeEngineGraphics()) {
        AddErrorDetails("InitializeEngineGraphics failed");
        PrintToLog("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    if (PlayerGraphicsDevice* device = GetExistingPlayerGraphicsDevice()) {
        const EngineString shortfall = device->CheckGpuRequirements();
        if (!shortfall.empty()) {
            AddErrorDetails("%s", shortfall.c_str());
            PrintToLog("PlayerInitEngineGraphics: GPU not supported; %s\n", shortfall.c_str());
            return false;
        }
    }
    const EngineString error =
        LoadGameManagerAssets(EngineString(kGlobalManagersFile), EngineString(kGameManagerAssetsFile), ~0u);
    if (!error.empty()) {
        PrintToLog("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    return true;
}

AsyncOperation* LoadFirstScene(bool async)
{
    SceneManager* scenes = GetSceneManager();
    if (!scenes)
        return nullptr;
    if (TimeManager* time = GetTimeManagerObject()) {
        time->ResetTime(true);
        SetTimeManagerView(time);
    }
    // Without a build scene list the first level still loads, under an empty path.
    EngineString scenePath;
    if (const BuildSettings* build = GetBuildSettings(); build && !build->scenes.empty())
        scenePath = build->scenes[0].text;
    const EngineString level(kFirstLevelFile);
    const EngineString shared(kFirstSharedAssetsFile);
    if (async)
        return scenes->LoadSceneAsync(scenePath, level, shared, Hash128(), 0, kLoadScenePlayerStart, false, nullptr);
    scenes->LoadSceneImmediately(scenePath, level, shared, Hash128(), 0, kLoadScenePlayerStart);
    return nullptr;
}

void PlayerLoadFirstScene()
{
    if (SceneManager* scenes = GetSceneManager())
        scenes->CreateInitialScene();
    LoadFirstScene(false);
}

void DestroyManagersExceptPlayerSettings()
{
    ManagerContext& context = ManagerContext::Get();
    for (int slot = ManagerContext::kManagerCount - 1; slot >= 1; --slot) {
        Object* manager = context.GetManager(slot);
        if (!manager)
            continue;
        DeleteObject(manager);
        context.SetManager(slot, nullptr);
    }
}

void CleanupAllObjects()
{
    EngineEventCallbacks& events = EngineEventCallbacks::Get();
    events.beforeCleanupObjects.Invoke();
    DestroyPass(
        GameObject::kClassID, [](const Object& object) { return object.IsPersistent() || IsKept(object); },
        &DestroyWithChecks);
    DestroyPass(
        GameObject::kClassID, [](const Object& object) { return object.IsPersistent(); }, &DestroyWithChecks);
    // The deletion worker destroys game objects later; what they leave must be gone before assets and managers go.
    FlushBatchDeleteWorker();

    LockObjectCreation();
    DestroyPass(
        Object::kClassID, [](const Object& object) { return IsGameManager(object) || IsKept(object); },
        &DestroyObjectImmediately);
    events.afterCleanupObjects.Invoke();
    DestroyPass(Object::kClassID, &IsGameManager, &DestroyObjectImmediately);
    DestroyManagersExceptPlayerSettings();
    DestroyPass(
        Object::kClassID, [](const Object&) { return false; }, &DestroyObjectImmediately);
    UnlockObjectCreation();
    // Game objects the passes above handed to the worker are destroyed before any class cleans up.
    FlushBatchDeleteWorker();
}

void CleanupEngine()
{
    // Video textures stop before anything they play into goes.
    if (AudioModuleInterface* audio = GetAudioModuleInterface())
        audio->StopVideoTextures();
    PlayerGraphicsDevice* device = GetExistingPlayerGraphicsDevice();
    if (device)
        device->FinishRendering();
    if (ScreenManagerWin* screen = GetScreenManager())
        screen->ReleaseBlitMaterial();
    if (g_GraphicsInitialized)
        GetBuiltinResourceManager().UnloadAllResources();
    CleanupAllObjects();
    if (const auto wait = GetPlayerEngineHooks().waitForScreenshotStore)
        wait();
    RemoveManagerSeams();
    CleanupAllClasses();
    // Classes register their renamed fields while they start; the engine's memory goes before static objects do.
    GetRenamedFieldRegistry().Clear();
    ModuleCallbacks::RunInitialize();
    ModuleCallbacks::Fire(ModuleCallbacks::Get().cleanup);
    g_GraphicsInitialized = false;
    RemoveQueueSceneLoader();
    SetLevelLoadHooks(nullptr);
    StopBatchDeleteWorker();
    DestroyJobSystem();
    DestroyCursors();
    DestroyScreenManager();
}

void CompleteLevelLoad()
{
    EngineEventCallbacks::Get().levelLoaded.Invoke();
    if (PlayerGraphicsDevice* device = GetExistingPlayerGraphicsDevice())
        device->InvalidateState();
    ClearReportedMessagesOnce();
    if (const auto collect = GetPlayerEngineHooks().collectGarbage)
        collect();
    if (Object* physics = ManagerContext::Get().GetManager(ManagerContext::kPhysicsManager))
        physics->AwakeAfterLoad(0);
    // Textures of the new scenes take the level's limits.
    if (QualitySettings* quality = GetQualitySettings())
        quality->ApplySettings(-1, false);
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->Update(16);
}

void UnloadFileObjects(const EngineString& path)
{
    AssetFileManager* manager = GetAssetFileManager();
    if (!manager)
        return;
    std::set<int> instanceIDs;
    manager->CollectLiveObjectsOfFile(path, instanceIDs);
    LockObjectCreation();
    for (int instanceID : instanceIDs)
        if (Object* object = FindObjectInInstanceIDMap(instanceID))
            DestroyObjectImmediately(*object);
    UnlockObjectCreation();
    manager->CloseFile(path, true);
}
