#pragma once

// A writer-made scene of game objects with transforms and the player's loading path over it (the load queue, read
// on "OrbelPreload", integrated by the main thread's per-frame updates run back to back), shared by the scene load
// benchmarks.
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/SceneManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/SerializedFile/AssetFileManager.h"
#include "Tools/DataWriter/SerializedFileWriter.h"
#include "bench/ObjectModelBenchScope.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Active root game objects, each with its transform: game object i at path ID 2i + 1, its transform at 2i + 2.
inline void WriteScene(int gameObjects, const std::string& path)
{
    SerializedFileOptions options;
    options.typeTrees = false;
    SerializedFileWriter writer(options);
    for (int index = 0; index < gameObjects; ++index) {
        GameObject* gameObject = static_cast<GameObject*>(
            ProduceObject(GameObject::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        gameObject->Reset();
        gameObject->SetName(("object" + std::to_string(index)).c_str());
        Transform* transform =
            static_cast<Transform*>(ProduceObject(Transform::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        transform->Reset();
        gameObject->AddComponentInternal(transform);
        gameObject->SetActive(true);
        writer.AddObject(*gameObject, 2 * int64_t(index) + 1);
        writer.AddObject(*transform, 2 * int64_t(index) + 2);
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!writer.Write(bytes, error) || !WriteBytesToFile(bytes, path, error))
        std::fprintf(stderr, "the benchmark scene was not written: %s\n", error.c_str());
    ObjectModelBenchScope::DeleteAll();
}

inline std::vector<char> ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The player's loading services over the object model, with an empty scene active, as before a first scene.
class LoadingScope
{
public:
    // mount, when given, runs once the file system exists (a benchmark's own handlers go in there).
    explicit LoadingScope(void (*mount)() = nullptr)
    {
        CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
        if (mount)
            mount();
        CreateSceneManager();
        CreateAssetFileManager();
        InstallQueueSceneLoader();
        GetSceneManager()->CreateAndActivateScene("bench");
    }
    ~LoadingScope()
    {
        DestroyLoadOperationQueue();
        RemoveQueueSceneLoader();
        DestroyAssetFileManager();
        ObjectModelBenchScope::DeleteAll();
        DestroySceneManager();
        DestroyAsyncReadManager();
        DestroyFileSystem();
    }
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;

private:
    ObjectModelBenchScope m_ObjectModel;
};

// The player loop's per-frame update, one frame after another; between frames it blocks until the loading
// thread hands over its work.
inline void WaitUntilDone(AsyncOperation* operation)
{
    while (!operation->IsDone()) {
        GetLoadOperationQueue().Update();
        GetLoadOperationQueue().WaitForLoadingThread();
    }
}

// The loaded scene, or null when it did not load whole (a failed load may have left no scene to clear).
inline Scene* LoadScene(const std::string& path, int gameObjects)
{
    const EngineString levelPath(path.c_str());
    Scene* scene = nullptr;
    AsyncOperation* operation = GetSceneManager()->LoadSceneAsync(levelPath, levelPath, EngineString(), Hash128(), 1,
                                                                  kLoadSceneAdditive, false, &scene);
    WaitUntilDone(operation);
    operation->Release();
    return scene && scene->GetRootCount() == size_t(gameObjects) ? scene : nullptr;
}

inline void UnloadScene(Scene& scene)
{
    scene.DestroyRootGameObjects();
    GetSceneManager()->UnloadAndRemoveScene(scene);
}

// Loads and unloads the scene while the benchmark runs, timing the loads; the first, untimed, load makes every
// timed one repeat a load this process has made.
inline void TimeWarmLoads(benchmark::State& state, const std::string& path, int gameObjects)
{
    Scene* first = LoadScene(path, gameObjects);
    if (!first) {
        state.SkipWithError("the scene did not load whole");
        return;
    }
    UnloadScene(*first);
    for (auto _ : state) {
        Scene* scene = LoadScene(path, gameObjects);
        if (!scene) {
            state.SkipWithError("the scene did not load whole");
            break;
        }
        state.PauseTiming();
        UnloadScene(*scene);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * gameObjects);
}
