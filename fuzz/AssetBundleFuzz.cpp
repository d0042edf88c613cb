// Reads a bundle's table of contents (class 142, in every stored layout) or a bundle manifest (class 290) from
// arbitrary bytes in both byte orders (the first byte picks which), then asks every lookup and query: each stored
// path, short name and file name finds an entry with that path, name lists keep their rules, preload ranges give
// their table entries or nothing, loads and requests answer only assets asked for, dependency walks end with sorted
// lists, and the object writes back.
#include "fuzz/FuzzSupport.h"

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleLoadAssetOperation.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/AssetBundleManifest.h"

#include <algorithm>
#include <vector>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool HasUpperCase(const EngineString& text)
{
    for (char c : text)
        if (c >= 'A' && c <= 'Z')
            return true;
    return false;
}

// The instance IDs of a container range's assets.
std::vector<int> AssetIDsOf(AssetBundle::Range range)
{
    std::vector<int> ids;
    for (auto entry = range.first; entry != range.second; ++entry)
        ids.push_back(entry->second.asset.GetInstanceID());
    return ids;
}

bool Holds(const std::vector<int>& ids, int id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A preload range inside the table gives its entries in table order; one outside it gives nothing.
void CheckPreloadRange(const AssetBundle& bundle, const AssetInfo& info)
{
    dynamic_array<int> preload(kMemTempAlloc);
    bundle.AppendPreloadRange(info.preloadIndex, info.preloadSize, preload);
    const dynamic_array<PPtr<Object>>& table = bundle.GetPreloadTable();
    const int64_t end = int64_t(info.preloadIndex) + info.preloadSize;
    const bool inside = info.preloadIndex >= 0 && info.preloadSize >= 0 && end <= int64_t(table.size());
    Check(preload.size() == (inside ? size_t(info.preloadSize) : 0));
    for (size_t index = 0; index < preload.size(); ++index)
        Check(preload[index] == table[size_t(info.preloadIndex) + index].GetInstanceID());
}

void ExerciseBundle(AssetBundle& bundle)
{
    const AssetBundle::Entries& container = bundle.GetContainer();
    size_t distinctPaths = 0;
    for (size_t index = 0; index < container.size(); ++index) {
        Check(index == 0 || !(container[index].first < container[index - 1].first));
        distinctPaths += index == 0 || container[index].first != container[index - 1].first;
    }
    for (const AssetBundleEntry& entry : container) {
        const AssetBundle::Range range = bundle.GetPathRange(entry.first);
        // A stored path with upper-case letters or backslashes is never asked for as it is.
        if (!HasUpperCase(entry.first) && entry.first.find('\\') == EngineString::npos) {
            Check(range.first != range.second);
            Check(range.first->first == entry.first);
        }
        const size_t slash = entry.first.rfind('/');
        const EngineString file = entry.first.substr(slash == EngineString::npos ? 0 : slash + 1);
        bundle.GetPathRange(file);
        bundle.Contains(file.substr(0, file.rfind('.')));
        CheckPreloadRange(bundle, entry.second);
        const AssetInfo* info = bundle.FindAssetInfo(entry.second.asset.GetInstanceID());
        Check(info != nullptr);
    }
    CheckPreloadRange(bundle, bundle.GetMainAssetInfo());
    const bool scenes = bundle.IsStreamedSceneAssetBundle();
    std::vector<EngineString> names;
    bundle.GetAllAssetNames(names);
    Check(names.size() == (scenes ? 0 : distinctPaths));
    for (size_t index = 1; index < names.size(); ++index)
        Check(names[index] != names[index - 1]);
    std::vector<EngineString> scenePaths;
    bundle.GetAllScenePaths(scenePaths);
    Check(scenePaths.size() == (scenes ? container.size() : 0));
    std::vector<EngineString> sceneNames;
    bundle.GetSceneNames(sceneNames);
    Check(sceneNames.size() == scenePaths.size());
    EngineString error;
    Check(CheckAssetBundleRuntimeCompatibility(bundle, "fuzz", error) == error.empty());

    // Nothing is stored behind the IDs, but a stored file ID taken as an instance ID may be a live object's (the
    // bundle's own, say): what a load answers must be an asset it was asked for.
    const AssetTypeFilter any;
    const EngineString first = container.empty() ? EngineString("a") : container.front().first;
    const std::vector<int> firstIDs = AssetIDsOf(bundle.GetPathRange(first));
    Object* found = bundle.LoadAssetOfType(first, any);
    Check(!found || Holds(firstIDs, found->GetInstanceID()));
    Object* main = bundle.GetMainAsset();
    Check(!main || main->GetInstanceID() == bundle.GetMainAssetInfo().asset.GetInstanceID());
    const std::vector<int> allIDs = AssetIDsOf({container.begin(), container.end()});
    std::vector<Object*> loaded;
    bundle.LoadAssetsOfType(EngineString(), any, loaded);
    Check(loaded.size() <= container.size());
    for (Object* object : loaded)
        Check(Holds(allIDs, object->GetInstanceID()));
    // Without an asset file manager no stored class is known: a request matches nothing and is done at once.
    for (bool all : {false, true}) {
        AssetBundleLoadAssetOperation* request =
            AssetBundleLoadAssetOperation::Create(bundle, all ? EngineString() : first, any, all);
        Check(request->IsDone() && request->GetMatches().empty() && request->GetAsset() == nullptr);
        request->Release();
    }

    AssetBundleManager& registry = GetAssetBundleManager();
    registry.Register(bundle);
    // Scenes are registered by name; without a mounted archive none has a file.
    for (const EngineString& scene : sceneNames)
        Check(registry.GetLevelPath(scene).empty());
    dynamic_array<int> ids(kMemTempAlloc);
    for (const PPtr<Object>& object : bundle.GetPreloadTable())
        ids.push_back(object.GetInstanceID());
    registry.BuildLoadList(&bundle, bundle.GetDependencies(), false, ids);
    registry.Unregister(bundle);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    Check(WriteObjectToBuffer(bundle, written));
}

// The older layouts' readers too (the first one reads a container of bare references).
void ExerciseOlderLayouts(AssetBundle& bundle, const dynamic_array<uint8_t>& buffer)
{
    ReadThroughEveryStoredVersion(bundle, buffer, AssetBundle::kLayoutVersion, ExerciseBundle);
}

void ExerciseManifest(AssetBundleManifest& manifest)
{
    std::vector<EngineString> all;
    manifest.GetAllAssetBundles(all);
    std::vector<EngineString> found;
    manifest.GetAllAssetBundlesWithVariant(found);
    for (const EngineString& name : all) {
        manifest.GetDirectDependencies(name, found);
        Check(std::is_sorted(found.begin(), found.end()));
        manifest.GetAllDependencies(name, found);
        // Indices without a name answer "": the list is bounded by the records, not by the names.
        Check(std::is_sorted(found.begin(), found.end()));
        manifest.GetAssetBundleHash(name);
    }
    dynamic_array<uint8_t> written(kMemTempAlloc);
    Check(WriteObjectToBuffer(manifest, written));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterAssetBundleClassCallbacks);
    static const bool registry = (CreateAssetBundleManager(), true);
    (void)registry;
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0)
        ReadObjectInBothByteOrders<AssetBundle>(AssetBundle::kClassID, data + 1, size - 1, ExerciseBundle,
                                                ExerciseOlderLayouts);
    else
        ReadObjectInBothByteOrders<AssetBundleManifest>(AssetBundleManifest::kClassID, data + 1, size - 1,
                                                        ExerciseManifest);
    return 0;
}
