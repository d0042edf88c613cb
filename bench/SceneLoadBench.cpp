// Loading a writer-made scene of game objects with transforms through the player's loading path: a scene
// load operation on the load queue, read on "OrbelPreload", integrated and activated by the main thread's
// per-frame updates (run back to back here), against memcpy of the same file's bytes in the same run.
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Strings/CommonStringTable.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/SceneManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/SerializedFile/AssetFileManager.h"
#include "Tools/DataWriter/SerializedFileWriter.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
std::string ScenePath(int gameObjects)
{
    const char* base = std::getenv("TMPDIR");
    return std::string(base && base[0] == '/' ? base : "/tmp") + "/orbel-scene-bench-" + std::to_string(getpid()) +
           "-" + std::to_string(gameObjects);
}

// Active root game objects, each with its transform: game object i at path ID 2i + 1, its transform at 2i + 2.
void WriteScene(int gameObjects, const std::string& path)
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

std::vector<char> ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void BM_SceneLoad(benchmark::State& state)
{
    const int gameObjects = static_cast<int>(state.range(0));
    ObjectModelBenchScope objectModel;
    CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
    CreateSceneManager();
    const std::string path = ScenePath(gameObjects);
    WriteScene(gameObjects, path);
    const size_t fileBytes = ReadAll(path).size();
    CreateAssetFileManager();
    InstallQueueSceneLoader();
    SceneManager& scenes = *GetSceneManager();
    scenes.CreateAndActivateScene("bench");
    const EngineString levelPath(path.c_str());

    for (auto _ : state) {
        Scene* scene = nullptr;
        AsyncOperation* operation = scenes.LoadSceneAsync(levelPath, levelPath, EngineString(), Hash128(), 1,
                                                          kLoadSceneAdditive, false, &scene);
        // The player loop's per-frame update, one frame after another; between frames it blocks until the loading
        // thread hands over its work.
        while (!operation->IsDone()) {
            GetLoadOperationQueue().Update();
            GetLoadOperationQueue().WaitForLoadingThread();
        }
        operation->Release();
        if (!scene || scene->GetRootCount() != size_t(gameObjects)) {
            // A failed load may have left no scene to clear.
            state.SkipWithError("the scene did not load whole");
            break;
        }
        state.PauseTiming();
        scene->DestroyRootGameObjects();
        scenes.UnloadAndRemoveScene(*scene);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * gameObjects);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fileBytes));

    DestroyLoadOperationQueue();
    RemoveQueueSceneLoader();
    DestroyAssetFileManager();
    ObjectModelBenchScope::DeleteAll();
    DestroySceneManager();
    std::remove(path.c_str());
    DestroyAsyncReadManager();
    DestroyFileSystem();
}
BENCHMARK(BM_SceneLoad)->Name("Scene/Load")->Arg(10000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state)
{
    const int gameObjects = static_cast<int>(state.range(0));
    std::vector<char> source;
    {
        ObjectModelBenchScope objectModel;
        CreateSceneManager();
        const std::string path = ScenePath(gameObjects);
        WriteScene(gameObjects, path);
        source = ReadAll(path);
        std::remove(path.c_str());
        DestroySceneManager();
    }
    std::vector<char> destination(source.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * gameObjects);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_Memcpy)->Name("Scene/Memcpy")->Arg(10000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    CommonStringTable::Create();
    TimingReporter reporter;
    if (!RunBenchmarksWithRepetitions(argc, argv, reporter))
        return 1;
    for (int count : {10000, 100000}) {
        const std::string load = "Scene/Load/" + std::to_string(count) + "/real_time";
        const std::string copy = "Scene/Memcpy/" + std::to_string(count) + "/real_time";
        const double loadMs = reporter.TimeOf(load);
        if (loadMs <= 0.0)
            continue;
        std::printf("\n%d game objects: %.0f game objects per second loaded, integrated and awake (target at least "
                    "1,500,000); scene load / memcpy of the file = %.1f\n",
                    count, count / (loadMs / 1000.0), reporter.Ratio(load, copy));
    }
    benchmark::Shutdown();
    CommonStringTable::Destroy();
    return 0;
}
