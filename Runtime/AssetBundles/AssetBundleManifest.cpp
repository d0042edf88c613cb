#include "Runtime/AssetBundles/AssetBundleManifest.h"

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <algorithm>
#include <set>

namespace {
template <typename Value>
bool IndexLess(const AssetBundleIndexPair<Value>& left, const AssetBundleIndexPair<Value>& right)
{
    return left.first < right.first;
}

template <typename Value>
const AssetBundleIndexPair<Value>* FindIndex(const AssetBundleIndexMap<Value>& map, int32_t index)
{
    const auto found =
        std::lower_bound(map.pairs.begin(), map.pairs.end(), index,
                         [](const AssetBundleIndexPair<Value>& pair, int32_t wanted) { return pair.first < wanted; });
    return found != map.pairs.end() && found->first == index ? &*found : nullptr;
}

void SortNames(std::vector<EngineString>& names)
{
    std::sort(names.begin(), names.end());
}
} // namespace

AssetBundleManifest::AssetBundleManifest(int label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    SetHideFlags(AssetBundle::kHideFlags);
}

void AssetBundleManifest::RegisterClass()
{
    RegisterDerivedClass<AssetBundleManifest, NamedObject>("AssetBundleManifest", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(AssetBundleManifest)

void AssetBundleManifest::SortAfterRead()
{
    std::stable_sort(m_Names.pairs.begin(), m_Names.pairs.end(), &IndexLess<RefCountedString>);
    std::stable_sort(m_Infos.pairs.begin(), m_Infos.pairs.end(), &IndexLess<AssetBundleInfo>);
    std::sort(m_WithVariant.begin(), m_WithVariant.end());
}

void AssetBundleManifest::SetBundle(int32_t index, const char* name, const Hash128& hash,
                                    std::vector<int32_t> dependencies, bool variant)
{
    AssetBundleIndexPair<RefCountedString> named;
    named.first = index;
    named.second.Set(name, kMemString);
    m_Names.pairs.push_back(named);
    std::sort(dependencies.begin(), dependencies.end());
    AssetBundleIndexPair<AssetBundleInfo> info;
    info.first = index;
    info.second.AssetBundleHash = hash;
    info.second.AssetBundleDependencies = std::move(dependencies);
    m_Infos.pairs.push_back(std::move(info));
    if (variant)
        m_WithVariant.push_back(index);
    SortAfterRead();
}

int AssetBundleManifest::GetBundleIndex(const EngineString& name) const
{
    const EngineString wanted = NormalizeAssetBundlePath(name);
    for (const auto& pair : m_Names.pairs)
        if (wanted == pair.second.c_str())
            return pair.first;
    return -1;
}

const AssetBundleInfo* AssetBundleManifest::FindInfo(int32_t index) const
{
    const auto* pair = FindIndex(m_Infos, index);
    return pair ? &pair->second : nullptr;
}

EngineString AssetBundleManifest::NameOf(int32_t index) const
{
    const auto* pair = FindIndex(m_Names, index);
    return EngineString(pair ? pair->second.c_str() : "");
}

void AssetBundleManifest::GetAllAssetBundles(std::vector<EngineString>& out) const
{
    out.clear();
    for (const auto& pair : m_Names.pairs)
        out.emplace_back(pair.second.c_str());
    SortNames(out);
}

void AssetBundleManifest::GetAllAssetBundlesWithVariant(std::vector<EngineString>& out) const
{
    out.clear();
    for (int32_t index : m_WithVariant)
        out.push_back(NameOf(index));
    SortNames(out);
}

Hash128 AssetBundleManifest::GetAssetBundleHash(const EngineString& name) const
{
    const int index = GetBundleIndex(name);
    if (index == -1) {
        const EngineString message =
            EngineString("AssetBundle with name \"") + name + "\" doesn't exist in the AssetBundleManifest.";
        ORBEL_WARNING(message.c_str());
        return Hash128();
    }
    const AssetBundleInfo* info = FindInfo(index);
    return info ? info->AssetBundleHash : Hash128();
}

void AssetBundleManifest::GetDirectDependencies(const EngineString& name, std::vector<EngineString>& out) const
{
    out.clear();
    const int index = GetBundleIndex(name);
    const AssetBundleInfo* info = index == -1 ? nullptr : FindInfo(index);
    if (!info)
        return;
    for (int32_t dependency : info->AssetBundleDependencies)
        out.push_back(NameOf(dependency));
    SortNames(out);
}

void AssetBundleManifest::GetAllDependencies(const EngineString& name, std::vector<EngineString>& out) const
{
    out.clear();
    const int index = GetBundleIndex(name);
    if (index == -1)
        return;
    // A work list, not recursion: a long chain in stored data must not decide the stack depth.
    std::set<int32_t> reached;
    std::vector<int32_t> pending{index};
    while (!pending.empty()) {
        const int32_t next = pending.back();
        pending.pop_back();
        if (const AssetBundleInfo* info = FindInfo(next))
            for (int32_t dependency : info->AssetBundleDependencies)
                if (reached.insert(dependency).second)
                    pending.push_back(dependency);
    }
    reached.erase(index);
    for (int32_t dependency : reached)
        out.push_back(NameOf(dependency));
    SortNames(out);
}
