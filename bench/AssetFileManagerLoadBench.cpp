// Loading a whole writer-made file of 5,000 active game objects with their transforms through the asset file
// manager (instance IDs, activation table, reference resolution, registry, awake), against the bare binary read
// of the same objects into objects made from their stored classes, through the same file cache.
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Strings/CommonStringTable.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/SceneManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/SerializedFile/AssetFile.h"
#include "Runtime/SerializedFile/AssetFileManager.h"
#include "Tools/DataWriter/SerializedFileWriter.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kGameObjectCount = 5000;

// The object model, a scene to wake into, the local file system and the written file for one benchmark.
class LoadBenchScope
{
public:
    LoadBenchScope()
    {
        CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
        CreateSceneManager();
        const char* base = std::getenv("TMPDIR");
        m_Path = std::string(base && base[0] == '/' ? base : "/tmp") + "/orbel-load-bench-" + std::to_string(getpid()) +
                 ".assets";
        WriteFile();
    }
    ~LoadBenchScope()
    {
        ObjectModelBenchScope::DeleteAll();
        DestroySceneManager();
        std::remove(m_Path.c_str());
        DestroyAsyncReadManager();
        DestroyFileSystem();
    }
    LoadBenchScope(const LoadBenchScope&) = delete;
    LoadBenchScope& operator=(const LoadBenchScope&) = delete;

    const std::string& Path() const { return m_Path; }

private:
    // Game object i at path ID 2i + 1, its transform at 2i + 2.
    void WriteFile()
    {
        SerializedFileOptions options;
        options.typeTrees = false;
        SerializedFileWriter writer(options);
        std::vector<Object*> objects;
        for (int index = 0; index < kGameObjectCount; ++index) {
            GameObject* gameObject = static_cast<GameObject*>(
                ProduceObject(GameObject::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
            gameObject->Reset();
            gameObject->SetName(("object" + std::to_string(index)).c_str());
            Transform* transform = static_cast<Transform*>(
                ProduceObject(Transform::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
            transform->Reset();
            gameObject->AddComponentInternal(transform);
            gameObject->SetActive(true);
            writer.AddObject(*gameObject, 2 * int64_t(index) + 1);
            writer.AddObject(*transform, 2 * int64_t(index) + 2);
            objects.push_back(gameObject);
        }
        std::vector<uint8_t> bytes;
        std::string error;
        if (!writer.Write(bytes, error) || !WriteBytesToFile(bytes, m_Path, error))
            std::fprintf(stderr, "the benchmark file was not written: %s\n", error.c_str());
        ObjectModelBenchScope::DeleteAll();
    }

    std::string m_Path;
};

void BM_ManagerLoad(benchmark::State& state)
{
    ObjectModelBenchScope objectModel;
    LoadBenchScope scope;
    CreateAssetFileManager();
    const EngineString path(scope.Path().c_str());
    size_t gameObjects = 0;
    for (auto _ : state) {
        if (LoadFileCompletely(path) != 0)
            state.SkipWithError("the file did not load");
        state.PauseTiming();
        ObjectPtrArray loaded;
        FindObjectsOfClass(GameObject::kClassID, loaded, false);
        gameObjects = loaded.size();
        // Leaving the file record alone lets the next round load the same objects again under new IDs.
        loaded.clear();
        FindObjectsOfClass(Object::kClassID, loaded, false);
        for (Object* object : loaded)
            DeleteObjectKeepFileRecord(object);
        state.ResumeTiming();
    }
    DestroyAssetFileManager();
    CheckEqual(state, gameObjects, size_t(kGameObjectCount), "the game objects of the last load");
    state.SetItemsProcessed(int64_t(state.iterations()) * kGameObjectCount);
}
BENCHMARK(BM_ManagerLoad)->Name("Load/Manager")->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BareRead(benchmark::State& state)
{
    ObjectModelBenchScope objectModel;
    LoadBenchScope scope;
    AssetFile* file = AssetFile::Create();
    if (file->Open(scope.Path().c_str(), nullptr, AssetFileManager::kCacheBlockSize, 0) != kAssetFileOpened)
        state.SkipWithError("the file did not open");
    // Each object made from its stored class and read, as a loader must at the least; nothing is registered.
    std::vector<Object*> objects(2 * size_t(kGameObjectCount));
    std::string lastName;
    for (auto _ : state) {
        for (int64_t pathID = 1; pathID <= 2 * kGameObjectCount; ++pathID) {
            int classID = 0;
            int label = 0;
            ScriptTypeReference script;
            file->GetObjectInfo(pathID, classID, script, label);
            Object* object = ProduceObject(classID, int(pathID) * 2, label, ObjectCreationMode::LoadingThread);
            file->ReadObject(pathID, 1, true, nullptr, nullptr, *object);
            objects[size_t(pathID - 1)] = object;
        }
        benchmark::ClobberMemory();
        state.PauseTiming();
        lastName = static_cast<GameObject*>(objects[objects.size() - 2])->GetName();
        for (Object* object : objects)
            DestroyUnregisteredObject(object);
        state.ResumeTiming();
    }
    file->Release();
    CheckEqual(state, lastName, "object" + std::to_string(kGameObjectCount - 1), "the last game object's name");
    state.SetItemsProcessed(int64_t(state.iterations()) * kGameObjectCount);
}
BENCHMARK(BM_BareRead)->Name("Load/BareRead")->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    CommonStringTable::Create();
    const int result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nwhole-file load through the manager / bare binary read = %.2f (target at most 1.5)\n",
                    reporter.Ratio("Load/Manager/real_time", "Load/BareRead/real_time"));
    });
    CommonStringTable::Destroy();
    return result;
}
