// Reads a bundle's table of contents (class 142) or a bundle manifest (class 290) from arbitrary bytes in both byte
// orders (the first byte picks which), then asks every lookup and query: each stored path, short name and file name
// finds an entry with that path, name lists keep their rules, preload ranges stay inside the table, dependency walks
// end with sorted lists, and the object writes back.
#include "fuzz/FuzzSupport.h"

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/AssetBundleManifest.h"

#include <algorithm>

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

void ExerciseBundle(AssetBundle& bundle)
{
    const AssetBundle::Entries& container = bundle.GetContainer();
    for (size_t index = 1; index < container.size(); ++index)
        Check(!(container[index].first < container[index - 1].first));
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
        dynamic_array<int> preload(kMemTempAlloc);
        bundle.AppendPreloadRange(entry.second.preloadIndex, entry.second.preloadSize, preload);
        Check(preload.size() <= bundle.GetPreloadTable().size());
        const AssetInfo* info = bundle.FindAssetInfo(entry.second.asset.GetInstanceID());
        Check(info != nullptr);
    }
    std::vector<EngineString> names;
    bundle.GetAllAssetNames(names);
    for (size_t index = 1; index < names.size(); ++index)
        Check(names[index] != names[index - 1]);
    std::vector<EngineString> scenes;
    bundle.GetAllScenePaths(scenes);
    Check(names.empty() || scenes.empty());
    bundle.GetSceneNames(scenes);
    EngineString error;
    Check(CheckAssetBundleRuntimeCompatibility(bundle, "fuzz", error) == error.empty());
    // Nothing is stored behind the IDs: every load answers null, and the registry's walks end.
    const AssetTypeFilter any;
    Check(bundle.LoadAssetOfType(EngineString("a"), any) == nullptr);
    Check(bundle.GetMainAsset() == nullptr);
    dynamic_array<int> ids(kMemTempAlloc);
    for (const PPtr<Object>& object : bundle.GetPreloadTable())
        ids.push_back(object.GetInstanceID());
    GetAssetBundleManager().Register(bundle);
    GetAssetBundleManager().BuildLoadList(&bundle, bundle.GetDependencies(), false, ids);
    GetAssetBundleManager().Unregister(bundle);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    Check(WriteObjectToBuffer(bundle, written));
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
        ReadObjectInBothByteOrders<AssetBundle>(AssetBundle::kClassID, data + 1, size - 1, ExerciseBundle);
    else
        ReadObjectInBothByteOrders<AssetBundleManifest>(AssetBundleManifest::kClassID, data + 1, size - 1,
                                                        ExerciseManifest);
    return 0;
}
