// Asset-bundle lookups on a 10,000-entry container: GetPathRange by full path, short name and file name against
// std::multimap::equal_range on the same keys after the same lower-casing; and BuildLoadList of 10,000 instance
// IDs against the same steps written plainly (class and key lookups, records, std::sort).
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Foundation/Strings/CommonStringTable.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/SerializedFile/AssetFileManager.h"
#include "Tools/DataWriter/SerializedFileWriter.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kEntryCount = 10000;

std::string PathOf(int index)
{
    return "assets/folder" + std::to_string(index % 97) + "/asset" + std::to_string(index) + ".png";
}

// What a script asks for: mixed case, in a shuffled order.
std::vector<EngineString> Requests(const char* form)
{
    std::vector<EngineString> names;
    for (int index = 0; index < kEntryCount; ++index) {
        const std::string number = std::to_string(index);
        if (form[0] == 'p')
            names.emplace_back(("Assets/Folder" + std::to_string(index % 97) + "/Asset" + number + ".PNG").c_str());
        else if (form[0] == 's')
            names.emplace_back(("Asset" + number).c_str());
        else
            names.emplace_back(("Asset" + number + ".Png").c_str());
    }
    std::shuffle(names.begin(), names.end(), std::mt19937(7));
    return names;
}

EngineString KeyOf(const std::string& path, char form)
{
    if (form == 'p')
        return EngineString(path.c_str());
    const std::string file = path.substr(path.rfind('/') + 1);
    return EngineString((form == 's' ? file.substr(0, file.rfind('.')) : file).c_str());
}

void BM_BundleLookup(benchmark::State& state, const char* form)
{
    ObjectModelBenchScope objectModel(&RegisterAssetBundleClassCallbacks);
    AssetBundle* bundle =
        static_cast<AssetBundle*>(ProduceObject(AssetBundle::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    std::vector<AssetBundleEntry> entries;
    for (int index = 0; index < kEntryCount; ++index)
        entries.push_back({EngineString(PathOf(index).c_str()), AssetInfo{0, 0, PPtr<Object>(2 * index + 2)}});
    bundle->SetStoredData(std::move(entries), dynamic_array<PPtr<Object>>());
    const std::vector<EngineString> names = Requests(form);
    size_t found = 0;
    for (auto _ : state) {
        for (const EngineString& name : names) {
            const AssetBundle::Range range = bundle->GetPathRange(name);
            found += static_cast<size_t>(range.second - range.first);
        }
    }
    CheckEqual(state, found, size_t(state.iterations()) * kEntryCount, "the entries found");
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntryCount);
}

void BM_MultimapLookup(benchmark::State& state, const char* form)
{
    std::multimap<EngineString, AssetInfo> map;
    for (int index = 0; index < kEntryCount; ++index)
        map.emplace(KeyOf(PathOf(index), form[0]), AssetInfo{0, 0, PPtr<Object>(2 * index + 2)});
    const std::vector<EngineString> names = Requests(form);
    size_t found = 0;
    for (auto _ : state) {
        for (const EngineString& name : names) {
            const auto range = map.equal_range(NormalizeAssetBundlePath(name));
            found += static_cast<size_t>(std::distance(range.first, range.second));
        }
    }
    CheckEqual(state, found, size_t(state.iterations()) * kEntryCount, "the entries found");
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntryCount);
}

BENCHMARK_CAPTURE(BM_BundleLookup, Path, "path")->Name("Lookup/Bundle/Path")->UseRealTime();
BENCHMARK_CAPTURE(BM_MultimapLookup, Path, "path")->Name("Lookup/Multimap/Path")->UseRealTime();
BENCHMARK_CAPTURE(BM_BundleLookup, Short, "short")->Name("Lookup/Bundle/ShortName")->UseRealTime();
BENCHMARK_CAPTURE(BM_MultimapLookup, Short, "short")->Name("Lookup/Multimap/ShortName")->UseRealTime();
BENCHMARK_CAPTURE(BM_BundleLookup, File, "file")->Name("Lookup/Bundle/FileName")->UseRealTime();
BENCHMARK_CAPTURE(BM_MultimapLookup, File, "file")->Name("Lookup/Multimap/FileName")->UseRealTime();

// A written file of 10,000 game objects behind the asset file manager, and their instance IDs in a shuffled order.
class LoadListScope
{
public:
    LoadListScope()
    {
        CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
        const char* base = std::getenv("TMPDIR");
        m_Path = std::string(base && base[0] == '/' ? base : "/tmp") + "/orbel-bundle-bench-" +
                 std::to_string(getpid()) + ".assets";
        SerializedFileOptions options;
        options.typeTrees = false;
        SerializedFileWriter writer(options);
        std::vector<Object*> made;
        for (int index = 0; index < kEntryCount; ++index) {
            GameObject* object = static_cast<GameObject*>(
                ProduceObject(GameObject::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
            object->Reset();
            writer.AddObject(*object, index + 1);
            made.push_back(object);
        }
        std::vector<uint8_t> bytes;
        std::string error;
        m_Written = writer.Write(bytes, error) && WriteBytesToFile(bytes, m_Path.c_str(), error);
        for (Object* object : made)
            DeleteObject(object);
        m_Manager = CreateAssetFileManager();
        CreateAssetBundleManager();
        for (int index = 0; index < kEntryCount; ++index)
            m_IDs.push_back(m_Manager->InstanceIDForPath(EngineString(m_Path.c_str()), index + 1));
        m_Ordered = m_IDs;
        std::shuffle(m_IDs.begin(), m_IDs.end(), std::mt19937(11));
    }
    ~LoadListScope()
    {
        DestroyAssetBundleManager();
        DestroyAssetFileManager();
        std::remove(m_Path.c_str());
        DestroyFileSystem();
    }
    LoadListScope(const LoadListScope&) = delete;
    LoadListScope& operator=(const LoadListScope&) = delete;

    bool Written() const { return m_Written; }
    AssetFileManager& Manager() { return *m_Manager; }
    const std::vector<int>& IDs() const { return m_IDs; }
    // The IDs in the order of their objects in the file, as a load list must give them.
    bool InLoadOrder(const dynamic_array<int>& ids) const
    {
        return std::equal(ids.begin(), ids.end(), m_Ordered.begin(), m_Ordered.end());
    }

private:
    std::string m_Path;
    bool m_Written = false;
    AssetFileManager* m_Manager = nullptr;
    std::vector<int> m_IDs;
    std::vector<int> m_Ordered;
};

void BM_BuildLoadList(benchmark::State& state)
{
    ObjectModelBenchScope objectModel;
    LoadListScope scope;
    if (!scope.Written())
        state.SkipWithError("the file was not written");
    const AssetBundleManager::DependencyNames none;
    dynamic_array<int> ids(kMemTempAlloc);
    for (auto _ : state) {
        state.PauseTiming();
        ids.assign(scope.IDs().data(), scope.IDs().data() + scope.IDs().size());
        state.ResumeTiming();
        GetAssetBundleManager().BuildLoadList(nullptr, none, false, ids);
        benchmark::DoNotOptimize(ids.data());
    }
    CheckWork(state, scope.InLoadOrder(ids), "the last list holds every ID in the file's order");
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntryCount);
}
BENCHMARK(BM_BuildLoadList)->Name("LoadList/Registry")->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PlainLoadList(benchmark::State& state)
{
    ObjectModelBenchScope objectModel;
    LoadListScope scope;
    if (!scope.Written())
        state.SkipWithError("the file was not written");
    struct Record
    {
        int32_t instanceID;
        int32_t fileIndex;
        int64_t pathID;
        int32_t scriptFlag;
    };
    dynamic_array<int> ids(kMemTempAlloc);
    std::vector<Record> records;
    for (auto _ : state) {
        state.PauseTiming();
        ids.assign(scope.IDs().data(), scope.IDs().data() + scope.IDs().size());
        state.ResumeTiming();
        records.clear();
        for (int id : ids) {
            const int classID = scope.Manager().ClassIDOfInstance(id);
            StoredObjectKey key;
            scope.Manager().InstanceIDToKey(id, key);
            records.push_back({id, key.serializedFileIndex, key.pathID, classID == 115 ? -1 : 0});
        }
        std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
            return std::tie(a.scriptFlag, a.fileIndex, a.pathID) < std::tie(b.scriptFlag, b.fileIndex, b.pathID);
        });
        for (size_t index = 0; index < records.size(); ++index)
            ids[index] = records[index].instanceID;
        benchmark::DoNotOptimize(ids.data());
    }
    CheckWork(state, scope.InLoadOrder(ids), "the last list holds every ID in the file's order");
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntryCount);
}
BENCHMARK(BM_PlainLoadList)->Name("LoadList/Plain")->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    CommonStringTable::Create();
    const int result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        for (const char* form : {"Path", "ShortName", "FileName"})
            std::printf("\nGetPathRange by %s / multimap equal_range = %.2f (target at most 1.5)", form,
                        reporter.Ratio(std::string("Lookup/Bundle/") + form + "/real_time",
                                       std::string("Lookup/Multimap/") + form + "/real_time"));
        std::printf("\nBuildLoadList / plain steps = %.2f (target at most 1.3)\n",
                    reporter.Ratio("LoadList/Registry/real_time", "LoadList/Plain/real_time"));
    });
    CommonStringTable::Destroy();
    return result;
}
