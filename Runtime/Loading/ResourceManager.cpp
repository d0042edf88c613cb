#include "Runtime/Loading/ResourceManager.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/SerializedFile/AssetFileManager.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kMonoScriptClassID = 115;

struct BuiltinRow
{
    const char* name;
    int classID;
    int64_t localIdentifier;
};

// The built-in resources file's objects, in registration order.
constexpr BuiltinRow kBuiltinRows[] = {
    {"Internal-ErrorShader.shader", 48, 17},
    {"Camera-DepthNormalTexture.shader", 48, 62},
    {"Internal-PrePassCollectShadows.shader", 48, 64},
    {"Internal-CombineDepthNormals.shader", 48, 65},
    {"Internal-BlitCopy.shader", 48, 66},
    {"Internal-Clear.shader", 48, 68},
    {"Internal-Colored.shader", 48, 69},
    {"Internal-SplashShadowCaster.shader", 48, 70},
    {"Internal-SplashShadowBlur.shader", 48, 71},
    {"Internal-SplashShadowReceiver.shader", 48, 72},
    {"Internal-SplashShadowReceiverSimple.shader", 48, 73},
    {"Internal-Flare.shader", 48, 102},
    {"Internal-Halo.shader", 48, 105},
    {"Soft.psd", 28, 10001},
    {"Internal-GUITextureClip.shader", 48, 9000},
    {"Internal-GUITextureClipText.shader", 48, 9001},
    {"Internal-GUITexture.shader", 48, 9002},
    {"Internal-GUITextureBlit.shader", 48, 9003},
    {"Arial.ttf", 21, 10100},
    {"Font.shader", 48, 10101},
    {"Font.mat", 21, 10104},
    {"Arial.ttf", 128, 10102},
    {"Arial.ttf", 28, 10103},
    {"Cube.fbx", 43, 10202},
    {"New-Cylinder.fbx", 43, 10206},
    {"New-Sphere.fbx", 43, 10207},
    {"New-Capsule.fbx", 43, 10208},
    {"New-Plane.fbx", 43, 10209},
    {"Quad.fbx", 43, 10210},
    {"icosphere.fbx", 43, 10211},
    {"icosahedron.fbx", 43, 10212},
    {"pyramid.fbx", 43, 10213},
    {"Sphere.fbx", 43, 10200},
    {"Cylinder.fbx", 43, 10203},
    {"Plane.fbx", 43, 10204},
    {"Capsule.fbx", 43, 10205},
    {"EscToExit_back.png", 28, 10401},
    {"EscToExit_text.png", 28, 10402},
    {"WarningSign.psd", 28, 10411},
    {"OrbelSplash-cube.png", 28, 10403},
    {"OrbelSplash-text.png", 28, 10404},
    {"OrbelSplash-free.png", 28, 10405},
    {"OrbelSplashBack.png", 28, 10406},
    {"OrbelSplash-logo.bytes", 49, 23370},
    {"Sprites-Default.shader", 48, 10753},
    {"Sprites-Default.mat", 21, 10754},
    {"UI/UI-Default.shader", 48, 10770},
    {"GameSkin/GameSkin.guiskin", 114, 11000},
    {"GameSkin/box.png", 28, 11001},
    {"GameSkin/button active.png", 28, 11002},
    {"GameSkin/button hover.png", 28, 11003},
    {"GameSkin/button on hover.png", 28, 11004},
    {"GameSkin/button on.png", 28, 11005},
    {"GameSkin/button.png", 28, 11006},
    {"GameSkin/horizontal scrollbar thumb.png", 28, 11007},
    {"GameSkin/horizontal scrollbar.png", 28, 11008},
    {"GameSkin/horizontalslider.png", 28, 11009},
    {"GameSkin/slider thumb active.png", 28, 11010},
    {"GameSkin/slider thumb.png", 28, 11011},
    {"GameSkin/slidert humb hover.png", 28, 11012},
    {"GameSkin/toggle active.png", 28, 11013},
    {"GameSkin/toggle hover.png", 28, 11014},
    {"GameSkin/toggle on hover.png", 28, 11015},
    {"GameSkin/toggle on.png", 28, 11016},
    {"GameSkin/toggle on active.png", 28, 11017},
    {"GameSkin/toggle.png", 28, 11018},
    {"GameSkin/vertical scrollbar thumb.png", 28, 11019},
    {"GameSkin/vertical scrollbar.png", 28, 11020},
    {"GameSkin/verticalslider.png", 28, 11021},
    {"GameSkin/window on.png", 28, 11022},
    {"GameSkin/window.png", 28, 11023},
    {"GameSkin/textfield.png", 28, 11024},
    {"GameSkin/textfield on.png", 28, 11025},
    {"GameSkin/textfield hover.png", 28, 11026},
    {"DeveloperConsole", 115, 11998},
    {"UserAuthorizationDialog", 115, 11999},
    {"GUISkin", 115, 12001},
};

// What graphics start-up may ask for before the table is registered.
constexpr const char* kNamesBeforeRegistration[] = {
    "Internal-Halo.shader", "Internal-GUITexture.shader", "Soft.psd",
    "UI/UI-Default.shader", "UI/UI-DefaultFont.shader",   "Normal-Diffuse.shader"};

bool PassesRegistrationGate(const char* name)
{
    for (const char* allowed : kNamesBeforeRegistration)
        if (std::strcmp(allowed, name) == 0)
            return true;
    return false;
}

// Name by unsigned bytes, then class ID.
bool EntryLess(const char* leftName, int leftClass, const char* rightName, int rightClass)
{
    const int order = std::strcmp(leftName, rightName);
    return order != 0 ? order < 0 : leftClass < rightClass;
}

BuiltinResourceManager* g_BuiltinResourceManager = nullptr;
StartupRegistrar g_BuiltinResourceManagerEntry(&CreateBuiltinResourceManager, &DestroyBuiltinResourceManager);
} // namespace

// ---- ResourceManager ----

void ResourceManager::RegisterClass()
{
    RegisterDerivedClass<ResourceManager, GlobalGameManager>("ResourceManager", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(ResourceManager)

void RegisterLoadingClassCallbacks()
{
    RegisterClassCallbacks(ResourceManager::kClassID, &ResourceManager::RegisterClass, nullptr, nullptr, nullptr);
}

namespace {
bool PathLess(const ResourceContainerEntry& left, const ResourceContainerEntry& right)
{
    return left.first < right.first;
}

bool ObjectLess(const ResourceManagerDependency& left, const ResourceManagerDependency& right)
{
    return left.object.GetInstanceID() < right.object.GetInstanceID();
}
} // namespace

void ResourceManager::SortAfterRead()
{
    std::stable_sort(m_Container.entries.begin(), m_Container.entries.end(), &PathLess);
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(), &ObjectLess);
}

ResourceManager::Range ResourceManager::GetPathRange(const EngineString& path) const
{
    const ResourceContainerEntry key{ToLowerAsciiCopy(path), PPtr<Object>()};
    return std::equal_range(m_Container.entries.begin(), m_Container.entries.end(), key, &PathLess);
}

const ResourceManager::Dependency* ResourceManager::FindDependency(int instanceID) const
{
    auto found =
        std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), instanceID,
                         [](const Dependency& record, int wanted) { return record.object.GetInstanceID() < wanted; });
    return found != m_DependentAssets.end() && found->object.GetInstanceID() == instanceID ? &*found : nullptr;
}

void ResourceManager::GetDependencies(int instanceID, dynamic_array<int>& instanceIDs) const
{
    std::unordered_set<int> seen(instanceIDs.begin(), instanceIDs.end());
    GetDependencies(instanceID, instanceIDs, seen);
}

void ResourceManager::GetDependencies(int instanceID, dynamic_array<int>& instanceIDs,
                                      std::unordered_set<int>& seen) const
{
    // Explicit stack, preorder: stored data must not decide how deep the native stack goes.
    dynamic_array<int> pending(kMemTempAlloc);
    pending.push_back(instanceID);
    while (!pending.empty()) {
        const int next = pending.back();
        pending.pop_back();
        if (!seen.insert(next).second)
            continue;
        instanceIDs.push_back(next);
        if (const Dependency* record = FindDependency(next))
            for (auto dependency = record->dependencies.rbegin(); dependency != record->dependencies.rend();
                 ++dependency)
                pending.push_back(dependency->GetInstanceID());
    }
}

void ResourceManager::PreloadPass(int instanceID, std::set<int>& visited, bool scriptsOnly) const
{
    dynamic_array<int> pending(kMemTempAlloc);
    pending.push_back(instanceID);
    while (!pending.empty()) {
        const int next = pending.back();
        pending.pop_back();
        if (visited.count(next) != 0)
            continue;
        const Dependency* record = FindDependency(next);
        if (!record)
            continue;
        visited.insert(next);
        for (const PPtr<Object>& dependency : record->dependencies)
            if (!scriptsOnly || IsMonoScriptInstanceID(dependency.GetInstanceID()))
                dependency.Resolve();
        for (auto dependency = record->dependencies.rbegin(); dependency != record->dependencies.rend(); ++dependency)
            pending.push_back(dependency->GetInstanceID());
    }
}

void ResourceManager::PreloadDependencies(int instanceID) const
{
    std::set<int> visited;
    PreloadPass(instanceID, visited, true);
    visited.clear();
    PreloadPass(instanceID, visited, false);
}

void ResourceManager::AddResource(const EngineString& path, int instanceID)
{
    const ResourceContainerEntry entry{ToLowerAsciiCopy(path), PPtr<Object>(instanceID)};
    m_Container.entries.insert(
        std::upper_bound(m_Container.entries.begin(), m_Container.entries.end(), entry, &PathLess), entry);
}

void ResourceManager::SetDependencies(std::vector<Dependency> dependencies)
{
    m_DependentAssets = std::move(dependencies);
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(), &ObjectLess);
}

ResourceManager* GetResourceManager()
{
    Object* manager = ManagerContext::Get().GetManager(ManagerContext::kResourceManager);
    return manager && manager->GetClassID() == ResourceManager::kClassID ? static_cast<ResourceManager*>(manager)
                                                                         : nullptr;
}

bool IsMonoScriptInstanceID(int instanceID)
{
    if (Object* object = FindObjectInInstanceIDMap(instanceID))
        return object->GetClassID() == kMonoScriptClassID;
    AssetFileManager* files = GetAssetFileManager();
    return files && files->ClassIDOfInstance(instanceID) == kMonoScriptClassID;
}

// ---- Built-in resources ----

void BuiltinResourceManager::InitializeBuiltinResources()
{
    m_ResourceFilePath = "Library/orbel default resources";
    m_Registered = true;
    AssetFileManager* files = GetAssetFileManager();
    m_Table.clear();
    m_Table.reserve(std::size(kBuiltinRows));
    for (const BuiltinRow& row : kBuiltinRows) {
        const int instanceID = files ? files->InstanceIDForPath(m_ResourceFilePath, row.localIdentifier) : 0;
        m_Table.push_back({row.name, row.classID, row.localIdentifier, instanceID});
    }
    std::sort(m_Table.begin(), m_Table.end(), [](const Entry& left, const Entry& right) {
        return EntryLess(left.name, left.classID, right.name, right.classID);
    });
}

const BuiltinResourceManager::Entry* BuiltinResourceManager::Find(int classID, const char* name) const
{
    auto found = std::lower_bound(m_Table.begin(), m_Table.end(), 0, [&](const Entry& entry, int) {
        return EntryLess(entry.name, entry.classID, name, classID);
    });
    return found != m_Table.end() && found->classID == classID && std::strcmp(found->name, name) == 0 ? &*found
                                                                                                      : nullptr;
}

Object* BuiltinResourceManager::GetResource(int classID, const char* name)
{
    if (!name || (!m_Registered && !PassesRegistrationGate(name)))
        return nullptr;
    if (const Entry* entry = Find(classID, name)) {
        Object* object = PPtr<Object>(entry->instanceID).Resolve();
        if (object && IsDerivedFrom(*object, classID))
            return object;
    }
    const EngineString message = FormatString("The resource %s could not be loaded from the resource file!", name);
    ReportMessage(message.c_str(), 0, "", 0, kReportError);
    return nullptr;
}

int BuiltinResourceManager::GetResourceInstanceID(int classID, const char* name) const
{
    const Entry* entry = name ? Find(classID, name) : nullptr;
    return entry ? entry->instanceID : 0;
}

void BuiltinResourceManager::UnloadAllResources()
{
    for (const Entry& entry : m_Table)
        if (Object* object = FindObjectInInstanceIDMap(entry.instanceID))
            DeleteObject(object);
    m_Table.clear();
}

BuiltinResourceManager& GetBuiltinResourceManager()
{
    if (!g_BuiltinResourceManager)
        CreateBuiltinResourceManager();
    return *g_BuiltinResourceManager;
}

void CreateBuiltinResourceManager(void*)
{
    if (!g_BuiltinResourceManager)
        g_BuiltinResourceManager = NewWithLabel<BuiltinResourceManager>(kMemResource);
}

void DestroyBuiltinResourceManager(void*)
{
    if (g_BuiltinResourceManager)
        DeleteWithLabel(g_BuiltinResourceManager, kMemResource);
    g_BuiltinResourceManager = nullptr;
}
