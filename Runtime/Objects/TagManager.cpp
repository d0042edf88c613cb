#include "Runtime/Objects/TagManager.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferSlots.h"

namespace {
struct BuiltinName
{
    int number;
    const char* name;
};

// Entered on every reset, in this order.
constexpr BuiltinName kBuiltinTags[] = {
    {0, "Untagged"},   {1, "Respawn"},        {2, "Finish"}, {3, "EditorOnly"},
    {5, "MainCamera"}, {7, "GameController"}, {6, "Player"},
};
constexpr BuiltinName kBuiltinLayers[] = {
    {0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"},
};

constexpr const char* kDefaultSortingLayerName = "Default";

void LogDuplicate(const char* prefix, const EngineString& name, int instanceID)
{
    const EngineString message = EngineString(prefix) + name + " already registered";
    ReportMessage(message.c_str(), 0, "", __LINE__, kReportLog, instanceID);
}
} // namespace

TagManager::TagManager(int label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
}

void TagManager::Clear()
{
    m_TagNames.clear();
    m_TagNumbers.clear();
    m_LayerNumbers.clear();
    for (EngineString& name : m_LayerNames)
        name.clear();
}

void TagManager::Reset()
{
    Clear();
    m_SortingLayers.clear();
    m_SortingLayers.push_back(SortingLayerEntry{EngineString(kDefaultSortingLayerName), kDefaultSortingLayerID});
    m_DefaultSortingLayerIndex = 0;
    for (const BuiltinName& tag : kBuiltinTags)
        RegisterDefaultTag(tag.number, EngineString(tag.name));
    for (const BuiltinName& layer : kBuiltinLayers)
        RegisterDefaultLayer(static_cast<uint32_t>(layer.number), EngineString(layer.name));
}

void TagManager::RegisterDefaultTag(int tag, const EngineString& name)
{
    if (!m_TagNumbers.emplace(name, tag).second && !name.empty())
        LogDuplicate("Default GameObject Tag: ", name, GetInstanceID());
    if (!m_TagNames.emplace(tag, name).second)
        LogDuplicate("Default GameObject Tag for name: ", name, GetInstanceID());
}

void TagManager::RegisterDefaultLayer(uint32_t layer, const EngineString& name)
{
    if (layer >= kLayerCount)
        return;
    if (!m_LayerNumbers.emplace(name, static_cast<int>(layer)).second && !name.empty())
        LogDuplicate("Default GameObject BitMask: ", name, GetInstanceID());
    if (m_LayerNames[layer].empty())
        m_LayerNames[layer] = name;
    else
        LogDuplicate("Default GameObject BitMask for name: ", name, GetInstanceID());
}

void TagManager::RegisterStoredTags(const StoredNameList& tags)
{
    int next = kFirstGameTag;
    for (const TagManagerStoredName& tag : tags)
        if (!tag.text.empty())
            RegisterDefaultTag(next++, tag.text);
}

void TagManager::EnsureDefaultSortingLayer()
{
    if (FindSortingLayer(kDefaultSortingLayerID) < 0)
        m_SortingLayers.insert(m_SortingLayers.begin(),
                               SortingLayerEntry{EngineString(kDefaultSortingLayerName), kDefaultSortingLayerID});
    const int index = FindSortingLayer(kDefaultSortingLayerID);
    m_DefaultSortingLayerIndex = index < 0 ? 0 : index;
}

EngineString TagManager::LayerToName(uint32_t layer) const
{
    if (layer >= kLayerCount) {
        ReportMessage("Layer index out of bounds", 0, "", __LINE__, kReportError, GetInstanceID());
        return EngineString();
    }
    return m_LayerNames[layer];
}

int TagManager::NameToLayer(const EngineString& name) const
{
    auto found = m_LayerNumbers.find(name);
    return found == m_LayerNumbers.end() ? -1 : found->second;
}

EngineString TagManager::TagToString(int tag) const
{
    auto found = m_TagNames.find(tag);
    return found == m_TagNames.end() ? EngineString() : found->second;
}

int TagManager::StringToTag(const EngineString& name) const
{
    auto found = m_TagNumbers.find(name);
    return found == m_TagNumbers.end() ? -1 : found->second;
}

int TagManager::FindSortingLayer(uint32_t uniqueID) const
{
    for (size_t index = 0; index < m_SortingLayers.size(); ++index)
        if (m_SortingLayers[index].uniqueID == uniqueID)
            return static_cast<int>(index);
    return -1;
}

int TagManager::FindSortingLayer(const EngineString& name) const
{
    if (name.empty())
        return -1;
    for (size_t index = 0; index < m_SortingLayers.size(); ++index)
        if (m_SortingLayers[index].name == name)
            return static_cast<int>(index);
    return -1;
}

uint32_t TagManager::GetSortingLayerUniqueID(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_SortingLayers.size()) {
        const EngineString message = FormatString("Sorting layer index %d is out of bounds (%d sorting layers)", index,
                                                  static_cast<int>(m_SortingLayers.size()));
        ReportMessage(message.c_str(), 0, "", __LINE__, kReportError, GetInstanceID());
        return 0;
    }
    return m_SortingLayers[static_cast<size_t>(index)].uniqueID;
}

int TagManager::GetSortingLayerIndexFromUniqueID(uint32_t uniqueID) const
{
    if (uniqueID == kDefaultSortingLayerID)
        return 0;
    const int index = FindSortingLayer(uniqueID);
    return index < 0 ? 0 : index - m_DefaultSortingLayerIndex;
}

int TagManager::GetSortingLayerIndexFromName(const EngineString& name) const
{
    const int index = FindSortingLayer(name);
    return index < 0 ? 0 : index - m_DefaultSortingLayerIndex;
}

uint32_t TagManager::GetSortingLayerUniqueIDFromName(const EngineString& name) const
{
    const int index = FindSortingLayer(name);
    return index < 0 ? 0 : m_SortingLayers[static_cast<size_t>(index)].uniqueID;
}

EngineString TagManager::GetSortingLayerNameFromUniqueID(uint32_t uniqueID) const
{
    if (uniqueID == kDefaultSortingLayerID)
        return EngineString(kDefaultSortingLayerName);
    const int index = FindSortingLayer(uniqueID);
    return index < 0 ? EngineString("<unknown layer>") : m_SortingLayers[static_cast<size_t>(index)].name;
}

bool TagManager::IsSortingLayerUniqueIDValid(uint32_t uniqueID) const
{
    return uniqueID == kDefaultSortingLayerID || FindSortingLayer(uniqueID) >= 0;
}

void TagManager::RegisterClass()
{
    RegisterDerivedClass<TagManager, GlobalGameManager>("TagManager", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(TagManager)

TagManager* GetTagManager()
{
    Object* manager = ManagerContext::Get().GetManager(ManagerContext::kTagManager);
    return manager && manager->GetClassID() == TagManager::kClassID ? static_cast<TagManager*>(manager) : nullptr;
}

EngineString SortingLayerNameOfID(int32_t uniqueID)
{
    const TagManager* tags = GetTagManager();
    if (!tags)
        return uniqueID == 0 ? EngineString(kDefaultSortingLayerName) : EngineString("<unknown layer>");
    return tags->GetSortingLayerNameFromUniqueID(static_cast<uint32_t>(uniqueID));
}

int32_t SortingLayerIDOfName(const EngineString& name)
{
    const TagManager* tags = GetTagManager();
    return tags ? static_cast<int32_t>(tags->GetSortingLayerUniqueIDFromName(name)) : 0;
}
