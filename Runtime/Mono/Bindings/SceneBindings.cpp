// Internal calls of OrbelEngine.SceneManagement.Scene and SceneManager. A managed Scene is a plain 32-bit handle;
// 0 is no scene. Handles, indices and names come from scripts and are checked before anything changes.
#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/Mono/ApplicationScriptBindings.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Objects/BuildSettingsQuery.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Scene.h"
#include "Runtime/Objects/SceneManager.h"
#include "Runtime/Objects/Transform.h"

#include <cstdio>

namespace {
Scene* Scene_Find(int32_t handle)
{
    SceneManager* manager = GetSceneManager();
    return handle != 0 && manager ? manager->GetSceneByHandle(handle) : nullptr;
}

int32_t Scene_HandleOf(const Scene* scene)
{
    return scene ? scene->GetHandle() : 0;
}

MonoString* Scene_TextOrNull(const Scene* scene, const EngineString& (Scene::*text)() const)
{
    return scene ? ScriptingStringFromUTF8WithLength((scene->*text)().c_str(), (scene->*text)().size()) : nullptr;
}

int32_t Scene_IsValidInternal(int32_t handle)
{
    return Scene_Find(handle) != nullptr;
}

int32_t Scene_GetIsLoadedInternal(int32_t handle)
{
    const Scene* scene = Scene_Find(handle);
    return scene && scene->IsLoaded();
}

int32_t Scene_GetBuildIndexInternal(int32_t handle)
{
    const Scene* scene = Scene_Find(handle);
    return scene ? scene->GetBuildIndex() : -1;
}

int32_t Scene_GetRootCountInternal(int32_t handle)
{
    const Scene* scene = Scene_Find(handle);
    return scene ? static_cast<int32_t>(scene->GetRootCount()) : 0;
}

MonoString* Scene_GetPathInternal(int32_t handle)
{
    return Scene_TextOrNull(Scene_Find(handle), &Scene::GetPath);
}

MonoString* Scene_GetNameInternal(int32_t handle)
{
    return Scene_TextOrNull(Scene_Find(handle), &Scene::GetName);
}

MonoClassField* Scene_ListField(MonoObject* list, const char* name)
{
    return Mono().mono_class_get_field_from_name(Mono().mono_object_get_class(list), name);
}

// Stores the roots' game objects into the list's backing array from index 0, never past its length; the list's
// size becomes the number stored and its version moves on. An invalid handle stores nothing.
void Scene_GetRootGameObjectsInternal(int32_t handle, MonoObject* list)
{
    const Scene* scene = Scene_Find(handle);
    if (!scene || !list)
        return;
    MonoClassField* itemsField = Scene_ListField(list, "_items");
    MonoClassField* sizeField = Scene_ListField(list, "_size");
    MonoClassField* versionField = Scene_ListField(list, "_version");
    if (!itemsField || !sizeField || !versionField)
        return;
    MonoArray* items = nullptr;
    Mono().mono_field_get_value(list, itemsField, &items);
    const size_t capacity = items ? ScriptingArrayLength(items) : 0;
    int32_t stored = 0;
    scene->ForEachRoot([&](Transform& root) {
        GameObject* gameObject = root.GetGameObjectPtr();
        if (!gameObject || static_cast<size_t>(stored) >= capacity)
            return;
        MonoObject* wrapper = ScriptingWrapperFor(gameObject);
        Mono().mono_gc_wbarrier_generic_store(Mono().mono_array_addr_with_size(items, sizeof(MonoObject*), stored),
                                              wrapper);
        ++stored;
    });
    int32_t version = 0;
    Mono().mono_field_get_value(list, versionField, &version);
    ++version;
    Mono().mono_field_set_value(list, sizeField, &stored);
    Mono().mono_field_set_value(list, versionField, &version);
}

void SceneManager_INTERNAL_CALL_GetActiveScene(int32_t* result)
{
    SceneManager* manager = GetSceneManager();
    *result = manager ? Scene_HandleOf(manager->GetActiveScene()) : 0;
}

void SceneManager_INTERNAL_CALL_MergeScenes(const int32_t* sourceHandle, const int32_t* destinationHandle)
{
    Scene* destination = Scene_Find(*destinationHandle);
    if (!destination)
        RaiseArgumentException("DestinationScene is invalid");
    if (!destination->IsLoaded())
        RaiseArgumentException("Destination scene is not loaded");
    Scene* source = Scene_Find(*sourceHandle);
    if (!source)
        RaiseArgumentException("Source scene is invalid");
    if (!source->IsLoaded())
        RaiseArgumentException("Source scene is not loaded");
    if (source != destination)
        GetSceneManager()->MergeScenes(*source, *destination);
}

int32_t SceneManager_get_sceneCount()
{
    SceneManager* manager = GetSceneManager();
    return manager ? static_cast<int32_t>(manager->GetSceneCount()) : 0;
}

int32_t SceneManager_get_sceneCountInBuildSettings()
{
    const BuildSettingsQuery* build = GetBuildSettingsQuery();
    return build ? build->GetSceneCount() : 0;
}

void SceneManager_INTERNAL_CALL_GetSceneAt(int32_t index, int32_t* result)
{
    const int32_t count = SceneManager_get_sceneCount();
    if (index < 0 || index >= count)
        RaiseIndexOutOfRangeException("Scene index \"%d\" is out of range.", index);
    *result = Scene_HandleOf(GetSceneManager()->GetSceneAt(static_cast<size_t>(index)));
}

int32_t SceneManager_INTERNAL_CALL_SetActiveScene(const int32_t* handle)
{
    Scene* scene = Scene_Find(*handle);
    if (!scene)
        RaiseArgumentException("SceneManager.SetActiveScene failed; invalid scene");
    if (scene->GetLoadState() == kSceneNotLoaded)
        RaiseArgumentException("SceneManager.SetActiveScene failed; scene '%s' is not loaded and therefore cannot "
                               "be set active",
                               scene->GetName().c_str());
    return GetSceneManager()->SetActiveScene(scene);
}

void SceneManager_INTERNAL_CALL_MoveGameObjectToScene(MonoObject* gameObjectWrapper, const int32_t* handle)
{
    Scene* destination = Scene_Find(*handle);
    if (!destination)
        RaiseArgumentException("Destination scene is not valid");
    if (destination->GetLoadState() == kSceneNotLoaded)
        RaiseArgumentException("Destination scene is not loaded");
    GameObject* gameObject = static_cast<GameObject*>(ScriptingObjectGetCachedPtr(gameObjectWrapper));
    if (!gameObject)
        RaiseNullException();
    Transform* transform = gameObject->QueryTransform();
    if (!transform || transform->GetParent())
        RaiseArgumentException("Gameobject is not a root in a scene");
    transform->LeaveSceneRoots();
    destination->AddRootTransform(*transform);
}

void SceneManager_INTERNAL_CALL_GetSceneByPath(MonoString* path, int32_t* result)
{
    SceneManager* manager = GetSceneManager();
    *result = manager ? Scene_HandleOf(manager->GetSceneByPath(ScriptingStringArg(path).ToUTF8())) : 0;
}

void SceneManager_INTERNAL_CALL_GetSceneByName(MonoString* name, int32_t* result)
{
    SceneManager* manager = GetSceneManager();
    *result = manager ? Scene_HandleOf(manager->GetSceneByName(ScriptingStringArg(name).ToUTF8())) : 0;
}

MonoObject* SceneManager_LoadSceneAsyncNameIndexInternal(MonoString* sceneName, int32_t buildIndex,
                                                          int32_t isAdditive, int32_t mustCompleteNextFrame)
{
    SceneManager* manager = GetSceneManager();
    if (!manager)
        return nullptr;
    AsyncOperation* operation = nullptr;
    {
        const EngineString name = ScriptingStringArg(sceneName).ToUTF8();
        SceneToLoad request;
        if (!FindSceneToLoad(name, buildIndex, request))
            return nullptr;
        Scene* scene = nullptr;
        operation = manager->LoadSceneAsync(request.scenePath, request.levelFilePath, request.sharedAssetsPath,
                                            Hash128(), request.buildIndex,
                                            ScriptingBoolArg(isAdditive) ? kLoadSceneAdditive : kLoadSceneSingle,
                                            ScriptingBoolArg(mustCompleteNextFrame), &scene);
        // A scene asked for by name keeps the name the script gave.
        if (scene && buildIndex == -1)
            scene->SetName(name);
    }
    return NewAsyncOperationWrapper(operation);
}

void SceneManager_INTERNAL_CALL_CreateScene(MonoString* sceneName, int32_t* result)
{
    if (!sceneName)
        RaiseArgumentNullException("The input scene name cannot be null");
    SceneManager* manager = GetSceneManager();
    int32_t handle = 0;
    bool empty = false;
    // The raise below skips destructors: the name it shows is copied out of the engine string first.
    char existing[kScriptingExceptionMessageSize] = {};
    {
        const EngineString name = ScriptingStringArg(sceneName).ToUTF8();
        empty = name.empty();
        if (!empty && manager && manager->GetSceneByName(name)) {
            std::snprintf(existing, sizeof(existing), "%s", name.c_str());
        } else if (!empty && manager) {
            Scene* scene = manager->CreateScene(name);
            if (scene) {
                scene->SetName(name);
                handle = scene->GetHandle();
            }
        }
    }
    if (empty)
        RaiseArgumentException("The input scene name cannot be empty");
    if (existing[0] != '\0')
        RaiseArgumentException("Scene with name \"%s\" already exists", existing);
    *result = handle;
}

int32_t SceneManager_UnloadSceneNameIndexInternal(MonoString* sceneName, int32_t buildIndex)
{
    SceneManager* manager = GetSceneManager();
    if (!manager)
        return false;
    Scene* scene = buildIndex == -1 ? manager->GetSceneByName(ScriptingStringArg(sceneName).ToUTF8())
                                    : manager->GetSceneByBuildIndex(buildIndex);
    return scene && manager->UnloadAndRemoveScene(*scene);
}

const char* const kSceneNames[] = {
    "OrbelEngine.SceneManagement.Scene::IsValidInternal",
    "OrbelEngine.SceneManagement.Scene::GetIsLoadedInternal",
    "OrbelEngine.SceneManagement.Scene::GetBuildIndexInternal",
    "OrbelEngine.SceneManagement.Scene::GetRootCountInternal",
    "OrbelEngine.SceneManagement.Scene::GetRootGameObjectsInternal",
    "OrbelEngine.SceneManagement.Scene::GetPathInternal",
    "OrbelEngine.SceneManagement.Scene::GetNameInternal",
    nullptr,
};

const void* const kSceneFunctions[] = {
    reinterpret_cast<const void*>(&Scene_IsValidInternal),
    reinterpret_cast<const void*>(&Scene_GetIsLoadedInternal),
    reinterpret_cast<const void*>(&Scene_GetBuildIndexInternal),
    reinterpret_cast<const void*>(&Scene_GetRootCountInternal),
    reinterpret_cast<const void*>(&Scene_GetRootGameObjectsInternal),
    reinterpret_cast<const void*>(&Scene_GetPathInternal),
    reinterpret_cast<const void*>(&Scene_GetNameInternal),
};
static_assert(sizeof(kSceneNames) / sizeof(kSceneNames[0]) == sizeof(kSceneFunctions) / sizeof(kSceneFunctions[0]) + 1,
              "one function per name");

const char* const kSceneManagerNames[] = {
    "OrbelEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene",
    "OrbelEngine.SceneManagement.SceneManager::INTERNAL_CALL_MergeScenes",
    "OrbelEngine.SceneManagement.SceneManager::get_sceneCount",
    "OrbelEngine.SceneManagement.SceneManager::get_sceneCountInBuildSettings",
    "OrbelEngine.Application::get_levelCount",
    "OrbelEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetSceneAt",
    "OrbelEngine.SceneManagement.SceneManager::INTERNAL_CALL_SetActiveScene",
    "OrbelEngine.SceneManagement.SceneManager::INTERNAL_CALL_MoveGameObjectToScene",
    "OrbelEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetSceneByPath",
    "OrbelEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetSceneByName",
    "OrbelEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal",
    "OrbelEngine.SceneManagement.SceneManager::INTERNAL_CALL_CreateScene",
    "OrbelEngine.SceneManagement.SceneManager::UnloadSceneNameIndexInternal",
    nullptr,
};

const void* const kSceneManagerFunctions[] = {
    reinterpret_cast<const void*>(&SceneManager_INTERNAL_CALL_GetActiveScene),
    reinterpret_cast<const void*>(&SceneManager_INTERNAL_CALL_MergeScenes),
    reinterpret_cast<const void*>(&SceneManager_get_sceneCount),
    reinterpret_cast<const void*>(&SceneManager_get_sceneCountInBuildSettings),
    reinterpret_cast<const void*>(&SceneManager_get_sceneCountInBuildSettings),
    reinterpret_cast<const void*>(&SceneManager_INTERNAL_CALL_GetSceneAt),
    reinterpret_cast<const void*>(&SceneManager_INTERNAL_CALL_SetActiveScene),
    reinterpret_cast<const void*>(&SceneManager_INTERNAL_CALL_MoveGameObjectToScene),
    reinterpret_cast<const void*>(&SceneManager_INTERNAL_CALL_GetSceneByPath),
    reinterpret_cast<const void*>(&SceneManager_INTERNAL_CALL_GetSceneByName),
    reinterpret_cast<const void*>(&SceneManager_LoadSceneAsyncNameIndexInternal),
    reinterpret_cast<const void*>(&SceneManager_INTERNAL_CALL_CreateScene),
    reinterpret_cast<const void*>(&SceneManager_UnloadSceneNameIndexInternal),
};
static_assert(sizeof(kSceneManagerNames) / sizeof(kSceneManagerNames[0]) ==
                  sizeof(kSceneManagerFunctions) / sizeof(kSceneManagerFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterSceneBindings()
{
    RegisterInternalCallFamily(kSceneNames, kSceneFunctions);
}

void RegisterSceneManagerBindings()
{
    RegisterInternalCallFamily(kSceneManagerNames, kSceneManagerFunctions);
}
